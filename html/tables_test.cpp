// Cells, table tags, borders and tab tables.
#include <gtest/gtest.h>

#include "html/testing/cnv_fixture.h"

namespace {

using webloomtest::Fixture;

// Each test sets context fields by hand, calls one operation and compares the text it wrote and
// the flags it left. tableOf opens a chunk, sets the row length and column widths, and drops the
// output so far, so that a later take() gives the tested call's text alone. It does not check the
// number of widths, which must fit anColWidth. The tests then cover merges, closing order,
// colours, page ends, nesting, border styles and tab tables.
TAG_HTMLCnv* tableOf(Fixture& f, int cells, std::vector<int32_t> widthsPx) {
    TAG_HTMLCnv* c = f.openChunk();
    c->pStreamState->nRowCells = cells;
    c->bInTable = 1;
    for (size_t i = 0; i < widthsPx.size(); ++i) c->anColWidth[i] = widthsPx[i];
    f.take();
    return c;
}

TEST(Tables, MergedCellSwallowsTheNextCells) {
    Fixture f;
    TAG_HTMLCnv* c = tableOf(f, 4, {100, 50, 30, 20});
    c->nMergeCount = 2;
    // The call advances the counter before using it, so -1 lands on column 0.
    c->pStreamState->nCurrentCell = -1;
    ASSERT_EQ(HTMLDoCell(c, 2, 0, 1), 1);
    EXPECT_EQ(f.take(), "<td colspan=\"3\" width=\"60\">");
    c->nMergeCount = 2;
    // HS_MERGE_PENDING is not set, so both ends are swallowed and the column moves from 0 to 2.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(HTMLDoCell(c, 0, 0, 1), 1);
        EXPECT_EQ(f.take(), "");
    }
    EXPECT_EQ(c->nMergeCount, 0u);
    // The third end reaches column 3 of 4, so the old cell is closed and no new row starts.
    ASSERT_EQ(HTMLDoCell(c, 0, 0, 1), 1);
    EXPECT_EQ(f.take().rfind("</td>\n", 0), 0u);
}

TEST(Tables, CellEndClosesTheStyleSheetBlockDiv) {
    // The div has to be closed whether or not spans are open inside it.
    for (int32_t spans : {0, 1}) {
        Fixture f;
        TAG_HTMLCnv* c = tableOf(f, 2, {});
        c->bExternalCSS = 1;
        c->bPosDivOpen = 1;
        c->nSpansOpen = spans;
        c->bCellOpen = 1;
        ASSERT_EQ(HTMLDoCell(c, 0, 0, 0), 1);
        const std::string out = f.take();
        EXPECT_NE(out.find("</div>\n"), std::string::npos) << spans << ": " << out;
        EXPECT_LT(out.find("</div>\n"), out.find("</td>")) << out;
        EXPECT_EQ(c->bPosDivOpen, 0u);
        // Closed once: a second cell end writes no further div end.
        c->bCellOpen = 1;
        ASSERT_EQ(HTMLDoCell(c, 0, 0, 0), 1);
        EXPECT_EQ(f.take().find("</div>"), std::string::npos);
    }
}

TEST(Tables, CellTextColourFollowsTheBackground) {
    // The channel sums are 96, 384 and 255 against the limit of 153, so only the first background
    // gets light text. The last case also shows that red is the lowest byte.
    struct Case {
        uint32_t bg, text;
        const char* attr;
    } cases[] = {{0x202020, 0xFFFFFF, " bgcolor=\"#202020\""}, {0x808080, 0, " bgcolor=\"#808080\""},
                 {0x0000FF, 0, " bgcolor=\"#ff0000\""}};
    for (const Case& k : cases) {
        Fixture f;
        TAG_HTMLCnv* c = tableOf(f, 2, {});
        c->nTableBgColour = k.bg;
        // HS_TABLE_TAG makes this the table's first cell, so the tag is written and no cell end.
        c->nState |= HS_CELL_COLOUR | HS_TABLE_TAG;
        c->pszTableTag = htm_strdup(c, "\n<table><tr valign=\"top\">");
        ASSERT_EQ(HTMLDoCell(c, 0, 0, 1), 1);
        EXPECT_EQ(c->nTextColour, k.text);
        EXPECT_NE(f.take().find(std::string("<td") + k.attr + ">"), std::string::npos);
    }
}

TEST(Tables, PageEndInsideATableReopensIt) {
    Fixture f;
    TAG_HTMLCnv* c = tableOf(f, 1, {});
    // The leading line break of the tag explains the empty line in the expected text.
    c->pszTableTag = htm_strdup(c, "\n<table width=\"10\"><tr valign=\"top\">");
    c->bTableTagWritten = 1;
    c->bCellOpen = 1;
    c->bPageEnded = 1;
    // In a row of one cell the next index is 1, which forces the new row where a page end is
    // handled.
    c->pStreamState->nCurrentCell = 0;
    ASSERT_EQ(HTMLDoCell(c, 0, 0, 1), 1);
    std::string s = f.take();
    EXPECT_NE(s.find("</table>\n\n<table width=\"10\"><tr valign=\"top\"><td>"), std::string::npos) << s;
    EXPECT_EQ(f.rec.calls[cbGetBreakInfo], 1);
}

TEST(Tables, TableStackGrowsBeyondTwentyLevels) {
    Fixture f;
    TAG_HTMLCnv* c = f.open();
    for (int i = 0; i < 30; ++i) {
        // nCols serves as a marker of the level, so the pops show that growing kept the older
        // entries.
        c->nCols = i;
        htmTblStackPush(c);
    }
    EXPECT_EQ(c->nTableDepth, 29);
    for (int i = 29; i >= 0; --i) {
        htmTblStackPop(c);
        EXPECT_EQ(c->nCols, i);
    }
    EXPECT_EQ(c->nTableDepth, -1);
}

TEST(Borders, StyleTexts) {
    Fixture f;
    TAG_HTMLCnv* c = f.open();
    // The values are pairs of colour and border kind; the last pair is the bottom side. Four equal
    // sides give one shorthand style.
    tag_RQDocVEBorder all{0x0000FF, 5, 0x0000FF, 5, 0x0000FF, 5, 0x0000FF, 5};
    ASSERT_EQ(HTM_BuildBorderStyle(c, all, 1), 1);
    EXPECT_STREQ(c->pCellBorderCSS, " style=\"border-color:#FF0000;border-width:6pt;border-style:solid;\">");
    tag_RQDocVEBorder bottom{0, 0, 0, 0, 0, 0, 0, 7};
    ASSERT_EQ(HTM_BuildBorderStyle(c, bottom, 0), 1);
    EXPECT_STREQ(c->pParaBorderCSS, "<p style=\"border-bottom-width:1pt;border-bottom-style:double;\">");
    // Freed so that the null check below speaks for the left border alone.
    htmFreeField(c, c->pParaBorderCSS);
    tag_RQDocVEBorder left{0, 1, 0, 0, 0, 0, 0, 0};
    c->bRowStart = 0;
    ASSERT_EQ(HTM_BuildBorderStyle(c, left, 0), 1);
    EXPECT_EQ(c->pParaBorderCSS, nullptr);
    EXPECT_EQ(HTM_BuildBorderStyle(c, all, 2), 0);
    EXPECT_EQ(HTM_SwapRGB(0x00112233), 0x00332211u);
    EXPECT_EQ(HTM_BorderWidth(6), 8u);
    EXPECT_EQ(HTM_BorderWidth(12), 0u);
}

TEST(TabTables, EndingInAColumnWritesTheEmptyCells) {
    Fixture f;
    TAG_HTMLCnv* c = f.open();
    c->bInTabTable = 1;
    c->nTabCols = 4;
    // Columns 2 and 3 of 4 are still unwritten, so each gets an empty cell with its width. The
    // function returns 0 on success, unlike HTMLDoCell.
    c->nTabCol = 2;
    c->anTabColWidth[2] = 10;
    c->anTabColWidth[3] = 20;
    EXPECT_EQ(HTM_EndTabsTable(c), 0u);
    EXPECT_EQ(f.take(), "<td width=10></td><td width=20></td></tr></table>\n");
    EXPECT_EQ(c->bInTabTable, 0u);
}

TEST(TabTables, CellAlignmentFromTheTabKind) {
    Fixture f;
    f.options.nStyleSheetKind = 1;
    TAG_HTMLCnv* c = f.open();
    c->nTabCols = 3;
    c->nTabCol = 1;
    c->abTabKind[1] = 2;
    // The alignment is expected inside this style, before its closing quote, not as a second
    // attribute.
    c->pCellBorderCSS = htm_strdup(c, " style=\"border-width:1pt;\">");
    EXPECT_EQ(HTM_MergeCells(c), 0u);
    EXPECT_EQ(f.take(), "<td width=0 style=\"border-width:1pt;text-align:center;\">");
}

}  // namespace
