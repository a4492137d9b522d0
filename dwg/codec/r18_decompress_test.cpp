// The R2004-family decompressor on hand-made streams: literal lengths, each
// opcode family, overlapping copies, and every overrun refused with 4.
#include "dwg/codec/r18_decompress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "dwg/testing/container_codecs.h"
#include "dwg/testing/decompress_harness.h"

namespace {

using draftmoor::dwgR18Decompress;
using dwgtest::Bytes;
using Result = dwgtest::Decoded;

Result Decode(const Bytes& in, size_t expected) { return dwgtest::Decode(dwgR18Decompress, in, expected); }

Bytes Seq(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t('a' + i % 26);
    return b;
}

TEST(R18Decompress, Streams) {
    struct Case {
        const char* what;
        Bytes in;
        size_t expected;
        int status;
        Bytes out;
    } cases[] = {
        {"literal of 4 (byte 0x01) then end", {0x01, 'w', 'x', 'y', 'z', 0x11}, 10, 0, {'w', 'x', 'y', 'z'}},
        // 0x40 with the next byte 0: 3 bytes from 1 back.
        {"0x40 repeats the last byte", {0x01, 'a', 'b', 'c', 'd', 0x40, 0x00, 0x11}, 10, 0,
         {'a', 'b', 'c', 'd', 'd', 'd', 'd'}},
        // 0x41: same copy, then a literal of 1 from the opcode's low bits.
        {"next literal from the opcode", {0x01, 'a', 'b', 'c', 'd', 0x41, 0x00, 'e', 0x11}, 10, 0,
         {'a', 'b', 'c', 'd', 'd', 'd', 'd', 'e'}},
        // 0x22: 4 bytes, two-byte offset (b1 >> 2) + 64 b2 + 1 = 4.
        {"0x21-0x3F with a two-byte offset", {0x01, 'a', 'b', 'c', 'd', 0x22, 0x0C, 0x00, 0x11}, 10, 0,
         {'a', 'b', 'c', 'd', 'a', 'b', 'c', 'd'}},
        // 0x20: long count 1 + 0x21 = 34 bytes from 1 back.
        {"0x20 long count", {0x01, 'a', 'b', 'c', 'd', 0x20, 0x01, 0x00, 0x00, 0x11}, 40, 0,
         {}},
        // 0x12: 4 bytes from 0x4000 back (offset 0 + 0x3FFF, plus one as every
        // copy's distance); checked on a long output below.
        {"opcode below 0x10", {0x01, 'a', 'b', 'c', 'd', 0x05, 0x11}, 10, 4, {}},
        {"copy from before the output", {0x01, 'a', 'b', 'c', 'd', 0x40, 0x04, 0x11}, 30, 4, {}},
        {"copy past the expected size", {0x01, 'a', 'b', 'c', 'd', 0x40, 0x00, 0x11}, 6, 4, {}},
        {"literal past the expected size", {0x05, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x11}, 6, 4, {}},
        {"literal reaching past the input", {0x05, 'a', 'b'}, 20, 4, {}},
        {"long count reaching past the input", {0x00, 0x00, 0x00}, 2000, 4, {}},
        {"no end opcode", {0x01, 'a', 'b', 'c', 'd'}, 10, 4, {}},
        {"0x10 distance beyond the output", {0x01, 'a', 'b', 'c', 'd', 0x10, 0x01, 0x00, 0x00, 0x11}, 40, 4, {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Result r = Decode(c.in, c.expected);
        EXPECT_EQ(r.status, c.status);
        if (c.status != 0) continue;
        if (std::string(c.what) == "0x20 long count") {
            ASSERT_EQ(r.out.size(), 38u);
            for (size_t i = 4; i < 38; ++i) EXPECT_EQ(r.out[i], 'd');
        } else {
            EXPECT_EQ(r.out, c.out);
        }
    }
}

TEST(R18Decompress, FarCopiesReachTheirDistance) {
    // 0x4000 literal bytes, then 0x12 with a two-byte offset of 0: 4 bytes
    // from 0x4000 back, the run's first four.
    Bytes data = Seq(0x4000);
    Bytes in = dwgtest::R18CompressLiteral(data);
    in.resize(in.size() - 3);  // drop the end opcode
    in.insert(in.end(), {0x12, 0x00, 0x00, 0x11});
    Result r = Decode(in, 0x4010);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.out.size(), 0x4004u);
    EXPECT_TRUE(std::equal(r.out.begin() + 0x4000, r.out.end(), data.begin()));
    // One more byte of offset reaches before the output.
    in[in.size() - 3] = 0x04;  // offset 1: distance 0x4001
    EXPECT_EQ(Decode(in, 0x4010).status, 4);
}

TEST(R18Decompress, LiteralLengthRuns) {
    // 0x00 0x00 0x05: 15 + 255 + 5 + 3 = 278.
    Bytes in = {0x00, 0x00, 0x05};
    Bytes data = Seq(278);
    in.insert(in.end(), data.begin(), data.end());
    in.push_back(0x11);
    Result r = Decode(in, 300);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, data);
    // A literal length of 0x8000 or more is refused, not copied.
    Bytes big = {0x00};
    for (int i = 0; i < 128; ++i) big.push_back(0);
    big.push_back(0x20);  // 15 + 255 * 128 + 32 + 3 = 32690: still below
    Bytes bigData = Seq(32690);
    Bytes ok = big;
    ok.insert(ok.end(), bigData.begin(), bigData.end());
    ok.push_back(0x11);
    EXPECT_EQ(Decode(ok, 40000).status, 0);
    Bytes over = {0x00};
    for (int i = 0; i < 128; ++i) over.push_back(0);
    over.push_back(0xFF);  // 15 + 255 * 128 + 255 + 3 = 32913 >= 0x8000
    Bytes overData = Seq(32913);
    over.insert(over.end(), overData.begin(), overData.end());
    over.push_back(0x11);
    EXPECT_EQ(Decode(over, 40000).status, 4);
}

TEST(R18Decompress, FixtureCompressorRoundTrips) {
    for (size_t n : {0, 4, 18, 19, 273, 274, 275, 0x7400, 0x7FFF}) {
        SCOPED_TRACE(n);
        dwgtest::ExpectRoundTrip(dwgR18Decompress, dwgtest::R18CompressLiteral, Seq(n));
    }
}

// Noise with pieces of itself again at near, middle and far distances, short
// and long, and runs of one byte: the packing compressor's copies of every
// opcode form decode to the data.
TEST(R18Decompress, PackingCompressorRoundTrips) {
    uint64_t state = 88172645463325252ull;
    auto noise = [&](size_t n) {
        Bytes b(n);
        for (uint8_t& x : b) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            x = uint8_t(state);
        }
        return b;
    };
    struct Case {
        const char* what;
        size_t distance, count;
    } cases[] = {
        {"near and short", 17, 5},       {"near and long", 900, 300},   {"middle and short", 3000, 20},
        {"middle and long", 0x3F00, 40}, {"far and short", 0x5000, 9}, {"far and long", 0x7F00, 500},
        {"a run of one byte", 1, 2000},  {"no copies", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes data = noise(c.distance + 100);
        if (c.distance > 0) {
            const size_t from = data.size() - c.distance;
            for (size_t k = 0; k < c.count; ++k) data.push_back(data[from + k]);
        }
        Bytes tail = noise(50);
        data.insert(data.end(), tail.begin(), tail.end());
        dwgtest::ExpectRoundTrip(dwgR18Decompress, dwgtest::R18Compress, data);
    }
    // Data that repeats itself packs small.
    dwgtest::ExpectRoundTrip(dwgR18Decompress, dwgtest::R18Compress, Seq(0x7400));
    EXPECT_LT(dwgtest::R18Compress(Seq(0x7400)).size(), size_t(0x7400 / 16));
}

}  // namespace
