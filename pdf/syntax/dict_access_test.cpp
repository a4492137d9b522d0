/*
 * Checks key lookups in dictionary text and the copying out of arrays, dictionaries and single
 * values, on literal strings with a new context in each test. The lookup tests run tables of text,
 * key and expected result, where 1 means found, -3 absent and -4 malformed. The copying tests
 * reuse one output buffer over several calls and free it through the same context at the end.
 * References are only recognised here; no object is loaded.
 */
#include "pdf/syntax/dict_access.h"

#include <gtest/gtest.h>

#include <string>

#include "pdf/testing/context_fixture.h"

namespace {

// The token and isRef columns count only in rows whose result is 1; the other rows fill them with
// "" and 0.
struct LookupCase {
    const char* text;
    const char* key;
    int result;
    const char* token;
    int isRef;
};

TEST(DictAccess, LookupTable) {
    pdftest::ContextFixture f;
    // A key must match whole: /Length passes over /Length1 because "1" may not follow a key.
    // Nested dictionaries and strings are blanked before the search, which hides the inner /Font
    // and the /Count inside a title. A ">>" that is missing or comes before the first "<<" gives
    // -4.
    const LookupCase cases[] = {
        {"<< /Type /Page /Resources << /Font << /F1 5 0 R >> >> >>", "/Font", -3, "", 0},
        {"<< /Type /Page /Resources << /Font << /F1 5 0 R >> >> >>", "/Resources", 1, "<<", 0},
        {"<< /Parent 3 0 R /Count 3 >>", "/Parent", 1, "3", 1},
        {"<< /Parent 3 0 R /Count 3 >>", "/Count", 1, "3", 0},
        {"<< /Parent null >>", "/Parent", -3, "", 0},
        {"<< /Length1 5 /Length 7 >>", "/Length", 1, "7", 0},
        {"<< /Length1 5 >>", "/Length", -3, "", 0},
        {"<</Type/Page/Rotate 90>>", "/Rotate", 1, "90", 0},
        {"<< /Title (a /Count 9 b) /Count 2 >>", "/Count", 1, "2", 0},
        {"<< /Title (/Count 9) >>", "/Count", -3, "", 0},
        {"<< /A 1 ", "/A", -4, "", 0},
        {">> << /A 1 >>", "/A", -4, "", 0},
        {"<< /Kids [4 0 R 5 0 R] >>", "/Kids", 1, "[", 0},
        {"12 0 obj << /Length 5 >> stream\nab/Length 9cd\nendstream", "/Length", 1, "5", 0},
    };
    for (const LookupCase& c : cases) {
        // The value found points into this string, so it has to outlive the checks below.
        std::string text = c.text;
        PDFTagValue v;
        int r = CPDFGetTagContent(f.ctx, &v, PDFMakeRequest(c.key, text.data(), text.size()));
        EXPECT_EQ(r, c.result) << c.text << " " << c.key;
        // The token is not cleared on every failure: for "/Parent null" the result is -3 while
        // szToken still holds "null".
        if (r == 1) {
            EXPECT_STREQ(v.szToken, c.token) << c.text;
            EXPECT_EQ(v.bIsRef, c.isRef) << c.text;
            EXPECT_GE(v.pText, text.data());
            // The length runs to the end of the text, not of the value: for /Count in "<< /Parent
            // 3 0 R /Count 3 >>" it is 4, covering "3 >>".
            EXPECT_EQ(v.pText + v.nLength, text.data() + text.size());
        }
    }
    PDFTagValue v;
    // Empty text is refused before v is written, so only the result can be checked.
    EXPECT_EQ(CPDFGetTagContent(f.ctx, &v, PDFMakeRequest("/A", "", 0)), -4);
}

// Lookups in the text of stream objects whose data is longer than what a
// lookup copies after the dictionary: keys in the data are never found, and a
// dictionary or string left open in the dictionary is matched through the
// data as it would be in a short object.
TEST(DictAccess, LookupInStreamObjects) {
    pdftest::ContextFixture f;
    // Longer than the 4096 bytes copied past the dictionary, so the shortened copy is tried first.
    // With the first row, "stream" starts at offset 37 and 4133 bytes are copied.
    const std::string data(6000, 'a');
    const std::string keys = "\n/Matrix [1 0 0 1 0 0] /Resources << /Font 4 0 R >>\n";
    const LookupCase cases[] = {
        {"<< /Length 5 /Filter /FlateDecode >>\nstream\n", "/Filter", 1, "/FlateDecode", 0},
        {"<< /Length 5 /Filter /FlateDecode >>\nstream\n", "/Matrix", -3, "", 0},
        {"<< /Length 5 /Filter /FlateDecode >>\nstream\n", "/Resources", -3, "", 0},
        {"<< /Length 5 /Group 9 0 R>>stream\n", "/Group", 1, "9", 1},
        // "stream" in a comment before the dictionary does not end it.
        {"% stream\n<< /Length 5 >>stream\n", "/Length", 1, "5", 0},
        {"% stream\n<< /Length 5 >>stream\n", "/Matrix", -3, "", 0},
        // The string opened in the inner dictionary closes in the data, so
        // the inner dictionary, /Q with it, runs into the data.
        {"<< /A << /B (x /Q 1 >>stream\n", "/Q", -3, "", 0},
        {"<< /A << /B (x /Q 1 >>stream\n", "/A", 1, "<<", 0},
    };
    for (const LookupCase& c : cases) {
        // The keys sit right after the stream keyword, well inside the shortened copy, so only the
        // end of the searched region keeps them out. In the "(x" rows the closing parenthesis lies
        // beyond that copy, which forces the second lookup on the whole text.
        const std::string tail = std::string(c.text).find("(x") != std::string::npos ? data + ") >>" : keys + data;
        std::string text = std::string(c.text) + tail + "\nendstream";
        PDFTagValue v;
        int r = CPDFGetTagContent(f.ctx, &v, PDFMakeRequest(c.key, text.data(), text.size()));
        EXPECT_EQ(r, c.result) << c.text << " " << c.key;
        if (r == 1) {
            EXPECT_STREQ(v.szToken, c.token) << c.text;
            EXPECT_EQ(v.bIsRef, c.isRef) << c.text;
            // Holds although the search ran on a copy: the offset found there is applied to the
            // caller's text and its full length.
            EXPECT_EQ(v.pText + v.nLength, text.data() + text.size());
        }
    }
}

TEST(DictAccess, ArrayAndDictContent) {
    pdftest::ContextFixture f;
    PDFStringBuffer out{};
    std::string a = "[ 1 0 R (x]) [2] ] tail";
    ASSERT_EQ(CPDFGetArrayContent(f.ctx, &out, PDFMakeRequest("", a.data(), a.size())), 1);
    // White space after "[" is dropped but that before the matching "]" is kept. The "]" inside
    // the string and the nested array do not end the match.
    EXPECT_EQ(std::string(out.pData, out.nLength), "1 0 R (x]) [2] ");
    std::string open = "[1 2";
    EXPECT_EQ(CPDFGetArrayContent(f.ctx, &out, PDFMakeRequest("", open.data(), open.size())), -4);
    std::string none = "1 2";
    // Text without an opening bracket is "not found", unlike the unclosed array above, which is
    // malformed.
    EXPECT_EQ(CPDFGetArrayContent(f.ctx, &out, PDFMakeRequest("", none.data(), none.size())), -3);
    std::string d = "<< /A << /B (>>) >> >> tail";
    ASSERT_EQ(CPDFGetDictContent(f.ctx, &out, PDFMakeRequest("", d.data(), d.size())), 1);
    EXPECT_EQ(std::string(out.pData, out.nLength), "<< /A << /B (>>) >> >>");
    std::string unclosed = "<< /A 1";
    EXPECT_EQ(CPDFGetDictContent(f.ctx, &out, PDFMakeRequest("", unclosed.data(), unclosed.size())), -4);
    // A hex string just before the closing ">>" and a comment holding ">>"
    // are passed over: the dictionary ends at its own ">>".
    std::string hex = "<< /ID <ab>>> tail";
    ASSERT_EQ(CPDFGetDictContent(f.ctx, &out, PDFMakeRequest("", hex.data(), hex.size())), 1);
    EXPECT_EQ(std::string(out.pData, out.nLength), "<< /ID <ab>>>");
    std::string comment = "<< /A 1 % >>\n/B 2 >> tail";
    ASSERT_EQ(CPDFGetDictContent(f.ctx, &out, PDFMakeRequest("", comment.data(), comment.size())), 1);
    EXPECT_EQ(std::string(out.pData, out.nLength), "<< /A 1 % >>\n/B 2 >>");
    std::string commented = "[1 % ]\n2] tail";
    ASSERT_EQ(CPDFGetArrayContent(f.ctx, &out, PDFMakeRequest("", commented.data(), commented.size())), 1);
    EXPECT_EQ(std::string(out.pData, out.nLength), "1 % ]\n2");
    CPDFStringMemFree(f.ctx, &out);
}

TEST(DictAccess, StoreTagContentDirectValues) {
    pdftest::ContextFixture f;
    PDFStringBuffer out{};
    // Must start at 0: a direct name leaves the number untouched, and a positive one would make
    // the call go on to load that object.
    int32_t num = 0;
    std::string t = "<< /Name /Foo /Kids [7 0 R] /D << /X 1 >> >>";
    ASSERT_EQ(CPDFStoreTagContent(f.ctx, &out, &num, PDFMakeRequest("/Name", t.data(), t.size())), 1);
    EXPECT_STREQ(out.pData, "/Foo");
    EXPECT_EQ(num, 0);
    ASSERT_EQ(CPDFStoreTagContent2(f.ctx, &out, PDFMakeRequest("/D", t.data(), t.size())), 1);
    // Reads up to the NUL instead of using nLength, which CPDFStoreTagContent2 sets one higher,
    // counting the NUL, when the value is a single token.
    EXPECT_EQ(std::string(out.pData), "<< /X 1 >>");
    CPDFStringMemFree(f.ctx, &out);
}

}  // namespace
