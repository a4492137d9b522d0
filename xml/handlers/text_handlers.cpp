// Text runs, tabs, modes, paragraph layout, fonts, colours, page
// information, character sets and direction.
#include <cstring>

#include "common/markup/markup_escape.h"
#include "xml/handlers/handler_util.h"

namespace {

// Each handler decodes one token at t and returns xmlAdvance's result, also for tokens it ignores,
// or fails if the token is too short for its fields. Most only record state in ctx (mode bits,
// font, colours, character set, direction, ParaState) and write nothing themselves. Output comes
// mainly from xmlText, which cuts the run to the stream state's window, converts it with the
// character set recorded earlier, masks hidden text and writes it. State tokens therefore have to
// come before the text they apply to.
bool filterOn(const TAG_Tagloom* ctx) { return cnvCellRangeFilterOn(ctx->pStreamState); }
bool cellFiltered(const TAG_Tagloom* ctx) { return cnvCellOutsideRange(ctx->pStreamState); }

// Stores the run as a zero-terminated string in ctx->pText, growing the buffer in steps of 1024.
// For n = 1000 the capacity becomes 1024, for n = 1023 it becomes 2048. If the reallocation fails,
// the old pointer and capacity stay in place.
bool keepText(TAG_Tagloom* ctx, const char* bytes, size_t n) {
    if (int64_t(n) + 1 > ctx->nTextCap) {
        const int64_t cap = ((int64_t(n) + 1) / 1024 + 1) * 1024;
        char* b = static_cast<char*>(xmlRealloc(ctx, ctx->pText, cap));
        if (!b) return false;
        ctx->pText = b;
        ctx->nTextCap = int32_t(cap);
    }
    memcpy(ctx->pText, bytes, n);
    ctx->pText[n] = 0;
    return true;
}

// Step 9: the cell's content flags, and the run forgotten.
void afterRun(TAG_Tagloom* ctx) {
    // The start offset holds for one run only; the next is read from its first byte unless the
    // offset is set again.
    ctx->pStreamState->nTextStart = 0;
    ctx->bCellHasContent = 1;
    // Has to read pText before it is emptied below. A run that does not begin with a blank leaves
    // bCellAllBlanks as it was.
    if (ctx->bInTable && ctx->pText && ctx->pText[0] == ' ' && ctx->pOptions && ctx->pOptions->bFillEmptyCells) {
        bool blanks = true;
        for (const char* p = ctx->pText; *p && blanks; ++p) blanks = *p == ' ';
        ctx->bCellAllBlanks = blanks;
    }
    if (ctx->pText) ctx->pText[0] = 0;
}

}  // namespace

XML_DEFINE_HANDLER(xmlText) {
    const uint32_t adv = xmlAdvance(t);
    if (!xmlHas(t, 9)) return CNV_TOKEN_FAILED;
    const uint32_t n = cnvU32(t + 5);
    // Subtracting from the token length avoids the wrap that n + 9 could have for a huge n. A
    // token length of 20 allows at most 11 text bytes.
    if (n > cnvU32(t + 1) - 9) return CNV_TOKEN_FAILED;  // the text lies inside the token
    // An empty run or a lone zero byte returns before afterRun, so it neither marks the cell as
    // filled nor uses up nTextStart.
    if (n == 0 || (n == 1 && t[9] == 0)) return adv;
    CnvStreamState* st = ctx->pStreamState;
    // The filter judges a run by the cell it lands in: a pending cell is
    // counted when it opens, so it opens before the run is judged.
    if (filterOn(ctx) && (ctx->nState & XS_CELL_PENDING) && !xmlOpenPendingCell(ctx)) return CNV_TOKEN_FAILED;
    // A run outside the range also skips afterRun, so the cell does not count as having content.
    if (cellFiltered(ctx)) {
        if (ctx->pText) ctx->pText[0] = 0;
        return adv;
    }
    const char* text = reinterpret_cast<const char*>(t + 9);
    int64_t from = 0, to = n;
    // The window is [from, to): with n = 10, start 3 and end 7, bytes 3 to 6 are used. A negative
    // start counts as 0 and an end past the run is ignored. An end before the start drops the run,
    // while an equal one goes on with empty text.
    if (!(ctx->nFlags & CNV_FLAG_WHOLE_TEXT)) {
        from = st->nTextStart < 0 ? 0 : st->nTextStart;
        if (st->nTextEnd != CNV_TEXT_END_OF_RUN && st->nTextEnd >= 0 && st->nTextEnd < to) to = st->nTextEnd;
        if (to - from < 0) return adv;
    }
    std::string conv;
    if (to > from) {
        std::string copy(text + from, size_t(to - from));
        tag_RQ_I18NSTR in{copy.data(), int32_t(copy.size()), 0}, out{};
        // Zone text is always converted; body text when its declared
        // character set is not the output's.
        const bool foreign = xmlBodyTextForeign(ctx->pServices, ctx->pOptions, ctx->nTextCharSet);
        if (!xmlConvertText(ctx->pServices, ctx->pOptions, &in, &out, ctx->nTextCharSet, ctx->nZone || foreign ? 1 : 0))
            return CNV_TOKEN_FAILED;
        // Copied by length before the conversion's buffer is freed; from here on conv holds the
        // run.
        conv.assign(out.pcString, size_t(out.nLength));
        xmlFree(ctx, out.pcString);
    }
    // Kept before masking, so pText has the real characters even when the output shows only the
    // hidden character.
    XML_TRY(keepText(ctx, conv.data(), conv.size()));
    if (conv.empty() || xmlSuppressed(ctx)) {
        // Although no text is written, a pending style start with flag 0x200 still is. The style
        // is marked open so that xmlDoneChunk ends it.
        if ((ctx->nCharStyleFlags & 0x200) && ctx->bCharStyleStartPending && ctx->pCharStyle) {
            ctx->bCharStyleStartPending = 0;
            ctx->bCharStyleOpen = 1;
            if (ctx->pCharStyle->pszStart && ctx->pCharStyle->nStartLen)
                XML_TRY(xmlWrite(ctx, ctx->pCharStyle->pszStart, ctx->pCharStyle->nStartLen));
        }
        afterRun(ctx);
        return adv;
    }
    XML_TRY(xmlHitContent(ctx));
    // Masks byte by byte after conversion: "ab c" becomes "XX X" with the default character, and a
    // two-byte character gives two mask characters.
    if ((ctx->nCharStyleFlags & 0x800) || (xmlParaStyleFlags(ctx) & 0x800)) {
        for (char& c : conv)
            if (c != ' ') c = char(ctx->cHiddenChar);
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(conv.data());
    const int32_t len = int32_t(conv.size());
    // The search starts at the second byte, since an '@' at the very start has no name before it.
    if (!ctx->bInLink && !xmlWideEncoding(ctx) && len > 1 && xmlDblByteStrChr(ctx, bytes + 1, len - 1, '@')) {
        const bool byOption = (ctx->nFlags & CNV_FLAG_EMAIL_BY_OPTION) != 0;
        if (!byOption || (ctx->pOptions && ctx->pOptions->bEmailLinks && !ctx->bInLink)) {
            // This call takes over the whole run; nothing below writes it again.
            XML_TRY(xmlCheckForEMailAddress(ctx, bytes, len));
            afterRun(ctx);
            return adv;
        }
    }
    // Decided once, so the start and end checks around the text are either both made or both left
    // out.
    const bool notes = !ctx->nContinuing && (ctx->pFootRefs || ctx->pEndRefs);
    if (notes) XML_TRY(xmlCheckForNotesLinkAnchorStart(ctx));
    if (len >= 80 && ctx->pOptions && !xmlWideEncoding(ctx))
        XML_TRY(xmlWriteData(ctx, bytes, len));
    else
        XML_TRY(xmlWrite(ctx, conv));
    if (notes) XML_TRY(xmlCheckForNotesLinkAnchorEnd(ctx));
    afterRun(ctx);
    return adv;
}

XML_DEFINE_HANDLER(xmlParaInfo) {
    const uint32_t adv = xmlAdvance(t);
    if (!xmlHas(t, 18)) return CNV_TOKEN_FAILED;
    const int32_t left = cnvI32(t + 5), right = cnvI32(t + 9), first = cnvI32(t + 13);
    const uint8_t align = t[17];
    ctx->nModes &= ~XM_JUSTIFY;
    switch (align) {
    case 1:
        ctx->nModes |= XM_RIGHT;
        strcpy(ctx->szAlign, "right");
        break;
    case 2:
        ctx->nModes |= XM_CENTRE;
        strcpy(ctx->szAlign, "center");
        break;
    case 3:
        ctx->nModes |= XM_JUSTIFY;
        strcpy(ctx->szAlign, "justify");
        break;
    // Left alignment is named only in a right-to-left paragraph, so xmlSetBidi's flag must be set
    // before this token. Values above 3 give an empty string here and alignment 0 below.
    default: strcpy(ctx->szAlign, align == 0 && (ctx->nState & XS_RTL_PARA) ? "left" : ""); break;
    }
    // In a continuing chunk ParaState keeps its values, though nModes and szAlign above have
    // already changed.
    if (!ctx->nContinuing) {
        ctx->ParaState.nLeftMargin = left;
        ctx->ParaState.nRightMargin = right;
        ctx->ParaState.nFirstIndent = first;
        ctx->ParaState.nAlignment = align <= 3 ? align : 0;
    }
    return adv;
}

XML_DEFINE_HANDLER(xmlTab) {
    const uint32_t adv = xmlAdvance(t);
    if (xmlSuppressed(ctx)) return adv;
    // The added no-break space keeps a visible gap where plain white space would collapse. Style
    // flag 0x1 asks for the bare tab.
    return xmlWriteStr(ctx, (ctx->nCharStyleFlags & 0x1) ? "\t" : "\t&#160;") ? adv : CNV_TOKEN_FAILED;
}

XML_DEFINE_HANDLER(xmlMode) {
    const uint32_t adv = xmlAdvance(t);
    if (!xmlHas(t, 9)) return CNV_TOKEN_FAILED;
    const uint32_t code = cnvU32(t + 5);
    uint32_t bit = 0;
    // Bit 0x8000 switches a mode on and its absence switches it off: 0x8001 starts bold, 0x1 ends
    // it. Combined codes such as 0x3 match no case and are ignored.
    switch (code & 0x7FFF) {
    case 0x1: bit = XM_BOLD; break;
    case 0x2: bit = XM_ITALIC; break;
    case 0x4: bit = XM_UNDERLINE; break;
    case 0x8: bit = XM_STRIKE; break;
    case 0x10: bit = XM_SUPER; break;
    case 0x20: bit = XM_SUB; break;
    default: return adv;
    }
    // Ignores codes with bits above the low 16: 0x18001 would otherwise pass as bold.
    if ((code & ~0x8000u) != (code & 0x7FFF)) return adv;
    if (code & 0x8000) {
        // A mode already on is not pushed again, so repeated starts add no second stack entry.
        if (ctx->nModes & bit) return adv;
        ctx->nModes |= bit;
        xmlPushMode(ctx, bit);
        return adv;
    }
    if (!(ctx->nModes & bit)) return adv;
    ctx->nModes &= ~bit;
    // A top of -1 means an empty mode stack. Otherwise the run's zone is closed first, so that the
    // elements nest properly when the mode ends.
    if (ctx->nModeTop >= 0) {
        if (!xmlCloseZoneOf(ctx, XZ_RUN)) return 0;
        XML_TRY(xmlTurnOffModes(ctx, bit));
    }
    return adv;
}

XML_DEFINE_HANDLER(xmlParaSpace) {
    const uint32_t adv = xmlAdvance(t);
    if (!xmlHas(t, 13)) return CNV_TOKEN_FAILED;
    if (!ctx->nContinuing) {
        ctx->ParaState.nSpaceBefore = cnvI32(t + 5);
        ctx->ParaState.nSpaceAfter = cnvI32(t + 9);
    }
    return adv;
}

XML_DEFINE_HANDLER(xmlSetFont) {
    const uint32_t adv = xmlAdvance(t);
    if (!xmlHas(t, 13)) return CNV_TOKEN_FAILED;
    int32_t font = cnvI32(t + 5), size = cnvI32(t + 9);
    if (font < 0) font = 0;
    // A negative size is given in halves: -24 becomes 12. INT32_MIN has no positive counterpart,
    // so it is handled apart from the negation.
    if (size < 0) size = size == INT32_MIN ? INT32_MAX / 2 : -size / 2;
    // Repeating the current font and size does not raise XM_FONT_CHANGED. With bNoFontMarkup the
    // new values are recorded, but the flag is left alone.
    if (font != ctx->nFont || size != ctx->nFontSize) {
        ctx->nFont = font;
        ctx->nFontSize = size;
        if (!(ctx->pOptions && ctx->pOptions->bNoFontMarkup)) ctx->nModes |= XM_FONT_CHANGED;
    }
    return xmlCaptureSourceFileFontNames(ctx) ? adv : CNV_TOKEN_FAILED;
}

XML_DEFINE_HANDLER(xmlSetPageInfo) {
    const uint32_t adv = xmlAdvance(t);
    if (!xmlHas(t, 26)) return CNV_TOKEN_FAILED;
    if (ctx->nContinuing) return adv;
    const int32_t w = cnvI32(t + 6), h = cnvI32(t + 10), left = cnvI32(t + 14), right = cnvI32(t + 22);
    // Compared before the old margins are overwritten below. A new page width or height alone does
    // not set the flag.
    if (left != ctx->nMarginLeft || right != ctx->nMarginRight) ctx->bMarginsChanged = 1;
    ctx->nPageWidth = w;
    ctx->nPageHeight = h;
    ctx->nMarginLeft = left;
    ctx->nMarginRight = right;
    if (ctx->bExternalCSS) {
        ctx->ParaState.nLeftMargin = left;
        ctx->ParaState.nRightMargin = right;
    }
    return adv;
}

XML_DEFINE_HANDLER(xmlSetLineSpacing) {
    const uint32_t adv = xmlAdvance(t);
    if (!xmlHas(t, 6)) return CNV_TOKEN_FAILED;
    if (!ctx->nContinuing) ctx->ParaState.nLineSpacing = t[5] == 2 ? 4 : t[5] == 1 ? 3 : 2;
    return adv;
}

XML_DEFINE_HANDLER(xmlSetColor) {
    const uint32_t adv = xmlAdvance(t);
    if (!xmlHas(t, 14)) return CNV_TOKEN_FAILED;
    if (ctx->pOptions && ctx->pOptions->bNoColours) return adv;
    // Only the low 24 bits count: 0xFF112233 becomes 0x112233.
    const uint32_t c = uint32_t(cnvU64(t + 6)) & 0xFFFFFF;
    switch (t[5]) {
    case 2:
        // Resets the text colour only; the background stays as it is.
        if (ctx->nModes & XM_COLOUR_CHANGED) {
            ctx->nModes &= ~XM_COLOUR_CHANGED;
            ctx->nTextColour = 0;
            ctx->ParaState.nTextColour = 0;
        }
        break;
    case 1:
        // Going from no colour to no colour is no change, but setting the same real colour twice
        // still raises the flag.
        if (!(c == XML_NO_COLOUR && ctx->nBackColour == XML_NO_COLOUR)) ctx->nModes |= XM_COLOUR_CHANGED;
        ctx->nBackColour = c;
        ctx->ParaState.nBackground = c;
        break;
    case 0:
        if (!(c == 0 && ctx->nTextColour == 0)) ctx->nModes |= XM_COLOUR_CHANGED;
        ctx->nTextColour = c;
        // Unlike the background above, the paragraph's text colour is left alone while continuing.
        if (!ctx->nContinuing) ctx->ParaState.nTextColour = c;
        break;
    default: break;
    }
    return adv;
}

XML_DEFINE_HANDLER(xmlCellMerge) {
    const uint32_t adv = xmlAdvance(t);
    if (!xmlHas(t, 9)) return CNV_TOKEN_FAILED;
    const uint32_t m = cnvU32(t + 5);
    ctx->nMergeCount = m > 4096 ? 4096 : m;
    // Nothing is written yet: the merge waits with the pending cell, and xmlDoneChunk carries
    // XS_MERGE_PENDING over only while XS_CELL_PENDING is set.
    ctx->nState |= XS_MERGE_PENDING | XS_CELL_PENDING;
    return adv;
}

// Consumes the token without changing state or output.
XML_DEFINE_HANDLER(xmlHeading) {
    (void)ctx;
    return xmlAdvance(t);
}

XML_DEFINE_HANDLER(xmlCharSet) {
    const uint32_t adv = xmlAdvance(t);
    if (!xmlHas(t, 9)) return CNV_TOKEN_FAILED;
    ctx->nTextCharSet = cnvU32(t + 5);
    return adv;
}

XML_DEFINE_HANDLER(xmlSetBidi) {
    const uint32_t adv = xmlAdvance(t);
    if (!xmlHas(t, 9)) return CNV_TOKEN_FAILED;
    switch (cnvU32(t + 5)) {
    case 0x8001: ctx->nState |= XS_RTL_RUN; break;
    case 0x8002:
        ctx->nState |= XS_RTL_PARA;
        // The paragraph direction is held twice, in nState and as bit 0x20 of ParaState.nFlags;
        // both must change together, here and in case 2.
        ctx->ParaState.nFlags |= 0x20;
        break;
    case 0x8004: ctx->nState |= XS_RTL_TABLE; break;
    case 0x8008: ctx->nState |= XS_RTL_DOC; break;
    case 1: ctx->nState &= ~XS_RTL_RUN; break;
    case 2:
        ctx->nState &= ~XS_RTL_PARA;
        ctx->ParaState.nFlags &= ~0x20u;
        break;
    case 4: ctx->nState &= ~XS_RTL_TABLE; break;
    default: ctx->nState &= ~XS_RTL_DOC; break;
    }
    return adv;
}
