#include <gtest/gtest.h>

#include <map>
#include <string>

#include "decoders.h"
#include "filter_test_support.h"

using filtertest::Fixture;

namespace {

struct BitWriter {
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int held = 0;
    void put(int code, int width) {
        bits = bits << width | uint32_t(code);
        held += width;
        while (held >= 8) {
            held -= 8;
            out.push_back(uint8_t(bits >> held));
        }
    }
    std::vector<uint8_t> done() {
        if (held > 0) out.push_back(uint8_t(bits << (8 - held)));
        return out;
    }
};

// An LZW encoder that widens codes early or not as earlyChange says. When the
// table is full it clears, or with clearWhenFull false goes on with the full
// table (so that code 4095 is written).
std::vector<uint8_t> lzwEncode(const std::vector<uint8_t>& data, int early, bool leadingClear, bool endCode = true,
                               bool clearWhenFull = true) {
    BitWriter w;
    // Keys as strings: GCC 12 misreads the inlined vector comparison as an overread.
    std::map<std::string, int> table;
    int next = 258, width = 9;
    auto reset = [&] {
        table.clear();
        for (int i = 0; i < 256; ++i) table[std::string(1, char(i))] = i;
        next = 258;
        width = 9;
    };
    reset();
    if (leadingClear) w.put(256, 9);
    std::string cur;
    for (uint8_t b : data) {
        std::string ext = cur;
        ext.push_back(char(b));
        if (table.count(ext)) {
            cur = ext;
            continue;
        }
        w.put(table[cur], width);
        if (next < 4096) table[ext] = next++;
        // The decoder adds each entry one code later than the encoder.
        if (next - 1 + early >= (1 << width) && width < 12) ++width;
        if (next == 4096 && clearWhenFull) {
            // The decoder adds no more entries: clear at this width.
            w.put(256, width);
            reset();
        }
        cur = std::string(1, char(b));
    }
    if (!cur.empty()) {
        w.put(table[cur], width);
        if (next < 4096) ++next;
        if (next - 1 + early >= (1 << width) && width < 12) ++width;
    }
    if (endCode) w.put(257, width);
    return w.done();
}

std::vector<uint8_t> sample(size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245 + 12345;
        v[i] = uint8_t("abcdefgh"[(x >> 16) % 8]);
    }
    return v;
}

}  // namespace

TEST(LZWDecode, RoundTrips) {
    struct Case {
        size_t size;
        int early;
        bool clear;
        bool endCode;
        bool clearWhenFull;
    } const cases[] = {
        {1, 1, false, true, true},      {1, 1, true, true, true},       {700, 1, false, true, true},
        {700, 0, false, true, true},    {30000, 1, true, true, true},   {30000, 0, true, true, true},
        {30000, 1, false, false, true}, {60000, 1, false, true, false}, {60000, 0, false, true, false},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> data = sample(c.size);
        Fixture f;
        f.fc.parms.nDPEarlyChange = c.early;
        f.set(lzwEncode(data, c.early, c.clear, c.endCode, c.clearWhenFull));
        EXPECT_EQ(CPDFLZWDecoding(&f.fc, &f.buf), int32_t(data.size())) << c.size << " early " << c.early;
        EXPECT_EQ(f.out(), data) << c.size << " early " << c.early;
    }
}

TEST(LZWDecode, FullTableKeepsCode4095) {
    // With the table full and no clear code, 4095 is an ordinary code.
    std::vector<uint8_t> data = sample(60000);
    std::vector<uint8_t> coded = lzwEncode(data, 1, false, true, false);
    Fixture f;
    f.set(coded);
    ASSERT_EQ(CPDFLZWDecoding(&f.fc, &f.buf), int32_t(data.size()));
    EXPECT_EQ(f.out(), data);
}

TEST(LZWDecode, EarlyChangeZeroDiffersFromOne) {
    std::vector<uint8_t> data = sample(3000);
    Fixture f;
    f.fc.parms.nDPEarlyChange = 1;
    f.set(lzwEncode(data, 0, false));
    int32_t r = CPDFLZWDecoding(&f.fc, &f.buf);
    EXPECT_TRUE(r < 0 || f.out() != data);  // read with the wrong widths
}

TEST(LZWDecode, KnownStream) {
    // The classic example of the format description: 45 45 45 45 45 65 45 45 45 66.
    const std::vector<uint8_t> in = {0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01};
    Fixture f;
    f.set(in);
    EXPECT_EQ(CPDFLZWDecoding(&f.fc, &f.buf), 10);
    EXPECT_EQ(f.out(), (std::vector<uint8_t>{45, 45, 45, 45, 45, 65, 45, 45, 45, 66}));
}

TEST(LZWDecode, MalformedCodes) {
    struct Case {
        std::vector<std::pair<int, int>> codes;  // code, width
    } const cases[] = {
        {{{257, 9}}},                      // end of data before any output
        {{{300, 9}}},                      // a first code that is no byte
        {{{65, 9}, {400, 9}}},             // a code beyond the next free one
        {{{256, 9}, {256, 9}, {600, 9}}},
    };
    for (const auto& c : cases) {
        BitWriter w;
        for (auto [code, width] : c.codes) w.put(code, width);
        Fixture f;
        f.set(w.done());
        EXPECT_EQ(CPDFLZWDecoding(&f.fc, &f.buf), -4);
    }
}

TEST(LZWDecode, CodeOfNextFreeEntry) {
    // 65, then 258 (not yet defined: "A" + "A"), then end.
    BitWriter w;
    w.put(65, 9);
    w.put(258, 9);
    w.put(257, 9);
    Fixture f;
    f.set(w.done());
    EXPECT_EQ(CPDFLZWDecoding(&f.fc, &f.buf), 3);
    EXPECT_EQ(f.out(), (std::vector<uint8_t>{'A', 'A', 'A'}));
}
