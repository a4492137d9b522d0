// The R2007 decompressor: shuffled literal runs, each instruction form, and
// overruns refused with 6.
#include "dwg/codec/r21_decompress.h"

#include <gtest/gtest.h>

#include <vector>

#include "dwg/testing/container_codecs.h"
#include "dwg/testing/decompress_harness.h"

namespace {

using draftmoor::dwgR21Decompress;
using draftmoor::dwgR21LiteralSource;
using dwgtest::Bytes;
using Result = dwgtest::Decoded;

Result Decode(const Bytes& in, size_t expected) { return dwgtest::Decode(dwgR21Decompress, in, expected); }

Bytes Iota(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i);
    return b;
}

TEST(R21Decompress, LiteralRunsAreShuffled) {
    // 32 bytes 0..31 (op 0x18: 0x18 + 8 = 32) come out 24..31, 16..23, 8..15, 0..7.
    Bytes in = {0x18};
    Bytes run = Iota(32);
    in.insert(in.end(), run.begin(), run.end());
    Result r = Decode(in, 32);
    ASSERT_EQ(r.status, 0);
    Bytes want;
    for (int block : {24, 16, 8, 0})
        for (int i = 0; i < 8; ++i) want.push_back(uint8_t(block + i));
    EXPECT_EQ(r.out, want);
    // 3 bytes a, b, c (first literal length from the 0x2X form) come out c, b, a.
    r = Decode({0x20, 0x00, 0x00, 0x03, 'a', 'b', 'c'}, 3);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, (Bytes{'c', 'b', 'a'}));
}

TEST(R21Decompress, TailOrdersArePermutations) {
    for (size_t n = 1; n < 100; ++n) {
        std::vector<int> seen(n, 0);
        for (size_t i = 0; i < n; ++i) {
            size_t s = dwgR21LiteralSource(n, i);
            ASSERT_LT(s, n);
            ++seen[s];
        }
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(seen[i], 1) << n;
    }
}

TEST(R21Decompress, Instructions) {
    // 16 literal bytes (op 0x08), then op 0x20 b0 0x10 b1 0x00 b2 0x08: 8 bytes from 16 back.
    Bytes lit = Iota(16);
    Bytes in = {0x08};
    for (size_t i = 0; i < 16; ++i) in.push_back(lit[dwgR21LiteralSource(16, i)]);
    Bytes copy16 = in;
    copy16.insert(copy16.end(), {0x20, 0x10, 0x00, 0x08});
    Result r = Decode(copy16, 24);
    ASSERT_EQ(r.status, 0);
    Bytes want = lit;
    want.insert(want.end(), lit.begin(), lit.begin() + 8);
    EXPECT_EQ(r.out, want);

    struct Case {
        const char* what;
        Bytes tail;
        size_t expected;
        int status;
        size_t produced;
    } cases[] = {
        // op 0x34, b0 0x00: offset 4 + 1 = 5, length 3; next literal 0.
        {"short form", {0x34, 0x00}, 19, 0, 19},
        // op 0x14, b0 0x02, b1 0x00: offset 3, length 4 + 3 = 7.
        {"form 1", {0x14, 0x02, 0x00}, 23, 0, 23},
        // op 0x01, b0 0x00, b1 0x00: offset 1, length 1 + 0x13 = 20.
        {"form 0", {0x01, 0x00, 0x00}, 36, 0, 36},
        // the same copy followed by a literal of 2 from b1 & 7.
        {"literal after a copy", {0x01, 0x00, 0x02, 'x', 'y'}, 38, 0, 38},
        {"copy from before the output", {0x34, 0xF8}, 100, 6, 0},
        {"copy past the expected size", {0x01, 0x00, 0x00}, 20, 6, 0},
        {"literal past the input", {0x01, 0x00, 0x03, 'x'}, 100, 6, 0},
        {"instruction cut short", {0x20, 0x10}, 100, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes s = in;
        s.insert(s.end(), c.tail.begin(), c.tail.end());
        Result rr = Decode(s, c.expected);
        EXPECT_EQ(rr.status, c.status);
        if (c.status == 0) {
            ASSERT_EQ(rr.out.size(), c.produced);
            // Every copied byte repeats the byte its offset names.
            EXPECT_TRUE(std::equal(lit.begin(), lit.end(), rr.out.begin()));
        }
    }
    // Literal past the expected size.
    EXPECT_EQ(Decode(in, 10).status, 6);
}

TEST(R21Decompress, FixtureCompressorRoundTrips) {
    for (size_t n : {8, 9, 22, 23, 24, 300, 0x7400, 70000}) {
        SCOPED_TRACE(n);
        Bytes data(n);
        for (size_t i = 0; i < n; ++i) data[i] = uint8_t(i * 7 + 3);
        dwgtest::ExpectRoundTrip(dwgR21Decompress, dwgtest::R21CompressLiteral, data);
    }
}

}  // namespace
