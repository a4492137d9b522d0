// What the decompressor tests share: a stream decoded into an output of the
// expected size (with a guard byte after it that must stay untouched), and
// the round trip through the fixture compressors.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dwgtest {

using Bytes = std::vector<uint8_t>;
using DecompressFn = int (*)(const uint8_t* in, size_t inLen, uint8_t* out, size_t expected, size_t* produced);
using CompressFn = Bytes (*)(const Bytes& data);

struct Decoded {
    int status;
    Bytes out;  // the bytes the decompressor reported as produced
};

inline Decoded Decode(DecompressFn decompress, const Bytes& in, size_t expected) {
    Bytes out(expected + 1, 0xEE);
    size_t produced = 0;
    int s = decompress(in.data(), in.size(), out.data(), expected, &produced);
    EXPECT_EQ(out[expected], 0xEE) << "written past the expected size";
    out.resize(produced);
    return {s, out};
}

// data packed by the fixture compressor decodes to itself.
inline void ExpectRoundTrip(DecompressFn decompress, CompressFn compress, const Bytes& data) {
    Bytes packed = compress(data);
    ASSERT_FALSE(packed.empty());
    Decoded r = Decode(decompress, packed, data.size());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, data);
}

}  // namespace dwgtest
