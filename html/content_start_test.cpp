// What the content start writes before the first content of a block, as the
// plug-in writes it for DOC text: paragraph starts with and without
// spacing, styled paragraphs that close the one before, the blockquote of an
// indentation, a list's start number counting on, the alignment division of
// right-to-left paragraphs, and a positioned block whose text colour is its
// background.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/testing/cnv_fixture.h"
#include "html/testing/doc_run.h"
#include "platform/filterhost/doc_format.h"

extern const CnvTokenHandler fpHTML[CNV_HANDLER_SLOTS];

namespace {

using webloomtest::runDoc;

size_t count(const std::string& s, const std::string& part) {
    size_t n = 0;
    for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + part.size())) ++n;
    return n;
}

const char kRtlParagraph[] = "raw 1D 09 00 00 00 02 80 00 00\n";            // direction: right-to-left paragraph
const char kStartAtThree[] = "raw 1A 0B 00 00 00 03 03 00 00 00 00\n";       // numbering: start number 3
const char kParaBreak[] = "raw 0D 05 00 00 00\n";  // a paragraph break inside the chunk
const char kAbsoluteBox[] = "raw 20 0F 00 00 00 00 02 A0 05 00 00 A0 05 00 00\n";  // absolute, 1 inch in and down

TEST(ContentStart, BlockStartsAsTheStateOwesThem) {
    struct Case {
        const char* what;
        uint32_t css;  // nStyleSheetKind
        std::string doc;
        std::vector<std::string> present, absent;
    } cases[] = {
        {"plain paragraphs without spacing", 0, "text a\nbreak\ntext b\nbreak\n",
         {"<br /><font size=\"3\">b"}, {"<p"}},
        {"plain paragraph with spacing", 0, "text a\nbreak\nspace 120 0\ntext b\nbreak\n",
         {"<br /><font size=\"3\">a", "<p><font size=\"3\">b"}, {}},
        {"numbering from 3 counts on", 0, std::string("list number\n") + kStartAtThree + "text one\nbreak\ntext two\nbreak\n/list\n",
         {"start=\"3\">\n<li><font size=\"3\">one", "start=\"4\">\n<li><font size=\"3\">two"}, {"start=\"1\""}},
        {"numbering from the largest start number stays there", 0,
         "list number\nraw 1A 0B 00 00 00 03 FF FF FF 7F 00\ntext one\nbreak\ntext two\nbreak\n/list\n",
         {"start=\"2147483647\">\n<li><font size=\"3\">one", "start=\"2147483647\">\n<li><font size=\"3\">two"},
         {"-2147483648"}},
        {"a value pending on an item", 0,
         std::string("list number\ntext one\n") + kParaBreak + kStartAtThree + "text three\n" + kParaBreak +
             "text four\nbreak\n/list\n",
         {"<li type=\"1\" value=\"3\"><font size=\"3\">three", "</li><li><font size=\"3\">four", "start=\"5\""},
         {"value=\"4\""}},
        {"right-aligned right-to-left paragraph", 0, std::string(kRtlParagraph) + "para right 0 0 0\ntext r\nbreak\n",
         {"<p dir=\"rtl\">"}, {"<div align"}},
        {"left-aligned right-to-left paragraph", 0, std::string(kRtlParagraph) + "para left 0 0 0\ntext l\nbreak\n",
         {"<div align=\"left\"><p dir=\"rtl\">"}, {}},
        {"left-to-right paragraph aligned left", 0, "para left 0 0 0\ntext l\nbreak\n", {"l"}, {"<div align"}},
        {"positioned block in its own background", 0,
         std::string("color 00FF00\nbackground 00FF00\n") + kAbsoluteBox + "text boxed\nbreak\n",
         {"position:absolute;top:96px;left:96px;", "color:#00ff00;background-color:#ff00ff;"}, {"background-color:#00ff00"}},
        {"positioned block on another background", 0,
         std::string("color 00FF00\nbackground 0000FF\n") + kAbsoluteBox + "text boxed\nbreak\n",
         {"color:#00ff00;background-color:#0000ff;"}, {"background-color:#ff00ff"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = runDoc(c.doc, [&](tag_RQXSAOpenStreamOptions* o) { o->nStyleSheetKind = c.css; });
        ASSERT_TRUE(r.ok) << r.error;
        const std::string body = r.body();
        for (const std::string& p : c.present) EXPECT_NE(body.find(p), std::string::npos) << p << "\n" << body;
        for (const std::string& a : c.absent) EXPECT_EQ(body.find(a), std::string::npos) << a << "\n" << body;
    }
}

// Inline CSS: each styled paragraph is closed before the next one starts,
// so that paragraphs never nest; one start and one end per paragraph.
TEST(ContentStart, StyledParagraphsCloseTheOneBefore) {
    auto r = runDoc("para left 0 0 0\ntext a\nbreak\npara center 0 0 0\ntext b\nbreak\npara right 0 0 0\ntext c\nbreak\n",
                    [](tag_RQXSAOpenStreamOptions* o) { o->nStyleSheetKind = 1; });
    ASSERT_TRUE(r.ok) << r.error;
    const std::string body = r.body();
    EXPECT_EQ(count(body, "<p "), 3u) << body;
    EXPECT_EQ(count(body, "</p>"), 3u) << body;
    size_t prev = body.find("<p ");
    for (const char* run : {"a", "b", "c"}) {
        SCOPED_TRACE(run);
        const size_t text = body.find(std::string(">") + run + "</span>", prev);
        ASSERT_NE(text, std::string::npos) << body;
        const size_t close = body.find("</p>", text), next = body.find("<p ", text);
        ASSERT_NE(close, std::string::npos) << body;
        EXPECT_TRUE(next == std::string::npos || close < next) << body;
        prev = next;
    }
    EXPECT_NE(body.find("text-align:center;"), std::string::npos) << body;
    EXPECT_NE(body.find("text-align:right;"), std::string::npos) << body;
}

// An indentation puts its paragraph in a blockquote, and every blockquote
// opened is closed again.
TEST(ContentStart, IndentationOpensABlockquote) {
    auto r = runDoc("text plain\nbreak\npara left 720 0 0\ntext inside\nbreak\n");
    ASSERT_TRUE(r.ok) << r.error;
    const std::string body = r.body();
    const size_t open = body.find("<blockquote>"), text = body.find("inside"), close = body.find("</blockquote>");
    ASSERT_NE(open, std::string::npos) << body;
    EXPECT_LT(body.find("plain"), open) << body;
    EXPECT_LT(open, text) << body;
    EXPECT_LT(text, close) << body;
    EXPECT_EQ(count(body, "<blockquote>"), count(body, "</blockquote>")) << body;
}

// Inline CSS: a paragraph with a border and a paragraph style gets one start
// tag whose one style attribute holds both declaration lists.
TEST(ContentStart, BorderAndParagraphStyleShareOneStyleAttribute) {
    webloomtest::Fixture f;
    f.options.nStyleSheetKind = 1;
    TAG_HTMLCnv* c = f.openChunk();
    ASSERT_NE(c, nullptr);
    tag_RQDocVEBorder bottom{0, 0, 0, 0, 0, 0, 0, 7};
    ASSERT_EQ(HTM_BuildBorderStyle(c, bottom, 0), 1);
    filterhost::DocModel doc;
    int line = 0;
    std::string why;
    ASSERT_TRUE(filterhost::parseDoc("para center 0 0 0\ntext boxed\n", &doc, &line, &why)) << why;
    ClpbrdCnvInterface cnv{};
    cnv.afpTokenHandlers = fpHTML;
    cnv.nTokenIds = 47;
    for (filterhost::DocChunk& chunk : doc.chunks) {
        size_t at = 0;
        ASSERT_EQ(filterhost::walkChunk(cnv, c, chunk.bytes.data(), chunk.bytes.size(), 53, nullptr, &at, &why), 0u) << why;
    }
    const std::string out = f.take();
    EXPECT_EQ(count(out, "<p "), 1u) << out;
    EXPECT_EQ(count(out, "style=\""), 2u) << out;  // the paragraph's and the font span's
    const size_t p = out.find("<p style=\"");
    ASSERT_NE(p, std::string::npos) << out;
    const std::string attr = out.substr(p, out.find('>', p) - p);
    EXPECT_NE(attr.find("text-align:center;"), std::string::npos) << attr;
    EXPECT_NE(attr.find("border-bottom-width:1pt;border-bottom-style:double;"), std::string::npos) << attr;
    EXPECT_LT(out.find("text-align:center;"), out.find("boxed")) << out;
}

}  // namespace
