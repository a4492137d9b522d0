// Modes on a stack and font spans.
#include <gtest/gtest.h>

#include "html/testing/cnv_fixture.h"

namespace {

using webloomtest::Fixture;

// A mode is held in two places, the bits in nModes and the stack. Setting both keeps them in
// agreement, as htmInitChunk does for a chunk's attributes.
void modeOn(TAG_HTMLCnv* c, uint32_t m) {
    c->nModes |= m;
    htmPushMode(c, m);
}

// Bold is opened first and removed first, so italic has to be closed along with it and opened
// again outside it.
TEST(Modes, TurningOffRenestsTheOthers) {
    Fixture f;
    TAG_HTMLCnv* c = f.openChunk();
    ASSERT_NE(c, nullptr);
    f.take();
    modeOn(c, CNV_ATTR_BOLD);
    ASSERT_EQ(HTMLTurnOnModes(c), 1);
    modeOn(c, CNV_ATTR_ITALIC);
    ASSERT_EQ(HTMLTurnOnModes(c), 1);
    // HTMLTurnOffModes changes the stack and not this bit, so the caller clears it.
    c->nModes &= ~CNV_ATTR_BOLD;
    ASSERT_EQ(HTMLTurnOffModes(c, CNV_ATTR_BOLD), 1);
    ASSERT_EQ(HTMLTurnOnModes(c), 1);
    EXPECT_EQ(f.take(), "<b><i></i></b><i>");
}

// Strike was never pushed, so the search runs to the bottom of the stack and closes both written
// tags. Neither mode is removed, and the next call writes them again in the same order.
TEST(Modes, TurningOffAModeThatIsOffClosesAndReopensAll) {
    Fixture f;
    TAG_HTMLCnv* c = f.openChunk();
    f.take();
    modeOn(c, CNV_ATTR_UNDERLINE);
    modeOn(c, CNV_ATTR_SUPER);
    ASSERT_EQ(HTMLTurnOnModes(c), 1);
    ASSERT_EQ(HTMLTurnOffModes(c, CNV_ATTR_STRIKE), 1);
    EXPECT_EQ(c->nModesWritten, 0);
    ASSERT_EQ(HTMLTurnOnModes(c), 1);
    EXPECT_EQ(f.take(), "<u><sup></sup></u><u><sup>");
}

// Title mode 3 asks for author and date together. The author's name carries quotes and angle
// brackets, which must arrive escaped in both title and cite.
TEST(Modes, DeletedTextCarriesEscapedRevisionAttributes) {
    Fixture f;
    TAG_HTMLCnv* c = f.openChunk();
    f.take();
    c->nRevDelTitleMode = 3;
    c->pszRevDelLabel = htm_strdup(c, "Deleted:");
    // Has to equal the length of the label, since the code passes this number on instead of
    // measuring the text.
    c->nRevDelLabelLen = 8;
    // This block and the strings below are allocated through the context, because closing the
    // conversion frees them.
    c->pRevMarks = static_cast<HtmRevMark*>(htmAlloc(c, 10 * sizeof(HtmRevMark)));
    c->nRevMarkCap = 10;
    c->nRevMarkTop = 0;
    c->ppRevAuthors = static_cast<char**>(htmAlloc(c, 10 * sizeof(char*)));
    c->nRevAuthorCap = 10;
    c->ppRevAuthors[0] = htm_strdup(c, "Eve \"x\" <e>");
    c->nRevAuthors = 1;
    c->pRevMarks[0] = HtmRevMark{1, htm_strdup(c, "2024-05-06"), 0};
    modeOn(c, CNV_ATTR_DELETED);
    ASSERT_EQ(HTMLTurnOnModes(c), 1);
    EXPECT_EQ(f.take(),
              "<del title=\"Deleted: Eve &#34;x&#34; &#60;e&#62;, 2024-05-06\" cite=\"mailto:Eve &#34;x&#34; &#60;e&#62;\" "
              "datetime=\"2024-05-06\">");
    // 1 stands for a deletion and 2 for an insertion.
    EXPECT_EQ(c->nRevKind, 1u);
}

// No revision mark exists here, so author and date stay empty. The cite and datetime attributes
// depend on the length limit alone, not on having a value, while the title is absent.
TEST(Modes, EmptyAuthorAndDateStillGiveCiteAndDatetime) {
    Fixture f;
    TAG_HTMLCnv* c = f.openChunk();
    f.take();
    modeOn(c, CNV_ATTR_INSERTED);
    ASSERT_EQ(HTMLTurnOnModes(c), 1);
    EXPECT_EQ(f.take(), "<ins cite=\"mailto:\" datetime=\"\">");
}

// A name of 3000 characters is far beyond the 1999 that limit the start tag, but the summary table
// is built without that limit and must hold it in full.
TEST(Modes, RevisionSummaryFitsLongAuthors) {
    Fixture f;
    TAG_HTMLCnv* c = f.openChunk();
    c->bRevSummary = 1;
    c->pRevMarks = static_cast<HtmRevMark*>(htmAlloc(c, 10 * sizeof(HtmRevMark)));
    c->nRevMarkCap = 10;
    c->nRevMarkTop = 0;
    c->ppRevAuthors = static_cast<char**>(htmAlloc(c, 10 * sizeof(char*)));
    c->nRevAuthorCap = 10;
    std::string longName(3000, 'a');
    c->ppRevAuthors[0] = htm_strdup(c, longName.c_str());
    c->nRevAuthors = 1;
    c->pRevMarks[0] = HtmRevMark{2, htm_strdup(c, "d"), 0};
    modeOn(c, CNV_ATTR_INSERTED);
    ASSERT_EQ(HTMLTurnOnModes(c), 1);
    // Stops the test on a null pointer before the next line builds a string from it.
    ASSERT_NE(c->pszRevSummary, nullptr);
    EXPECT_NE(std::string(c->pszRevSummary).find(longName + "</td><td width=200>d</td>"), std::string::npos);
}

// One row sets a point size and two font options, and gives the attribute expected in the output.
struct SizeCase {
    int32_t points;
    bool table;
    bool relative;
    const char* attr;
};

// Relative sizes are signed steps from HTML's default size 3: 18 points gives +2, which is size 5.
// Sizes at the large end stop at 7, as the rows for 30 and 40 points show.
TEST(Fonts, HtmlSizes) {
    const SizeCase cases[] = {
        {11, false, false, "size=\"2\""}, {12, false, false, "size=\"3\""}, {30, false, false, "size=\"7\""},
        {18, false, true, "size=\"+2\""}, {8, true, false, "size=\"1\""},   {9, true, true, "size=\"-1\""},
        {40, true, false, "size=\"7\""},
    };
    for (const SizeCase& sc : cases) {
        Fixture f;
        f.options.bFontSizeTable = sc.table ? 1 : 0;
        f.options.bRelativeFontSizes = sc.relative ? 1 : 0;
        TAG_HTMLCnv* c = f.openChunk();
        f.take();
        // Set after the chunk is opened, because htmInitChunk overwrites nFontSize with its own
        // argument.
        c->nFontSize = sc.points;
        ASSERT_EQ(HTMLWriteFont(c), 1);
        EXPECT_NE(f.take().find(sc.attr), std::string::npos) << sc.points;
    }
}

// The quotes, semicolon, colon and parentheses in the name must come out as CSS hex escapes, so
// that none of them ends the string or the property. The blank after each code closes the escape
// and is not part of the name.
TEST(Fonts, InlineCssEscapesFontNamesAndSkipsEqualBackground) {
    Fixture f;
    // Must be set before the context is opened, since htmInitCnv turns it into bInlineCSS at that
    // moment.
    f.options.nStyleSheetKind = 1;
    f.host.setFontName(0, "Evil';x:expression(1)\"");
    TAG_HTMLCnv* c = f.openChunk();
    f.take();
    // The low byte is red, so 0x0000FF is written as #ff0000. The background has the same value,
    // and the expected style has no background property.
    c->nTextColour = 0x0000FF;
    c->nBackColour = 0x0000FF;
    ASSERT_EQ(HTMLWriteFont(c), 1);
    std::string s = f.take();
    EXPECT_EQ(s, "<span style=\"font-family:'Evil\\27 \\3b x\\3a expression\\28 1\\29 \\22 ';font-size:12pt;color:#ff0000;\">");
}

// Hidden has no tag of its own, so the font element is the whole output. The opacity of 40 appears
// twice, as the fraction 0.40 and as the plain number.
TEST(Fonts, HiddenTextInPlainHtmlPutsOpacityInAStyleAttribute) {
    Fixture f;
    TAG_HTMLCnv* c = f.openChunk(CNV_ATTR_HIDDEN);
    f.take();
    f.g->nOpacity = 40;
    ASSERT_EQ(HTMLWriteFont(c), 1);
    EXPECT_EQ(f.take(), "<font size=\"3\" style=\"opacity:0.40; filter:alpha(opacity=40)\">");
}

}  // namespace
