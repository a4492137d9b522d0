/*
 * Checks the lexer mostly by tables of input and expected result, so a new case is often just a
 * new row. Raw results appear as numbers: 1 is success, -3 is PDF_NOT_FOUND and -4 is
 * PDF_MALFORMED. Searches are compared by pointer, which pins the exact position of a match and
 * not merely that there is one. The string buffer's growth rule is tested at the end, on a context
 * from the shared fixture.
 */
#include "pdf/syntax/lexer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pdf/testing/context_fixture.h"

namespace {

// Splits text by feeding each returned next pointer back in with the length that remains. The
// tokenizer has already skipped the white space after a token, so "  12 0 R  " leaves p at end
// after "R". The first result other than 1 stops the loop, so a token that is too long shows up as
// a shorter list, not as an error.
std::vector<std::string> Tokens(const std::string& text) {
    std::vector<std::string> out;
    const char* p = text.data();
    const char* end = p + text.size();
    char token[PDF_TOKEN_BUF];
    while (p < end) {
        const char* next = nullptr;
        int r = CPDFGetNextToken(p, &next, token, static_cast<int32_t>(end - p));
        if (r != 1) break;
        out.push_back(token);
        p = next;
    }
    return out;
}

// A single "<" is a token by itself, so "<a" gives two, while "<<" is taken as a pair. Parentheses
// are plain tokens too: the tokenizer does not read strings, and "(a b)" comes out in four pieces.
// "x%y" stays whole because "%" does not end a token.
TEST(Lexer, TokenTable) {
    struct Case {
        std::string text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"abc/def", {"abc", "/def"}},
        {"<<", {"<<"}},
        {"<a", {"<", "a"}},
        {"[", {"["}},
        {"(", {"("}},
        {"<", {"<"}},
        {"<</Type/Page>>", {"<<", "/Type", "/Page", ">>"}},
        {"(a b)", {"(", "a", "b", ")"}},
        {"<4142>", {"<", "4142", ">"}},
        {"  12 0 R  ", {"12", "0", "R"}},
        {"x%y", {"x%y"}},
        {"[1 2]", {"[", "1", "2", "]"}},
        // One row for each white-space byte: NUL, TAB, LF, FF, CR, SP.
        {std::string("a\0b", 3), {"a", "b"}},
        {"a\tb", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\fb", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a b", {"a", "b"}},
        // Bytes that are no white space stay inside the token.
        {"a\vb", {"a\vb"}},
        {"a\bb", {"a\bb"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

// A token of 98 bytes and its NUL take 99 of the 100 bytes in the buffer. With 99 bytes the call
// fails before copying, and the token reads as empty because its first byte is cleared on entry.
TEST(Lexer, TokenLengthLimit) {
    std::string t98(98, 'x');
    std::string t99(99, 'x');
    char token[PDF_TOKEN_BUF];
    const char* next = nullptr;
    EXPECT_EQ(CPDFGetNextToken(t98.data(), &next, token, 98), 1);
    EXPECT_EQ(std::string(token), t98);
    EXPECT_EQ(CPDFGetNextToken(t99.data(), &next, token, 99), -4);
    EXPECT_EQ(token[0], '\0');
    EXPECT_EQ(CPDFGetNextToken("   ", &next, token, 3), -3);
    EXPECT_EQ(CPDFGetNextToken("x", &next, token, 0), -3);
}

// The backward scan stops at white space and brackets but not at "/", so "/Type/Page" comes back
// whole where the forward tokenizer would give two names.
TEST(Lexer, PreToken) {
    struct Case {
        const char* text;
        const char* token;
        int result;
    } cases[] = {
        {"1 0 obj", "obj", 1}, {"x >>", ">>", 1}, {"a ]", "]", 1}, {"/Type/Page", "/Type/Page", 1}, {"   ", "", -3},
    };
    for (const Case& c : cases) {
        std::string s = c.text;
        char token[PDF_TOKEN_BUF];
        const char* start = nullptr;
        EXPECT_EQ(CPDFGetPreToken(s.data() + s.size(), &start, token, s.data() - 1), c.result) << c.text;
        if (c.result == 1) { EXPECT_STREQ(token, c.token); }
    }
}

TEST(Lexer, KeywordSearchModes) {
    std::string text = "endobj 12 0 obj /Length1 5 /Length 7";
    // The buffer only borrows the string's bytes and is never freed here; the searches just read
    // through pData and nLength.
    PDFStringBuffer b{text.data(), text.data(), static_cast<int32_t>(text.size()), static_cast<int32_t>(text.size())};
    EXPECT_EQ(CPDFStrStr("obj", 0, &b), text.data() + 3);
    // Mode 1 rejects the "obj" at 3 because "d" stands before it, resumes one byte later and
    // accepts the one at 12. In the same way "/Length" at 16 fails on the "1" after it, which
    // leaves 27.
    EXPECT_EQ(CPDFStrStr("obj", 1, &b), text.data() + 12);
    EXPECT_EQ(CPDFStrStr("/Length", 1, &b), text.data() + 27);
    EXPECT_EQ(CPDFStrStr("/Length", 0, &b), text.data() + 16);
    EXPECT_EQ(CPDFStrStr("", 0, &b), nullptr);
    // A key glued to the token before it: "/" always opens a token.
    for (const char* glued : {"/Encrypt 5 0 R/ID [<01>]", "/FlateDecode/ID[<01>]", "/Size 3>>/ID [<01>]"}) {
        std::string t = glued;
        EXPECT_EQ(PDFStrStrText("/ID", 1, t.data(), t.size()), t.data() + t.find("/ID")) << glued;
    }
    std::string prefix = "/IDTree 1 /ID [<01>]";
    EXPECT_EQ(PDFStrStrText("/ID", 1, prefix.data(), prefix.size()), prefix.data() + 10);
    std::string img = "q BI /W 1 ID x EI Q";
    EXPECT_EQ(PDFStrStrText("EI", 1, img.data(), img.size()), img.data() + 15);
    // BI and EI need line space or an edge of the text on both sides. The EI at 1 follows "x" and
    // is refused; the one at 4 follows a space and ends the text.
    std::string glued = "xEI EI";
    EXPECT_EQ(PDFStrStrText("EI", 1, glued.data(), glued.size()), glued.data() + 4);
}

// Plain search on texts short and long (over 64 KiB), with near matches that
// share a prefix with the keyword, matches at either end and none at all.
TEST(Lexer, PlainSearchFindsFirstOccurrence) {
    // At 70000 bytes the padding exceeds the 65536-byte scan limit, so these rows take the memmem
    // path, while the short ones look for the keyword's second byte. In "/Len/Lengt/Length" that
    // byte is found at 1, 5 and 11, and only the last, starting at 10, matches in full.
    const std::string pad(70000, 'L');
    struct Row {
        std::string text;
        const char* keyword;
        long at;  // -1: not found
    } rows[] = {
        {"/Len/Lengt/Length", "/Length", 10},
        {"//Length", "/Length", 1},
        {"/Length", "/Length", 0},
        {"/Lengt", "/Length", -1},
        {"xx>>", ">>", 2},
        {"a>b>>c", ">>", 3},
        {"abc%", "%", 3},
        {"ststream", "stream", 2},
        {pad + "/Length", "/Length", 70000},
        {pad + "/Lengt", "/Length", -1},
        {"/L" + pad + "/L", "/L", 0},
        {pad, "LLL", 0},
    };
    for (const Row& r : rows) {
        char* hit = PDFStrStrText(r.keyword, 0, r.text.data(), r.text.size());
        if (r.at < 0) {
            EXPECT_EQ(hit, nullptr) << r.keyword;
        } else {
            EXPECT_EQ(hit, r.text.data() + r.at) << r.keyword;
        }
        // Both searches share one byte finder, so the counted variant must return the same
        // pointer, or null as well when nothing matches.
        EXPECT_EQ(CPDFStrStr2(r.keyword, static_cast<int32_t>(strlen(r.keyword)), r.text.data(),
                              static_cast<int32_t>(r.text.size())),
                  hit);
    }
}

TEST(Lexer, Numbers) {
    EXPECT_EQ(CPDFIsNumericString("-1.5"), 1);
    // An empty text counts as numeric because there is no byte to reject it, so callers that need
    // a digit must check for one themselves.
    EXPECT_EQ(CPDFIsNumericString(""), 1);
    EXPECT_EQ(CPDFIsNumericString("+1"), 0);
    EXPECT_EQ(CPDFIsNumericString("1e5"), 0);
    const unsigned char bytes[] = {1, 2, 3};
    // The first byte is the most significant: 1 * 65536 + 2 * 256 + 3 = 66051.
    EXPECT_EQ(CPDFByteToInt(nullptr, 3, bytes), 66051u);
    EXPECT_EQ(CPDFByteToInt(nullptr, 0, bytes), 0u);
    EXPECT_DOUBLE_EQ(CPDFRound2(1.005001), 1.01);
    EXPECT_EQ(PDFTokenToInt("99999999999999999999999"), INT64_MAX);
}

// The row 256 + '0' would pass as '0' if the value were cut to a byte before the range check; -1
// guards the lower side.
TEST(Lexer, CharacterPredicates) {
    struct Row {
        int c;
        int numeric, tokenChar, hex, operand;  // operand: the text made of c alone
    } rows[] = {
        {'0', 1, 1, 1, 1}, {'9', 1, 1, 1, 1}, {'-', 1, 1, 0, 1}, {'.', 1, 1, 0, 1}, {'/', 0, 1, 0, 1},
        {'+', 0, 1, 0, 0}, {'e', 0, 1, 1, 0},  {'F', 0, 1, 1, 0}, {'f', 0, 1, 1, 0}, {'g', 0, 1, 0, 0},
        {'G', 0, 1, 0, 0}, {' ', 0, 0, 0, 0},  {'!', 0, 1, 0, 0}, {'~', 0, 1, 0, 0}, {0x7F, 0, 0, 0, 0},
        {0, 0, 0, 0, 0},   {200, 0, 0, 0, 0},  {-1, 0, 0, 0, 0},  {256 + '0', 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(CPDFIsNumericDEPRECATED(r.c), r.numeric) << r.c;
        EXPECT_EQ(CPDFIsTokenCharDEPRECATED(r.c), r.tokenChar) << r.c;
        EXPECT_EQ(CPDFIsHexDEPRECATED(r.c), r.hex) << r.c;
        // The operand test takes a text, so only values from 1 to 255 can be given to it as a
        // one-character string.
        if (r.c > 0 && r.c < 256) {
            const char text[2] = {static_cast<char>(r.c), '\0'};
            EXPECT_EQ(CPDFIsOperandDEPRECATED(text), r.operand) << r.c;
        }
    }
    EXPECT_EQ(CPDFIsOperandDEPRECATED("/Name"), 1);
    EXPECT_EQ(CPDFIsOperandDEPRECATED("Tj"), 0);
    EXPECT_EQ(CPDFIsOperandDEPRECATED(""), 0);
    EXPECT_EQ(CPDFIsOperandDEPRECATED(nullptr), 0);
}

TEST(Lexer, RealNumbersReadAsAtofReadsThem) {
    // Bit for bit what atof gives: plain decimals, signs, points at either
    // end, long mantissas, exponents, junk after the number and no number.
    const char* cases[] = {"0",      "-0",        "12",        "-12.5",     ".5",       "-.25",     "+7",
                           "3.",     "0.1",       "0.3",       "1.0000001", "123456789012345", "1234567890123456",
                           "0.000000000000001", "-987654.321", "1e3", "2.5E-2", "0x10", "inf", "nan", "",
                           "-",      ".",         "12abc",     "1.2.3",     " 5",       "99999999999999999999",
                           "0.30000000000000004", "612", "792.0", "-0.7071",
                           // 15 and 16 digits on either side of the point, and far more
                           "12345678901234.5", "123456789012345.6", ".123456789012345", ".1234567890123456",
                           "1234567890123456789012345.5", "12345678901234567890.", "1.23456789012345678e3",
                           "-5(", "7]"};
    for (const char* c : cases) {
        const double want = atof(c), got = PDFParseReal(c);
        // NaN is only checked for being NaN, since its bit pattern need not be the same.
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got)) << c;
            continue;
        }
        // Comparing bytes tells -0 from 0, which == would treat as equal.
        EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << c << ": " << got << " against " << want;
    }
    // Decimals of every length and place of the point.
    uint64_t x = 88172645463325252ull;
    // The fixed seed gives the same 20000 numbers on each run. The remainder keeps them to 15
    // digits, within reach of the path without strtod, and the point may fall before the first
    // digit or after the last.
    for (int i = 0; i < 20000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::string digits = std::to_string(x % 1000000000000000ull);
        size_t at = (x >> 50) % (digits.size() + 1);
        std::string text = i % 2 ? "-" : "";
        text += digits.substr(0, at);
        text += '.';
        text += digits.substr(at);
        const double want = atof(text.c_str()), got = PDFParseReal(text.c_str());
        ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0) << text;
    }
}

// Only angles of 360 or more lose their fraction: 370.5 is truncated to 370 and gives 10, while
// -349.5 gains one turn and gives 10.5.
TEST(Lexer, NormalizeAngle) {
    struct Case {
        double in, out;
    } cases[] = {{-90, 270}, {720, 0}, {359.9, 359.9}, {370.5, 10}, {-349.5, 10.5}, {0, 0}, {90, 90}};
    for (const Case& c : cases) EXPECT_NEAR(CPDFNormalizeAngle(c.in), c.out, 1e-9) << c.in;
    // A huge angle ends at once and stays in range.
    for (double v : {-1e300, 1e300, -1e18, 1e18}) {
        double a = CPDFNormalizeAngle(v);
        EXPECT_GE(a, 0);
        EXPECT_LT(a, 360);
    }
}

// The scan starts after the opening parenthesis. The escaped ")" at 2 does not count and the pair
// at 4 and 6 is nested, so the string closes at 8 and the position moves to 9, one past it.
TEST(Lexer, ParenthesesAndDictEnd) {
    pdftest::ContextFixture f;
    std::string s = "a\\)b(c)d) tail";
    const char* p = s.data();
    EXPECT_EQ(CPDFGetParentheseContent(f.ctx, &p, s.data() + s.size() - 1), 1);
    EXPECT_EQ(p, s.data() + 9);
    std::string open = "abc";
    const char* q = open.data();
    EXPECT_EQ(CPDFGetParentheseContent(f.ctx, &q, open.data() + 2), -4);

    // On success the end is the first ">" of the closing pair: 25 in the first row, where the ">>"
    // inside the string is ignored, and 11 after the hex string, whose own ">" is at 10. An open
    // "(" well before the end gives -3 with the end on the last byte; one on the last byte gives
    // -4. An endAt of -1 leaves the pointer unchecked.
    struct Case {
        const char* text;
        int result;
        int endAt;
    } cases[] = {
        {"<< /A << /B 1 >> /C (>>) >> rest", 1, 25},
        {"no dict", -3, -1},
        {"<< /A 1 ", -4, -1},
        {"<< /ID <ab>>> rest", 1, 11},
        {"<< /T (open >> rest", -3, 18},
        {"<< /T (", -4, -1},
    };
    for (const Case& c : cases) {
        std::string t = c.text;
        PDFStringBuffer b{t.data(), t.data(), static_cast<int32_t>(t.size()), static_cast<int32_t>(t.size())};
        const char* end = nullptr;
        EXPECT_EQ(CPDFGetDictEnd(f.ctx, &end, &b), c.result) << c.text;
        if (c.endAt >= 0) { EXPECT_EQ(end - t.data(), c.endAt) << c.text; }
    }
}

// 16383 doubles to 32766, while 16384 gets only 4096 more. Reallocating for 100 bytes therefore
// yields a capacity of 200, and a copy from an empty source fails without touching the
// destination.
TEST(StringBuffer, GrowthRule) {
    EXPECT_EQ(PDFGrowthSize(100), 200);
    EXPECT_EQ(PDFGrowthSize(16383), 32766);
    EXPECT_EQ(PDFGrowthSize(16384), 20480);
    EXPECT_EQ(PDFGrowthSize(0), 0);
    EXPECT_EQ(PDFGrowthSize(INT32_MAX), 0);
    pdftest::ContextFixture f;
    PDFStringBuffer b{};
    EXPECT_EQ(CPDFStringMemAlloc(f.ctx, &b, 0), 0);
    ASSERT_EQ(CPDFStringMemAlloc(f.ctx, &b, 4), 1);
    memcpy(b.pBase, "abcd", 4);
    b.nLength = 4;
    ASSERT_EQ(CPDFStringReAlloc(f.ctx, &b, 100), 1);
    EXPECT_EQ(b.nCapacity, 200);
    EXPECT_EQ(std::string(b.pData, 4), "abcd");
    PDFStringBuffer empty{};
    EXPECT_EQ(CPDFStringCpy(f.ctx, &b, &empty), 0);
    EXPECT_EQ(b.nLength, 4);
    CPDFStringMemFree(f.ctx, &b);
    EXPECT_EQ(b.pBase, nullptr);
}

}  // namespace
