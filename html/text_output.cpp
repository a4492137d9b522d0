// The lowest layer of the text path: long runs in pieces, the revision
// summary, white space, e-mail links, note references, the state kept across
// a page end, and width texts of the style-sheet reader.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/markup/markup_text.h"
#include "html/operations.h"
#include "html/writer.h"

// Length in bytes of the character at p. It is 2 only if the host's lead-byte test accepts the
// byte for the output character set and another byte follows. A lead byte just before end counts
// as 1, so stepping by this length never passes end.
int htmCharLen(TAG_HTMLCnv* ctx, const uint8_t* p, const uint8_t* end) {
    tag_TPZAPIServices* s = ctx->pServices;
    if (p + 1 < end && *p >= 0x80 && s->fpIsLeadByte && s->fpIsLeadByte(s, *p, s->nOutCharSet)) return 2;
    return 1;
}

namespace {

// The revision summary gets its copy only after the write has succeeded. Its result is ignored, as
// htmWriteRevSummary returns 0 on each path.
int writePiece(TAG_HTMLCnv* ctx, const uint8_t* p, size_t n) {
    if (!htmWrite(ctx, reinterpret_cast<const char*>(p), n)) return 0;
    if (ctx->nRevKind) htmWriteRevSummary(ctx, p, uint32_t(n));
    return 1;
}

bool breakChar(uint8_t c) { return c == ' ' || c == '>'; }

}  // namespace

// Cuts the run near blanks or '>' by looking at 79 characters at a time, and never inside a
// double-byte character. An empty run counts as written. On a failed write the result is 0, with
// the earlier pieces already out.
int HTM_WriteData(TAG_HTMLCnv* ctx, const uint8_t* text, int32_t len) {
    if (len < 1) return 1;
    const uint8_t* end = text + len;
    // Character starts of the run.
    auto countFrom = [&](const uint8_t* p, size_t limit, const uint8_t** stop) {
        size_t n = 0;
        while (p < end && n < limit) {
            p += htmCharLen(ctx, p, end);
            ++n;
        }
        *stop = p;
        return n;
    };
    const uint8_t* cur = text;
    for (;;) {
        const uint8_t* after80;
        size_t remaining = countFrom(cur, 80, &after80);
        if (remaining < 80) break;
        // The window: the next 79 characters; the follower is the 80th.
        std::vector<const uint8_t*> starts;
        const uint8_t* p = cur;
        for (int i = 0; i < 79; ++i) {
            starts.push_back(p);
            p += htmCharLen(ctx, p, end);
        }
        const uint8_t* winEnd = p;
        const uint8_t* follower = p;
        bool hasBreak = false;
        for (const uint8_t* s : starts)
            if (breakChar(*s)) hasBreak = true;
        // With no break among these 79 characters the whole remainder goes out in one write, even
        // if blanks come later: 200 letters make one piece of 200.
        if (!hasBreak) return writePiece(ctx, cur, size_t(end - cur));
        const uint8_t* pieceEnd;
        // A break right after the window lets the full 79 characters go, and that break opens the
        // next piece.
        if (breakChar(*follower)) {
            pieceEnd = winEnd;
        } else {
            pieceEnd = nullptr;
            // Cuts behind the last break: in 100 characters with a blank at index 50 the pieces
            // are 51 and 49. Adding 1 is enough because both break characters are single bytes.
            // Index 0 is left out, so a break found only there gives a piece of 79 characters, not
            // of one.
            for (size_t i = starts.size(); i-- > 1;) {
                if (breakChar(*starts[i])) {
                    pieceEnd = starts[i] + 1;
                    break;
                }
            }
            if (!pieceEnd) pieceEnd = winEnd;
        }
        if (!writePiece(ctx, cur, size_t(pieceEnd - cur))) return 0;
        cur = pieceEnd;
    }
    if (cur < end) return writePiece(ctx, cur, size_t(end - cur));
    return 1;
}

// Order matters here: first a heading if the section has changed, then the pending text, then the
// data. The result is 0 in each case and says nothing about success.
int htmWriteRevSummary(TAG_HTMLCnv* ctx, const uint8_t* data, uint32_t len) {
    tag_TPZAPIServices* s = ctx->pServices;
    OutputStream* rs = &s->RevisionStream;
    if (!ctx->bRevSummary || !rs->fpWrite) return 0;
    if (s->nRevisionSection != 0 && s->nRevisionSection != ctx->nRevSection) {
        static const char* const names[] = {"Section of document changes", "Section of header and footer changes",
                                            "Section of footnote and endnote changes"};
        // Sections 1 to 3 have a heading. A higher number writes none but is still remembered, so
        // going back to section 1 writes that heading again.
        if (s->nRevisionSection <= 3) {
            std::string h = htmFormat(
                "\n<table border=1 style=\"border:none;color:white;background:black\"><tr><td width=620>%s</td></tr>"
                "</table>",
                names[s->nRevisionSection - 1]);
            rs->fpWrite(rs, h.data(), uint32_t(h.size()));
        }
        ctx->nRevSection = s->nRevisionSection;
    }
    if (ctx->pszRevSummary) {
        if (*ctx->pszRevSummary) rs->fpWrite(rs, ctx->pszRevSummary, uint32_t(strlen(ctx->pszRevSummary)));
        htmFreeField(ctx, ctx->pszRevSummary);
    }
    if (len) rs->fpWrite(rs, data, len);
    return 0;
}

// The result is 1 if the first run of four white-space bytes has at least four bytes behind it. In
// "a    bcde" the fourth blank is at index 4 and 9 - 5 = 4 bytes follow, so it is 1; one letter
// fewer gives 0.
int HTM_PRETag(TAG_HTMLCnv* ctx, const uint8_t* text, int32_t len) {
    ctx->bPreSpanOpen = 0;
    if (len < 1) return 0;
    auto ws = [](uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    int run = 0;
    for (int32_t i = 0; i < len; ++i) {
        run = ws(text[i]) ? run + 1 : 0;
        // The first such run settles it, since a later one would have even fewer bytes behind it.
        if (run == 4) {
            ctx->bPreSpanOpen = (len - (i + 1)) >= 4 ? 1 : 0;
            return int(ctx->bPreSpanOpen);
        }
    }
    return 0;
}

// Steps by whole characters, so a trail byte equal to the wanted byte is passed over. With no
// match the result is text itself, not null, which is also the result for a match on the first
// byte.
const uint8_t* HTM_DblByteStrChr(TAG_HTMLCnv* ctx, const uint8_t* text, int32_t len, uint8_t byte) {
    if (len < 1) return text;
    const uint8_t* end = text + len;
    for (const uint8_t* p = text; p < end;) {
        int n = htmCharLen(ctx, p, end);
        if (n == 1 && *p == byte) return p;
        p += n;
    }
    return text;
}

// A candidate starts at the beginning of the word that holds the '@'.
int HTM_CheckForEMailAddress(TAG_HTMLCnv* ctx, const uint8_t* text, int32_t len) {
    if (len < 1) return 1;
    // The work is done on a copy, so failures further down leave the loop by break, not return, to
    // reach the htmFree at the end.
    char* copy = htmDupBytes(ctx, reinterpret_cast<const char*>(text), size_t(len));
    if (!copy) return 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(copy);
    const uint8_t* end = p + len;
    int ok = 1;
    auto plain = [&](const uint8_t* a, const uint8_t* b) { return a >= b || HTM_WriteData(ctx, a, int32_t(b - a)); };
    const uint8_t* cur = p;
    while (ok && cur < end) {
        const uint8_t *start = nullptr, *candEnd = nullptr;
        if (!mkNextEmailAddress(cur, end, &start, &candEnd)) {
            ok = plain(cur, end);
            break;
        }
        if (!plain(cur, start)) {
            ok = 0;
            break;
        }
        // The run is already escaped text: its references stay as they are.
        std::string raw(reinterpret_cast<const char*>(start), size_t(candEnd - start));
        std::string m = "<a href=\"mailto:" + raw + "\">";
        if (!htmWrite(ctx, m) || !HTM_WriteData(ctx, start, int32_t(candEnd - start)) || !htmWriteStr(ctx, "</a>\n")) {
            ok = 0;
            break;
        }
        cur = candEnd;
    }
    htmFree(ctx, copy);
    return ok;
}

// Writes at most one anchor text per call. Flags 0 and 1 use the link of the tail entry and come
// first; flags 2 and 3 use the target of the head entry and remove it. With nothing to write the
// result is 1.
int HTM_CheckForNotesLinkAnchorStart(TAG_HTMLCnv* ctx) {
    auto writeLink = [&](HtmNoteRef* n) {
        // -1 means there was no link, unlike 0 for a failed write, and lets the later flags be
        // tried.
        if (!n || !n->pszLink) return -1;
        int r = htmWriteStr(ctx, n->pszLink);
        htmFreeField(ctx, n->pszLink);
        return r;
    };
    if (ctx->abNoteFlags[0] && ctx->pFootRefsTail) {
        int r = writeLink(ctx->pFootRefsTail);
        if (r >= 0) return r;
    }
    if (ctx->abNoteFlags[1] && ctx->pEndRefsTail) {
        int r = writeLink(ctx->pEndRefsTail);
        if (r >= 0) return r;
    }
    auto writeTarget = [&](HtmNoteRef*& head, HtmNoteRef*& tail) {
        HtmNoteRef* n = head;
        int r = htmWriteStr(ctx, n->pszTarget ? n->pszTarget : "");
        head = n->pNext;
        // Once the last entry is gone the tail must be cleared too, or flags 0 and 1 would reach
        // freed memory through it.
        if (!head) tail = nullptr;
        htmFree(ctx, n->pszTarget);
        htmFree(ctx, n->pszLink);
        htmFree(ctx, n);
        return r;
    };
    if (ctx->abNoteFlags[2] && ctx->pFootRefs) return writeTarget(ctx->pFootRefs, ctx->pFootRefsTail);
    if (ctx->abNoteFlags[3] && ctx->pEndRefs) return writeTarget(ctx->pEndRefs, ctx->pEndRefsTail);
    return 1;
}

// One close tag is written however many flags are set. They are cleared before the write, so a
// second call writes nothing.
int HTM_CheckForNotesLinkAnchorEnd(TAG_HTMLCnv* ctx) {
    if (ctx->abNoteFlags[0] || ctx->abNoteFlags[1] || ctx->abNoteFlags[2] || ctx->abNoteFlags[3]) {
        memset(ctx->abNoteFlags, 0, sizeof ctx->abNoteFlags);
        return htmWriteStr(ctx, "</a>\n");
    }
    return 1;
}

void HTM_FreeNotes(TAG_HTMLCnv* ctx) {
    for (HtmNoteRef** list : {&ctx->pFootRefs, &ctx->pEndRefs}) {
        while (HtmNoteRef* n = *list) {
            *list = n->pNext;
            htmFree(ctx, n->pszTarget);
            htmFree(ctx, n->pszLink);
            htmFree(ctx, n);
        }
    }
    ctx->pFootRefsTail = ctx->pEndRefsTail = nullptr;
}

void HTM_FreeHeaderFooterNotesParagraphStyles(TAG_HTMLCnv* ctx) {
    if (!(ctx->nState & HS_ZONE)) return;
    htmFreeField(ctx, ctx->pszZoneParaStyle);
    htmFreeField(ctx, ctx->pParaBorderCSS2);
}

int HTM_CheckTextForAllBlanks(TAG_HTMLCnv* ctx) {
    // Missing and empty text count as blank. Only the space character does otherwise; a tab gives
    // 0.
    if (!ctx->pText) return 1;
    for (const char* p = ctx->pText; *p; ++p)
        if (*p != ' ') return 0;
    return 1;
}

void HTM_FreeEndPageParaStyleStructure(TAG_HTMLCnv* ctx) {
    HtmCharStyleCopy* c = ctx->pEndPageParaStyle;
    if (!c) return;
    htmFree(ctx, c->pszName);
    htmFree(ctx, c->pszStart);
    htmFree(ctx, c->pszEnd);
    htmFree(ctx, c);
    ctx->pEndPageParaStyle = nullptr;
}

// The values are taken before htmDoneChunk, because HTM_RestoreCurrentState needs them as they
// were before the chunk end. If the style cannot be copied, the result is 0 and the chunk is not
// ended.
int HTM_SaveCurrentState(TAG_HTMLCnv* ctx) {
    ctx->nEndPageState = ctx->nState;
    ctx->nEndPageModes = ctx->nModes;
    ctx->nEndPageTextColour = ctx->nTextColour;
    ctx->nEndPageWrittenColour = ctx->nWrittenColour;
    ctx->anEndPageFont[0] = ctx->nFont;
    ctx->anEndPageFont[1] = uint32_t(ctx->nFontSize);
    ctx->anEndPageFont[2] = ctx->nWrittenFont;
    ctx->anEndPageFont[3] = uint32_t(ctx->nWrittenSize);
    ctx->bEndPageParaOpen = ctx->bParaOpen;
    ctx->aEndPageParaFormat = ctx->fmt;
    ctx->nEndPageCharStyleFlags = ctx->nCharStyleFlags;
    ctx->bEndPageStylePending = ctx->bCharStyleStartPending;
    if (ctx->bCharStyleStartPending && ctx->pCharStyle) {
        // The kept copy stands in for the host's record across the chunk end.
        if (ctx->pCharStyle != &ctx->aEndPageStyleView) {
            HTM_FreeEndPageParaStyleStructure(ctx);
            auto* c = static_cast<HtmCharStyleCopy*>(htmAlloc(ctx, sizeof(HtmCharStyleCopy)));
            if (!c) return 0;
            ctx->pEndPageParaStyle = c;
            const CnvUserStyle* s = ctx->pCharStyle;
            c->pszName = htm_strdup(ctx, s->pszName ? s->pszName : "");
            // A null text becomes an empty one of length 0, so a null pointer in the check below
            // means a failed allocation.
            c->pszStart = htmDupBytes(ctx, s->pszStart ? s->pszStart : "", s->pszStart ? s->nStartLen : 0);
            c->nStartLen = s->pszStart ? s->nStartLen : 0;
            c->pszEnd = htmDupBytes(ctx, s->pszEnd ? s->pszEnd : "", s->pszEnd ? s->nEndLen : 0);
            c->nEndLen = s->pszEnd ? s->nEndLen : 0;
            c->nFlags = s->nFlags;
            if (!c->pszName || !c->pszStart || !c->pszEnd) return 0;
        }
        ctx->pCharStyle = nullptr;
        ctx->bCharStyleStartPending = 0;
    }
    if (ctx->bExternalCSS) ctx->aEndPageCSSState = ctx->ParaState;
    return htmDoneChunk(ctx);
}

int HTM_RestoreCurrentState(TAG_HTMLCnv* ctx) {
    ctx->nState = ctx->nEndPageState;
    ctx->nFont = ctx->anEndPageFont[0];
    ctx->nFontSize = int32_t(ctx->anEndPageFont[1]);
    ctx->nWrittenFont = ctx->anEndPageFont[2];
    ctx->nWrittenSize = int32_t(ctx->anEndPageFont[3]);
    ctx->nTextColour = ctx->nEndPageTextColour;
    ctx->nWrittenColour = ctx->nEndPageWrittenColour;
    // The chunk end has closed an open paragraph; marking it open again
    // would close it a second time.
    ctx->bParaOpen = ctx->bEndPageParaOpen && ctx->bParaOpen;
    ctx->bCharStyleStartPending = ctx->bEndPageStylePending;
    ctx->nCharStyleFlags = ctx->nEndPageCharStyleFlags;
    ctx->fmt = ctx->aEndPageParaFormat;
    if (ctx->bExternalCSS) ctx->ParaState = ctx->aEndPageCSSState;
    if (ctx->bEndPageStylePending && ctx->pEndPageParaStyle) {
        const HtmCharStyleCopy* c = ctx->pEndPageParaStyle;
        CnvUserStyle& view = ctx->aEndPageStyleView;
        // The view borrows the strings of the kept copy, which must therefore live as long as
        // pCharStyle points here.
        view = CnvUserStyle{};
        view.pszName = c->pszName;
        view.pszStart = c->pszStart;
        view.nStartLen = c->nStartLen;
        view.pszEnd = c->pszEnd;
        view.nEndLen = c->nEndLen;
        view.nFlags = c->nFlags;
        ctx->pCharStyle = &view;
    }
    // The chunk is opened last, since it is given the font, size and alignment restored above.
    return htmInitChunk(ctx, ctx->nEndPageModes & HM_MODE_BITS, int32_t(ctx->nFont), ctx->nFontSize,
                        int32_t(ctx->fmt.nAlign), 0, 0);
}

uint32_t HTM_WidthValue(const char* text) {
    if (!text || !*text) return 0;
    unsigned char c0 = static_cast<unsigned char>(text[0]);
    if ((c0 >= 'a' && c0 <= 'z') || (c0 >= 'A' && c0 <= 'Z')) {
        size_t n = strlen(text);
        // The fourth letter tells the keywords apart: "thick" gives 45, "medium" 30, and "thin",
        // "auto" or a word under four letters 15.
        char k = n >= 4 ? text[3] : 0;
        return k == 'c' ? 45 : k == 'i' ? 30 : 15;
    }
    double v = strtod(text, nullptr) * HTM_SetTwipsPerUnit(text);
    // The limits apply before the cast, as converting a double outside the integer range is
    // undefined. Infinity and NaN become 0, and so does a value under one twip, because the
    // fraction is dropped.
    int64_t w = std::isfinite(v) ? (v > 1e9 ? int64_t(1e9) : v < -1e9 ? int64_t(-1e9) : int64_t(v)) : 0;
    if (w == 0) return 0;
    // From 120 twips up the value is kept; below that it drops to the next lower step. 2pt is 40
    // twips and gives 30, while 119 gives 90. Anything under 30 gives 15, negative widths
    // included.
    if (w >= 120) return uint32_t(w);
    if (w >= 90) return 90;
    if (w >= 60) return 60;
    if (w >= 45) return 45;
    if (w >= 30) return 30;
    return 15;
}
