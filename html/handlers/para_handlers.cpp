// Paragraph layout, breaks, fonts, colours, page information and columns.
#include <cstring>

#include "html/handlers/handler_util.h"

// Turns layout tokens into state on the shared context and into block markup. Handlers return the
// token's advance, or CNV_TOKEN_FAILED when the payload is too short or a step fails. Much of what
// they read is only stored; HM_BLOCK_START and HM_RENEW note that a new block or new font markup
// is due. Page, column and line-height divs stay open across tokens, each with a flag on the
// context, and an open paragraph is ended before such a div opens or closes so that the tags nest.
// Inside a sub-chunk, nSubChunk not 0, the stored paragraph format is left alone.
int htmCloseOpenBlockElem(TAG_HTMLCnv* ctx) {
    if (!ctx->bParaOpen) return 1;
    // The modes are cleared before the end tag, so whatever that writes still lands inside the
    // paragraph. The flag drops only once both steps have succeeded.
    if (!HTMLClearModes(ctx, 1)) return 0;
    if (ctx->bInlineCSS && !htmWriteStr(ctx, "</p>\n")) return 0;
    ctx->bParaOpen = 0;
    return 1;
}

namespace {

// A context without options counts as having this off, and the same holds for hostPageBreak.
bool pageReset(const TAG_HTMLCnv* ctx) { return ctx->pOptions && ctx->pOptions->bSplitOutput; }
bool hostPageBreak(const TAG_HTMLCnv* ctx) { return ctx->pOptions && ctx->pOptions->nSplitValue; }

// Reports a page boundary to the host and applies the page-reset rule.
int reportPage(TAG_HTMLCnv* ctx) {
    // A zero from the host stops the conversion: the callers turn it into a failed token.
    if (!ctx->fpCallback(ctx->pHost, cbGetBreakInfo, nullptr, 0)) return 0;
    // With this rule the running offset falls back to one page's height: after three pages of
    // 15840 it goes from 47520 to 15840.
    if (pageReset(ctx) && !hostPageBreak(ctx)) ctx->nVertOffset = ctx->nLastPageHeight;
    return 1;
}

// The flag is passed by address so that one helper serves all the divs. A div that is not open
// counts as success and writes nothing; an open one first has the paragraph inside it closed.
int closeDiv(TAG_HTMLCnv* ctx, uint32_t* open, const char* text) {
    if (!*open) return 1;
    if (!htmCloseOpenBlockElem(ctx) || !htmWriteStr(ctx, text)) return 0;
    *open = 0;
    return 1;
}

}  // namespace

// Reads three signed indents at 5, 9 and 13 and the alignment byte at 17, which is why 18 bytes
// are the least it accepts.
HTM_DEFINE_HANDLER(HTML_ParaInfo) {
    const uint32_t adv = htmAdvance(t);
    if (!htmHas(t, 18)) return CNV_TOKEN_FAILED;
    if (!htmFlush(ctx)) return CNV_TOKEN_FAILED;
    int32_t left = cnvI32(t + 5), right = cnvI32(t + 9), first = cnvI32(t + 13);
    uint8_t align = t[17];
    // Inside a block quote the test is turned round: a left indent of 0 sets HM_INDENT and any
    // other clears it. Outside, 0 clears it, a positive indent sets it and a negative one leaves
    // it as it was.
    if (ctx->nModes & HM_BLOCKQUOTE) {
        if (left == 0)
            ctx->nModes |= HM_INDENT;
        else
            ctx->nModes &= ~HM_INDENT;
    } else if (left == 0) {
        ctx->nModes &= ~HM_INDENT;
    } else if (left > 0) {
        ctx->nModes |= HM_INDENT;
    }
    // The old bits are kept for the comparison below, so repeating the same alignment does not
    // raise HM_ALIGN_CHANGED.
    uint32_t before = ctx->nModes & HM_JUSTIFY;
    ctx->nModes &= ~HM_JUSTIFY;
    switch (align) {
    case 1: ctx->nModes |= HM_RIGHT; strcpy(ctx->fmt.szAlign, "right"); break;
    case 2: ctx->nModes |= HM_CENTRE; strcpy(ctx->fmt.szAlign, "center"); break;
    case 3: ctx->nModes |= HM_JUSTIFY; strcpy(ctx->fmt.szAlign, "justify"); break;
    // Left is named only for a right-to-left paragraph; otherwise the empty string means that no
    // alignment needs writing.
    case 0: strcpy(ctx->fmt.szAlign, (ctx->nState & HS_RTL_PARA) ? "left" : ""); break;
    default: ctx->fmt.szAlign[0] = 0; break;
    }
    if ((ctx->nModes & HM_JUSTIFY) != before) ctx->nModes |= HM_ALIGN_CHANGED;
    // The mode bits and szAlign have already changed by now, in a sub-chunk too; only the numbers
    // below are held back there.
    if (ctx->nSubChunk == 0) {
        ctx->fmt.nIndentLeft = left;
        ctx->fmt.nIndentRight = right;
        ctx->fmt.nIndentFirst = first;
        ctx->fmt.nAlign = align;
        if (ctx->bExternalCSS) {
            ctx->ParaState.nLeftMargin = left;
            ctx->ParaState.nRightMargin = right;
            ctx->ParaState.nFirstIndent = first;
            // An alignment above 3 is stored as 0 here, while fmt.nAlign keeps the byte as read.
            ctx->ParaState.nAlignment = align <= 3 ? align : 0;
        }
    }
    return adv;
}

HTM_DEFINE_HANDLER(HTML_ParaSpace) {
    const uint32_t adv = htmAdvance(t);
    if (!htmHas(t, 13)) return CNV_TOKEN_FAILED;
    if (!htmFlush(ctx)) return CNV_TOKEN_FAILED;
    ctx->nSpaceBefore = cnvU32(t + 5);
    ctx->nSpaceAfter = cnvU32(t + 9);
    // nSpaceBefore and nSpaceAfter follow each token, but the copies used for styles change only
    // outside a sub-chunk.
    if (ctx->nSubChunk == 0) {
        ctx->fmt.nSpaceBeforeCSS = int32_t(ctx->nSpaceBefore);
        ctx->fmt.nSpaceAfterCSS = int32_t(ctx->nSpaceAfter);
        if (ctx->bExternalCSS) {
            ctx->ParaState.nSpaceBefore = int32_t(ctx->nSpaceBefore);
            ctx->ParaState.nSpaceAfter = int32_t(ctx->nSpaceAfter);
        }
    }
    return adv;
}

// Stores the tab stops as table columns and, when bKeepTabText is set, opens a table that stands
// in for the tabs. The early returns before the stops are stored leave the old ones in place, so
// the next token is compared with those.
HTM_DEFINE_HANDLER(HTML_SetTabs) {
    const uint32_t adv = htmAdvance(t);
    if (!htmHas(t, 9)) return CNV_TOKEN_FAILED;
    uint32_t n = cnvU32(t + 5);
    // The size is known to be at least 9 here, so the subtraction cannot wrap. Dividing the room,
    // rather than multiplying n by 5, keeps a huge count from overflowing.
    if (n > (cnvU32(t + 1) - 9) / 5) return CNV_TOKEN_FAILED;
    if (!htmFlush(ctx)) return CNV_TOKEN_FAILED;
    // Stops beyond 63 are dropped: with the last column they fill the arrays.
    const uint32_t kept = n > HTM_COLS - 1 ? HTM_COLS - 1 : n;
    uint8_t kinds[HTM_COLS] = {};
    uint32_t pos[HTM_COLS] = {};
    for (uint32_t i = 0; i < kept; ++i) {
        kinds[i] = t[9 + 5 * i];
        pos[i] = cnvU32(t + 10 + 5 * i);
    }
    // Worked out in 64 bits and may be negative when the margins exceed the page. The line width
    // below is the larger of this and the last stop: with 9360 left on the line and a last stop at
    // 10000, it is 10000.
    const int64_t lineRest = int64_t(ctx->nPageWidth) - ctx->nMarginLeft - ctx->nMarginRight;
    int64_t last = kept ? pos[kept - 1] : 0;
    int64_t rest = lineRest - last;
    if (rest < 0) rest = 0;
    int64_t lineWidth = kept ? rest + last : (lineRest < 0 ? 0 : lineRest);
    if (ctx->nSubChunk || (ctx->nState & HS_ZONE) || (ctx->nCharStyleFlags & 0x201) || (htmParaStyleFlags(ctx) & 0x201))
        return adv;
    int64_t firstWidth = kept ? pos[0] : lineWidth;
    // A first stop at or past the line's end makes no columns. With no stops firstWidth equals
    // lineWidth, so this returns as well, unless a table is open that has to be ended.
    if (!ctx->bInTabTable && firstWidth >= lineWidth) return adv;
    bool isNew = kept != ctx->nTabStops;
    for (uint32_t i = 0; i < kept && !isNew; ++i) isNew = pos[i] != ctx->anTabPos[i] || kinds[i] != ctx->abTabKind[i];
    if (isNew) {
        ctx->nTabStops = kept;
        // Each column runs from the previous stop to its own, in pixels at 15 twips each. Stops at
        // 1440 and 3600 on a line of 9360 give 96 and 144; the table is 624 wide, so the last
        // column gets 624 - 240 = 384. Taking the remainder makes the widths add up despite
        // rounding.
        int64_t sum = 0, prev = 0;
        for (uint32_t i = 0; i < kept; ++i) {
            ctx->abTabKind[i] = kinds[i];
            ctx->anTabPos[i] = pos[i];
            ctx->anTabColWidth[i] = int32_t((int64_t(pos[i]) - prev) / 15);
            sum += ctx->anTabColWidth[i];
            prev = pos[i];
        }
        if (kept == 0) {
            ctx->abTabKind[0] = 0;
            ctx->anTabPos[0] = 0;
        }
        // There is one column more than there are stops; the extra one takes the kind of the last
        // stop.
        ctx->abTabKind[kept] = kept ? kinds[kept - 1] : 0;
        ctx->nTabTableWidth = uint32_t(lineWidth / 15);
        ctx->anTabColWidth[kept] = int32_t(int64_t(ctx->nTabTableWidth) - sum);
    }
    // From here on it is about markup only; the stops are already stored for later use.
    if (!ctx->bKeepTabText) return adv;
    // The same stops inside an open table carry on with that table instead of starting another.
    if (!isNew && ctx->bInTabTable) return adv;
    if (ctx->nState & HS_LIST_OPEN) return adv;
    // HTM_EndTabsTable reports success as 0, the reverse of the write helpers. The old table has
    // to end before one with other columns begins.
    if (ctx->bInTabTable && HTM_EndTabsTable(ctx) != 0) return CNV_TOKEN_FAILED;
    if (kept == 0) {
        ctx->bInTabTable = 0;
        return adv;
    }
    ctx->bInTabTable = 1;
    ctx->nTabCols = kept + 1;
    // The font span lies inside the paragraph that is about to end, so it must be closed first.
    if (ctx->bSpanOpen) {
        if (!htmWriteStr(ctx, htmFontSpanEnd(ctx, true))) return CNV_TOKEN_FAILED;
        ctx->bSpanOpen = 0;
    }
    // HTML does not allow a table inside a paragraph, so an open one gets its end tag in the same
    // write.
    if (!htmWrite(ctx, htmFormat(ctx->bParaOpen ? "\n</p>\n<table width=\"%u\">" : "\n<table width=\"%u\">",
                                 ctx->nTabTableWidth)))
        return CNV_TOKEN_FAILED;
    ctx->bParaOpen = 0;
    // A new table starts at its first cell with no cell marked as used; values left from the
    // previous table would put content in the wrong column.
    ctx->nTabCol = 0;
    ctx->nTabRow = 0;
    memset(ctx->abTabCellUsed, 0, sizeof ctx->abTabCellUsed);
    return adv;
}

// Takes one of four ways: nothing or a bare newline for special styles, a boundary reported to the
// host, a cell step in a tab table, or a break written into the HTML.
HTM_DEFINE_HANDLER(HTML_Page_Break) {
    const uint32_t adv = htmAdvance(t);
    if (!htmFlush(ctx)) return CNV_TOKEN_FAILED;
    if (htmStyleSuppressed(ctx)) return adv;
    if (htmStyleRaw(ctx)) return htmWriteStr(ctx, "\n") ? adv : CNV_TOKEN_FAILED;
    // The host learns of the boundary instead of a break being written. Open markup is closed
    // first, so the page ends with its elements complete.
    if (hostPageBreak(ctx) || ctx->bPageEnded) {
        if (ctx->bExternalCSS && ctx->nSpansOpen && !HTM_TerminateSpans(ctx)) return CNV_TOKEN_FAILED;
        if (ctx->bPosDivOpen) {
            if (!htmWriteStr(ctx, "</div>\n")) return CNV_TOKEN_FAILED;
            ctx->bPosDivOpen = 0;
        }
        if (ctx->bSpanOpen) {
            if (!htmCloseFontSpan(ctx)) return CNV_TOKEN_FAILED;
            // The font itself has not changed, so without this flag nothing would ask for its span
            // again after the break.
            ctx->nModes |= HM_RENEW;
        }
        if (ctx->bInlineCSS && ctx->bParaOpen) {
            if (!htmWriteStr(ctx, "</p>\n")) return CNV_TOKEN_FAILED;
            ctx->bParaOpen = 0;
        } else if (ctx->bExternalCSS) {
            if (!HTM_TerminateSpansAndClass(ctx)) return CNV_TOKEN_FAILED;
            ctx->nWrittenColour = ctx->nTextColour;
        }
        if (!reportPage(ctx)) return CNV_TOKEN_FAILED;
        ctx->nModes |= HM_BLOCK_START;
        // This must follow reportPage, which may have set the offset to the last page's height; on
        // a page end the 0 written here is the value that stays.
        if (ctx->bPageEnded) {
            ctx->bPageEnded = 0;
            if (pageReset(ctx)) ctx->nVertOffset = 0;
        }
        return adv;
    }
    // The tab table handles the break itself: 4 stands for a page break here, 3 for a paragraph
    // break and 2 for a line break in the handlers below.
    if (ctx->bKeepTabText && ctx->bInTabTable) return HTM_NextCell(ctx, 4) == 0 ? adv : CNV_TOKEN_FAILED;
    if (!HTMLClearModes(ctx, 0)) return CNV_TOKEN_FAILED;
    if (ctx->bPosDivOpen && ctx->pPos) {
        // The rule starts at the left margin but never closer than 180: a margin of 1440 is kept,
        // one of 0 becomes 180.
        ctx->pPos->nLeft = ctx->nMarginLeft > 180 ? ctx->nMarginLeft : 180;
        ctx->pPos->nTop = 0;
        ctx->nMaxTopPx = 0;
        if (!HTM_GeneratePositionDiv(ctx, 0) || !htmWriteStr(ctx, "<hr />\n") || !htmWriteStr(ctx, "</div>\n"))
            return CNV_TOKEN_FAILED;
        ctx->bPosDivOpen = 0;
    }
    if (ctx->bSpanOpen) {
        if (!htmCloseFontSpan(ctx)) return CNV_TOKEN_FAILED;
        ctx->nModes |= HM_RENEW;
    }
    if (ctx->bInlineCSS && ctx->bParaOpen && !ctx->pPos) {
        if (!htmWriteStr(ctx, "</p>\n")) return CNV_TOKEN_FAILED;
        ctx->bParaOpen = 0;
    }
    // Positioned output only counts the page and returns, so neither the div clean-up nor the
    // break tag below applies to it.
    if (ctx->pPos) {
        ++ctx->nPage;
        return adv;
    }
    if (ctx->bExternalCSS && ctx->nSubChunk == 0 && !HTM_TerminateSpansAndClass(ctx)) return CNV_TOKEN_FAILED;
    if (ctx->bPicBlockOpen) {
        ctx->bPicBlockOpen = 0;
        if (!htmCloseOpenBlockElem(ctx) || !htmWriteStr(ctx, "</div>")) return CNV_TOKEN_FAILED;
    }
    if (ctx->bPageInfoDivOpen) {
        if (!htmWriteStr(ctx, "</div>")) return CNV_TOKEN_FAILED;
        ctx->bPageInfoDivOpen = 0;
    }
    // Browsers use this style when printing. It comes after the divs are closed so that the break
    // is not enclosed in one.
    return htmWriteStr(ctx, "<br style=\"page-break-before:always\" />\n") ? adv : CNV_TOKEN_FAILED;
}

// Ends a paragraph by raising HM_BLOCK_START. If the flag was already up, nothing was written
// since the last break, and the empty paragraph may need a filler to keep its height.
HTM_DEFINE_HANDLER(HTML_Para_Break) {
    const uint32_t adv = htmAdvance(t);
    if (!htmFlush(ctx)) return CNV_TOKEN_FAILED;
    if (ctx->bPreSpanOpen) {
        if (!htmWriteStr(ctx, "</span>\n")) return CNV_TOKEN_FAILED;
        ctx->bPreSpanOpen = 0;
    }
    htmFreeField(ctx, ctx->pParaBorderCSS);
    if (ctx->nState & HS_CELL_PENDING) ctx->nModes |= HM_BLOCK_START;
    const bool wasPending = (ctx->nModes & HM_BLOCK_START) != 0;
    if (wasPending) {
        if (ctx->nState & HS_LIST_OPEN) {
            // In an open list an empty paragraph writes nothing unless a line break was to be
            // skipped; the flag is used up either way.
            if (ctx->bSkipLineBreak) {
                ctx->bSkipLineBreak = 0;
                if (!HTML_HitContent(ctx)) return CNV_TOKEN_FAILED;
            }
        } else if (!ctx->bListJustClosed && !ctx->pPos) {
            // The flag is up only while the blank is written and comes down before the result is
            // tested, so a failed write does not leave it set.
            ctx->bEmptyParaFill = 1;
            int ok = HTML_HitContent(ctx) && htmWriteStr(ctx, "&nbsp;");
            ctx->bEmptyParaFill = 0;
            if (!ok) return CNV_TOKEN_FAILED;
        } else if (ctx->pPos && ctx->bSkipLineBreak) {
            ctx->bSkipLineBreak = 0;
            if (!HTML_HitContent(ctx)) return CNV_TOKEN_FAILED;
        }
        ctx->bListJustClosed = 0;
    }
    // A page end inside a table is left pending here. Otherwise the state is saved and restored
    // around the report, so the text after it goes on as before.
    if (ctx->bPageEnded && !ctx->bInTable) {
        ctx->bPageEnded = 0;
        if (!HTM_SaveCurrentState(ctx)) return CNV_TOKEN_FAILED;
        if (!reportPage(ctx)) return CNV_TOKEN_FAILED;
        return HTM_RestoreCurrentState(ctx) ? adv : CNV_TOKEN_FAILED;
    }
    if (htmStyleSuppressed(ctx)) return adv;
    if (htmStyleRaw(ctx)) return htmWriteStr(ctx, "\n") ? adv : CNV_TOKEN_FAILED;
    if (wasPending && !HTMLClearModes(ctx, 1)) return CNV_TOKEN_FAILED;
    // No paragraph end tag is written here. The flag says the paragraph is over, and a second
    // break that still finds it set takes the empty-paragraph path above.
    ctx->nModes |= HM_BLOCK_START;
    if (ctx->bKeepTabText && ctx->bInTabTable && HTM_NextCell(ctx, 3) != 0) return CNV_TOKEN_FAILED;
    ctx->bSkipLineBreak = 0;
    return adv;
}

HTM_DEFINE_HANDLER(HTML_Line_Break) {
    const uint32_t adv = htmAdvance(t);
    if (!htmFlush(ctx)) return CNV_TOKEN_FAILED;
    if (htmStyleRaw(ctx)) return htmWriteStr(ctx, "\n") ? adv : CNV_TOKEN_FAILED;
    if (ctx->bKeepTabText && ctx->bInTabTable) return HTM_NextCell(ctx, 2) == 0 ? adv : CNV_TOKEN_FAILED;
    if (ctx->bPreSpanOpen) {
        if (!htmWriteStr(ctx, "</span>\n")) return CNV_TOKEN_FAILED;
        ctx->bPreSpanOpen = 0;
    }
    // bSkipLineBreak swallows a single break: it is cleared below whether or not a tag was
    // written.
    if (!ctx->pLastPos && !ctx->bSkipLineBreak && !htmWriteStr(ctx, "<br />\n")) return CNV_TOKEN_FAILED;
    ctx->bSkipLineBreak = 0;
    return adv;
}

HTM_DEFINE_HANDLER(HTML_Set_Font) {
    const uint32_t adv = htmAdvance(t);
    if (!htmHas(t, 13)) return CNV_TOKEN_FAILED;
    if (!htmFlush(ctx)) return CNV_TOKEN_FAILED;
    int32_t font = cnvI32(t + 5);
    int32_t size = cnvI32(t + 9);
    if (font < 0) font = 0;
    // A negative size is given in half units: -24 becomes 12. INT32_MIN has no positive
    // counterpart, so it is replaced by the largest result the division can give.
    if (size < 0) size = size == INT32_MIN ? INT32_MAX / 2 : -size / 2;
    if (uint32_t(font) != ctx->nFont || size != ctx->nFontSize) {
        ctx->nFont = uint32_t(font);
        ctx->nFontSize = size;
        // Without font markup the new values are still stored, but no span is asked for. Repeating
        // the current font and size does not raise the flag either.
        if (!(ctx->pOptions && ctx->pOptions->bNoFontMarkup)) ctx->nModes |= HM_RENEW;
    }
    if (ctx->bExternalCSS && ctx->nSubChunk == 0 && !HTM_CaptureSourceFileFontNames(ctx)) return CNV_TOKEN_FAILED;
    return adv;
}

// Starts a new page: closes what the previous one left open, writes a page div for HTML5 and
// stores the size and margins for later handlers.
HTM_DEFINE_HANDLER(HTML_SetPageInfo) {
    const uint32_t adv = htmAdvance(t);
    if (!htmHas(t, 26)) return CNV_TOKEN_FAILED;
    if (!htmFlush(ctx)) return CNV_TOKEN_FAILED;
    if (!closeDiv(ctx, &ctx->bPageInfoDivOpen, "</div>") || !closeDiv(ctx, &ctx->bPicBlockOpen, "</div>"))
        return CNV_TOKEN_FAILED;
    // The fields are unsigned but stored as signed; capping keeps a huge value from turning into a
    // negative width or margin.
    auto sat = [](uint32_t v) { return v > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(v); };
    int32_t width = sat(cnvU32(t + 6)), height = sat(cnvU32(t + 10)), left = sat(cnvU32(t + 14)),
            top = sat(cnvU32(t + 18)), right = sat(cnvU32(t + 22));
    if (ctx->bHTML5) {
        // The host gets the address of the flag and may set it, so it is tested only after the
        // call.
        if (!ctx->fpCallback(ctx->pHost, cbGetPageInfo, &ctx->nPageInfoSuppress, 1)) return CNV_TOKEN_FAILED;
        if (!ctx->nPageInfoSuppress) {
            if (!htmCloseOpenBlockElem(ctx)) return CNV_TOKEN_FAILED;
            // Width and height are divided by 19.5 but margins by 15: a height of 15600 gives
            // 800px, a margin of 1440 gives 96px.
            std::string d = htmFormat(
                "<div class=\"rqpageInfo\" data-height=\"%dpx\" data-margin-top=\"%dpx\" style=\"width:%dpx;"
                "margin-left:%dpx;margin-right:%dpx;\">\n",
                int32_t(height / 19.5), top / 15, int32_t(width / 19.5), left / 15, right / 15);
            if (d.size() > 2047) d.resize(2047);
            if (!htmWrite(ctx, d)) return CNV_TOKEN_FAILED;
            ctx->bPageInfoDivOpen = 1;
        }
    }
    // Has to be compared before the old margins are overwritten below.
    if (left != ctx->nMarginLeft || right != ctx->nMarginRight) ctx->bPageChanged = 1;
    ctx->nPageWidth = width;
    ctx->nPageHeight = height;
    ctx->nMarginLeft = left;
    ctx->nMarginRight = right;
    if (ctx->nSubChunk == 0) {
        if (ctx->bExternalCSS) {
            ctx->ParaState.nLeftMargin = left;
            ctx->ParaState.nRightMargin = right;
        }
        ctx->nLastPageHeight = height;
        // When the host handles page breaks the offset is just this page's height; otherwise
        // heights add up, so two pages of 15840 give 31680. The sum is made in 64 bits and capped.
        int64_t v = hostPageBreak(ctx) ? height : int64_t(ctx->nVertOffset) + height;
        ctx->nVertOffset = v > INT32_MAX ? INT32_MAX : int32_t(v);
    }
    return adv;
}

HTM_DEFINE_HANDLER(HTML_Set_LineSpacing) {
    const uint32_t adv = htmAdvance(t);
    if (!htmHas(t, 6)) return CNV_TOKEN_FAILED;
    if (!htmFlush(ctx)) return CNV_TOKEN_FAILED;
    // The previous div goes first, so line heights replace one another instead of nesting.
    if (!closeDiv(ctx, &ctx->bLineHeightDivOpen, "</div>")) return CNV_TOKEN_FAILED;
    if (ctx->nSubChunk == 0) {
        uint8_t v = t[5];
        // Spacing is kept in half lines: 1 becomes 3 and gives 150%, 2 becomes 4 and gives 200%,
        // and any other value becomes 2, single spacing, which needs no div.
        ctx->fmt.nLineSpacing = v == 2 ? 4 : v == 1 ? 3 : 2;
        if (ctx->bExternalCSS) ctx->ParaState.nLineSpacing = ctx->fmt.nLineSpacing;
    }
    // In a sub-chunk the stored spacing was not changed, so the div closed above is opened again
    // with the outer value.
    if (ctx->fmt.nLineSpacing >= 3) {
        if (!htmWrite(ctx, htmFormat("<div style=\"line-height:%d%%\">\n", int(ctx->fmt.nLineSpacing * 100 * 0.5))))
            return CNV_TOKEN_FAILED;
        ctx->bLineHeightDivOpen = 1;
    }
    return adv;
}

HTM_DEFINE_HANDLER(HTML_Set_Color) {
    const uint32_t adv = htmAdvance(t);
    if (!htmHas(t, 14)) return CNV_TOKEN_FAILED;
    if (!htmFlush(ctx)) return CNV_TOKEN_FAILED;
    if (ctx->pOptions && ctx->pOptions->bNoColours) return adv;
    uint8_t kind = t[5];
    // Only the low 24 bits of the eight-byte value are kept as the colour.
    uint32_t c = uint32_t(cnvU64(t + 6)) & 0xFFFFFF;
    const bool css = ctx->bExternalCSS && ctx->nSubChunk == 0;
    // Kind 2 goes back to the defaults, 1 sets the background and 0 the text colour. Other kinds
    // change nothing, yet the token is accepted.
    if (kind == 2) {
        ctx->nModes &= ~(HM_COLOUR_SET | HM_RENEW);
        ctx->nModes |= HM_RENEW;
        ctx->nTextColour = 0;
        if (css) {
            ctx->ParaState.nTextColour = 0;
            ctx->ParaState.nBackground = HTM_NO_COLOUR;
        }
        ctx->nShadeColour = ctx->nBackColour = HTM_NO_COLOUR;
    } else if (kind == 1) {
        // Asking for no background when there is none raises no flag, which avoids needless
        // markup; the text colour 0 is treated alike below.
        if (!(c == HTM_NO_COLOUR && ctx->nBackColour == HTM_NO_COLOUR)) ctx->nModes |= HM_COLOUR_SET;
        ctx->nBackColour = c;
        if (css) ctx->ParaState.nBackground = c;
    } else if (kind == 0) {
        if (!(c == 0 && ctx->nTextColour == 0)) ctx->nModes |= HM_COLOUR_SET;
        ctx->nTextColour = c;
        if (css) ctx->ParaState.nTextColour = c;
    }
    return adv;
}

HTM_DEFINE_HANDLER(HTML_Columns) {
    if (!htmHas(t, 10)) return CNV_TOKEN_FAILED;
    const uint32_t adv = cnvU32(t + 1);
    if (adv == 0) return CNV_TOKEN_FAILED;
    if (!htmFlush(ctx)) return CNV_TOKEN_FAILED;
    if (ctx->nSubChunk) return adv;
    int32_t count = cnvI32(t + 5);
    uint8_t flags = t[9];
    // A positive count opens a column div, 0 ends the current one and -1 starts a new column.
    // Other negative counts are passed over.
    if (count > 0) {
        if (!closeDiv(ctx, &ctx->bColumnsDivOpen, "</div>\n")) return CNV_TOKEN_FAILED;
        uint32_t gapAt = 10;
        // With this bit up to ten four-byte entries stand before the gap: for 3 columns it moves
        // from 10 to 22. A token too short to hold a gap gets 0 and no gap style.
        if (flags & 0x80) gapAt += 4 * uint32_t(count > 10 ? 10 : count);
        int32_t gap = htmHas(t, gapAt + 4) ? cnvI32(t + gapAt) : 0;
        std::string d = htmFormat("<div style=\"-webkit-column-count:%d;-moz-column-count:%d;column-count:%d;", count,
                                  count, count);
        if (gap >= 1 && d.size() <= 999) {
            double pt = gap / 1440.0 * 72;
            d += htmFormat("column-gap:%.2fpt;-webkit-column-gap:%.2fpt;-moz-column-gap:%.2fpt;", pt, pt, pt);
        }
        d += "\">\n";
        // closeDiv ends the paragraph only if a column div was open, so it has to be done here for
        // the first one.
        if (!htmCloseOpenBlockElem(ctx) || !htmWrite(ctx, d)) return CNV_TOKEN_FAILED;
        ctx->bColumnsDivOpen = 1;
    } else if (count == 0) {
        if (!closeDiv(ctx, &ctx->bColumnsDivOpen, "</div>\n")) return CNV_TOKEN_FAILED;
    } else if (count == -1) {
        // The columns div stays open; an empty paragraph with the break styles moves the text to
        // the next column.
        if (!htmCloseOpenBlockElem(ctx) ||
            !htmWriteStr(ctx, "<p style=\"column-break-before: always;-moz-column-break-before: always;"
                              "-webkit-column-break-before: always;\"></p>\n"))
            return CNV_TOKEN_FAILED;
    }
    return adv;
}
