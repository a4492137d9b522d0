#include "pdf/images/ccitt_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* name;
    std::string data;
    PDFCcittLayout layout;
    int expected;
};

// Bits written as text ("1 0011 ..."), padded with zeros to whole bytes.
std::string FromBits(const std::string& text) {
    std::string out;
    int n = 0, acc = 0;
    for (char c : text) {
        if (c != '0' && c != '1') continue;
        acc = acc * 2 + (c == '1');
        if (++n == 8) {
            out += char(acc);
            n = acc = 0;
        }
    }
    if (n) out += char(acc << (8 - n));
    return out;
}

TEST(CcittCheck, Table) {
    const Case cases[] = {
        // Group 4, 8 white rows of 64: V0 per row, then EOFB.
        {"g4 white", FromBits("11111111 000000000001 000000000001"), {64, 8, -1, 0}, 1},
        // Row 1: horizontal white 3 black 2, then V0 up to the end; row 2 copies it (V0 V0 V0).
        {"g4 horizontal and vertical", FromBits("001 1000 11 1  111"), {8, 2, -1, 0}, 1},
        {"g4 pass mode", FromBits("001 1000 11 1  0001 1 1"), {8, 2, -1, 0}, 1},
        {"g4 data ending early", FromBits("111"), {64, 100, -1, 0}, 1},
        {"g4 zero fill at the end", std::string("\xE0\0\0\0\0", 5), {64, 100, -1, 0}, 1},
        {"g4 extension code", FromBits("0000001 111 0000 0000 0000"), {64, 8, -1, 0}, -4},
        // Row 1: white 1, black 1, then V0; row 2 steps three left of the change at 1.
        {"g4 step left of the row start", FromBits("001 000111 010 1  0000010 1111"), {8, 8, -1, 0}, -4},
        {"g4 step three left of the row end", FromBits("0000010 0000011"), {8, 1, -1, 0}, 1},
        {"g4 bad run in horizontal mode", FromBits("001 000000001 0000 1111 1111"), {64, 8, -1, 0}, -4},
        // Modified Huffman: a white run of 8 per row.
        {"1d white rows", FromBits("10011 10011 10011 10011"), {8, 4, 0, 0}, 1},
        {"1d rows with EOLs", FromBits("000000000001 10011 000000000001 10011"), {8, 2, 0, 0}, 1},
        {"1d byte-aligned rows", FromBits("10011000 10011000"), {8, 2, 0, 1}, 1},
        {"1d white 3 black 5", FromBits("1000 0011"), {8, 1, 0, 0}, 1},
        {"1d make-up code", FromBits("11011 00110101"), {64, 1, 0, 0}, 1},  // 64 + 0
        {"1d extended make-up", FromBits("00000001000 00110101"), {1792, 1, 0, 0}, 1},
        {"1d bad white code", FromBits("000000001 1111 0000 1111"), {8, 1, 0, 0}, -4},
        // Mixed: a tag bit before each row, 1 for a one-dimensional row.
        {"mixed rows", FromBits("1 10011 0 1"), {8, 2, 1, 0}, 1},
        {"mixed with EOLs", FromBits("000000000001 1 10011 000000000001 0 1"), {8, 2, 1, 0}, 1},
        {"no data", std::string(), {8, 1, -1, 0}, -4},
        {"no columns", FromBits("1"), {0, 1, -1, 0}, -4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PDFCheckCcitt(reinterpret_cast<const uint8_t*>(c.data.data()), int64_t(c.data.size()), c.layout),
                  c.expected)
            << c.name;
    }
}

TEST(CcittCheck, HostileBytesEndQuickly) {
    // Every byte pattern ends, one way or the other, without reading past the data.
    std::string data(4096, '\0');
    for (int seed = 1; seed < 64; ++seed) {
        uint32_t x = uint32_t(seed) * 2654435761u;
        for (char& c : data) {
            x = x * 1103515245 + 12345;
            c = char(x >> 24);
        }
        for (int k : {-1, 0, 1}) {
            int r = PDFCheckCcitt(reinterpret_cast<const uint8_t*>(data.data()), int64_t(data.size()),
                                  PDFCcittLayout{1728, 100000, k, seed & 1});
            EXPECT_TRUE(r == 1 || r == -4);
        }
    }
}

}  // namespace
