// Rules, lists, patterns, borders, user styles, direction, positions, page
// objects, table-of-contents images and revision marks.
#include <cstring>
#include <ctime>

#include "common/markup/markup_text.h"
#include "html/handlers/handler_util.h"

namespace {

// The character style flags and the paragraph style flags are tested against the same mask, 0x201,
// so a bit on either side makes the callers consume their token without acting on it.
bool rawOrSuppressed(const TAG_HTMLCnv* ctx) {
    return (ctx->nCharStyleFlags & 0x201) || (htmParaStyleFlags(ctx) & 0x201);
}

uint32_t blend(uint64_t first, uint64_t second, int32_t p) { return mkBlendColours(first, second, p); }
using Pattern = CnvPattern;

}  // namespace

// A suppressed rule still returns the token's advance, so the token counts as handled.
// CNV_TOKEN_FAILED is kept for a failed flush or write.
HTM_DEFINE_HANDLER(HTML_HorzRule) {
    const uint32_t adv = htmAdvance(t);
    if (!htmFlush(ctx)) return CNV_TOKEN_FAILED;
    if (ctx->nCharStyleFlags & 0x201) return adv;
    // A paragraph cannot contain a rule in HTML, so the open one is ended first. Clearing
    // bParaOpen keeps later code, such as endTable, from writing a second end tag for it.
    if (ctx->bInlineCSS && ctx->bParaOpen) {
        ctx->bParaOpen = 0;
        return htmWriteStr(ctx, "\n</p>\n<hr />\n") ? adv : CNV_TOKEN_FAILED;
    }
    return htmWriteStr(ctx, "<hr />\n") ? adv : CNV_TOKEN_FAILED;
}

// Byte 5 selects the action: 0 ends the list, 1 pushes a level, 2 sets the kind of the top level,
// and 3 sets its start value and style. Kinds 1 to 3 record the change in the level and raise bits
// in nState for later output. Levels live in pListStack, where nListTop is the index of the
// innermost one and -1 means none.
HTM_DEFINE_HANDLER(HTML_Listing) {
    const uint32_t adv = htmAdvance(t);
    if (!htmHas(t, 7)) return CNV_TOKEN_FAILED;
    if (!htmFlush(ctx)) return CNV_TOKEN_FAILED;
    if (ctx->nSubChunk || rawOrSuppressed(ctx)) return adv;
    const uint8_t kind = t[5];
    if (kind > 3) return CNV_TOKEN_FAILED;
    if (kind == 0) return HTMLListOff(ctx) ? adv : CNV_TOKEN_FAILED;
    if (kind == 1) {
        // A level that still waits for output is written before the new one is pushed, because the
        // push moves nListTop and sets the pending bit again. The second bit is tested after the
        // first has been dealt with, so it sees the state those calls left.
        for (uint32_t bit : {HS_LIST_PENDING, HS_LIST_ITEM_KIND}) {
            if ((ctx->nState & bit) && (!HTMLClearModes(ctx, 1) || !HTMLOutputList(ctx, 0))) return CNV_TOKEN_FAILED;
        }
        // The slot about to be used is nListTop + 1. With capacity 5 and top 3, slot 4 is still
        // free; with top 4, slot 5 would lie outside, so the stack grows to 10.
        if (ctx->nListTop + 1 >= ctx->nListCap) {
            if (ctx->nListCap > 100000) return CNV_TOKEN_FAILED;  // lists nest a few levels deep
            int32_t cap = ctx->nListCap + 5;
            auto* n = static_cast<HtmListLevel*>(htmRealloc(ctx, ctx->pListStack, int64_t(cap) * int64_t(sizeof(HtmListLevel))));
            // A failed growth leaves a consistent empty stack: null pointer, capacity 0, top -1.
            // The test further down for a missing level relies on these values.
            if (!n) {
                ctx->pListStack = nullptr;
                ctx->nListCap = 0;
                ctx->nListTop = -1;
                return CNV_TOKEN_FAILED;
            }
            // nListCap still holds the old capacity here, so this clears just the five added
            // entries. It has to run before nListCap is updated.
            memset(n + ctx->nListCap, 0, sizeof(HtmListLevel) * 5);
            ctx->pListStack = n;
            ctx->nListCap = cap;
        }
        HtmListLevel& l = ctx->pListStack[++ctx->nListTop];
        // A nonzero byte is kept with bit 0x80 added, so 3 is stored as 0x83, together with -1;
        // zero gives 1 and no kind. Both forms record the table level at which the list began.
        uint8_t v = t[6];
        l = v ? HtmListLevel{-1, uint8_t(v | 0x80), 0, htmTableLevel(ctx), 0} : HtmListLevel{1, 0, 0, htmTableLevel(ctx), 0};
        ctx->nState |= HS_LIST_PENDING | HS_LIST_OPEN;
        return adv;
    }
    // Kinds 2 and 3 modify the top level. When no level is open they are consumed without effect,
    // not treated as an error.
    if (ctx->nListTop < 0 || !ctx->pListStack) return adv;
    HtmListLevel& l = ctx->pListStack[ctx->nListTop];
    if (kind == 2) {
        l.nKind |= 0x80;
        l.nNumber = t[6];
        // Values 3 and 4 raise a different bit from the other values. It is one of the two bits
        // that force output when the next level is pushed.
        ctx->nState |= (t[6] == 3 || t[6] == 4) ? HS_LIST_ITEM_KIND : HS_LIST_TYPE;
        return adv;
    }
    // Kind 3 carries a four-byte start value at offset 6 and the style at offset 10, so the seven
    // bytes checked on entry are not enough.
    if (!htmHas(t, 11)) return CNV_TOKEN_FAILED;
    uint32_t start = cnvU32(t + 6);
    // 0xFFFFFFFF means that no start value is given, and the level's number stays as it is. Larger
    // values than a signed number can hold are clamped: 0x80000000 becomes 2147483647 and not a
    // negative start.
    if (start < 0xFFFFFFFFu) {
        l.nNumber = start > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(start);
        ctx->nState |= HS_LIST_TYPE | HS_LIST_VALUE;
    }
    l.nStyle = t[10];
    ctx->nState |= HS_LIST_TYPE | HS_LIST_STYLE;
    return adv;
}

// Reduces a host pattern, made of two colours and a percentage, to one colour. Kind 1 uses it as
// the background of a table cell, kind 0 as shading; another kind is consumed without effect.
HTM_DEFINE_HANDLER(HTML_Pattern) {
    const uint32_t adv = htmAdvance(t);
    if (!htmHas(t, 14)) return CNV_TOKEN_FAILED;
    if (!htmFlush(ctx)) return CNV_TOKEN_FAILED;
    if (ctx->nSubChunk || rawOrSuppressed(ctx)) return adv;
    const uint8_t kind = t[5];
    const uint64_t ref = cnvU64(t + 6);
    Pattern p{};
    if (kind == 1) {
        // bHostTableDef is set by HTML_RowDefn when the host supplied the table's start tag. Cell
        // colours from patterns are then ignored.
        if (ctx->bHostTableDef) return adv;
        if (ref && ctx->fpCallback(ctx->pHost, cbGetPattern, &p, ref)) {
            int32_t pc = p.nPercent;
            uint32_t c;
            // 100 percent or more gives the first colour, 0 or less gives the second, and values
            // between are blended.
            if (pc >= 100) {
                c = uint32_t(p.nFirst) & 0xFFFFFF;
            } else if (pc <= 0) {
                c = uint32_t(p.nSecond) & 0xFFFFFF;
            } else {
                // Blending black with black would give black at every percentage, so the second
                // colour is taken as white.
                if (p.nFirst == 0 && p.nSecond == 0) p.nSecond = 0xFFFFFF;
                c = blend(p.nFirst, p.nSecond, pc);
            }
            // Both fields take the same colour, and HS_CELL_COLOUR marks it as waiting to be
            // written. endTable clears the flag and the colours once it has used them on a filler
            // cell.
            ctx->nTableBgColour = ctx->nBackColour = c;
            ctx->nState |= HS_CELL_COLOUR;
        }
        if (ctx->bExternalCSS) {
            ctx->ParaState.nTextColour = ctx->nTextColour;
            ctx->ParaState.nBackground = ctx->nBackColour;
        }
    } else if (kind == 0) {
        if (!ref) {
            ctx->nShadeColour = HTM_NO_COLOUR;
        } else if (!ctx->fpCallback(ctx->pHost, cbGetPattern, &p, ref)) {
            ctx->nModes |= HM_COLOUR_SET;
        } else {
            int32_t pc = p.nPercent;
            // A solid pattern with both colours zero yields white: the first colour is replaced,
            // and the 100 percent branch below then picks it.
            if (pc == 100 && p.nFirst == 0 && p.nSecond == 0) p.nFirst = 0xFFFFFF;
            uint32_t c;
            // A pattern with a nonzero style cannot be expressed as one colour, so no shading
            // colour is set.
            if (p.nStyle != 0)
                c = HTM_NO_COLOUR;
            else if (pc >= 100)
                c = uint32_t(p.nFirst) & 0xFFFFFF;
            else if (pc <= 0)
                c = uint32_t(p.nSecond) & 0xFFFFFF;
            else {
                // Equal colours would make the percentage invisible. The second is replaced by its
                // complement: if both are 0x0000FF, the blend runs between 0x0000FF and 0xFFFF00.
                if (p.nFirst == p.nSecond) p.nSecond = ~p.nSecond & 0xFFFFFF;
                c = blend(p.nFirst, p.nSecond, pc);
            }
            ctx->nShadeColour = c;
            ctx->nModes |= HM_COLOUR_SET;
            if (ctx->bExternalCSS) ctx->ParaState.nBackground = c;
        }
    }
    return adv;
}

// Fetches a border description from the host by reference and turns it into a style string, or
// into ParaState values for a paragraph under external CSS. Kind 0 is a paragraph border and kind
// 1 a cell border. Without a style sheet mode the token is consumed unused.
HTM_DEFINE_HANDLER(HTML_Border) {
    const uint32_t adv = htmAdvance(t);
    if (!htmHas(t, 10)) return CNV_TOKEN_FAILED;
    if (!htmFlush(ctx)) return CNV_TOKEN_FAILED;
    if (!htmAnyStyleSheet(ctx) || ctx->nSubChunk || (ctx->nCharStyleFlags & 0x201)) return adv;
    int8_t kind = int8_t(t[5]);
    // Inside a table made from tabs, with tab text kept, the border goes to the cells whatever
    // kind the token names.
    if (ctx->bKeepTabText && ctx->bInTabTable) kind = 1;
    uint32_t ref = cnvU32(t + 6);
    // 0xFFFFFFFF stands for no border, so the host is not asked. Under external CSS the stored
    // widths and colours are zeroed.
    if (ref == 0xFFFFFFFFu) {
        if (ctx->bExternalCSS) {
            memset(ctx->ParaState.anBorderWidth, 0, sizeof ctx->ParaState.anBorderWidth);
            memset(ctx->ParaState.anBorderColour, 0, sizeof ctx->ParaState.anBorderColour);
        }
        return adv;
    }
    tag_RQDocVEBorder r{};
    if (!ctx->fpCallback(ctx->pHost, cbGetBorder, &r, ref)) return adv;
    // The old string is released after the host lookup has succeeded, so a failed lookup leaves
    // the previous border in place. HS_ZONE decides which of the two paragraph strings is
    // replaced.
    if (kind == 1)
        htmFreeField(ctx, ctx->pCellBorderCSS);
    else if (kind == 0)
        htmFreeField(ctx, (ctx->nState & HS_ZONE) ? ctx->pParaBorderCSS2 : ctx->pParaBorderCSS);
    else
        return CNV_TOKEN_FAILED;
    if (ctx->bExternalCSS && kind == 0) {
        // The order top, right, bottom, left fixes what indexes 0 to 3 mean in both ParaState
        // arrays, so the two lists must stay in step.
        const uint64_t w[4] = {r.nTopType, r.nRightType, r.nBottomType, r.nLeftType};
        const uint64_t c[4] = {r.nTopColour, r.nRightColour, r.nBottomColour, r.nLeftColour};
        for (int i = 0; i < 4; ++i) {
            // Widths are scaled by 15, so 4 becomes 60. Anything above 1000000 is held at
            // 15000000, which keeps the product inside 32 bits.
            ctx->ParaState.anBorderWidth[i] = w[i] > 1000000 ? 15000000 : int32_t(w[i] * 15);
            ctx->ParaState.anBorderColour[i] = c[i];
        }
        return adv;
    }
    return HTM_BuildBorderStyle(ctx, r, kind) ? adv : CNV_TOKEN_FAILED;
}

// Kind 2 switches the character style, of which one is current at a time in pCharStyle. Kind 1
// handles paragraph styles, which nest: a style id pushes an entry on the pParaStyles list and
// 0xFFFFFFFF pops the newest.
HTM_DEFINE_HANDLER(HTML_Style) {
    const uint32_t adv = htmAdvance(t);
    if (!htmHas(t, 10)) return CNV_TOKEN_FAILED;
    if (!htmFlush(ctx)) return CNV_TOKEN_FAILED;
    const int8_t kind = int8_t(t[5]);
    const uint32_t id = cnvU32(t + 6);
    // The host leaves the style pointer at offset 24 of the request block, and memcpy reads it
    // without alignment or aliasing trouble. A false result means the call failed; true with a
    // null pointer means there is no such style, and callers treat the two differently.
    auto fetch = [&](CnvUserStyle** out) {
        uint8_t req[48] = {};
        if (!ctx->fpCallback(ctx->pHost, cbGetStyle, req, id)) return false;
        memcpy(out, req + 24, sizeof *out);
        return true;
    };
    if (kind == 2) {
        CnvUserStyle* s = nullptr;
        if (!fetch(&s)) return CNV_TOKEN_FAILED;
        // No style here means a return to plain text, so the current character style is ended.
        if (!s) {
            if (ctx->pCharStyle && !HTM_EndUserStyle(ctx)) return CNV_TOKEN_FAILED;
            return adv;
        }
        // A repeated style with flag 0x400 simply runs on. Without that flag, the same style is
        // ended and started again for each token.
        if (s == ctx->pCharStyle && (s->nFlags & 0x400)) return adv;
        if (ctx->pCharStyle && !HTM_EndUserStyle(ctx)) return CNV_TOKEN_FAILED;
        ctx->pCharStyle = s;
        ctx->nCharStyleFlags = s->nFlags;
        // The start text is not written here, unlike that of a paragraph style; the flag leaves it
        // to later output.
        ctx->bCharStyleStartPending = 1;
        return adv;
    }
    if (kind != 1) return CNV_TOKEN_FAILED;
    if (id == 0xFFFFFFFFu) {
        HtmParaStyle* top = ctx->pParaStyles;
        if (!top) return adv;
        // Modes are cleared before the style's end text is written, so that formatting opened
        // inside the style does not reach past it.
        if (!HTMLClearModes(ctx, 1)) return CNV_TOKEN_FAILED;
        if (top->pStyle && top->pStyle->nEndLen && top->pStyle->pszEnd &&
            !htmWrite(ctx, top->pStyle->pszEnd, top->pStyle->nEndLen))
            return CNV_TOKEN_FAILED;
        // Just the list entry is freed. The style record it points to came from the host's
        // callback and is left alone.
        ctx->pParaStyles = top->pNext;
        htmFree(ctx, top);
        return adv;
    }
    CnvUserStyle* s = nullptr;
    if (!fetch(&s)) return CNV_TOKEN_FAILED;
    if (!s) return adv;
    if (!HTMLClearModes(ctx, 1)) return CNV_TOKEN_FAILED;
    if (s->nStartLen && s->pszStart && !htmWrite(ctx, s->pszStart, s->nStartLen)) return CNV_TOKEN_FAILED;
    auto* e = static_cast<HtmParaStyle*>(htmAlloc(ctx, sizeof(HtmParaStyle)));
    if (!e) return CNV_TOKEN_FAILED;
    *e = HtmParaStyle{s->nFlags, s, ctx->pParaStyles};
    // New entries go to the head of the list, so the pop above meets the innermost style first.
    ctx->pParaStyles = e;
    return adv;
}

// Bit 0x8000 turns right-to-left on, and the same low value without it turns it off: 0x8002 sets
// the paragraph direction and 2 clears it.
HTM_DEFINE_HANDLER(HTML_SetBidi) {
    const uint32_t adv = htmAdvance(t);
    if (!htmHas(t, 9)) return CNV_TOKEN_FAILED;
    if (!htmFlush(ctx)) return CNV_TOKEN_FAILED;
    switch (cnvU32(t + 5)) {
    case 0x8001: ctx->nState |= HS_RTL_RUN; break;
    // The paragraph direction is held twice, in nState and as bit 0x20 of ParaState.nFlags. The
    // two must change together, here and in the clearing case.
    case 0x8002: ctx->nState |= HS_RTL_PARA; ctx->ParaState.nFlags |= 0x20; break;
    case 0x8004: ctx->nState |= HS_RTL_TABLE; break;
    case 0x8008: ctx->nState |= HS_RTL_DOC; break;
    case 1: ctx->nState &= ~HS_RTL_RUN; break;
    case 2: ctx->nState &= ~HS_RTL_PARA; ctx->ParaState.nFlags &= ~0x20u; break;
    case 4: ctx->nState &= ~HS_RTL_TABLE; break;
    // Any value not listed above lands here, 8 among them, and clears the document direction.
    default: ctx->nState &= ~HS_RTL_DOC; break;
    }
    return adv;
}

// Collects position data in pPos and writes no output. Kind 0 sets style, left and top, kind 1 the
// upward flag and kind 2 the extra value, so several tokens together can describe one position.
HTM_DEFINE_HANDLER(HTML_Position) {
    const uint32_t adv = htmAdvance(t);
    if (!htmHas(t, 7)) return CNV_TOKEN_FAILED;
    if (!htmFlush(ctx)) return CNV_TOKEN_FAILED;
    if (ctx->nSubChunk) return adv;
    if (!ctx->pLastPos && !ctx->pPos) {
        ctx->pLastPos = static_cast<HtmPosition*>(htmAlloc(ctx, sizeof(HtmPosition)));
        ctx->pPos = static_cast<HtmPosition*>(htmAlloc(ctx, sizeof(HtmPosition)));
        if (!ctx->pLastPos || !ctx->pPos) return CNV_TOKEN_FAILED;
    }
    // Covers a context where pLastPos exists but pPos does not; the block above allocates both on
    // first use.
    if (!ctx->pPos) {
        ctx->pPos = static_cast<HtmPosition*>(htmAlloc(ctx, sizeof(HtmPosition)));
        if (!ctx->pPos) return CNV_TOKEN_FAILED;
    }
    switch (t[5]) {
    case 0:
        if (!htmHas(t, 15)) return CNV_TOKEN_FAILED;
        ctx->pPos->nStyle = t[6];
        ctx->pPos->nLeft = cnvI32(t + 7);
        ctx->pPos->nTop = cnvI32(t + 11);
        break;
    case 1: ctx->pPos->bUpward = t[6]; break;
    case 2:
        if (!htmHas(t, 10)) return CNV_TOKEN_FAILED;
        ctx->pPos->nExtra = cnvI32(t + 6);
        break;
    default: return CNV_TOKEN_FAILED;
    }
    return adv;
}

// Builds a bookmark anchor and appends it to pszTOCAnchors instead of writing it out. Token kinds
// other than 3 are skipped.
HTM_DEFINE_HANDLER(HTML_TOCPrintImage) {
    if (!htmHas(t, 10)) return CNV_TOKEN_FAILED;
    const uint32_t adv = cnvU32(t + 1);
    if (!htmFlush(ctx)) return CNV_TOKEN_FAILED;
    if (ctx->nSubChunk || (ctx->pOptions && (ctx->pOptions->nConfigBits & 0x8)) || t[5] != 3) return adv;
    int32_t v = cnvI32(t + 6), page;
    if (ctx->pOptions && ctx->pOptions->bSplitOutput) {
        // With split output the page is one less than the token's value but at least 1: 5 gives 4,
        // while 1 gives 0 and is raised to 1.
        page = v < 1 ? 1 : v - 1;
        if (page < 1) page = 1;
        // The page number itself travels in the pointer argument; it is not an address. An answer
        // of 1 restarts the page count, and HTML_PageObj later turns 0 into page 1.
        if (ctx->fpCallback(ctx->pHost, cbGetTOCImage, reinterpret_cast<void*>(intptr_t(page)), 0) == 1) ctx->nPage = 0;
    } else {
        page = v < 0 ? 0 : v;
    }
    std::string a = htmFormat("<a name=\"bmk%d\"></a>", page);
    size_t old = ctx->pszTOCAnchors ? strlen(ctx->pszTOCAnchors) : 0;
    // The extra byte holds the terminator, which the copy below brings along. The anchor for page
    // 4 has 19 characters, so a first allocation takes 20 bytes.
    char* n = static_cast<char*>(htmRealloc(ctx, ctx->pszTOCAnchors, int64_t(old + a.size() + 1)));
    if (!n) {
        ctx->pszTOCAnchors = nullptr;
        ctx->pServices->nLastError = GFERR_NO_MEMORY;
        return CNV_TOKEN_FAILED;
    }
    memcpy(n + old, a.c_str(), a.size() + 1);
    ctx->pszTOCAnchors = n;
    return adv;
}

// Ensures that slot nRevMarkTop + 1 exists and returns 1, or returns 0 when it cannot. It does not
// push: the caller raises nRevMarkTop itself.
int HTM_CheckRMInfo(TAG_HTMLCnv* ctx) {
    if (ctx->nRevMarkTop + 1 < ctx->nRevMarkCap && ctx->pRevMarks) return 1;
    if (ctx->nRevMarkCap > 1000000) return 0;
    int32_t cap = ctx->nRevMarkCap + 10;
    auto* n = static_cast<HtmRevMark*>(htmRealloc(ctx, ctx->pRevMarks, int64_t(cap) * int64_t(sizeof(HtmRevMark))));
    if (!n) {
        ctx->pRevMarks = nullptr;
        ctx->nRevMarkCap = 0;
        ctx->nRevMarkTop = -1;
        return 0;
    }
    // The added slots must be zeroed, because HTML_RevisionMark frees the date pointer it finds in
    // a slot before filling it.
    memset(n + ctx->nRevMarkCap, 0, sizeof(HtmRevMark) * 10);
    ctx->pRevMarks = n;
    ctx->nRevMarkCap = cap;
    return 1;
}

// Kinds 1 and 2 begin (flag 1) or end a deletion or insertion. Kind 0 carries text for the mark on
// top of the stack: its date with flag 1, otherwise its author. A begin token therefore has to
// come before the date and author that belong to it.
HTM_DEFINE_HANDLER(HTML_RevisionMark) {
    if (!htmHas(t, 7)) return CNV_TOKEN_FAILED;
    const uint32_t adv = cnvU32(t + 1);
    if (!htmFlush(ctx)) return CNV_TOKEN_FAILED;
    tag_TPZAPIServices* s = ctx->pServices;
    if (!s->bRevisionMarks) return adv;
    const uint8_t kind = t[5], flag = t[6];
    if (kind == 1 || kind == 2) {
        const uint32_t bit = kind == 1 ? CNV_ATTR_DELETED : CNV_ATTR_INSERTED;
        if (flag == 1) {
            // Running out of memory is recorded in nLastError, but the advance is returned, so
            // conversion goes on without this mark.
            if (!HTM_CheckRMInfo(ctx)) {
                s->nLastError = GFERR_NO_MEMORY;
                return adv;
            }
            HtmRevMark& m = ctx->pRevMarks[++ctx->nRevMarkTop];
            htmFree(ctx, m.pszDate);
            m = HtmRevMark{kind, nullptr, -1};
            // A mark of a kind that is already on does not push its mode a second time.
            if (!(ctx->nModes & bit)) {
                ctx->nModes |= bit;
                htmPushMode(ctx, bit);
            }
            return adv;
        }
        // The old state is read first, since the bit is cleared before HTMLTurnOffModes is called
        // and could not be tested there.
        const bool wasOn = (ctx->nModes & bit) != 0;
        ctx->nModes &= ~bit;
        if (ctx->nRevMarkTop >= 0 && ctx->nRevMarkTop < ctx->nRevMarkCap && ctx->pRevMarks) {
            HtmRevMark& m = ctx->pRevMarks[ctx->nRevMarkTop--];
            htmFreeField(ctx, m.pszDate);
            m.nKind = 0;
            m.nAuthor = 0;
        }
        if (wasOn && ctx->nModeTop >= 0 && !HTMLTurnOffModes(ctx, bit)) return CNV_TOKEN_FAILED;
        return adv;
    }
    if (kind != 0 || !htmHas(t, 15)) return adv;
    const uint32_t cs = cnvU32(t + 7);
    const int32_t len = cnvI32(t + 11);
    // The text starts at offset 15 and must end inside the token: one of 40 bytes can hold at most
    // 25. A length that does not fit is ignored, not reported as a failure.
    if (len <= 0 || uint32_t(len) > cnvU32(t + 1) - 15) return adv;
    const char* text = reinterpret_cast<const char*>(t + 15);
    if (flag == 1) {
        if (ctx->nRevMarkTop >= 0 && ctx->nRevMarkTop < ctx->nRevMarkCap && ctx->pRevMarks) {
            char* d = htmDupBytes(ctx, text, size_t(len));
            if (!d) {
                s->nLastError = GFERR_NO_MEMORY;
                return adv;
            }
            HtmRevMark& m = ctx->pRevMarks[ctx->nRevMarkTop];
            htmFree(ctx, m.pszDate);
            m.pszDate = d;
        }
        return adv;
    }
    char* name = htmDupBytes(ctx, text, size_t(len));
    if (!name) {
        s->nLastError = GFERR_NO_MEMORY;
        return adv;
    }
    // Names are converted when the token's character set is in range, differs from the output set,
    // and a converter exists. Otherwise the bytes are used as they are.
    if (cs >= 1 && cs <= 101 && s->nOutCharSet && cs != s->nOutCharSet && s->fpYtoX) {
        tag_RQ_I18NSTR in{name, len, 0}, out{nullptr, 0, 0};
        char* conv = nullptr;
        // The converter runs twice: first without a buffer to learn the length, then into a buffer
        // of that size. cap keeps the first length because the second call overwrites out.nLength,
        // and a result that is empty or longer than cap is thrown away.
        if (s->fpYtoX(s, cs, &in, &out, '?') && out.nLength > 0 && out.nLength < INT32_MAX - 1) {
            conv = static_cast<char*>(htmAlloc(ctx, int64_t(out.nLength) + 1));
            int32_t cap = out.nLength;
            out.pcString = conv;
            if (conv && (!s->fpYtoX(s, cs, &in, &out, '?') || out.nLength <= 0 || out.nLength > cap)) htmFreeField(ctx, conv);
        }
        htmFree(ctx, name);
        if (!conv) return adv;  // the name is dropped
        name = conv;
    }
    // Marks refer to authors by index, so a name already in the table is reused. The comparison
    // comes after conversion, which lets the same name match across source character sets.
    int32_t idx = -1;
    for (int32_t i = 0; i < ctx->nRevAuthors; ++i)
        if (ctx->ppRevAuthors[i] && strcmp(ctx->ppRevAuthors[i], name) == 0) idx = i;
    if (idx >= 0) {
        htmFree(ctx, name);
    } else {
        if (ctx->nRevAuthors >= ctx->nRevAuthorCap) {
            int32_t cap = ctx->nRevAuthorCap + 10;
            auto* n = static_cast<char**>(htmRealloc(ctx, ctx->ppRevAuthors, int64_t(cap) * int64_t(sizeof(char*))));
            if (!n) {
                ctx->ppRevAuthors = nullptr;
                ctx->nRevAuthorCap = ctx->nRevAuthors = 0;
                htmFree(ctx, name);
                s->nLastError = GFERR_NO_MEMORY;
                return adv;
            }
            memset(n + ctx->nRevAuthorCap, 0, sizeof(char*) * 10);
            ctx->ppRevAuthors = n;
            ctx->nRevAuthorCap = cap;
        }
        idx = ctx->nRevAuthors++;
        // The table takes ownership of the name here. In the branch above, where the name was
        // already known, the new copy is freed instead.
        ctx->ppRevAuthors[idx] = name;
    }
    // Without an open mark the author stays in the table but is attached to nothing.
    if (ctx->nRevMarkTop >= 0 && ctx->nRevMarkTop < ctx->nRevMarkCap && ctx->pRevMarks)
        ctx->pRevMarks[ctx->nRevMarkTop].nAuthor = idx;
    return adv;
}

// Writes page numbers and dates into the text, and gathers note references in lists for later use.
// Kinds 0 and 1 need no output; kinds without a case fail the conversion.
HTM_DEFINE_HANDLER(HTML_PageObj) {
    const uint32_t adv = htmAdvance(t);
    if (!htmHas(t, 6)) return CNV_TOKEN_FAILED;
    if (!htmFlush(ctx)) return CNV_TOKEN_FAILED;
    const uint8_t kind = t[5];
    switch (kind) {
    case 0:
    case 1: return adv;
    case 3:
    case 4: {
        if (ctx->nPage == 0) ctx->nPage = 1;
        // The maximum is raised before either number is written, so the total cannot be lower than
        // the current page: page 7 with a maximum of 5 gives 7.
        if (ctx->nPage > ctx->nMaxPage) ctx->nMaxPage = ctx->nPage;
        std::string n = htmFormat("%d", kind == 3 ? ctx->nPage : ctx->nMaxPage);
        if (!HTML_HitContent(ctx) || !htmWrite(ctx, n)) return CNV_TOKEN_FAILED;
        HTM_FreeHeaderFooterNotesParagraphStyles(ctx);
        return adv + 20;
    }
    case 5: {
        if (!htmHas(t, 7)) return CNV_TOKEN_FAILED;
        const std::string date = mkFieldDate(ctx->pServices, t[6], false);
        // The date is escaped because its text may contain characters with a meaning in HTML; the
        // page numbers above are plain digits.
        if (!HTML_HitContent(ctx) || !htmWrite(ctx, htmEscape(ctx, date.c_str()))) return CNV_TOKEN_FAILED;
        return adv + 80;
    }
    case 6:
    case 7: {
        if (ctx->nSubChunk) return adv;
        char name[HTM_NAME_BUF] = {};
        CnvExtIOInfo req{};
        req.nKind = 12;
        req.pszName = name;
        req.nCapacity = HTM_NAME_BUF;
        if (!ctx->fpCallback(ctx->pHost, cbGetExtIOInfo, &req, 12)) return CNV_TOKEN_FAILED;
        // Ends the name inside the buffer even if the host filled it to capacity, so the escaping
        // cannot read past it.
        name[HTM_NAME_BUF - 1] = 0;
        std::string e = htmEscape(ctx, name);
        auto* node = static_cast<HtmNoteRef*>(htmAlloc(ctx, sizeof(HtmNoteRef)));
        if (!node) return CNV_TOKEN_FAILED;
        // Both strings carry the same escaped name, one as a reference and one as the anchor it
        // leads to. They have to match for the link to work.
        std::string link = "<a href=\"#" + e + "\">", target = "<a name=\"" + e + "\">";
        node->pszLink = htm_strdup(ctx, link.c_str());
        node->pszTarget = htm_strdup(ctx, target.c_str());
        HtmNoteRef*& head = kind == 6 ? ctx->pFootRefs : ctx->pEndRefs;
        HtmNoteRef*& tail = kind == 6 ? ctx->pFootRefsTail : ctx->pEndRefsTail;
        // The node joins the list before its strings are checked, so it is still reachable when a
        // copy failed and the handler returns an error. Adding at the tail keeps the notes in
        // document order.
        if (tail)
            tail->pNext = node;
        else
            head = node;
        tail = node;
        if (!node->pszLink || !node->pszTarget) return CNV_TOKEN_FAILED;
        ctx->abNoteFlags[kind == 6 ? 0 : 1] = 1;
        return adv;
    }
    case 9:
    case 10:
        if (ctx->nSubChunk == 0) ctx->abNoteFlags[kind == 9 ? 2 : 3] = 1;
        return adv;
    default: return CNV_TOKEN_FAILED;
    }
}
