// Tab tables: lines laid out with tab stops written as table rows whose
// columns are the tab columns.
#include <cstring>

#include "html/operations.h"
#include "html/writer.h"

namespace {

// Index of the last column, with the count capped at HTM_COLS so that it can index the arrays; no
// columns also gives 0.
uint32_t lastCol(const TAG_HTMLCnv* ctx) {
    uint32_t n = ctx->nTabCols > HTM_COLS ? HTM_COLS : ctx->nTabCols;
    return n ? n - 1 : 0;
}
// A column starts at the tab stop that ends the one before it; column 0 and an index out of range
// start at 0.
uint32_t colStart(const TAG_HTMLCnv* ctx) {
    uint32_t c = ctx->nTabCol;
    return c == 0 || c > HTM_COLS ? 0 : ctx->anTabPos[c - 1];
}
bool borderText(const TAG_HTMLCnv* ctx) { return htmAnyStyleSheet(ctx) && ctx->pCellBorderCSS; }

// "<td>" for a column already given its width, else "<td width=N>" (marking
// it); the cell border text takes the place of the final '>'.
std::string cellStart(TAG_HTMLCnv* ctx, uint32_t col, bool quoted) {
    std::string t;
    if (col < HTM_COLS && ctx->abTabCellUsed[col]) {
        t = "<td>";
    } else {
        int32_t w = col < HTM_COLS ? ctx->anTabColWidth[col] : 0;
        t = quoted ? htmFormat("<td width=\"%d\">", w) : htmFormat("<td width=%d>", w);
        if (col < HTM_COLS) ctx->abTabCellUsed[col] = 1;
    }
    if (borderText(ctx)) {
        // The '>' is dropped, so the border text must bring its own end of the tag.
        t.pop_back();
        t += ctx->pCellBorderCSS;
    }
    return t;
}

uint32_t writeOrFail(TAG_HTMLCnv* ctx, const std::string& t) { return htmWrite(ctx, t) ? 0 : CNV_TOKEN_FAILED; }

}  // namespace

// Counts each character as 78 wide, so 10 characters add 780. Sums are made in 64 bits and capped
// at INT32_MAX. The result is the added part only, while the context keeps the running total.
int32_t htm_CalTabTextLens(TAG_HTMLCnv* ctx) {
    int64_t add = int64_t(ctx->nTabTextLen) * 78;
    if (add > INT32_MAX) add = INT32_MAX;
    int64_t w = int64_t(ctx->nTabTextWidth) + add;
    ctx->nTabTextWidth = w > INT32_MAX ? INT32_MAX : int32_t(w);
    return int32_t(add);
}

// Returns 1 while the text ends before the last column. With stops 1000, 2000 and 3000, a width of
// 1500 from column 0 passes the first stop only and gives 1; 2500 reaches the last column and
// gives 0.
int htm_CalTabLenMore(TAG_HTMLCnv* ctx) {
    uint64_t end = uint64_t(colStart(ctx)) + uint64_t(ctx->nTabTextWidth < 0 ? 0 : ctx->nTabTextWidth);
    uint32_t last = lastCol(ctx);
    uint32_t c = ctx->nTabCol;
    while (c < last && ctx->anTabPos[c] < end) ++c;
    return c != last ? 1 : 0;
}

// Opens a cell wide enough for its text. With stops 1000, 2000 and 3000, a width of 1500 from
// column 0 passes one stop, so the span is 1 and colspan is 2. HTM_NextCell later uses nTabSpan to
// step over the covered columns.
uint32_t HTM_MergeCells(TAG_HTMLCnv* ctx) {
    uint64_t width = ctx->bTabTextPending ? uint64_t(ctx->nTabTextWidth < 0 ? 0 : ctx->nTabTextWidth)
                                          : uint64_t(ctx->nTabTextLen) * 78;
    uint64_t end = uint64_t(colStart(ctx)) + width;
    uint32_t last = lastCol(ctx);
    uint32_t col = ctx->nTabCol > last ? last : ctx->nTabCol;
    uint32_t c = col;
    while (c < last && ctx->anTabPos[c] < end) ++c;
    uint32_t span = c - col;
    int64_t spanWidth = 0;
    for (uint32_t i = col; i <= col + span && i < HTM_COLS; ++i) spanWidth += ctx->anTabColWidth[i];
    std::string t;
    const bool border = borderText(ctx);
    if (span) {
        std::string cell = border ? htmFormat("<td colspan=%u", span + 1) + ctx->pCellBorderCSS
                                  : htmFormat("<td width=\"%lld\" colspan=\"%u\">", static_cast<long long>(spanWidth), span + 1);
        t = col == 0 ? "<tr>" + cell : cell;
        if (col == 0) ctx->nTabRow = 1;
    } else if (col > 0) {
        if (border || !(ctx->nState & HS_LIST_OPEN)) t = cellStart(ctx, col, false);
    } else {
        if (border) {
            t = "<tr>" + cellStart(ctx, 0, false);
            ctx->nTabRow = 1;
        } else if (!(ctx->pText && ctx->pText[0] == '.')) {
            t = "<tr>" + cellStart(ctx, 0, false);
            ctx->nTabRow = 1;
        }
    }
    if (border && !t.empty() && col < HTM_COLS && ctx->abTabKind[col] >= 1 && ctx->abTabKind[col] <= 3) {
        // The alignment replaces everything from the last semicolon on, so each string carries its
        // own closing quote and '>'.
        size_t semi = t.rfind(';');
        static const char* const align[] = {"", ";text-align:right;\">", ";text-align:center;\">",
                                            ";text-align:decimal;\">"};
        if (semi != std::string::npos) t = t.substr(0, semi) + align[ctx->abTabKind[col]];
    }
    if (!t.empty() && !htmWrite(ctx, t)) return CNV_TOKEN_FAILED;
    ctx->nTabSpan = span;
    ctx->nTabTextLen = 0;
    // From here on the flag says that the current cell is dealt with, which keeps HTM_NextCell
    // from opening it again.
    ctx->bTabTextOverflow = 1;
    return 0;
}

// Reason 1 moves to the next cell, or ends the row after the last one; 2 to 4 end the row at once.
// Any other value only writes out the held text and makes sure that a cell is started.
uint32_t HTM_NextCell(TAG_HTMLCnv* ctx, uint32_t reason) {
    bool failed = false;
    if (ctx->bTabTextPending) {
        // The opening tag has to precede the held text, and its span can only be worked out from
        // that text's width.
        if (HTM_MergeCells(ctx) != 0) return CNV_TOKEN_FAILED;
        if (ctx->pTabText && !htmWrite(ctx, ctx->pTabText, size_t(ctx->nTabTextUsed))) failed = true;
        ctx->bTabTextPending = 0;
        ctx->nTabTextUsed = 0;
    }
    ctx->nTabTextWidth = 0;
    if (!HTMLClearModes(ctx, 0) || !htmCloseFontSpan(ctx)) return CNV_TOKEN_FAILED;
    std::string t;
    const bool border = borderText(ctx);
    uint32_t last = lastCol(ctx);
    if (!ctx->bTabTextOverflow) {
        if (ctx->nTabCol > 0) {
            if (border || !(ctx->nState & HS_LIST_OPEN)) t += cellStart(ctx, ctx->nTabCol, !border);
        } else {
            t += "<tr>" + cellStart(ctx, 0, false);
        }
        ctx->bTabTextOverflow = 1;
    }
    // Moves to the last column the merged cell covers: from column 0 with span 1 to column 1, so
    // that reason 1 goes on to column 2.
    ctx->nTabCol += ctx->nTabSpan;
    ctx->nTabSpan = 0;
    if (ctx->nTabCol > last) ctx->nTabCol = last;
    if (reason >= 2 && reason <= 4) {
        // Columns not reached get empty cells, so that the row is complete.
        for (uint32_t c = ctx->nTabCol + 1; c <= last; ++c) {
            std::string cell = cellStart(ctx, c, false);
            t += "</td>" + cell;
            ctx->nTabRow = 0;
        }
        t += "</td></tr>";
        ctx->nTabCol = 0;
        ctx->bTabTextOverflow = 0;
    } else if (reason == 1) {
        if (ctx->nTabCol >= last) {
            t += "</td></tr>";
            ctx->nTabCol = 0;
        } else {
            t += "</td>";
            ++ctx->nTabCol;
        }
        ctx->nTabRow = 0;
        ctx->bTabTextOverflow = 0;
    }
    if (!htmWrite(ctx, t) || failed) return CNV_TOKEN_FAILED;
    return 0;
}

uint32_t HTM_EndTabsTable(TAG_HTMLCnv* ctx) {
    if (ctx->bTabTextPending) {
        if (HTM_MergeCells(ctx) != 0) return CNV_TOKEN_FAILED;
        if (ctx->pTabText && !htmWrite(ctx, ctx->pTabText, size_t(ctx->nTabTextUsed))) return CNV_TOKEN_FAILED;
        ctx->bTabTextPending = 0;
        ctx->nTabTextUsed = 0;
    }
    ctx->nTabTextWidth = 0;
    std::string t;
    uint32_t last = lastCol(ctx);
    if (ctx->nTabCol != 0) {
        if (ctx->bTabTextOverflow) {
            t += "</td>";
        } else {
            // No cell is open at this point, so the current column needs one too; in the other
            // branch only the open cell is closed.
            for (uint32_t c = ctx->nTabCol; c <= last; ++c) t += cellStart(ctx, c, false) + "</td>";
        }
        t += "</tr>";
        ctx->nTabCol = 0;
    } else if (ctx->nTabRow) {
        t += "</td></tr>";
        ctx->nTabRow = 0;
    }
    t += "</table>\n";
    // Released only now, because cellStart above still reads the border text.
    htmFreeField(ctx, ctx->pCellBorderCSS);
    uint32_t r = writeOrFail(ctx, t);
    if (r) return r;
    ctx->bInTabTable = 0;
    ctx->nTabCols = 0;
    return 0;
}
