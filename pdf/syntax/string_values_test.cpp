/*
 * Checks string lookup, escape handling and UTF-16 conversion by running each on a bare context
 * and comparing the bytes left in its work buffer. The tables pair an input with the expected
 * return code, where -3 stands for no value and -4 for malformed input.
 */
#include "pdf/syntax/string_values.h"

#include <gtest/gtest.h>

#include <string>

#include "pdf/testing/context_fixture.h"

namespace {

struct StringCase {
    std::string dict;
    int result;
    std::string bytes;
};

TEST(StringValues, ContentStringTable) {
    pdftest::ContextFixture f;
    const StringCase cases[] = {
        {"<< /T (a\\)b) >>", 1, "a)b"},
        {"<< /T (\\101\\61) >>", 1, "A1"},
        {"<< /T (\\8) >>", 1, "8"},
        {"<< /T (a\\\r\nb) >>", 1, "ab"},
        {"<< /T (a\\\nb) >>", 1, "ab"},
        {"<< /T <41 4> >>", 1, "\x41\x40"},
        {"<< /T () >>", -3, ""},
        {"<< /T <> >>", -3, ""},
        {"<< /T (abc >>", -4, ""},
        {"<< /X (abc) >>", -3, ""},
        {"<< /T (x\\n\\t) >>", 1, "x\n\t"},
        {"<< /OE (long) /O (short) >>", 1, "short"},
        {"<< /D << /T (inner) >> /T (outer) >>", 1, "outer"},
    };
    for (const StringCase& c : cases) {
        // Only the row with /OE asks for /O, to prove that a longer name sharing the prefix is
        // passed over.
        const char* key = c.dict.find("/OE") != std::string::npos ? "/O" : "/T";
        // Object number 0 keeps decryption out of the test.
        int r = CPDFGetContentString(f.ctx, 0, PDFMakeRequest(key, c.dict.data(), c.dict.size()));
        EXPECT_EQ(r, c.result) << c.dict;
        if (r == 1) { EXPECT_EQ(f.Work(), c.bytes) << c.dict; }
    }
}

// \q is no known escape: the annotation variant drops the q, the plain one keeps it.
TEST(StringValues, AnnotEscapes) {
    pdftest::ContextFixture f;
    std::string src = "a\\qb";
    PDFStringBuffer b{src.data(), src.data(), static_cast<int32_t>(src.size()), static_cast<int32_t>(src.size())};
    ASSERT_EQ(CPDFPrepareStringForAnnot(f.ctx, &b), 1);
    EXPECT_EQ(f.Work(), "ab");
    ASSERT_EQ(CPDFPrepareString(f.ctx, &b), 1);
    EXPECT_EQ(f.Work(), "aqb");
}

TEST(StringValues, TextStrings) {
    pdftest::ContextFixture f;
    // The converter takes the replacement from bits 8 to 15, so this yields 0x3F for the unmapped
    // byte 0x9F.
    f.ctx->nReplacementChar = '?' * 256;
    struct Case {
        std::string in;
        int result;
        std::string out;
    } cases[] = {
        {std::string("\xFE\xFF\x00\x41", 4), 1, std::string("\x00\x41", 2)},
        {std::string("\xFF\xFE\x41\x00", 4), 1, std::string("\x00\x41", 2)},
        {"\xFE\xFF", -4, ""},
        {"\x80", 1, "\x20\x22"},
        {"\x9F", 1, std::string("\x00?", 2)},
        {"A", 1, std::string("\x00" "A", 2)},
        {std::string("\xFE\xFF\x00\x1B" "en\x00\x1B\x00\x42", 10), 1, std::string("\x00\x42", 2)},
    };
    for (const Case& c : cases) {
        // The conversion reads its input from strWork and overwrites it, so every case loads it
        // afresh.
        PDFStringAssign(f.ctx, &f.ctx->text.strWork, c.in.data(), c.in.size());
        EXPECT_EQ(CPDFProcTextString(f.ctx), c.result);
        if (c.result == 1) { EXPECT_EQ(f.Work(), c.out); }
    }
}

}  // namespace
