// Table rows and cells.
#include <cstring>

#include "xml/handlers/handler_util.h"

namespace {

// Turns table definitions and cell marks into rows and cells, writing them late because a cell's
// content decides its markup. xmlDefineTable builds the start tag but keeps it in pszTableTag with
// the first cell pending; the tag is written before the first cell. A definition inside an open
// table saves the outer one on aTableStack through pushTable, and endTable, reached by a column
// count of 0, brings it back through popTable. The token handlers and these helpers share the row
// counters in pStreamState, so both must be kept in step.
bool rowStyleOff(const TAG_Tagloom* ctx) {
    return ctx->nContinuing || (ctx->nCharStyleFlags & 0x200) || (xmlParaStyleFlags(ctx) & 0x201);
}

// Returns 1 when output may go on. The host is asked just after a page has ended, and the flag is
// cleared first so that one page end causes one question. On 0 the calling handler returns 0 as
// its advance.
int breakInfo(TAG_Tagloom* ctx) {
    if (!ctx->bPageEnded) return 1;
    ctx->bPageEnded = 0;
    return ctx->fpCallback(ctx->pHost, cbGetBreakInfo, nullptr, 0) ? 1 : 0;
}

// A cell for a missing column. Without options the cells are filled; the no-break space gives an
// empty cell visible content.
const char* fillCell(const TAG_Tagloom* ctx) {
    return ctx->pOptions && !ctx->pOptions->bFillEmptyCells ? "<td></td>\n" : "<td>&#160;</td>\n";
}

// The state bits that belong to a single table. pushTable saves and clears them, popTable puts
// them back; a new bit of this sort must be added here or it leaks between nested tables.
constexpr uint32_t kTableStateBits = XS_MERGE_PENDING | XS_CELL_PENDING | XS_CELL_COLOUR | XS_NEW_ROW;

// A row definition in a cell of an open table starts a table in that cell:
// the cell opens (when pending) and the table around is kept.
int pushTable(TAG_Tagloom* ctx) {
    // The caller has checked that nTableDepth is below XML_TABLE_STACK, so the slot taken below
    // exists.
    CnvStreamState* st = ctx->pStreamState;
    if (ctx->nState & XS_CELL_PENDING) {
        // The outer table's start must be in the output before its cell can open.
        if (ctx->pszTableTag && !ctx->bTableTagWritten) {
            XML_TRY(xmlWritePendingZone(ctx, XZ_TABLE));
            XML_TRY(xmlWriteTableTag(ctx));
        }
        const int32_t merge = (ctx->nState & XS_MERGE_PENDING) ? int32_t(ctx->nMergeCount) : 0;
        XML_TRY(xmlDoCell(ctx, merge, ctx->bCellHasContent ? 0 : 1, 1));
        if (ctx->pszPendingListStart) {
            XML_TRY(xmlWritePendingZone(ctx, XZ_LIST) && xmlWriteStr(ctx, ctx->pszPendingListStart));
            xmlFreeField(ctx, ctx->pszPendingListStart);
        }
        ctx->nState &= ~(XS_MERGE_PENDING | XS_CELL_PENDING);
        ctx->bCellOpen = 1;
    }
    XmlTableLevel& l = ctx->aTableStack[ctx->nTableDepth++];
    l.bListItemOpen = ctx->bListItemOpen;
    l.bHostTableDef = ctx->bHostTableDef;
    l.bRowOpen = ctx->bRowOpen;
    l.bTableInDiv = ctx->bTableInDiv;
    l.bPrevCellHasContent = ctx->bPrevCellHasContent;
    l.nState = ctx->nState & kTableStateBits;
    l.nMergeCount = ctx->nMergeCount;
    l.nCols = ctx->nCols;
    l.nCol = ctx->nCol;
    l.nListBase = ctx->nListBase;
    l.nRowCells = st->nRowCells;
    l.nCurrentCell = st->nCurrentCell;
    memcpy(l.anColWidth, ctx->anColWidth, sizeof l.anColWidth);
    // The level now owns the tag string. The context's pointer is cleared so that freeing the
    // nested table's tag does not release this one.
    l.pszTableTag = ctx->pszTableTag;
    ctx->pszTableTag = nullptr;
    ctx->bTableTagWritten = 0;
    ctx->bTableInDiv = 0;
    ctx->nState &= ~kTableStateBits;
    // The nested table's cells are its own.
    ctx->bCellOpen = ctx->bCellHasContent = ctx->bPrevCellHasContent = 0;
    return 1;
}

// After a nested table: its cell of the table around goes on, holding it.
void popTable(TAG_Tagloom* ctx) {
    CnvStreamState* st = ctx->pStreamState;
    // The reference stays usable after the decrement, because the slot remains in the array and
    // nothing is pushed before the end of this function.
    const XmlTableLevel& l = ctx->aTableStack[--ctx->nTableDepth];
    xmlFreeField(ctx, ctx->pszTableTag);
    ctx->pszTableTag = l.pszTableTag;
    // The outer tag was written before its cell opened, so it must not be written again.
    ctx->bTableTagWritten = 1;
    ctx->bHostTableDef = l.bHostTableDef;
    ctx->bRowOpen = l.bRowOpen;
    ctx->bTableInDiv = l.bTableInDiv;
    ctx->bPrevCellHasContent = l.bPrevCellHasContent;
    // Just the table's own bits are replaced; changes to other state made inside the nested table
    // remain.
    ctx->nState = (ctx->nState & ~kTableStateBits) | l.nState;
    ctx->nMergeCount = l.nMergeCount;
    ctx->nCols = l.nCols;
    ctx->nCol = l.nCol;
    ctx->nListBase = l.nListBase;
    ctx->bListItemOpen = l.bListItemOpen;
    st->nRowCells = l.nRowCells;
    st->nCurrentCell = l.nCurrentCell;
    memcpy(ctx->anColWidth, l.anColWidth, sizeof ctx->anColWidth);
    ctx->bInTable = 1;
    ctx->bCellOpen = 1;
    // The nested table counts as content, so this cell is not filled as an empty one.
    ctx->bCellHasContent = 1;
}

// A cell count of 0: the table ends.
uint32_t endTable(TAG_Tagloom* ctx, uint32_t adv) {
    CnvStreamState* st = ctx->pStreamState;
    const bool fill = !ctx->pOptions || ctx->pOptions->bFillEmptyCells;
    // A table that ends before its first cell was written still needs its start.
    if (ctx->pszTableTag && !ctx->bTableTagWritten) XML_TRY(xmlWriteTableTag(ctx));
    XML_TRY(xmlClearModes(ctx));
    if (!ctx->nContinuing) XML_TRY(xmlTerminateSpansAndClass(ctx));
    // Lists opened inside the table end here; levels up to nListBase were open before it and stay.
    XML_TRY(xmlListsOffTo(ctx, ctx->nListBase));
    if (ctx->bCellOpen) {
        ctx->bCellOpen = 0;
        while (xmlInnermostZone(ctx) == XZ_RUN || xmlInnermostZone(ctx) == XZ_CELL) XML_TRY(xmlWriteZoneEnd(ctx, 1));
        XML_TRY(xmlWriteStr(ctx, ctx->bCellHasContent ? "</td>\n" : fill ? "&#160;</td>\n" : "</td>\n"));
    } else {
        XML_TRY(xmlWriteStr(ctx, ctx->bCellHasContent || !fill ? "<td></td>\n" : "<td>&#160;</td>\n"));
    }
    if ((ctx->nState & XS_ZONE_ENDED) && xmlInnermostZone(ctx) == XZ_CELL) XML_TRY(xmlWriteZoneEnd(ctx, 1));
    // The first column not yet covered. With 5 columns, current cell 1 and 1 merged cell it is 3,
    // so columns 3 and 4 are filled. The sum is made in 64 bits so that it cannot overflow.
    int64_t cell = int64_t(st->nCurrentCell) + ctx->nMergeCount + 1;
    ctx->nMergeCount = 0;
    std::string rest;
    for (; cell < st->nRowCells; ++cell) rest += fill ? "<td>&#160;</td>\n" : "<td></td>\n";
    XML_TRY(xmlWrite(ctx, rest));
    st->nCurrentCell = 0;
    XML_TRY(xmlWriteStr(ctx, "</tr>\n"));
    // Zones close right after the element they enclose: the row zone after the row, the table zone
    // after the table.
    XML_TRY(xmlCloseZoneOf(ctx, XZ_ROW));
    XML_TRY(xmlWriteStr(ctx, ctx->bTableInDiv ? "</table></div>\n" : "</table>\n"));
    ctx->bTableInDiv = 0;
    // The lists around the table go on after it, their item still open.
    ctx->nListBase = -1;
    if (ctx->nTableDepth == 0) ctx->bListItemOpen = ctx->bItemAroundTable;
    ctx->nModes |= XM_PARA_PENDING;
    XML_TRY(xmlCloseZoneOf(ctx, XZ_TABLE));
    XML_TRY(xmlClearModes(ctx));
    st->nRowCells = 0;
    ctx->bInTable = 0;
    ctx->nState &= ~(XS_MERGE_PENDING | XS_CELL_PENDING | XS_CELL_COLOUR | XS_NEW_ROW);
    ctx->nCols = 0;
    if (!breakInfo(ctx)) return 0;
    xmlFreeField(ctx, ctx->pszTableTag);
    ctx->bTableTagWritten = 0;
    ctx->bContentHit = 0;
    // The outer table comes back last, since the resets above would wipe the state it restores.
    if (ctx->nTableDepth > 0) popTable(ctx);
    // With one list level around the table, nListTop is 0 and nListBase is -1 again, so that list
    // continues.
    if (ctx->nListTop > ctx->nListBase) ctx->nState |= XS_LISTS_ACTIVE;
    return adv;
}

}  // namespace

// A count of 0 ends the table. Otherwise the token starts a new one: first what is open is closed
// or saved, then the widths are stored and the start tag is built.
XML_DEFINE_HANDLER(xmlDefineTable) {
    const uint32_t adv = xmlAdvance(t);
    if (!xmlHas(t, 9)) return CNV_TOKEN_FAILED;
    // The size is at least 9, so subtracting 9 cannot wrap. Three columns need 9 + 12 + 16 + 4 + 1
    // = 42 bytes.
    const uint32_t n = cnvU32(t + 5), size = cnvU32(t + 1);
    // The widths, 16 host bytes, the indent and the border flag lie inside the token.
    if (n > (size - 9) / 4 || (n > 0 && uint64_t(9) + 4ull * n + 16 + 4 + 1 > size)) return CNV_TOKEN_FAILED;
    if (rowStyleOff(ctx)) return adv;
    CnvStreamState* st = ctx->pStreamState;
    // 1. What the last paragraph left open. A list around a new table holds
    // it in an item: the item opens first when none is open for it.
    XML_TRY(xmlTerminateSpansAndClass(ctx));
    if (n != 0 && (ctx->nState & XS_LISTS_ACTIVE) && ctx->nListTop > ctx->nListBase &&
        ((ctx->nState & (XS_LEVEL_PENDING | XS_ITEM_PENDING)) || !ctx->bListItemOpen || (ctx->nModes & XM_PARA_PENDING)))
        XML_TRY(xmlClearModes(ctx) && xmlOutputList(ctx, 1));
    XML_TRY(xmlResetModesThenFont(ctx));
    if (ctx->bParaOpen) {
        if (ctx->bInLink) {
            XML_TRY(xmlWriteStr(ctx, "</a>\n"));
            ctx->bInLink = 0;
        }
        if (xmlClassMode(ctx)) {
            XML_TRY(xmlEndParagraph(ctx));
        } else {
            XML_TRY(xmlEndParagraph(ctx));
            while (xmlInnermostZone(ctx) == XZ_PARA || xmlInnermostZone(ctx) == XZ_RUN || xmlInnermostZone(ctx) == XZ_CELL)
                XML_TRY(xmlWriteZoneEnd(ctx, 1));
        }
    }
    // A link can also be open without a paragraph, and it must not reach across the table start.
    if (ctx->bInLink) {
        XML_TRY(xmlWriteStr(ctx, "</a>\n"));
        ctx->bInLink = 0;
    }
    // 2. The end of the table.
    if (n == 0) return ctx->bInTable ? endTable(ctx, adv) : adv;
    // 3. A row definition while a table is open ends that table.
    const bool nested = ctx->bInTable && ctx->nTableDepth < XML_TABLE_STACK;
    // When the stack is full, the definition is not nested and ends the open table instead.
    if (nested) XML_TRY(pushTable(ctx));
    ctx->nCols = int32_t(n > INT32_MAX ? INT32_MAX : n);
    ctx->nCol = 0;
    if (ctx->bInTable && !nested) {
        // The cell still waiting belongs to the old table and is written before that table closes.
        if (ctx->nState & XS_CELL_PENDING) {
            const int32_t merge = (ctx->nState & XS_MERGE_PENDING) ? int32_t(ctx->nMergeCount) : 0;
            if (ctx->pszTableTag && !ctx->bTableTagWritten) XML_TRY(xmlWriteTableTag(ctx));
            XML_TRY(xmlDoCell(ctx, merge, ctx->bCellHasContent ? 0 : 1, 0));
            ctx->nState &= ~(XS_MERGE_PENDING | XS_CELL_PENDING);
            ctx->bCellHasContent = 0;
        }
        if (!ctx->bTableTagWritten && ctx->pszTableTag) XML_TRY(xmlWriteTableTag(ctx));
        if (!ctx->bRowOpen || ctx->bCellOpen) {
            if (ctx->bCellOpen) {
                while (xmlInnermostZone(ctx) == XZ_RUN || xmlInnermostZone(ctx) == XZ_CELL) XML_TRY(xmlWriteZoneEnd(ctx, 1));
                XML_TRY(xmlWriteStr(ctx, "</td>\n"));
                ctx->bCellOpen = 0;
            }
            std::string rest;
            // Columns the old row has not reached are filled so that it has its full number of
            // cells.
            for (int64_t c = int64_t(st->nCurrentCell) + 1; c < st->nRowCells; ++c) rest += fillCell(ctx);
            XML_TRY(xmlWrite(ctx, rest));
        }
        XML_TRY(xmlWriteStr(ctx, ctx->bTableInDiv ? "</tr>\n</table></div>\n" : "</tr>\n</table>\n"));
        ctx->bTableInDiv = 0;
        XML_TRY(xmlCloseZoneOf(ctx, XZ_ROW));
        XML_TRY(xmlCloseZoneOf(ctx, XZ_TABLE));
        ctx->nModes |= XM_PARA_PENDING;
        ctx->nMergeCount = 0;
        if (ctx->nListBase >= 0) {
            ctx->nListBase = -1;
            XML_TRY(xmlListsOffTo(ctx, -1));
        }
    }
    // 4.
    // Every open level is the table's frame, also one that a chunk start
    // re-opened (the count of written levels does not see those).
    ctx->nListBase = ctx->nListTop;
    // The cells write no items of the lists around the table.
    if (!nested) ctx->bItemAroundTable = ctx->bListItemOpen;
    ctx->bListItemOpen = 0;
    ctx->nState &= ~(XS_LISTS_ACTIVE | XS_LEVEL_PENDING | XS_ITEM_PENDING | XS_VALUE_PENDING);
    xmlFreeField(ctx, ctx->pszTableTag);
    ctx->bTableTagWritten = 0;
    st->nRowCells = ctx->nCols;
    ctx->bInTable = 1;
    XML_TRY(xmlClearModes(ctx));
    if (!breakInfo(ctx)) return 0;
    // 5. Widths: at most 64 are stored (and zeroed).
    int64_t total = 0;
    // Clearing first keeps the widths of an earlier, wider row out of this one.
    memset(ctx->anColWidth, 0, sizeof ctx->anColWidth);
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t w = cnvI32(t + 9 + 4 * i);
        if (i < XML_COLS) {
            // An inch is 1440 units and a pixel 15, so 2880 is stored as 192. The total is summed
            // undivided and divided once: three columns of 100 give 20, while the rounded widths
            // of 6 would add up to 18.
            ctx->anColWidth[i] = w / 15;
            total += w;
        }
    }
    // A first width of 0 discards the stored widths altogether.
    if (ctx->anColWidth[0] == 0) memset(ctx->anColWidth, 0, sizeof ctx->anColWidth);
    st->nCurrentCell = 0;
    // 6. The table start.
    const uint8_t* after = t + 9 + 4 * n;
    const int32_t indent = cnvI32(after + 16);
    const uint8_t border = after[20];
    std::string tag = "\n<table";
    char* host = nullptr;
    ctx->bHostTableDef = 0;
    // Markup from the host replaces the plain table start, and the flag keeps xmlPattern from
    // colouring its cells.
    if (ctx->fpCallback(ctx->pHost, cbGetTableDef, &host, 0) && host) {
        ctx->bHostTableDef = 1;
        tag = std::string("\n") + host;
        // The host's markup ends with its own '>'.
        if (!tag.empty() && tag.back() == '>') tag.pop_back();
    }
    if (xmlModeZero(ctx) && ctx->pOptions) {
        const tag_RQXSAOpenStreamOptions* o = ctx->pOptions;
        const std::string both = mkFormat(" width=\"%lldpx\" border=\"%dpx\"", static_cast<long long>(total / 15),
                                          o->nTableBorderWidth);
        // Mode 2 writes width and border in every case, mode 0 when the token's border flag is
        // set, and mode 1 writes neither. Other modes give a plain one pixel border if the flag is
        // set and the host sent no markup.
        if (o->nTableBorderMode == 2 || (o->nTableBorderMode == 0 && border))
            tag += both;
        else if (o->nTableBorderMode != 1 && o->nTableBorderMode != 0 && border && !ctx->bHostTableDef)
            tag += " border=\"1px\"";
    }
    // A negative indent counts as none; 720 gives 0.50 inches.
    const double inches = indent < 0 ? 0.0 : indent / 1440.0;
    if (inches != 0.0) {
        // The indent wraps the table in a margin div. Without a 't' to start
        // from in the markup's first characters the table is written without
        // it.
        const size_t at = tag.find_first_of("tT");
        // The plain start has its 't' at index 2, so the copy from at - 1 begins with the '<' and
        // drops the line break, which the div now carries.
        if (at != std::string::npos && at >= 1 && at < 10) {
            // Built piece by piece: GCC 12 at -O3 reports a false overlap in a literal put before a string.
            std::string wrapped(1, '\n');
            wrapped += mkFormat("<div style=\"margin-%s:%.2fin;\">", (ctx->nState & (XS_RTL_PARA | XS_RTL_TABLE)) ? "right" : "left",
                                inches);
            wrapped += tag.substr(at - 1);
            tag = std::move(wrapped);
            // The code that ends the table reads this flag to close the div as well.
            ctx->bTableInDiv = 1;
        }
    }
    tag += ">\n<tr>";
    // 7.
    ctx->bRowOpen = 1;
    // The row has started but its first cell waits, since its markup depends on what follows.
    ctx->nState |= XS_CELL_PENDING | XS_NEW_ROW;
    ctx->nMergeCount = 0;
    ctx->bCellHasContent = 0;
    // The tag is kept, not written, so that a zone around the table can still be placed before it.
    ctx->pszTableTag = xmlStrdup(ctx, tag.c_str());
    XML_TRY(ctx->pszTableTag);
    ctx->bContentHit = 0;
    return adv;
}

// Marks the border between two cells. The first mark just makes a cell pending; a mark that finds
// one still pending writes that cell now.
XML_DEFINE_HANDLER(xmlNextCell) {
    const uint32_t adv = xmlAdvance(t);
    if (!ctx->bInTable) return adv;
    // The column wraps at the end of the row: with 3 columns it runs 0, 1, 2, 0. It moves on even
    // when a style suppresses output, so that it stays in step with the tokens.
    if (++ctx->nCol >= ctx->nCols) ctx->nCol = 0;
    if (rowStyleOff(ctx)) return adv;
    if (ctx->nState & XS_CELL_PENDING) {
        const bool content = ctx->bCellHasContent || (ctx->pStreamState->nCurrentCell >= 2 && ctx->bPrevCellHasContent);
        // The content flags are read into content before they are cleared, and a merge in progress
        // keeps them for the joined cell.
        if (ctx->nMergeCount == 0) ctx->bCellHasContent = ctx->bPrevCellHasContent = 0;
        if (ctx->pszTableTag && !ctx->bTableTagWritten) XML_TRY(xmlWriteTableTag(ctx));
        XML_TRY(xmlDoCell(ctx, 0, content ? 0 : 1, 1));
        return adv;
    }
    ctx->nState |= XS_CELL_PENDING;
    // The finished cell's flag is kept for the decision about its markup at the next mark.
    ctx->bPrevCellHasContent = ctx->bCellHasContent;
    return adv;
}
