// Document tables: the table tag, cells and rows, and the stack of enclosing
// tables.
#include <cstring>

#include "html/operations.h"
#include "html/writer.h"

// Writes the HTML of tables: the table tag, the step from one cell or row to the next, and the
// state kept while a nested table is written. HTMLDoCell handles one cell boundary and has
// HTM_WriteTableTag put out the tag at the table's first cell. Both return 0 as soon as a write
// fails, leaving the flags changed so far as they are. The current column lives in the stream
// state and the rest in the context; push and pop copy both, so they belong in pairs.
int HTM_WriteTableTag(TAG_HTMLCnv* ctx) {
    if (!ctx->pszTableTag) return 0;
    // The dir attribute goes just before the bracket that closes the table tag, found by the row
    // tag behind it. The longer text replaces the stored one, so a table reopened after a page end
    // carries it too.
    if (ctx->nState & HS_RTL_DIV) {
        char* at = strstr(ctx->pszTableTag, "><tr");
        if (at) {
            std::string t(ctx->pszTableTag, size_t(at - ctx->pszTableTag));
            t += (ctx->nState & HS_RTL_TABLE) ? " dir=\"rtl\"" : " dir=\"ltr\"";
            t += at;
            char* n = static_cast<char*>(htmRealloc(ctx, ctx->pszTableTag, int64_t(t.size()) + 1));
            if (!n) {
                ctx->pszTableTag = nullptr;
                return 0;
            }
            memcpy(n, t.c_str(), t.size() + 1);
            ctx->pszTableTag = n;
        }
    }
    if (!htmWriteStr(ctx, ctx->pszTableTag)) return 0;
    // HTMLDoCell tests this flag first; in an RTL div a second call would insert the dir attribute
    // again.
    ctx->bTableTagWritten = 1;
    return 1;
}

int HTMLDoCell(TAG_HTMLCnv* ctx, int32_t keepOpen, int32_t emptyCell, int32_t openNext) {
    CnvStreamState* st = ctx->pStreamState;
    const bool tagPending = (ctx->nState & HS_TABLE_TAG) != 0;
    // A cell end that belongs to a column already covered by a colspan writes nothing. With a
    // count of 2 the next two ends only move the column on, and the third closes the cell. While
    // HS_MERGE_PENDING is set the spanning cell is not open yet, so the end is a real one.
    if (!tagPending && keepOpen == 0 && ctx->nMergeCount != 0 && !(ctx->nState & HS_MERGE_PENDING)) {
        --ctx->nMergeCount;
        ++st->nCurrentCell;
        return 1;
    }
    if (!tagPending && keepOpen == 0) {
        if (!htmCloseUserStyle(ctx)) return 0;
        if (!HTMLClearModes(ctx, 1)) return 0;
        ctx->nModes |= HM_RENEW;
        if (ctx->nSubChunk == 0 && ctx->bExternalCSS &&
            (!HTM_TerminateSpansAndClass(ctx) || (ctx->bPosDivOpen && !HTM_TerminateAlignmentDiv(ctx))))
            return 0;
        // Without inline CSS no end tag is written here, as HTML lets the end of the cell close
        // the paragraph.
        if (ctx->bParaOpen) {
            ctx->bParaOpen = 0;
            if (ctx->bInlineCSS && !htmWriteStr(ctx, "</p>\n")) return 0;
        }
        if (ctx->nModes & HM_ALIGN_DIV) {
            if (!htmWriteStr(ctx, "</div>\n")) return 0;
            ctx->nModes &= ~HM_ALIGN_DIV;
        }
        // With no options at all, empty cells are filled too.
        if (emptyCell && (!ctx->pOptions || ctx->pOptions->bFillEmptyCells)) {
            if (!htmWriteStr(ctx, "&nbsp;</td>\n")) return 0;
        } else {
            if (!htmWriteStr(ctx, "</td>\n")) return 0;
            ctx->bCellAllBlanks = 0;
        }
        ctx->bCellOpen = 0;
    }
    int32_t index;
    if (tagPending) {
        if (!ctx->bTableTagWritten && ctx->pszTableTag && !HTM_WriteTableTag(ctx)) return 0;
        ctx->nState &= ~HS_TABLE_TAG;
        // The first cell has no predecessor to close, and the column counter is not advanced for
        // it.
        index = 0;
    } else {
        index = ++st->nCurrentCell;
    }
    if (!openNext) return 1;
    if (!HTMLClearModes(ctx, 1)) return 0;
    if (ctx->bParaOpen) {
        if (!htmWriteStr(ctx, "</p>\n")) return 0;
        ctx->bParaOpen = 0;
    }
    // Column numbers start at 0, so in a row of 4 cells index 4 starts a new row. A row count of 0
    // means that rows never wrap here.
    if (index >= st->nRowCells && st->nRowCells > 0) {
        st->nCurrentCell = 0;
        // The cell is still open only if keepOpen skipped the closing above, so its end must come
        // before the row's.
        if (ctx->bCellOpen) {
            if (ctx->nModes & HM_ALIGN_DIV) {
                if (!htmWriteStr(ctx, "</div>\n")) return 0;
                ctx->nModes &= ~HM_ALIGN_DIV;
            }
            if (!htmWriteStr(ctx, "</td></tr>\n<tr valign=\"top\">\n")) return 0;
        } else if (!htmWriteStr(ctx, "</tr>\n<tr valign=\"top\">\n")) {
            return 0;
        }
        if (ctx->bPageEnded) {
            ctx->bPageEnded = 0;
            if (!htmWriteStr(ctx, ctx->bTableInDiv ? "</table></div>\n" : "</table>\n")) return 0;
            if (htmAnyStyleSheet(ctx)) ctx->nModes |= HM_BLOCK_START;
            if (!ctx->fpCallback(ctx->pHost, cbGetBreakInfo, nullptr, 0)) return 0;
            if (ctx->pOptions && ctx->pOptions->bSplitOutput && ctx->pOptions->nSplitValue == 0)
                ctx->nVertOffset = ctx->nLastPageHeight;
            // The stored text ends with its own row tag, so the next cell has a row to stand in.
            if (ctx->pszTableTag && !htmWriteStr(ctx, ctx->pszTableTag)) return 0;
        }
        ctx->bRowOpen = 1;
        index = 0;
    } else {
        ctx->bRowOpen = 0;
    }
    ctx->bContentHit = 0;
    std::string tag = "<td";
    if (ctx->nMergeCount != 0) {
        tag += htmFormat(" colspan=\"%u\"", ctx->nMergeCount + 1);
        // From here on the cell ends of the covered columns are swallowed at the top of the
        // function.
        ctx->nState &= ~HS_MERGE_PENDING;
    }
    // The width is the average of the covered columns, not their sum: 100, 50 and 30 with a merge
    // count of 2 give 60. A first column of width 0 gets no width attribute.
    if (index >= 0 && index < HTM_COLS && ctx->anColWidth[index] != 0) {
        int64_t sum = 0;
        for (int64_t i = index; i <= int64_t(index) + ctx->nMergeCount && i < HTM_COLS; ++i) sum += ctx->anColWidth[i];
        tag += htmFormat(" width=\"%lld\"", static_cast<long long>(sum / (int64_t(ctx->nMergeCount) + 1)));
    }
    // Only an unset or black text colour is adapted. A channel sum of 153 or less counts as dark,
    // so 0x202020 (96) gives HTM_NO_COLOUR and 0x808080 (384) gives 0. This has to precede the
    // next block, which resets the background.
    if (ctx->nTextColour == 0 || ctx->nTextColour == HTM_NO_COLOUR) {
        uint32_t b = ctx->nTableBgColour;
        ctx->nTextColour = htmRed(b) + htmGreen(b) + htmBlue(b) > 153 ? 0 : HTM_NO_COLOUR;
    }
    if (ctx->nState & HS_CELL_COLOUR) {
        uint32_t b = ctx->nTableBgColour;
        tag += htmFormat(" bgcolor=\"#%.2x%.2x%.2x\"", htmRed(b), htmGreen(b), htmBlue(b));
        ctx->nState &= ~HS_CELL_COLOUR;
        ctx->nTableBgColour = ctx->nWrittenBackColour = ctx->nBackColour = HTM_NO_COLOUR;
    }
    if (ctx->bExternalCSS) {
        ctx->nWrittenBackColour = uint32_t(ctx->ParaState.nBackground);
        ctx->ParaState.nBackground = ctx->nBackColour;
    }
    // The border text brings the closing bracket of the cell tag with it.
    if (htmAnyStyleSheet(ctx) && ctx->pCellBorderCSS)
        tag += ctx->pCellBorderCSS;
    else
        tag += ">";
    if (!htmWrite(ctx, tag)) return 0;
    ctx->nModes |= HM_BLOCK_START;
    return 1;
}

void htmTblStackPush(TAG_HTMLCnv* ctx) {
    // The stack grows: every enclosing table keeps its state, however deep.
    if (ctx->nTableDepth + 1 >= ctx->nTableStackCap) {
        int32_t cap = ctx->nTableStackCap ? ctx->nTableStackCap * 2 : HTM_TABLE_STACK;
        auto* n = static_cast<TAG_HTMLTblState*>(htmAlloc(ctx, int64_t(cap) * int64_t(sizeof(TAG_HTMLTblState))));
        if (!n) return;  // out of memory: this level keeps nothing
        if (ctx->aTableStack) memcpy(n, ctx->aTableStack, size_t(ctx->nTableStackCap) * sizeof(TAG_HTMLTblState));
        htmFree(ctx, ctx->aTableStack);
        ctx->aTableStack = n;
        ctx->nTableStackCap = cap;
    }
    TAG_HTMLTblState& e = ctx->aTableStack[++ctx->nTableDepth];
    e.nCols = uint32_t(ctx->nCols);
    e.nCol = uint32_t(ctx->nCol);
    e.bRowStart = ctx->bRowStart;
    e.bRowOpen = ctx->bRowOpen;
    e.nState = ctx->nState;
    e.nMergeCount = ctx->nMergeCount;
    e.bCellHasContent = ctx->bCellHasContent;
    e.bPrevCellHasContent = ctx->bPrevCellHasContent;
    e.bCellAllBlanks = ctx->bCellAllBlanks;
    memcpy(e.anColWidth, ctx->anColWidth, sizeof e.anColWidth);
    e.bTableInDiv = ctx->bTableInDiv;
    e.bTableTagWritten = ctx->bTableTagWritten;
    e.pszTableTag = nullptr;  // the caller has freed the tag before the push
    e.bHostTableDef = ctx->bHostTableDef;
    e.bParaOpen = ctx->bParaOpen;
    e.bCellOpen = ctx->bCellOpen;
    e.nBackColour = ctx->nBackColour;
    e.nWrittenBackColour = ctx->nWrittenBackColour;
    e.nTableBgColour = ctx->nTableBgColour;
    e.nCurrentCell = uint32_t(ctx->pStreamState->nCurrentCell);
    e.nRowCells = uint32_t(ctx->pStreamState->nRowCells);
}

void htmTblStackPop(TAG_HTMLCnv* ctx) {
    // The saved state replaces nState as a whole, so an RTL div flag set now is carried over the
    // restore. On an empty stack nothing else happens.
    const uint32_t rtlDiv = ctx->nState & HS_RTL_DIV;
    if (ctx->nTableDepth >= 0 && ctx->aTableStack) {
        const TAG_HTMLTblState& e = ctx->aTableStack[ctx->nTableDepth--];
        ctx->nCols = int32_t(e.nCols);
        ctx->nCol = int32_t(e.nCol);
        ctx->bRowStart = e.bRowStart;
        ctx->bRowOpen = e.bRowOpen;
        ctx->nState = e.nState;
        ctx->nMergeCount = e.nMergeCount;
        ctx->bCellHasContent = e.bCellHasContent;
        ctx->bPrevCellHasContent = e.bPrevCellHasContent;
        ctx->bCellAllBlanks = e.bCellAllBlanks;
        memcpy(ctx->anColWidth, e.anColWidth, sizeof e.anColWidth);
        ctx->bTableInDiv = e.bTableInDiv;
        ctx->bTableTagWritten = e.bTableTagWritten;
        // This is the inner table's tag; it is freed before the pointer to it is overwritten.
        htmFree(ctx, ctx->pszTableTag);
        ctx->pszTableTag = e.pszTableTag;
        ctx->bHostTableDef = e.bHostTableDef;
        ctx->bParaOpen = e.bParaOpen;
        ctx->bCellOpen = e.bCellOpen;
        ctx->nBackColour = e.nBackColour;
        ctx->nWrittenBackColour = e.nWrittenBackColour;
        ctx->nTableBgColour = e.nTableBgColour;
        ctx->pStreamState->nCurrentCell = int32_t(e.nCurrentCell);
        ctx->pStreamState->nRowCells = int32_t(e.nRowCells);
    }
    ctx->nState |= rtlDiv;
}
