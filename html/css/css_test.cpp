// The style-sheet engine: values, properties, reading and writing sheets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "html/testing/cnv_fixture.h"
#include "platform/testing/scratch_dir.h"

namespace {

using webloomtest::Fixture;

// Checks the style-sheet engine from single values up to whole sheet files. The value tests call
// the parsing functions directly; the reader tests use Sheet, which parses a text into the class
// table of a fresh context. The writer tests open a conversion on a file in a scratch directory,
// capture states, end the conversion and read the file back. Many expected numbers record exact
// rounding and recovery after odd input, so a change in parsing shows up here first.
TEST(CssValues, Colours) {
    struct Case {
        const char* text;
        // Blue is the high byte and red the low one: #abc widens to aa, bb, cc and is stored as
        // 0xCCBBAA.
        uint64_t bgr;
    } cases[] = {{"#abc", 0xCCBBAA},         {"#FF0000", 0x0000FF},        {"#ff0000", 0x0000FF},
                 {"rgb(100%, 50%, 0%)", 0x007FFF}, {"rgb(300, -1, 12)", 0x0CFFFF}, {"Red", 0},
                 {"red", 0x0000FF},          {"navy", 0x800000},           {"#12", 0}};
    // 50% of 255 is cut to 127, or 0x7F. Both 300 and -1 come out as 0xFF. Colour words are
    // case-sensitive while hex digits are not, and a malformed value gives 0.
    for (const Case& c : cases) EXPECT_EQ(HTM_SetColorValue(c.text), c.bgr) << c.text;
}

TEST(CssValues, UnitsAndSizes) {
    // A centimetre is 1440 / 2.54 twips, rounded to 567, and a point is 20. A blank may stand
    // before the unit but not after it, and px counts as no unit.
    EXPECT_EQ(HTM_SetTwipsPerUnit("2.5cm"), 567);
    EXPECT_EQ(HTM_SetTwipsPerUnit("12 pt"), 20);
    EXPECT_EQ(HTM_SetTwipsPerUnit("12pt "), 0);
    EXPECT_EQ(HTM_SetTwipsPerUnit("12px"), 0);
    EXPECT_EQ(HTM_SetTwipsPerUnit("12"), 0);
    EXPECT_EQ(HTM_SetFontSize("10.5pt"), 10u);
    EXPECT_EQ(HTM_SetFontSize("1in"), 72u);
}

TEST(CssProperties, HashBuckets) {
    // "abc" and "font-family" share bucket 13 on purpose; the lookup of "abc" further down depends
    // on it.
    EXPECT_EQ(HTM_HashValue(reinterpret_cast<const uint8_t*>("abc")), 13u);
    EXPECT_EQ(HTM_HashValue(reinterpret_cast<const uint8_t*>("font-family")), 13u);
    EXPECT_EQ(HTM_HashValue(reinterpret_cast<const uint8_t*>("")), 0u);
    Fixture f;
    TAG_HTMLCnv* c = f.open();
    ASSERT_EQ(HTM_CreateCSSHashTable(c), 1);
    int sizes[3] = {0, 0, 0};
    for (CssPropNode* b : c->apCssHash) {
        int n = 0;
        for (; b; b = b->pNext) ++n;
        // An assertion that ends the test, because a longer chain would index past sizes.
        ASSERT_LE(n, 2);
        ++sizes[n];
    }
    // The counts must add up both ways: 5 + 13 + 5 is 23 buckets, and 13 + 2 * 5 is 23 properties.
    EXPECT_EQ(sizes[0], 5);
    EXPECT_EQ(sizes[1], 13);
    EXPECT_EQ(sizes[2], 5);
    // Bucket 13 is occupied, so this passes only if the lookup compares names and not just hashes.
    EXPECT_EQ(htmFindCssProperty(c, "abc"), nullptr);
    EXPECT_EQ(htmFindCssProperty(c, "Color"), nullptr);
    EXPECT_NE(htmFindCssProperty(c, "color"), nullptr);
}

// Reads a sheet text into a fresh context's class table.
struct Sheet {
    Fixture f;
    TAG_HTMLCnv* c;
    explicit Sheet(const std::string& text) {
        c = f.open();
        // The properties must be in place before parsing, or no declaration would find its
        // handler.
        HTM_CreateCSSHashTable(c);
        c->pCssText = htmDupBytes(c, text.data(), text.size());
        EXPECT_EQ(HTM_ParseExternalCSSFile(c), 1);
    }
};

TEST(CssReader, RulesBecomeClasses) {
    Sheet s("p.note { color:#ff0000; }");
    ASSERT_EQ(s.c->nClasses, 1);
    const CssClass& k = s.c->pClasses[0];
    EXPECT_STREQ(k.pszElement, "p");
    EXPECT_STREQ(k.pszClass, "note");
    // The start tag of a class read from a sheet begins with a newline, unlike that of a generated
    // class.
    EXPECT_STREQ(k.pszStart, "\n<p class=\"note\">");
    EXPECT_STREQ(k.pszEnd, "</p>\n");
    EXPECT_EQ(k.state.nTextColour, 0x0000FFu);
    // Properties the rule does not mention keep their reset values.
    EXPECT_EQ(k.state.nLineSpacing, 2u);
    EXPECT_EQ(k.state.nBackground, 0xFFFFFFu);

    Sheet g("p, div { color:red; } h1 { color:red } a:link { x:y } hr { } @import url(x.css); "
            "@media print { p.inner { color:blue } } div.after { margin-left:1in; }");
    // The media block is skipped only through the nested rule's '}'; its own
    // '}' then reads as a selector that ends at the next byte.
    ASSERT_EQ(g.c->nClasses, 3);
    EXPECT_STREQ(g.c->pClasses[0].pszElement, "p");
    EXPECT_STREQ(g.c->pClasses[1].pszElement, "}");
    EXPECT_STREQ(g.c->pClasses[2].pszElement, "iv");
    EXPECT_EQ(g.c->pClasses[2].state.nLeftMargin, 1440);
}

TEST(CssReader, HostileNamesAreCutAndEscaped) {
    std::string longName(500, 'x');
    Sheet s("p.\"><script>" + longName + " { font-family:" + longName + "; } " + "sc\"ript.y { color:red }");
    ASSERT_EQ(s.c->nClasses, 2);
    // The name in the sheet is 510 characters long and is cut to 63.
    EXPECT_EQ(strlen(s.c->pClasses[0].pszClass), 63u);
    EXPECT_EQ(std::string(s.c->pClasses[0].pszStart).find("<script"), std::string::npos);
    // Quotes and angle brackets of a class name are written as numeric character references.
    EXPECT_NE(std::string(s.c->pClasses[0].pszStart).find("&#34;&#62;&#60;script&#62;"), std::string::npos);
    // In an element name the quote is dropped instead.
    EXPECT_STREQ(s.c->pClasses[1].pszStart, "\n<script class=\"y\">");
}

TEST(CssProperties, Handlers) {
    Sheet s(
        "p.a { font-size:12pt; text-indent:0.5in; line-height:1.5; margin-left:auto; "
        "border-width:1pt 2pt 2.5pt 5pt; border-color:red blue; direction:ltr; background-color:transparent; }"
        "p.b { font-size:1in; text-indent:1cm; line-height:1; margin-left:-1in; border-width:thick; direction:rtl; "
        "line-height:2pt; }"
        "p.c { border-width:2pt ; font-size:12px; }");
    ASSERT_EQ(s.c->nClasses, 3);
    const CssParaState& a = s.c->pClasses[0].state;
    EXPECT_EQ(a.nFontSize, 12);
    EXPECT_EQ(a.nFirstIndent, 720);
    EXPECT_EQ(a.nLineSpacing, 3u);
    // A width of auto gives 15 twips, as does the -1in of the second rule.
    EXPECT_EQ(a.nLeftMargin, 15);
    // Widths come down to multiples of 15 twips, a 96th of an inch: 1pt is 20 and gives 15, 2.5pt
    // is 50 and gives 45, 5pt is 100 and gives 90.
    EXPECT_EQ(a.anBorderWidth[0], 15);
    EXPECT_EQ(a.anBorderWidth[1], 30);
    EXPECT_EQ(a.anBorderWidth[2], 45);
    EXPECT_EQ(a.anBorderWidth[3], 90);
    // With two colours the first goes to top and bottom, the second to right and left.
    EXPECT_EQ(a.anBorderColour[0], 0x0000FFu);
    EXPECT_EQ(a.anBorderColour[1], 0xFF0000u);
    EXPECT_EQ(a.anBorderColour[2], 0x0000FFu);
    EXPECT_EQ(a.nFlags & 0x20, 0u);  // ltr is not right-to-left
    EXPECT_EQ(a.nBackground, ~uint64_t(0));
    const CssParaState& b = s.c->pClasses[1].state;
    EXPECT_EQ(b.nFontSize, 72);
    EXPECT_EQ(b.nFirstIndent, 567);
    EXPECT_EQ(b.nLineSpacing, 2u);  // a unit gives single spacing
    EXPECT_EQ(b.nLeftMargin, 15);
    EXPECT_EQ(b.anBorderWidth[3], 45);
    EXPECT_EQ(b.nFlags & 0x20, 0x20u);
    const CssParaState& c = s.c->pClasses[2].state;
    EXPECT_EQ(c.anBorderWidth[0], 30);
    // The blank before the semicolon makes a second, empty piece, which right and left take as 0.
    EXPECT_EQ(c.anBorderWidth[1], 0);
    // A size in px has no known unit and leaves the size at 0.
    EXPECT_EQ(c.nFontSize, 0);
}

TEST(CssReader, ValueWithoutSemicolonRunsPastTheRule) {
    Sheet s("p.a { color:red } p.b { color:blue; }");
    ASSERT_EQ(s.c->nClasses, 1);
    EXPECT_EQ(s.c->pClasses[0].state.nTextColour, 0u);  // "red } p.b { color:blue" is no colour
}

// A file that cannot be opened gives an empty string, so the searches in the callers fail.
std::string readFile(const std::string& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(CssWriter, NewSheetGetsBannerDefaultsAndOneRulePerState) {
    std::string css = docsuite::testing::ProcessScratch() / "new-sheet.css";
    std::ofstream(css).close();  // an empty file is created anew
    Fixture f;
    f.options.nStyleSheetKind = 2;
    f.options.pszCssPath = css.data();
    TAG_HTMLCnv* c = f.openChunk();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->bExternalCSS, 1u);
    ASSERT_EQ(c->bCssFileNew, 1u);
    c->ParaState.nLineSpacing = 3;
    // 15 / 1440 is 0.0104, printed as 0.010in; four equal sides use the short form.
    c->ParaState.anBorderWidth[0] = c->ParaState.anBorderWidth[1] = c->ParaState.anBorderWidth[2] =
        c->ParaState.anBorderWidth[3] = 15;
    for (auto& col : c->ParaState.anBorderColour) col = 0x0000FF;
    ASSERT_EQ(HTM_CaptureState(c, "p"), 1);
    EXPECT_EQ(c->nCurrentClass, 0);
    ASSERT_EQ(HTM_CaptureState(c, "p"), 1);  // equal state: the same class, no second rule
    EXPECT_EQ(c->nClasses, 1);
    // The conversion has to end before the file is read, so that the sheet is complete on disk.
    htmDoneCnv(c, 0);
    f.ctx = nullptr;
    std::string text = readFile(css);
    // The banner is checked in two parts, around the date, which changes from run to run.
    EXPECT_EQ(text.rfind("/* This CSS file was generated by Pelvan HTML Export\n   on ", 0), 0u);
    const char* rest =
        ". */\n\n/* Default margins for paragraphs */\np {\n\tmargin-top:0.000in;\n\tmargin-right:0.000in;"
        "\n\tmargin-bottom:0.000in;\n\tmargin-left:0.000in;\n}\n"
        "\ndiv.a0 {  position:static; \n}\n\ndiv.a1 {  position:relative; \n}\n\ndiv.a2 {  position:absolute; \n}\n"
        "\ndiv.a3 {  position:fixed; \n}\n\ndiv.a4 {  position:inherit; \n}\n"
        "\np.P0 {\n\ttext-align:left;\n\tborder-width:0.010in;\n\tborder-color:#ff0000;\n\tborder-style:solid;\n"
        "\tline-height:1.50;\n}\n";
    EXPECT_NE(text.find(rest), std::string::npos) << text;
}

TEST(CssWriter, ExistingSheetIsReadAndExtended) {
    // The upper-case extension shows that .CSS is accepted as well.
    std::string css = docsuite::testing::ProcessScratch() / "old-sheet.CSS";
    std::ofstream(css) << "p.a { color:#00ff00 }\np.b { color:red; }\n";
    Fixture f;
    f.options.nStyleSheetKind = 2;
    f.options.pszCssPath = css.data();
    TAG_HTMLCnv* c = f.openChunk();
    ASSERT_EQ(c->bExternalCSS, 1u);
    ASSERT_EQ(c->nClasses, 1);  // the first declaration ran past its rule
    ASSERT_EQ(HTM_CaptureState(c, "p"), 1);
    // The class read from the sheet holds index 0, so the new one gets index 1 and its name P1.
    EXPECT_EQ(c->nCurrentClass, 1);
    EXPECT_STREQ(c->pClasses[1].pszClass, "P1");
    htmDoneCnv(c, 0);
    f.ctx = nullptr;
    std::string text = readFile(css);
    // An existing sheet gets the short notice in place of the banner with the paragraph defaults.
    EXPECT_NE(text.find("\n\n/* This CSS file was modified by Pelvan HTML Export\n"), std::string::npos);
    EXPECT_NE(text.find("\np.P1 {\n\ttext-align:left;\n}\n"), std::string::npos);
}

// Both a path without a css extension and a null path must turn to inline styles instead of
// failing.
TEST(CssWriter, SheetThatIsNotCssFallsBackToInline) {
    std::string txt = docsuite::testing::ProcessScratch() / "sheet.txt";
    std::ofstream(txt) << "p.a { color:red; }";
    Fixture f;
    f.options.nStyleSheetKind = 2;
    f.options.pszCssPath = txt.data();
    TAG_HTMLCnv* c = f.openChunk();
    EXPECT_EQ(c->bExternalCSS, 0u);
    EXPECT_EQ(c->bInlineCSS, 1u);
    Fixture g;
    g.options.nStyleSheetKind = 2;
    g.options.pszCssPath = nullptr;
    TAG_HTMLCnv* d = g.openChunk();
    EXPECT_EQ(d->bInlineCSS, 1u);
}

}  // namespace
