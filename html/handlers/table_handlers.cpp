// Table rows, cells and merges.
#include <cstring>

#include "html/handlers/handler_util.h"

namespace {

// Returns 0 when the host callback does, and both callers turn that into a failed token. The
// vertical offset moves on just for split output with no split value set.
int reportPage(TAG_HTMLCnv* ctx) {
    if (!ctx->fpCallback(ctx->pHost, cbGetBreakInfo, nullptr, 0)) return 0;
    if (ctx->pOptions && ctx->pOptions->bSplitOutput && !ctx->pOptions->nSplitValue) ctx->nVertOffset = ctx->nLastPageHeight;
    return 1;
}

// Runs when HTML_RowDefn meets a definition with no cells. It closes the current cell, fills up
// the last row, ends row and table, and resets the row state before the enclosing table level
// comes back.
uint32_t endTable(TAG_HTMLCnv* ctx, uint32_t adv) {
    CnvStreamState* st = ctx->pStreamState;
    // A cell that no content opened is opened now, so that its end tag has a
    // start tag (an empty table is still a well-formed one).
    if ((ctx->nState & HS_CELL_PENDING) && !ctx->bCellOpen) {
        if (!htmOpenPendingCell(ctx)) return CNV_TOKEN_FAILED;
        // A cell opened just for its end tag counts as empty, so the closing text below may add a
        // non-breaking space.
        ctx->bCellHasContent = 0;
    }
    // HTML_RowDefn only prepares the start tag. If nothing has written it by now, it must go out
    // before the end tags.
    if (ctx->pszTableTag && !ctx->bTableTagWritten && !HTM_WriteTableTag(ctx)) return CNV_TOKEN_FAILED;
    ctx->bCellOpen = 0;
    if (!HTMLClearModes(ctx, 1)) return CNV_TOKEN_FAILED;
    if (ctx->bExternalCSS && ctx->nSubChunk == 0 && !HTM_TerminateSpansAndClass(ctx)) return CNV_TOKEN_FAILED;
    if (ctx->nModes & HM_ALIGN_DIV) {
        if (!htmWriteStr(ctx, "</div>\n")) return CNV_TOKEN_FAILED;
        ctx->nModes &= ~HM_ALIGN_DIV;
    }
    // Only a paragraph that is open is closed: a stray end tag is an error.
    if (ctx->bContentHit && ctx->bParaOpen) {
        if (!htmWriteStr(ctx, "</p>\n")) return CNV_TOKEN_FAILED;
        ctx->bParaOpen = 0;
    }
    ctx->bContentHit = 0;
    // Without options, empty cells are filled. A cell gets the bare end tag if it has content or
    // if filling is switched off.
    const bool fill = !ctx->pOptions || ctx->pOptions->bFillEmptyCells;
    const char* close;
    if (ctx->bCellHasContent || !fill)
        close = "</td>\n";
    else if (st->nRowCells > 1)
        close = "&nbsp;</td>\n";
    else
        close = ctx->bExternalCSS ? "&nbsp;</td>" : "&nbsp;</TD>";
    if (!htmWriteStr(ctx, close)) return CNV_TOKEN_FAILED;
    // This is the first column the row still lacks. With nCurrentCell 1, no merge and nRowCells 4,
    // the loop adds columns 2 and 3.
    int64_t cell = int64_t(st->nCurrentCell) + 1 + ctx->nMergeCount;
    // The formats below put no closing bracket after pCellBorderCSS, so that string must itself
    // finish the cell's start tag.
    const bool sheet = htmAnyStyleSheet(ctx) && ctx->pCellBorderCSS;
    std::string rest;
    for (; cell < st->nRowCells; ++cell) {
        const uint32_t merge = ctx->nMergeCount;
        const bool merged = merge != 0;
        if (!fill) {
            if (sheet)
                rest += merged ? htmFormat("<td colspan=\"%u\"%s</td>\n", merge + 1, ctx->pCellBorderCSS)
                               : htmFormat("<td%s</td>\n", ctx->pCellBorderCSS);
            else
                rest += merged ? htmFormat("<td colspan=\"%u\"></td>\n", merge + 1) : std::string("<td></td>");
        } else if (sheet) {
            if (merged) {
                rest += htmFormat("<td colspan=\"%u\"%s&nbsp;</td>\n", merge + 1, ctx->pCellBorderCSS);
            } else {
                // Widths are kept for HTM_COLS columns; columns beyond that share the last entry.
                int32_t w = ctx->anColWidth[cell < HTM_COLS ? cell : HTM_COLS - 1];
                if (ctx->nState & HS_CELL_COLOUR) {
                    uint32_t b = ctx->nTableBgColour;
                    rest += htmFormat("<td bgcolor=\"#%.2x%.2x%.2x\" width=\"%d\"%s&nbsp;</td>\n", htmRed(b), htmGreen(b),
                                      htmBlue(b), w, ctx->pCellBorderCSS);
                    // The cell colour is spent on a single filler cell. Clearing the flag and the
                    // colours leaves the remaining fillers plain.
                    ctx->nState &= ~HS_CELL_COLOUR;
                    ctx->nTableBgColour = ctx->nBackColour = ctx->nWrittenBackColour = HTM_NO_COLOUR;
                } else {
                    rest += htmFormat("<td width=\"%d\"%s&nbsp;</td>\n", w, ctx->pCellBorderCSS);
                }
            }
        } else {
            rest += merged ? htmFormat("<td colspan=\"%u\">&nbsp;</td>\n", merge + 1) : std::string("<td>&nbsp;</td>\n");
        }
        if (merged) {
            cell += merge;
            ctx->nMergeCount = 0;
        }
    }
    if (!htmWrite(ctx, rest)) return CNV_TOKEN_FAILED;
    st->nCurrentCell = 0;
    // bTableInDiv is set by HTML_RowDefn when it wrapped the table for its indent, so the wrapper
    // ends right after the table.
    if (!htmWriteStr(ctx, ctx->bTableInDiv ? "</tr>\n</table></div>\n" : "</tr>\n</table>\n")) return CNV_TOKEN_FAILED;
    ctx->bTableInDiv = 0;
    ctx->nMergeCount = 0;
    if (!HTMLClearModes(ctx, 1)) return CNV_TOKEN_FAILED;
    st->nRowCells = 0;
    if (htmAnyStyleSheet(ctx)) ctx->nModes |= HM_BLOCK_START;
    ctx->nState &= ~(HS_MERGE_PENDING | HS_CELL_PENDING | HS_CELL_COLOUR | HS_TABLE_TAG);
    ctx->nCols = 0;
    ctx->bRowStart = 0;
    ctx->nTableBgColour = ctx->nWrittenBackColour = ctx->nBackColour = HTM_NO_COLOUR;
    if (ctx->bExternalCSS) {
        ctx->ParaState.nTextColour = 0;
        ctx->ParaState.nBackground = HTM_NO_COLOUR;
    }
    // A page end noted while the table was open is reported after the end tags are out. The flag
    // is cleared first, so it is reported once.
    if (ctx->bPageEnded) {
        ctx->bPageEnded = 0;
        if (!reportPage(ctx)) return CNV_TOKEN_FAILED;
    }
    htmFreeField(ctx, ctx->pszTableTag);
    ctx->bTableTagWritten = 0;
    // The pop comes after this table's own tag string and flags are dealt with, because it brings
    // back the state of the enclosing level.
    htmTblStackPop(ctx);
    // The outermost table has ended: the stack is empty again.
    if (ctx->nTableDepth < 0) {
        ctx->bInTable = 0;
        htmFreeField(ctx, ctx->pCellBorderCSS);
    }
    return adv;
}

}  // namespace

// A count of zero ends the current table; any other count starts one. The start tag is composed
// and stored in pszTableTag, not written, and the first cell is left pending. HTML_NextCell and
// endTable carry on from that state.
HTM_DEFINE_HANDLER(HTML_RowDefn) {
    const uint32_t adv = htmAdvance(t);
    if (!htmHas(t, 9)) return CNV_TOKEN_FAILED;
    const uint32_t n = cnvU32(t + 5);
    const uint32_t size = cnvU32(t + 1);
    // The widths, 16 host bytes, the indent and the border flag lie inside the token.
    if (n > (size - 9) / 4 || (n > 0 && uint64_t(9) + 4ull * n + 16 + 4 + 1 > size)) return CNV_TOKEN_FAILED;
    if (!htmFlush(ctx)) return CNV_TOKEN_FAILED;
    if (ctx->nSubChunk || htmStyleSuppressed(ctx)) return adv;
    // A table made from tabs has to end before a real one starts, or the new table would sit
    // inside it.
    if (ctx->bInTabTable && !ctx->bInTable) {
        if (HTM_EndTabsTable(ctx) != 0) return CNV_TOKEN_FAILED;
        ctx->bInTabTable = 0;
    }
    if (ctx->bExternalCSS) {
        if (!HTM_TerminateSpansAndClass(ctx)) return CNV_TOKEN_FAILED;
        ctx->nCurrentClass = -1;
    }
    if (n == 0) return endTable(ctx, adv);
    CnvStreamState* st = ctx->pStreamState;
    // A table that starts in a pending cell (a nested table) first closes the
    // cell before it, paragraph included, and opens its own cell; the closed
    // cell's content flag is the one the cell token saved.
    if (ctx->bInTable && (ctx->nState & HS_CELL_PENDING)) {
        int32_t merged = (ctx->nState & HS_MERGE_PENDING) ? int32_t(ctx->nMergeCount) : 0;
        if (merged) st->nCurrentCell += merged;
        if (!HTMLDoCell(ctx, merged, !ctx->bPrevCellHasContent, 1)) return CNV_TOKEN_FAILED;
        ctx->nState &= ~(HS_MERGE_PENDING | HS_CELL_PENDING);
        ctx->nMergeCount = 0;
        ctx->nModes |= HM_BLOCK_START;
    }
    if (!htmListAroundTable(ctx)) return CNV_TOKEN_FAILED;
    // The alignment div and the indenting blockquote of a paragraph that
    // runs into the table end before it: the cells would end them inside
    // the table.
    if (ctx->nModes & HM_ALIGN_DIV) {
        // The order follows the nesting: modes and font span lie inside the div and must be closed
        // before its end tag.
        if (!HTMLClearModes(ctx, 0) || !htmCloseFontSpan(ctx) || !htmWriteStr(ctx, "</div>\n")) return CNV_TOKEN_FAILED;
        ctx->nModes &= ~(HM_ALIGN_DIV | HM_ALIGN_CHANGED);
    }
    if (ctx->bBlockquoteIndent && (ctx->nModes & HM_BLOCKQUOTE)) {
        if (!HTMLClearModes(ctx, 0) || !htmCloseFontSpan(ctx) || !htmWriteStr(ctx, "\n</blockquote>"))
            return CNV_TOKEN_FAILED;
        ctx->nModes &= ~(HM_INDENT | HM_BLOCKQUOTE);
    }
    std::string tag;
    if (ctx->bInlineCSS && ctx->bParaOpen) {
        tag = "\n</p>\n<table";
        ctx->bParaOpen = 0;
    } else {
        tag = "\n<table";
    }
    htmFreeField(ctx, ctx->pszTableTag);
    ctx->bTableTagWritten = 0;
    // The enclosing level is saved here, before the column count, position and list bits are
    // overwritten for the new table.
    htmTblStackPush(ctx);
    ctx->nCols = int32_t(n > INT32_MAX ? INT32_MAX : n);
    ctx->nCol = 0;
    ctx->bRowStart = 1;
    st->nRowCells = ctx->nCols;
    ctx->bInTable = 1;
    // The lists around the table are the enclosing level's; their state
    // comes back when the table ends.
    ctx->nState &= ~(HS_LIST_OPEN | HS_LIST_PENDING | HS_LIST_ITEM_KIND | HS_LIST_TYPE);
    if (!HTMLClearModes(ctx, 1)) return CNV_TOKEN_FAILED;
    if (ctx->bPageEnded) {
        ctx->bPageEnded = 0;
        if (!reportPage(ctx)) return CNV_TOKEN_FAILED;
    }
    int64_t total = 0;
    memset(ctx->anColWidth, 0, sizeof ctx->anColWidth);
    for (uint32_t i = 0; i < n; ++i) {
        int32_t w = cnvI32(t + 9 + 4 * i);
        // Widths are divided by 15, so 1440 becomes 96. Columns past HTM_COLS are not stored but
        // still count towards the total.
        if (i < HTM_COLS) ctx->anColWidth[i] = w / 15;
        total += w;
    }
    // If the first column comes out as zero, the whole set is dropped: widths of 10 and 3000 give
    // 0 and 200, and both end up as 0.
    if (ctx->anColWidth[0] == 0) memset(ctx->anColWidth, 0, sizeof ctx->anColWidth);
    // The sum is divided once, which avoids adding up rounding losses: three widths of 100 give
    // 20, where the single columns give 6 each, or 18.
    int64_t tableWidth = total / 15;
    const uint8_t* after = t + 9 + 4 * n;
    int32_t indent = cnvI32(after + 16);
    uint8_t border = after[20];
    st->nCurrentCell = 0;
    char* host = nullptr;
    // The host may supply the start tag itself. Width, border and indent from the token are then
    // not used.
    if (ctx->fpCallback(ctx->pHost, cbGetTableDef, &host, 0) && host) {
        ctx->bHostTableDef = 1;
        tag = std::string("\n") + host;
    } else {
        ctx->bHostTableDef = 0;
        tag += htmFormat(" width=\"%lld\"", static_cast<long long>(tableWidth));
        const bool sheet = htmAnyStyleSheet(ctx);
        const tag_RQXSAOpenStreamOptions* o = ctx->pOptions;
        if (o) {
            // Without a style sheet the border counts as wanted; with one, the token's border byte
            // decides. Mode 2 draws a border regardless, mode 0 when it is wanted, and mode 1 not
            // at all. In mode 0 with a style sheet and a zero byte, no border attribute is added.
            bool flag = !sheet || border;
            if (o->nTableBorderMode == 2 || (o->nTableBorderMode == 0 && flag))
                tag += htmFormat(sheet ? " border=\"%d\" rules=\"none\"" : " border=\"%d\"",
                                 o->nTableBorderWidth < 1 ? 1 : o->nTableBorderWidth);
            else if (o->nTableBorderMode != 1 && o->nTableBorderMode != 0 && flag)
                tag += " border=\"1\" rules=\"all\"";
        } else if (border) {
            tag += " border=\"1\" rules=\"all\"";
        }
        if (sheet && indent > 0) {
            // The tag may begin with a paragraph end, so the wrapper goes directly before the
            // table and not at the front of the string. An indent of 720 gives a margin of 0.50
            // inch, on the right for right-to-left text.
            size_t at = tag.find("<table");
            tag.insert(at, htmFormat("<div style=\"margin-%s:%.2fin;\">",
                                     (ctx->nState & (HS_RTL_PARA | HS_RTL_TABLE)) ? "right" : "left", indent / 1440.0));
            ctx->bTableInDiv = 1;
        }
    }
    // The row tag is appended straight to the host's string, which must therefore be a finished
    // start tag. The built one is still open and is closed here.
    if (ctx->bHostTableDef)
        tag += "<tr valign=\"top\">";
    else
        tag += std::string(htmAnyStyleSheet(ctx) ? " cellspacing=\"1\"" : "") + "><tr valign=\"top\">";
    ctx->bRowOpen = 1;
    ctx->bRowStart = 1;
    // The first cell is marked as pending, not opened, so that content, the next cell token or the
    // end of the table can open it.
    ctx->nState |= HS_CELL_PENDING | HS_TABLE_TAG;
    ctx->nMergeCount = 0;
    ctx->bCellAllBlanks = ctx->bCellHasContent = ctx->bPrevCellHasContent = 0;
    ctx->pszTableTag = htmDupBytes(ctx, tag.data(), tag.size());
    if (!ctx->pszTableTag) return CNV_TOKEN_FAILED;
    ctx->bContentHit = 0;
    return adv;
}

// Moves on to the next cell by marking it as pending. A pending cell that was not opened before
// this token arrives is written out now.
HTM_DEFINE_HANDLER(HTML_NextCell) {
    const uint32_t adv = htmAdvance(t);
    if (!htmFlush(ctx)) return CNV_TOKEN_FAILED;
    // The column count advances before the suppression test, so it stays right where nothing is
    // written. With three columns, the third call wraps to 0 and marks a row start.
    if (++ctx->nCol >= ctx->nCols) {
        ctx->nCol = 0;
        ctx->bRowStart = 1;
    }
    if (ctx->nSubChunk || htmStyleSuppressed(ctx)) return adv;
    if (ctx->nState & HS_CELL_PENDING) {
        // Both content flags are read before the lines below shift them, since afterwards the
        // older one is lost.
        const bool filled = ctx->bPrevCellHasContent || ctx->bCellHasContent;
        if (!(ctx->nState & HS_MERGE_PENDING)) {
            ctx->bPrevCellHasContent = ctx->bCellHasContent;
            ctx->bCellHasContent = 0;
        }
        if (!HTMLDoCell(ctx, 0, filled ? 0 : 1, 1)) return CNV_TOKEN_FAILED;
        return adv;
    }
    // A cell still waiting at a block start gets a non-breaking space as its content, unless a
    // list is open or has just closed in it.
    if ((ctx->nModes & HM_BLOCK_START) && !(ctx->nState & HS_LIST_OPEN) && !ctx->bListJustClosed) {
        if (!HTMLClearModes(ctx, 0) || !HTML_HitContent(ctx) || !htmWriteStr(ctx, "&nbsp;")) return CNV_TOKEN_FAILED;
    }
    ctx->nState |= HS_CELL_PENDING;
    // The flag of the cell being left is saved before it is reset. HTML_RowDefn reads the saved
    // one when a nested table starts in the pending cell.
    ctx->bPrevCellHasContent = ctx->bCellHasContent;
    ctx->bCellHasContent = 0;
    return adv;
}

// Records a merge and writes nothing; the code that next produces a cell applies it. The count is
// the number of extra columns, as endTable shows by writing a span of one more: 2 gives a span of
// 3.
HTM_DEFINE_HANDLER(HTML_CellMerge) {
    const uint32_t adv = htmAdvance(t);
    if (!htmHas(t, 9)) return CNV_TOKEN_FAILED;
    if (!htmFlush(ctx)) return CNV_TOKEN_FAILED;
    uint32_t m = cnvU32(t + 5);
    // The cap bounds the column arithmetic that uses the count later: 5000 is stored as 4096.
    ctx->nMergeCount = m > 4096 ? 4096 : m;
    ctx->nState |= HS_MERGE_PENDING | HS_CELL_PENDING;
    return adv;
}
