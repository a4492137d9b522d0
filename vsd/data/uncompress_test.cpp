#include "vsd/data/uncompress.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "vsd/testing/stream_builder.h"

namespace plancraft {
namespace {

using testing::Bytes;

Bytes DecodeAll(const Bytes& in) {
    CMemPos pos{in.data(), uint32_t(in.size()), 0};
    CAutoMem out;
    UncompressDataTo(pos, out);
    return out.bytes;
}

TEST(Lz77Decode, EdgeTable) {
    struct Case {
        const char* what;
        Bytes in;
        Bytes out;
    };
    const Bytes a19(19, 'a');
    const Case cases[] = {
        {"one byte decodes to nothing", {0xFF}, {}},
        {"a literal flag and three literals", {0xFF, 'x', 'y', 'z'}, {'x', 'y', 'z'}},
        {"a first copy item reads the zero ring", {0x00, 0x00, 0x00}, {0, 0, 0}},
        {"overlapping copy repeats its own output", {0x01, 'a', 0xEE, 0xFF}, a19},
        {"a copy item cut after one byte ends decoding", {0x01, 'a', 0xEE}, {'a'}},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeAll(c.in), c.out) << c.what;
}

TEST(Lz77Decode, CopyItemPositionsAndLengths) {
    // 0xEE 0x0F: position (0xEE + 18) mod 4096 = 0x100, length 18. The ring
    // holds output byte c at c mod 4096, so write 0x100 + 18 literals first.
    Bytes in;
    Bytes expected;
    for (int i = 0; i < 0x100 + 18; ++i) {
        if (i % 8 == 0) in.push_back(0xFF);
        in.push_back(uint8_t(i * 7));
        expected.push_back(uint8_t(i * 7));
    }
    // Fill the rest of the current group with literals, so the copy item
    // starts a new flag byte.
    const size_t group = (0x100 + 18) % 8;
    for (size_t k = group; k < 8 && group != 0; ++k) {
        in.push_back(uint8_t(k));
        expected.push_back(uint8_t(k));
    }
    in.push_back(0x00);  // a copy item
    in.push_back(0xEE);
    in.push_back(0x0F);
    for (size_t j = 0; j < 18; ++j) expected.push_back(expected[0x100 + j]);
    EXPECT_EQ(DecodeAll(in), expected);
    // 0xF0 0xF0: position (0xFF0 + 18) mod 4096 = 2, length 3.
    Bytes small = {0x07, 'p', 'q', 'r', 0xF0, 0xF0};
    EXPECT_EQ(DecodeAll(small), (Bytes{'p', 'q', 'r', 'r', 'r', 'r'}));
}

TEST(UncompressObject, FormsAndFailures) {
    std::vector<uint8_t> out;
    EXPECT_EQ(UncompressObject(nullptr, 0, 0, &out), 0) << "stored length 0";
    const uint8_t plain[] = {1, 2, 3};
    ASSERT_EQ(UncompressObject(plain, 3, 0x00, &out), 1);
    EXPECT_EQ(out, (Bytes{1, 2, 3}));

    // Length prefix 3 fails; prefix 100 with 50 bytes after it is zero-filled.
    Bytes three = testing::Lz77Encode({3, 0, 0, 0, 9});
    EXPECT_EQ(UncompressObject(three.data(), unsigned(three.size()), 0x02, &out), 0);
    Bytes hundred = {100, 0, 0, 0};
    for (int i = 0; i < 50; ++i) hundred.push_back(uint8_t(i + 1));
    Bytes z = testing::Lz77Encode(hundred);
    ASSERT_EQ(UncompressObject(z.data(), unsigned(z.size()), 0x02, &out), 1);
    ASSERT_EQ(out.size(), 100u);
    EXPECT_EQ(out[49], 50);
    EXPECT_EQ(out[50], 0);
    EXPECT_EQ(out[99], 0);
    // Fewer than four bytes decoded.
    const uint8_t shortIn[] = {0xFF, 1, 2};
    EXPECT_EQ(UncompressObject(shortIn, 3, 0x02, &out), 0);

    // A length prefix beyond the limit is refused before anything is allocated.
    Bytes huge = testing::Lz77Encode({0, 0, 0, 0x40, 1, 2, 3});
    UncompressLimits lim;
    lim.maxLength = 1000;
    EXPECT_EQ(UncompressObject(huge.data(), unsigned(huge.size()), 0x02, &out, lim), 0);

    // Format 0x70 and above: the whole output, whatever its growth.
    Bytes hundredA(100, 'q');
    Bytes za = testing::Lz77Encode(hundredA);
    ASSERT_LE(za.size(), 20u);
    ASSERT_EQ(UncompressObject(za.data(), unsigned(za.size()), 0x82, &out), 1);
    EXPECT_EQ(out, hundredA);

    // The budget: an object producing more than is left fails.
    uint64_t budget = 50;
    lim = {};
    lim.budget = &budget;
    EXPECT_EQ(UncompressObject(za.data(), unsigned(za.size()), 0x82, &out, lim), 0);
}

TEST(UncompressObject, RoundTripsTheEncoder) {
    std::mt19937 rng(7);
    for (size_t size : {size_t(1), size_t(17), size_t(4095), size_t(4097), size_t(70000)}) {
        Bytes plain(size);
        for (size_t i = 0; i < size; ++i) plain[i] = uint8_t(i % 97 < 40 ? rng() % 4 : (i * 31) & 0xFF);
        Bytes z = testing::Lz77Encode(plain);
        EXPECT_EQ(DecodeAll(z), plain) << size;
    }
}

}  // namespace
}  // namespace plancraft

namespace plancraft {
namespace {

// Copy items on their own: byte by byte through the ring, so a copy that
// overlaps what it writes repeats it; positions wrap at the ring's size,
// negative ones too; the plain and the buffer forms give the same bytes.
TEST(CopySequence, RingCopiesRepeatOverlapsAndWrap) {
    const struct {
        const char* what;
        int source, write, count;
        std::string seed;  // written to the ring from position `seedAt`
        int seedAt;
        std::string bytes;
        int writeAfter;
    } cases[] = {
        {"an overlapping copy repeats its source", 0, 1, 5, "a", 0, "aaaaa", 6},
        {"a plain copy", 0, 10, 3, "xyz", 0, "xyz", 13},
        {"across the ring's end", 4094, 4090, 4, "pqrs", 4094, "pqrs", 4094},
        {"a negative source is its ring position", -2, 100, 2, "mn", 4094, "mn", 102},
        {"a write position past the ring wraps", 0, 4096 + 7, 2, "uv", 0, "uv", 4096 + 9},
        {"a count of 0 copies nothing", 0, 5, 0, "a", 0, "", 5},
        {"a negative count copies nothing", 0, 5, -3, "a", 0, "", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char ring[4096] = {};
        for (size_t i = 0; i < c.seed.size(); ++i) ring[(size_t(c.seedAt) + i) % 4096] = c.seed[i];
        char ring2[4096];
        std::memcpy(ring2, ring, sizeof ring);
        std::vector<uint8_t> plain(c.bytes.size() + 1, 0xEE);
        int write = c.write;
        copySequence(ring, c.source, write, plain.data(), c.count);
        EXPECT_EQ(write, c.writeAfter);
        EXPECT_EQ(std::string(plain.begin(), plain.begin() + long(c.bytes.size())), c.bytes);
        EXPECT_EQ(plain.back(), 0xEE) << "nothing past the count";
        for (size_t i = 0; i < c.bytes.size(); ++i) EXPECT_EQ(ring[(size_t(c.write) + i) % 4096], c.bytes[i]);
        CAutoMem mem;
        int write2 = c.write;
        copySequenceTo(ring2, c.source, write2, mem, c.count);
        EXPECT_EQ(write2, c.writeAfter);
        EXPECT_EQ(std::string(mem.bytes.begin(), mem.bytes.end()), c.bytes);
        EXPECT_EQ(std::memcmp(ring, ring2, sizeof ring), 0);
    }
}

TEST(WorkBuffers, ResizeMemoryAndMputc) {
    void* block = ResizeMemory(nullptr, 100);
    ASSERT_NE(block, nullptr);
    std::memset(block, 7, 164);  // the size plus the 64 spare bytes
    void* bigger = ResizeMemory(block, 1000);
    ASSERT_NE(bigger, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(bigger)[163], 7) << "the contents move with the block";
    EXPECT_EQ(ResizeMemory(bigger, (1ul << 31) - 64), nullptr) << "size + 64 reaching 2^31 is refused";
    EXPECT_EQ(ResizeMemory(bigger, ~0ul), nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(bigger)[0], 7) << "a refused block stays the caller's";
    std::free(bigger);

    CAutoMem mem;
    for (uint32_t i = 1; i <= 300; ++i) EXPECT_EQ(mem.mputc(uint8_t(i)), i);
    ASSERT_EQ(mem.bytes.size(), 300u);
    EXPECT_EQ(mem.bytes[299], uint8_t(300));
}

}  // namespace
}  // namespace plancraft
