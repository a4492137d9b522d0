// Text runs, tabs, modes, character sets and headings.
#include <cstring>

#include "common/markup/markup_escape.h"
#include "html/handlers/handler_util.h"

namespace {

bool filterOn(const TAG_HTMLCnv* ctx) { return cnvCellRangeFilterOn(ctx->pStreamState); }
bool filteredOut(const TAG_HTMLCnv* ctx) { return cnvCellOutsideRange(ctx->pStreamState); }

bool wideOrUtf7(const TAG_HTMLCnv* ctx) {
    const tag_RQXSAOpenStreamOptions* o = ctx->pOptions;
    if (!o || !o->bOutputEncoding) return false;
    return o->nOutputEncoding == RQCS_UNICODE || o->nOutputEncoding == RQCS_UTF16 || o->nOutputEncoding == RQCS_UTF7;
}

int writeRun(TAG_HTMLCnv* ctx, const char* p, size_t n) {
    if (!htmWrite(ctx, p, n)) return 0;
    if (ctx->nRevKind) htmWriteRevSummary(ctx, reinterpret_cast<const uint8_t*>(p), uint32_t(n));
    return 1;
}

// Appends a run to the held-back text; a run that does not fit even after a
// flush is written at once (after the flushed text), so nothing is lost.
int appendHighlight(TAG_HTMLCnv* ctx, const char* p, int32_t n) {
    int64_t used = ctx->nHighlightLen;
    if (used + n >= ctx->nHighlightCap) {
        if (used + n >= HTM_HIGHLIGHT_MAX) {
            if (htmWriteHighlightData(ctx) != 0) return 0;
            used = 0;
        }
        if (ctx->nHighlightCap < HTM_HIGHLIGHT_MAX) {
            char* b = static_cast<char*>(htmRealloc(ctx, ctx->pHighlightBuf, HTM_HIGHLIGHT_MAX));
            if (!b) {
                ctx->pHighlightBuf = nullptr;
                ctx->nHighlightCap = ctx->nHighlightLen = 0;
                return 0;
            }
            memset(b + ctx->nHighlightCap, 0, size_t(HTM_HIGHLIGHT_MAX - ctx->nHighlightCap));
            ctx->pHighlightBuf = b;
            ctx->nHighlightCap = HTM_HIGHLIGHT_MAX;
        }
    }
    if (used + n >= ctx->nHighlightCap) return HTM_WriteData(ctx, reinterpret_cast<const uint8_t*>(p), n);
    memcpy(ctx->pHighlightBuf + used, p, size_t(n));
    ctx->nHighlightLen = int32_t(used + n);
    return 1;
}

}  // namespace

HTM_DEFINE_HANDLER(HTML_Text) {
    const uint32_t adv = htmAdvance(t);
    if (!htmHas(t, 9)) return CNV_TOKEN_FAILED;
    uint32_t n = cnvU32(t + 5);
    if (n > cnvU32(t + 1) - 9) return CNV_TOKEN_FAILED;  // the text must lie inside the token
    if (!htmFlush(ctx)) return CNV_TOKEN_FAILED;
    if (n == 0) return adv;
    CnvStreamState* st = ctx->pStreamState;
    // The filter judges a run by the cell it lands in: a pending cell is
    // counted when it opens, so it opens before the run is judged.
    if (filterOn(ctx) && (ctx->nState & HS_CELL_PENDING) && !ctx->nSubChunk && !htmOpenPendingCell(ctx))
        return CNV_TOKEN_FAILED;
    if (filteredOut(ctx)) {
        if (ctx->pText) ctx->pText[0] = 0;
        return adv;
    }
    const char* text = reinterpret_cast<const char*>(t + 9);
    uint32_t from = 0, to = n;
    if (!(ctx->nFlags & CNV_FLAG_WHOLE_TEXT)) {
        from = st->nTextStart < 0 ? 0 : uint32_t(st->nTextStart);
        if (st->nTextEnd != CNV_TEXT_END_OF_RUN && st->nTextEnd >= 0 && uint32_t(st->nTextEnd) < to) to = uint32_t(st->nTextEnd);
    }
    if (from >= to || (to - from >= 2 && text[from] == 0 && text[from + 1] == 0) || (to - from == 1 && text[from] == 0)) {
        st->nTextStart = 0;
        return adv;
    }
    tag_RQ_I18NSTR in{const_cast<char*>(text + from), int32_t(to - from), 0}, out{};
    // The token is the host's: convert a copy, since conversion may rewrite in place.
    char* copy = htmDupBytes(ctx, in.pcString, size_t(in.nLength));
    if (!copy) return CNV_TOKEN_FAILED;
    in.pcString = copy;
    // Zone text is always converted; body text when its declared character
    // set is not the output's, so that no run reaches the page in another.
    const bool foreign = xmlBodyTextForeign(ctx->pServices, ctx->pOptions, ctx->nTextCharSet);
    int ok = xmlConvertText(ctx->pServices, ctx->pOptions, &in, &out, ctx->nTextCharSet,
                            (ctx->nState & HS_ZONE) || foreign ? 1 : 0);
    htmFree(ctx, copy);
    if (!ok) return CNV_TOKEN_FAILED;
    int64_t len = out.nLength;
    if (len + 1 > ctx->nTextCap) {
        int64_t cap = ((len + 1) / 1024 + 1) * 1024;
        char* b = static_cast<char*>(htmRealloc(ctx, ctx->pText, cap));
        if (!b) {
            ctx->pText = nullptr;
            ctx->nTextCap = 0;
            htmFree(ctx, out.pcString);
            return CNV_TOKEN_FAILED;
        }
        ctx->pText = b;
        ctx->nTextCap = int32_t(cap);
    }
    memcpy(ctx->pText, out.pcString, size_t(len));
    ctx->pText[len] = 0;
    htmFree(ctx, out.pcString);
    const int32_t tl = int32_t(len);
    uint32_t result = adv;
    auto fail = [&]() {
        result = CNV_TOKEN_FAILED;
        return result;
    };
    bool spanOpenedHere = false;
    if (tl == 0 || (ctx->nCharStyleFlags & 0x200) || (htmParaStyleFlags(ctx) & 0x200)) {
        if ((ctx->nCharStyleFlags & 0x200) && ctx->bCharStyleStartPending) {
            ctx->bCharStyleStartPending = 0;
            if (ctx->pCharStyle && ctx->pCharStyle->nStartLen && ctx->pCharStyle->pszStart &&
                !htmWrite(ctx, ctx->pCharStyle->pszStart, ctx->pCharStyle->nStartLen))
                return fail();
        }
    } else {
        if (ctx->bKeepTabText && ctx->bInTabTable) {
            ctx->nTabTextLen = n;
            if (ctx->pTabText && ctx->nTabTextCap > 0) {
                htm_CalTabTextLens(ctx);
                if (htm_CalTabLenMore(ctx)) {
                    ctx->bTabTextPending = 1;
                    ctx->bTabTextOverflow = 1;
                } else {
                    if (ctx->bTabTextPending) {
                        if (HTM_MergeCells(ctx) != 0) return fail();
                        if (!htmWrite(ctx, ctx->pTabText, size_t(ctx->nTabTextUsed))) return fail();
                        ctx->nTabTextUsed = 0;
                    } else if (!ctx->bTabTextOverflow && HTM_MergeCells(ctx) != 0) {
                        return fail();
                    }
                    ctx->bTabTextPending = 0;
                    ctx->nTabTextLen = 0;
                }
            } else if (!ctx->bTabTextOverflow) {
                if (HTM_MergeCells(ctx) != 0) return fail();
                ctx->bTabTextPending = 0;
            }
        }
        if (!HTML_HitContent(ctx)) return fail();
        if (ctx->nSubChunk == 0 && !ctx->pLastPos && !(ctx->nCharStyleFlags & 0x1) && htmAnyStyleSheet(ctx) &&
            !ctx->bPreSpanOpen && !ctx->bInLink &&
            HTM_PRETag(ctx, reinterpret_cast<const uint8_t*>(ctx->pText), tl)) {
            if (!htmWriteStr(ctx, "\n<span style=\"white-space:pre;\">")) return fail();
            spanOpenedHere = true;
        }
        if ((ctx->nCharStyleFlags & 0x800) || (htmParaStyleFlags(ctx) & 0x800)) {
            // Masked text: every character but blanks becomes the hidden
            // character; a reference counts as one character.
            std::string masked;
            for (int32_t i = 0; i < tl; ++i) {
                char c = ctx->pText[i];
                if (c == ' ') {
                    masked += ' ';
                } else if (c == '&') {
                    const char* semi = strchr(ctx->pText + i, ';');
                    masked += char(ctx->cHiddenChar);
                    if (semi) i = int32_t(semi - ctx->pText);
                } else {
                    masked += char(ctx->cHiddenChar);
                }
            }
            memcpy(ctx->pText, masked.data(), masked.size());
            ctx->pText[masked.size()] = 0;
        }
        const int32_t ml = int32_t(strlen(ctx->pText));
        const uint8_t* pt = reinterpret_cast<const uint8_t*>(ctx->pText);
        bool emailDone = false;
        if (!ctx->bInLink && !spanOpenedHere && !wideOrUtf7(ctx)) {
            const uint8_t* at = HTM_DblByteStrChr(ctx, pt, ml, '@');
            bool optionAllows = ctx->pOptions && ctx->pOptions->bEmailLinks && !ctx->bInLink;
            if (at > pt && (!(ctx->nFlags & CNV_FLAG_EMAIL_BY_OPTION) || optionAllows)) {
                if (!HTM_CheckForEMailAddress(ctx, pt, ml)) return fail();
                emailDone = true;
            }
        }
        if (!emailDone) {
            const bool notes = ctx->pFootRefs || ctx->pEndRefs;
            if (ctx->nSubChunk == 0 && notes && !HTM_CheckForNotesLinkAnchorStart(ctx)) return fail();
            const tag_RQXSAOpenStreamOptions* o = ctx->pOptions;
            const bool cutting = o && !(o->bOutputEncoding && o->nOutputEncoding >= 51 && o->nOutputEncoding <= 54);
            if (!ctx->bPreSpanOpen && !spanOpenedHere && ml >= 80 && cutting) {
                if (ctx->bHighlight ? !appendHighlight(ctx, ctx->pText, ml) : !HTM_WriteData(ctx, pt, ml)) return fail();
            } else if (HTM_CheckTextForAllBlanks(ctx)) {
                if (!spanOpenedHere) {
                    std::string nb;
                    nb.reserve(size_t(ml) * 6);
                    for (int32_t i = 0; i < ml; ++i) nb += "&nbsp;";
                    if (!writeRun(ctx, nb.data(), nb.size())) return fail();
                }
            } else if (ctx->bHighlight) {
                if (!appendHighlight(ctx, ctx->pText, ml)) return fail();
            } else if (ctx->bKeepTabText && ctx->bInTabTable && ctx->bTabTextOverflow && ctx->bTabTextPending) {
                htm_CopyText(ctx, pt, ml);
            } else if (!writeRun(ctx, ctx->pText, size_t(ml))) {
                return fail();
            }
            if (ctx->nSubChunk == 0 && !HTM_CheckForNotesLinkAnchorEnd(ctx)) return fail();
        }
    }
    st->nTextStart = 0;
    if (ctx->bInTable) ctx->bCellHasContent = 1;
    if (ctx->pText[0] == ' ' && ctx->bInTable && (!ctx->pOptions || ctx->pOptions->bFillEmptyCells))
        ctx->bCellAllBlanks = uint32_t(HTM_CheckTextForAllBlanks(ctx));
    ctx->pText[0] = 0;
    return result;
}

HTM_DEFINE_HANDLER(HTML_Tab) {
    const uint32_t adv = htmAdvance(t);
    if (!htmFlush(ctx)) return CNV_TOKEN_FAILED;
    if (!(ctx->bKeepTabText && ctx->bInTabTable) && !HTML_HitContent(ctx)) return CNV_TOKEN_FAILED;
    if (htmStyleSuppressed(ctx)) return adv;
    if (ctx->nCharStyleFlags & 0x1) return writeRun(ctx, "\t", 1) ? adv : CNV_TOKEN_FAILED;
    if (ctx->bKeepTabText && ctx->bInTabTable && ctx->nTabCols > 0 && ctx->nTabCol < ctx->nTabCols - 1)
        return HTM_NextCell(ctx, 1) == 0 ? adv : CNV_TOKEN_FAILED;
    if (htmAnyStyleSheet(ctx) && ctx->bBlockquoteIndent && (ctx->nState & HS_LIST_OPEN)) return adv;
    return writeRun(ctx, "\t&nbsp;", 7) ? adv : CNV_TOKEN_FAILED;
}

HTM_DEFINE_HANDLER(HTML_Mode) {
    const uint32_t adv = htmAdvance(t);
    if (!htmHas(t, 9)) return CNV_TOKEN_FAILED;
    if (!htmFlush(ctx)) return CNV_TOKEN_FAILED;
    uint32_t code = cnvU32(t + 5);
    uint32_t bit = 0;
    switch (code & 0x7FFF) {
    case 0x1: bit = CNV_ATTR_BOLD; break;
    case 0x2: bit = CNV_ATTR_ITALIC; break;
    case 0x4: bit = CNV_ATTR_UNDERLINE; break;
    case 0x8: bit = CNV_ATTR_STRIKE; break;
    case 0x10: bit = CNV_ATTR_SUPER; break;
    case 0x20: bit = CNV_ATTR_SUB; break;
    case 0x100: bit = CNV_ATTR_HIDDEN; break;
    default: return adv;
    }
    if (code & 0x8000) {
        if (ctx->nModes & bit) return adv;
        ctx->nModes |= bit;
        htmPushMode(ctx, bit);
        return adv;
    }
    if (!(ctx->nModes & bit)) return adv;
    ctx->nModes &= ~bit;
    if (ctx->nModeTop >= 0 && !HTMLTurnOffModes(ctx, bit)) return CNV_TOKEN_FAILED;
    return adv;
}

HTM_DEFINE_HANDLER(HTML_CharSet) {
    const uint32_t adv = htmAdvance(t);
    if (!htmHas(t, 9)) return CNV_TOKEN_FAILED;
    ctx->nTextCharSet = cnvU32(t + 5);
    return adv;
}

HTM_DEFINE_HANDLER(HTML_Heading) {
    (void)ctx;
    return htmAdvance(t);
}
