#include <gtest/gtest.h>

#include "decoders.h"
#include "filter_test_support.h"

using filtertest::bytes;
using filtertest::Fixture;

TEST(AsciiHexDecode, Cases) {
    struct Case {
        const char* in;
        int32_t result;
        std::vector<uint8_t> out;
    } const cases[] = {
        {"4865\n6C6C 6F>", 1, {0x48, 0x65, 0x6C, 0x6C, 0x6F}},
        {"7>", 1, {0x70}},
        {"7", 1, {0x70}},
        {">", 1, {}},
        {"4 8 6 5>", 1, {0x48, 0x65}},
        {"ab CD ef", 1, {0xAB, 0xCD, 0xEF}},
        {"48x5", 1, {0x48}},   // a first digit that is no digit ends the data
        {"4x65", 1, {0x40}},   // a bad second digit counts as 0 and ends
        {"", -4, {}},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.set(bytes(c.in));
        EXPECT_EQ(CPDFAsciiHexDecoding(&f.fc, &f.buf), c.result) << c.in;
        EXPECT_EQ(f.out(), c.out) << c.in;
    }
}
