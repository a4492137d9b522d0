// CRC-64: both variants against the published check values of their
// polynomials (the input stored so that the container's feeding order reads
// "123456789"), the feeding orders and the two seedings.
#include "dwg/codec/crc64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace draftmoor;

// Stores text so that feeding it in the container's order gives text.
std::string StoredFor(const std::string& fed) {
    std::string s(fed.size(), '\0');
    size_t i = 0;
    for (; i + 8 <= fed.size(); i += 8) {
        const uint8_t* order = dwgCrc64GroupOrder(8);
        for (size_t k = 0; k < 8; ++k) s[i + order[k]] = fed[i + k];
    }
    const size_t r = fed.size() - i;
    const uint8_t* order = dwgCrc64GroupOrder(r);
    for (size_t k = 0; k < r; ++k) s[i + order[k]] = fed[i + k];
    return s;
}

TEST(Crc64, CheckValuesOfBothPolynomials) {
    const std::string stored = StoredFor("123456789");
    EXPECT_EQ(stored, "785634129");  // bytes 6, 7, 4, 5, 2, 3, 0, 1, then 8
    const auto* p = reinterpret_cast<const uint8_t*>(stored.data());
    // ECMA-182 with start 0 and no final XOR checks 0x6C40DF5F0B497347; the
    // normal variant complements its result.
    EXPECT_EQ(~dwgCrc64Normal(p, 9, 0), 0x6C40DF5F0B497347ull);
    // The reflected polynomial with start 0 checks 0xE9C6D914C4B8D9CA.
    EXPECT_EQ(dwgCrc64Reflected(p, 9, 0), 0xE9C6D914C4B8D9CAull);
}

TEST(Crc64, FinalGroupsAreFedInTheirOwnOrder) {
    struct Case {
        size_t r;
        std::string fed, stored;
    } cases[] = {
        {1, "a", "a"},
        {2, "ab", "ab"},
        {3, "abc", "abc"},
        {4, "abcd", "cdab"},
        {5, "abcde", "cdabe"},
        {6, "abcdef", "cdabef"},
        {7, "abcdefg", "cdabefg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        EXPECT_EQ(StoredFor(c.fed), c.stored);
        // The same bytes fed one by one in the fed order give the same CRC.
        const auto* s = reinterpret_cast<const uint8_t*>(c.stored.data());
        uint64_t whole = dwgCrc64Reflected(s, c.r, 7);
        uint64_t step = 7;
        for (char ch : c.fed) {
            uint8_t b = uint8_t(ch);
            step = dwgCrc64Reflected(&b, 1, step);
        }
        EXPECT_EQ(whole, step);
    }
}

TEST(Crc64, Seedings) {
    // File header seeding: x = length; 0xFFD960BEE1D87185 + x * 0xFFFCBBF8560397F7 - length.
    EXPECT_EQ(dwgCrc64HeaderStart(0, 0), 0xFFD960BEE1D87185ull);
    EXPECT_EQ(dwgCrc64HeaderStart(0, 1), 0xFFD960BEE1D87185ull + 0xFFFCBBF8560397F7ull - 1);
    // Page seeding for length 0: a = 0x269EC3, b = a * 0x343FD + 0x269EC3.
    const uint64_t a = 0x269EC3, b = a * 0x343FD + 0x269EC3;
    EXPECT_EQ(dwgCrc64PageStart(0, 0), ~((b << 32) | a));
}

}  // namespace
