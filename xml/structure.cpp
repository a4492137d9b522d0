// Closing what content opened: mode elements, font elements, paragraphs,
// cells and rows, list levels, and the named zones around them.
#include <cstring>

#include "xml/operations.h"
#include "xml/writer.h"

// A run zone opens inside the modes, the font element and a link, after
// them: it closes before any of them does.
int xmlClearModes(TAG_Tagloom* ctx) {
    if (!xmlCloseZoneOf(ctx, XZ_RUN)) return 0;
    // While a style suppresses modes, or when none was written, no end tag goes out and the stack
    // stays as it is.
    if (xmlModesSuppressed(ctx) || ctx->nModesWritten <= 0) return 1;
    std::string t;
    // The mode written last is the innermost element, so the stack is read from its top: bold
    // followed by italic closes italic first, then bold.
    for (int32_t i = ctx->nModesWritten - 1; i >= 0; --i) {
        switch (ctx->anModeStack[i]) {
        case XM_BOLD: t += "</b>"; break;
        case XM_ITALIC: t += "</i>"; break;
        case XM_UNDERLINE: t += "</u>"; break;
        case XM_STRIKE: t += "</strike>"; break;
        case XM_INSERTED: t += "</ins>"; break;
        case XM_DELETED: t += "</del>"; break;
        case XM_SUPER: t += "</sup>"; break;
        case XM_SUB: t += "</sub>"; break;
        default: break;
        }
    }
    if (t.empty()) return 1;
    ctx->nModesWritten = 0;
    return xmlWrite(ctx, t);
}

// Writes the font end without looking at bFontOpen, so callers check that flag first. The written
// font, size and colour are then set to the paragraph's own values, because those are what apply
// once the element is gone.
int xmlResetFontElement(TAG_Tagloom* ctx) {
    if (!xmlCloseZoneOf(ctx, XZ_RUN) || !xmlWriteStr(ctx, "</font>\n")) return 0;
    ctx->bFontOpen = 0;
    ctx->nWrittenFont = ctx->ParaState.nFont;
    ctx->nWrittenSize = ctx->ParaState.nFontSize;
    ctx->nWrittenColour = uint32_t(ctx->ParaState.nTextColour);
    return 1;
}

// Modes are nested inside the font element, so their ends must be written before the font's.
int xmlResetModesThenFont(TAG_Tagloom* ctx) {
    if (!xmlClearModes(ctx)) return 0;
    return ctx->bFontOpen ? xmlResetFontElement(ctx) : 1;
}

// The tag text is kept after it is written, because nextRow writes it again when a page end splits
// the table.
int xmlWriteTableTag(TAG_Tagloom* ctx) {
    if (!ctx->pszTableTag) return 1;
    if (!xmlWriteStr(ctx, ctx->pszTableTag)) return 0;
    ctx->bTableTagWritten = 1;
    return 1;
}

// --- Zones ---

uint8_t xmlInnermostZone(const TAG_Tagloom* ctx) {
    // With no zone open the answer is XZ_FREE, so callers can compare kinds without testing the
    // depth first.
    return ctx->nZoneDepth > 0 && ctx->pZoneKinds ? ctx->pZoneKinds[ctx->nZoneDepth - 1] : uint8_t(XZ_FREE);
}

namespace {
// The zone-end bit says that the innermost open zone has had its end token.
void syncZoneBit(TAG_Tagloom* ctx) {
    if (ctx->nZoneDepth > 0 && ctx->pZoneEnded[ctx->nZoneDepth - 1])
        ctx->nState |= XS_ZONE_ENDED;
    else
        ctx->nState &= ~XS_ZONE_ENDED;
}
}  // namespace

// Writes the pending zone start and pushes the zone on three parallel arrays: its kind, whether
// its end token has come, and its logical number. Without a pending start it succeeds and pushes
// nothing.
int xmlWriteZoneStart(TAG_Tagloom* ctx, uint8_t kind) {
    if (!ctx->pszPendingZone) return 1;
    if (ctx->nZoneDepth >= ctx->nZoneCap) {
        const int32_t cap = ctx->nZoneCap;
        void* k = ctx->pZoneKinds;
        void* e = ctx->pZoneEnded;
        void* l = ctx->pZoneLogical;
        // xmlGrow advances the capacity it is given, so each array gets its own copy of the old
        // one. nZoneCap changes only after all three have grown; each new pointer is stored at
        // once, so a failure halfway leaves no stale pointer behind. At capacity 5 and depth 5,
        // all three end with 10 slots.
        int32_t c1 = cap, c2 = cap, c3 = cap;
        if (!xmlGrow(ctx, &k, &c1, 5, 1)) return 0;
        ctx->pZoneKinds = static_cast<uint8_t*>(k);
        memset(ctx->pZoneKinds + cap, XZ_FREE, 5);
        if (!xmlGrow(ctx, &e, &c2, 5, 1)) return 0;
        ctx->pZoneEnded = static_cast<uint8_t*>(e);
        if (!xmlGrow(ctx, &l, &c3, 5, sizeof(int32_t))) return 0;
        ctx->pZoneLogical = static_cast<int32_t*>(l);
        ctx->nZoneCap = cap + 5;
    }
    if (!xmlWriteStr(ctx, ctx->pszPendingZone)) return 0;
    // Freeing also nulls the field, so the same start cannot be written twice.
    xmlFreeField(ctx, ctx->pszPendingZone);
    ctx->pZoneKinds[ctx->nZoneDepth] = kind;
    ctx->pZoneEnded[ctx->nZoneDepth] = 0;
    ctx->pZoneLogical[ctx->nZoneDepth] = ctx->nPendingLogical;
    ++ctx->nZoneDepth;
    syncZoneBit(ctx);
    return 1;
}

int xmlWritePendingZone(TAG_Tagloom* ctx, uint8_t kind) { return ctx->pszPendingZone ? xmlWriteZoneStart(ctx, kind) : 1; }

// Pops the innermost zone, whatever its kind; with write at 0 it is popped without an end tag. The
// bit is synced afterwards because the zone now innermost may have had its end token earlier.
int xmlWriteZoneEnd(TAG_Tagloom* ctx, int write) {
    if (ctx->nZoneDepth <= 0) return 1;
    if (write && !xmlWriteStr(ctx, "</Zone>\n")) return 0;
    --ctx->nZoneDepth;
    ctx->pZoneKinds[ctx->nZoneDepth] = XZ_FREE;
    ctx->pZoneEnded[ctx->nZoneDepth] = 0;
    syncZoneBit(ctx);
    return 1;
}

// Only records that the end token came; the end tag is written later, when the content inside has
// closed. A marked zone that still has another zone open inside it does not set the state bit
// until that inner one is popped.
void xmlMarkZoneEnded(TAG_Tagloom* ctx, int32_t logical) {
    for (int32_t i = ctx->nZoneDepth - 1; i >= 0; --i)
        if (ctx->pZoneLogical[i] == logical) ctx->pZoneEnded[i] = 1;
    syncZoneBit(ctx);
}

void xmlSyncZoneBit(TAG_Tagloom* ctx) { syncZoneBit(ctx); }

// Closes at most one zone, and only if it is the innermost. A zone of this kind further out is
// left alone, since ending it here would cross the one inside it.
int xmlCloseZoneOf(TAG_Tagloom* ctx, uint8_t kind) {
    return xmlInnermostZone(ctx) == kind ? xmlWriteZoneEnd(ctx, 1) : 1;
}

int xmlEndParagraph(TAG_Tagloom* ctx) {
    ctx->bParaOpen = 0;
    return xmlClassMode(ctx) ? xmlTerminateSpansAndClass(ctx) : xmlWriteStr(ctx, "</p>\n");
}

// --- Lists ---

namespace {
// Returns the end tag of a level and clears the definition flags as it goes, so it must be called
// once per level. A term still open gets an empty definition added before the list ends.
std::string plainLevelEnd(TAG_Tagloom* ctx, const XmlListLevel& l) {
    if (l.nKind == 2) {
        if (ctx->bDtOpen) {
            ctx->bDtOpen = ctx->bDdOpen = 0;
            return "</dt><dd></dd>\n</dl>";
        }
        if (ctx->bDdOpen) {
            ctx->bDdOpen = 0;
            return "</dd>\n</dl>";
        }
        return "\n</dl>";
    }
    return l.nKind == 1 ? "\n</ul>" : "\n</ol>";
}
}  // namespace

// Takes one level off the list stack. A written level closes from the inside out: modes and font,
// link, item, item zone, then the list itself. A pending level has no start in the output, so only
// an open item is ended and the level dropped.
int xmlListOff(TAG_Tagloom* ctx) {
    const bool pending = (ctx->nState & XS_LEVEL_PENDING) != 0;
    if (ctx->nListTop < 0 && !pending) return 1;
    if (!pending) {
        if (!xmlResetModesThenFont(ctx)) return 0;
        if (ctx->bInLink) {
            if (!xmlWriteStr(ctx, "</a>\n")) return 0;
            ctx->bInLink = 0;
        }
        if (ctx->bListItemOpen) {
            if (!xmlWriteStr(ctx, "</li>\n")) return 0;
            ctx->bListItemOpen = 0;
        }
        if (!xmlCloseZoneOf(ctx, XZ_ITEM)) return 0;
        // Levels up to nListBase belong to lists around the current table and must not be ended
        // from inside it.
        if (ctx->nListTop > ctx->nListBase && ctx->nListTop < ctx->nListCap) {
            XmlListLevel& l = ctx->pListStack[ctx->nListTop];
            // The end text has to be taken before the record is cleared, since l refers to the
            // stack slot itself.
            std::string end = plainLevelEnd(ctx, l);
            l = XmlListLevel{};
            --ctx->nListsOpen;
            // Spans lie inside the list element and the class element around it, so the spans end
            // before the list's end tag and the class after it.
            if (!ctx->nContinuing && ctx->nSpansOpen && !xmlTerminateSpans(ctx)) return 0;
            if (ctx->pszPendingListStart)
                xmlFreeField(ctx, ctx->pszPendingListStart);  // its start was never written
            else if (!xmlWrite(ctx, end))
                return 0;
            if (!ctx->nContinuing && ctx->nLastClass != -1 && !xmlTerminateCSSClass(ctx)) return 0;
            if (ctx->bListDivOpen) {
                if (!xmlWriteStr(ctx, "</div>\n")) return 0;
                ctx->bListDivOpen = 0;
            }
        }
    } else if (ctx->bListItemOpen) {
        if (!xmlWriteStr(ctx, "</li>\n")) return 0;
        ctx->bListItemOpen = 0;
    }
    if (ctx->nListTop > ctx->nListBase) --ctx->nListTop;
    // A list zone encloses the whole list, so it can close only after the list's end tag, and only
    // once its end token has come.
    if ((ctx->nState & XS_ZONE_ENDED) && xmlInnermostZone(ctx) == XZ_LIST && !xmlWriteZoneEnd(ctx, 1)) return 0;
    // At -1 no list is left, so all list state is reset and the next text has to start a paragraph
    // of its own.
    if (ctx->nListTop == -1) {
        ctx->nState &= ~(XS_LIST_4000 | XS_LIST_8000 | XS_ITEM_PENDING | XS_VALUE_PENDING | XS_LEVEL_PENDING | XS_LISTS_ACTIVE);
        ctx->nModes |= XM_PARA_PENDING;
        if (!pending && !xmlWriteStr(ctx, "\n")) return 0;
    } else {
        ctx->nState &= ~(XS_ITEM_PENDING | XS_VALUE_PENDING | XS_LEVEL_PENDING);
        // The lists left are around the table: its cells write no items.
        if (ctx->nListTop <= ctx->nListBase) ctx->nState &= ~XS_LISTS_ACTIVE;
    }
    return 1;
}

// With base 0, top 2 and a pending level, the first round drops the pending level (top 1) and the
// second closes a written one (top 0).
int xmlListsOffTo(TAG_Tagloom* ctx, int32_t base) {
    // Each round removes a level or a pending level; the bound keeps a
    // level that cannot be removed from looping.
    for (int guard = 0; (ctx->nListTop > base || (ctx->nState & XS_LEVEL_PENDING)) && guard <= ctx->nListCap + 1; ++guard) {
        const int32_t before = ctx->nListTop;
        const uint32_t pend = ctx->nState & XS_LEVEL_PENDING;
        if (!xmlListOff(ctx)) return 0;
        if (ctx->nListTop == before && (ctx->nState & XS_LEVEL_PENDING) == pend) break;
    }
    return 1;
}

// --- Cells ---

namespace {

// The end of an open paragraph written in front of a row or cell end:
// "</p>", or in class mode the class element's own end, written at once.
int paraEndInline(TAG_Tagloom* ctx, std::string* lead) {
    // Both callers pass an empty lead. That matters in class mode, where the end is written at
    // once and would overtake text already gathered in lead.
    if (!ctx->bParaOpen) return 1;
    ctx->bParaOpen = 0;
    if (xmlClassMode(ctx)) return xmlTerminateSpansAndClass(ctx);
    *lead += "</p>";
    return 1;
}

// The lists of a cell end with it. A list level still pending started after
// the cell token: it is the next cell's, and stays; so do the levels whose
// starts wait for the next cell.
int closeCellLists(TAG_Tagloom* ctx) {
    const bool held = ctx->pszPendingListStart != nullptr;
    const bool keep = (ctx->nState & XS_LEVEL_PENDING) && ctx->nListTop > ctx->nListBase && ctx->nListTop < ctx->nListCap;
    XmlListLevel kept{};
    if (keep) {
        // The pending level is lifted off so that the levels below it can close, then pushed back
        // on the new top. With base -1 and levels 0 and 1, level 1 pending, level 0 closes and the
        // kept level lands in slot 0.
        kept = ctx->pListStack[ctx->nListTop--];
        ctx->nState &= ~XS_LEVEL_PENDING;
    }
    if (!held && (ctx->nState & XS_LISTS_ACTIVE) && !xmlListsOffTo(ctx, ctx->nListBase)) return 0;
    if (keep) {
        ctx->pListStack[++ctx->nListTop] = kept;
        // Closing the last level clears both bits, so they are set again for the level put back.
        ctx->nState |= XS_LEVEL_PENDING | XS_LISTS_ACTIVE;
    }
    return 1;
}

// Closes the cell that is open (steps 1.2 to 1.6).
int closeCell(TAG_Tagloom* ctx, uint32_t empty) {
    if (!xmlEndCharStyleMarkup(ctx)) return 0;
    if (!xmlCloseZoneOf(ctx, XZ_RUN) || !xmlResetModesThenFont(ctx)) return 0;
    ctx->nModes |= XM_FONT_CHANGED;
    if (!closeCellLists(ctx)) return 0;
    if (!ctx->nContinuing && !xmlTerminateSpansAndClass(ctx)) return 0;
    if (ctx->bInLink) {
        if (!xmlWriteStr(ctx, "</a>\n")) return 0;
        ctx->bInLink = 0;
    }
    if (ctx->bParaOpen) {
        if (!xmlCloseZoneOf(ctx, XZ_RUN) || !xmlEndParagraph(ctx)) return 0;
    }
    // Zones opened in the cell must end in front of its end tag. The loop stops at the first zone
    // of another kind, such as a row zone, which reaches beyond this cell.
    while (xmlInnermostZone(ctx) == XZ_RUN || xmlInnermostZone(ctx) == XZ_CELL)
        if (!xmlWriteZoneEnd(ctx, 1)) return 0;
    // Without options, empty cells are filled. A cell not reported empty gets the no-break space
    // only if it held nothing but blanks.
    const bool fill = !ctx->pOptions || ctx->pOptions->bFillEmptyCells;
    const char* end;
    if (empty) {
        end = fill ? "&#160;</td>\n" : "</td>\n";
        if (fill) ctx->bCellAllBlanks = 0;
    } else {
        end = ctx->bCellAllBlanks ? "&#160;</td>\n" : "</td>\n";
        ctx->bCellAllBlanks = 0;
    }
    if (!xmlWriteStr(ctx, end)) return 0;
    ctx->bPrevCellHasContent = ctx->bCellOpen = 0;
    return 1;
}

// The row is complete: end it and start the next (step 4).
int nextRow(TAG_Tagloom* ctx) {
    // The cell index restarts here; xmlDoCell resets its own local column after this returns.
    CnvStreamState* st = ctx->pStreamState;
    st->nCurrentCell = 0;
    if (!closeCellLists(ctx) || !xmlResetModesThenFont(ctx)) return 0;
    const bool zoneBetween = ctx->pszPendingZone || ((ctx->nState & XS_ZONE_ENDED) && xmlInnermostZone(ctx) == XZ_ROW);
    std::string end;
    if (!ctx->bCellOpen) {
        if (!paraEndInline(ctx, &end)) return 0;
        end += "</tr>\n";
    } else {
        if (ctx->bInLink) {
            if (!xmlWriteStr(ctx, "</a>\n")) return 0;
            ctx->bInLink = 0;
        }
        if (!paraEndInline(ctx, &end)) return 0;
        end += "</td></tr>\n";
        ctx->bCellOpen = 0;
    }
    if (!xmlWrite(ctx, end)) return 0;
    // A row zone that has ended closes with its row.
    if (zoneBetween && (ctx->nState & XS_ZONE_ENDED) && xmlInnermostZone(ctx) == XZ_ROW && !xmlWriteZoneEnd(ctx, 1))
        return 0;
    // A page end waits for the row to finish, because a table can only be split between rows. The
    // table is closed, the host is asked for break information, and the table is started again.
    if (ctx->bPageEnded) {
        ctx->bPageEnded = 0;
        if (!xmlWriteStr(ctx, ctx->bTableInDiv ? "</table></div>\n" : "</table>\n")) return 0;
        if (!ctx->fpCallback(ctx->pHost, cbGetBreakInfo, nullptr, 0)) return 0;
        if (ctx->pszTableTag) {
            // The table tag ends with its first row's start.
            if (!xmlWriteStr(ctx, ctx->pszTableTag)) return 0;
        } else if (!xmlWriteStr(ctx, "<tr>")) {
            return 0;
        }
    } else if (!xmlWriteStr(ctx, "\n<tr>")) {
        return 0;
    }
    ctx->bRowOpen = 1;
    return 1;
}

}  // namespace

// Handles the end of one cell and, when openNext is set, the start of the next, moving to a new
// row once the columns are used up. A nonzero merge skips the normal closing of the current cell.
int xmlDoCell(TAG_Tagloom* ctx, int32_t merge, uint32_t empty, uint32_t openNext) {
    CnvStreamState* st = ctx->pStreamState;
    if (!(ctx->nState & XS_NEW_ROW) && merge == 0) {
        // Cells covered by a span already written produce no output. With nMergeCount 2 the cell
        // was written with colspan 3, so the next two calls only count down and advance the
        // column, and the third closes the cell.
        if (ctx->nMergeCount && !(ctx->nState & XS_MERGE_PENDING)) {
            --ctx->nMergeCount;
            ++st->nCurrentCell;
            return 1;
        }
        if (ctx->bCellOpen && !closeCell(ctx, empty)) return 0;
    }
    int32_t column;
    // On a new row the column starts at 0 instead of advancing, and the table tag goes out first
    // if it has not been written yet.
    if (ctx->nState & XS_NEW_ROW) {
        if (!ctx->bTableTagWritten && ctx->pszTableTag && !xmlWriteTableTag(ctx)) return 0;
        ctx->nState &= ~XS_NEW_ROW;
        column = st->nCurrentCell = 0;
    } else {
        column = ++st->nCurrentCell;
    }
    if (!openNext) return 1;
    // With nRowCells 2, the call that reaches column 2 ends the row and continues at column 0. A
    // count of 0 means no wrapping.
    if (st->nRowCells > 0 && column >= st->nRowCells) {
        if (!nextRow(ctx)) return 0;
        column = 0;
    } else {
        ctx->bRowOpen = 0;
    }
    ctx->bContentHit = 0;
    // A link cannot run across cells. Modes sit inside the link, so they close first.
    if (ctx->bInLink) {
        if (!xmlClearModes(ctx) || !xmlWriteStr(ctx, "</a>\n")) return 0;
        ctx->bInLink = 0;
    }
    if (!xmlClearModes(ctx)) return 0;
    std::string lead;
    if (!paraEndInline(ctx, &lead)) return 0;
    // The cell is still open here if closeCell was skipped, on a new row or a nonzero merge.
    if (ctx->bCellOpen) {
        lead += "</td>\n";
        ctx->bCellOpen = 0;
    }
    if (!xmlWrite(ctx, lead)) return 0;
    std::string td = "<td";
    if (ctx->nMergeCount) {
        td += mkFormat(" colspan=\"%u\"", ctx->nMergeCount + 1);
        ctx->nState &= ~XS_MERGE_PENDING;
    }
    int64_t width = 0;
    // The width covers all columns of the span: columns of 100 and 50 with nMergeCount 1 give
    // 150px. The sum stops at XML_COLS, the end of the width array.
    for (int64_t c = column; c <= int64_t(column) + ctx->nMergeCount && c < XML_COLS; ++c) width += ctx->anColWidth[c];
    if (column < XML_COLS && ctx->anColWidth[column] != 0) td += mkFormat(" width=\"%lldpx\"", static_cast<long long>(width));
    // Colour 0 is black, so black text on a black cell would be unreadable; the cell colour is
    // dropped instead.
    if (ctx->nTextColour == 0 && (ctx->nCellColour == 0 || ctx->nCellColour == XML_NO_COLOUR)) {
        ctx->nCellColour = ctx->nBackColour = XML_NO_COLOUR;
        ctx->nState &= ~XS_CELL_COLOUR;
    }
    if (ctx->nState & XS_CELL_COLOUR) {
        td += " bgcolor=\"" + xmlColour(ctx->nCellColour) + "\"";
        ctx->nState &= ~XS_CELL_COLOUR;
        // The colour serves this one cell; the next needs the bit set again.
        ctx->nCellColour = ctx->nBackColour = XML_NO_COLOUR;
    }
    ctx->ParaState.nBackground = ctx->nBackColour;
    td += ">";
    if (!xmlWrite(ctx, td)) return 0;
    ctx->bCellOpen = 1;
    // The zone starts after the cell's start tag, so closeCell can end it before the cell's end
    // tag.
    if (!xmlWritePendingZone(ctx, XZ_CELL)) return 0;
    ctx->nModes |= XM_PARA_PENDING;
    return 1;
}
