/*
 * Checks the bounded document reads and the text helpers mostly at their edges: a source that ends
 * early, a destination with room for little or nothing, and text with no terminator. Each test
 * works on its own local buffers, but steps inside a test reuse them, so a cursor is set back to
 * the start before the next copy.
 */
#include "vsd/data/strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vsd/data/data_view.h"

namespace plancraft {
namespace {

// Reads up to the first 0 byte, so p must point at terminated text.
std::string Str(const uint8_t* p) { return reinterpret_cast<const char*>(p); }
const uint8_t* U(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

TEST(DataView, ReadsInsideAndReportsMissingPastTheEnd) {
    const uint8_t b[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    DataView d(b, sizeof b);
    EXPECT_EQ(d.u16(0), 0x0201);
    // Offset 5 is the last at which four of the nine bytes fit; the lowest address gives the
    // lowest byte.
    EXPECT_EQ(d.u32(5), 0x09080706u);
    EXPECT_FALSE(d.u32(6).has_value());
    EXPECT_FALSE(d.f64(2).has_value());
    EXPECT_TRUE(d.f64(1).has_value());
    EXPECT_FALSE(d.u8(SIZE_MAX).has_value());
    // The sum of offset and length would wrap round to 2 and seem to fit.
    EXPECT_FALSE(d.has(SIZE_MAX - 1, 4));
    EXPECT_EQ(d.sub(7, 100).size(), 2u);
    EXPECT_TRUE(d.sub(10, 1).empty());
    const uint8_t unterminated[] = {'a', 0, 'b', 0, 'c'};
    // Five bytes hold two whole units; the lone 'c' is not counted.
    EXPECT_EQ(DataView(unterminated, 5).unitStringLength(0), 2u);
    EXPECT_EQ(DataView(unterminated, 5).byteStringLength(2), 1u);
    EXPECT_EQ(DataView(U("abc"), 3).byteStringLength(0), 3u);
}

TEST(StringHelpers, CopiesAndMeasures) {
    uint8_t out[16];
    const char* abcdef = "abcdef";
    // A size of 1 has room for the terminator only.
    EXPECT_EQ(CopyString(U(abcdef), U(abcdef) + 7, out, 1), 0u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(CopyString(U(abcdef), U(abcdef) + 7, out, 4), 3u);
    EXPECT_EQ(Str(out), "abc");
    EXPECT_EQ(CopyString(U(abcdef), U(abcdef) + 2, out, 10), 2u) << "the source's end bounds the copy";
    EXPECT_EQ(Str(out), "ab");
    EXPECT_EQ(CopyString(U(abcdef), U(abcdef) + 7, out, 0), 0u);

    const char pair[] = "ab\0cd";
    const uint8_t* cursor = U(pair);
    // The end at 6 takes in both terminators; two characters and the 0 put the cursor at offset 3.
    EXPECT_EQ(CopyBytesAsString(&cursor, U(pair) + 6, out, 10), 2u);
    EXPECT_EQ(Str(cursor), "cd");

    // UTF-16: "ab" 0 "c" 0
    const uint8_t units[] = {'a', 0, 'b', 0, 0, 0, 'c', 0, 0, 0};
    const uint8_t* uc = units;
    EXPECT_EQ(CopyBytesAsUnicode(&uc, units + sizeof units, out, 10), 2u);
    EXPECT_EQ(uc, units + 6) << "past the terminator";
    uc = units;
    // A size of 2 holds one unit and the terminator, so the cursor stays on 'b'.
    EXPECT_EQ(CopyBytesAsUnicode(&uc, units + sizeof units, out, 2), 1u);
    EXPECT_EQ(uc, units + 2) << "by the units copied when the size stops it";
    uc = units;
    EXPECT_EQ(CopyBytesAsUnicode(&uc, units + sizeof units, out, 1), 0u);
    EXPECT_EQ(uc, units);
    const uint8_t cut[] = {'x', 0, 'y'};
    uc = cut;
    EXPECT_EQ(CopyBytesAsUnicode(&uc, cut + 3, out, 10), 1u);
    EXPECT_EQ(uc, cut + 3) << "a cut source leaves the cursor at its end";

    // min(3 - 1, 5) = 2 characters are copied, and the added terminator makes the result 3.
    EXPECT_EQ(CopyFormulaDataAsString(U("abcde"), 5, out, 3), 3u);
    EXPECT_EQ(Str(out), "ab");
    const char abz[] = "ab";
    EXPECT_EQ(CopyFormulaDataAsString(U(abz), 3, out, 10), 3u) << "no terminator added after a copied 0";
    EXPECT_EQ(CopyFormulaDataAsString(U(abz), 3, out, 0), 0u);

    char dst[8] = "abc";
    EXPECT_EQ(StringAdd(dst, 6, "defg"), 5u);
    EXPECT_STREQ(dst, "abcde");
    char full[8] = "abcdef";
    // The length equals the capacity, so nothing is written; the array's 8 bytes still hold the
    // terminator.
    EXPECT_EQ(StringAdd(full, 6, "x"), 6u);
    EXPECT_STREQ(full, "abcdef");

    EXPECT_EQ(StringLengthMax("abcdef", 3), 3u);
    EXPECT_EQ(StringLengthMax("abcdef", 0), 0u);
    EXPECT_EQ(StringCompare("ab", "ab"), 1);
    EXPECT_EQ(StringCompare("ab", "abc"), 0);

    uint8_t w[8];
    // Two units and the terminator fill 6 of the 8 bytes, and the measure stops before the two
    // unset ones.
    ConvertStringToUnicode("abc", w, 3);
    EXPECT_EQ(DataView(w, 8).unitStringLength(0), 2u);
    EXPECT_EQ(w[2], 'b');
}

TEST(StringHelpers, IntegersInRadixes) {
    char a[40];
    // 2^32 - 255 is 0xFFFFFF01.
    EXPECT_STREQ(_vsdIToA(-255, a, 16), "ffffff01");
    EXPECT_STREQ(_vsdIToA(255, a, 16), "ff");
    EXPECT_STREQ(_vsdIToA(-255, a, 10), "-255");
    EXPECT_STREQ(_vsdIToA(35, a, 36), "z");
    uint16_t w[40];
    _vsdIToW(0, w, 10);
    EXPECT_EQ(w[0], '0');
    EXPECT_EQ(w[1], 0);
    EXPECT_EQ(_vsdWcsLen(_vsdIToW(1234, w, 10)), 4u);
}

TEST(StringHelpers, WideHelpersAndNameHolder) {
    uint16_t a[16] = {'a', 'b', 0};
    const uint16_t b[] = {'c', 0};
    _vsdWcsCat(a, b);
    EXPECT_EQ(_vsdWcsLen(a), 3u);
    _vsdWcsUpr(a);
    EXPECT_EQ(a[0], 'A');
    _vsdWcsLwr(a);
    EXPECT_EQ(a[2], 'c');
    char s[] = "MiXed";
    EXPECT_STREQ(_vsdStrLwr(s), "mixed");
    EXPECT_STREQ(_vsdStrUpr(s), "MIXED");
    long t = 0;
    const uint16_t* c = _wctime(&t);
    // The text depends on the time zone, but its length does not.
    EXPECT_EQ(_vsdWcsLen(c), 25u) << "24 characters and the line feed";

    lstr x, y;
    std::memcpy(x.data(), "inline", 7);
    // 1000 is over the inline 256 bytes, so y takes a heap block; reserving comes before writing
    // because it does not keep contents.
    y.reserve(1000);
    std::memcpy(y.data(), "heap", 5);
    x.swap(y);
    EXPECT_EQ(Str(x.data()), "heap");
    EXPECT_EQ(x.capacity(), 1000u);
    EXPECT_EQ(Str(y.data()), "inline");
    EXPECT_EQ(y.capacity(), 256u);
    lstr z;
    std::memcpy(z.data(), "other", 6);
    // The first swap left y inline, so here both holders are inline and their bytes are exchanged.
    y.swap(z);
    EXPECT_EQ(Str(y.data()), "other");
    EXPECT_EQ(Str(z.data()), "inline");
}

}  // namespace
}  // namespace plancraft
