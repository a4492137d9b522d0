// Text runs: long runs cut into lines, e-mail addresses as links, note
// anchors around a run; the paragraph kept across a page end.
#include <cstring>
#include <vector>

#include "xml/operations.h"
#include "xml/writer.h"

namespace {

// Bytes of the character at p: a lead byte of the output character set and
// its follower are one character.
int charLen(TAG_Tagloom* ctx, const uint8_t* p, const uint8_t* end) {
    tag_TPZAPIServices* s = ctx->pServices;
    // A lead byte that is the last byte counts as one character, so stepping by this length does
    // not pass the end. The answer depends on nOutCharSet, which xmlWriteData sets beforehand.
    if (p + 1 < end && *p >= 0x80 && s->fpIsLeadByte && s->fpIsLeadByte(s, *p, s->nOutCharSet)) return 2;
    return 1;
}

// Cuts [p, end) into lines of at most 80 characters, never inside a
// reference, a UTF-7 run or a double-byte character.
int writeLines(TAG_Tagloom* ctx, const uint8_t* p, const uint8_t* end) {
    // Each round looks at a window of character starts, picks a cut and writes up to it, until 80
    // characters or fewer remain. For 100 characters whose one break character is a space at index
    // 70, the first piece has 71 characters and the second 29.
    const bool utf7 = ctx->pOptions && ctx->pOptions->bOutputEncoding && ctx->pOptions->nOutputEncoding == 54;
    std::vector<const uint8_t*> at;
    for (;;) {
        // The starts of the next 81 characters (the window and the one after it).
        at.clear();
        for (const uint8_t* q = p; q < end && at.size() <= 80; q += charLen(ctx, q, end)) at.push_back(q);
        if (at.size() <= 80) return xmlWrite(ctx, reinterpret_cast<const char*>(p), size_t(end - p));
        // True when character k is the single byte c. Since the window holds character starts, the
        // second byte of a double-byte character cannot be taken for a space or an ampersand.
        auto single = [&](size_t k, uint8_t c) {
            const uint8_t* next = k + 1 < at.size() ? at[k + 1] : end;
            return next - at[k] == 1 && *at[k] == c;
        };
        auto endsLine = [&](size_t k) {
            for (uint8_t c : {' ', '&', '+', ',', ';', '>'})
                if (single(k, c)) return true;
            return false;
        };
        // Without a space or reference character at positions 1 to 79, the whole remainder goes
        // out uncut. A comma alone does not count here, though it may be chosen as the cut once
        // another character has allowed one.
        bool breakable = false;
        for (uint8_t c : {' ', ';', '&', '>', '+'}) {
            for (size_t k = 1; k < 80 && !breakable; ++k) breakable = single(k, c);
            if (breakable) break;
        }
        if (!breakable) return xmlWrite(ctx, reinterpret_cast<const char*>(p), size_t(end - p));
        size_t i = 80;
        if (single(i, '&') || single(i, '+') || single(i, ';') || single(i, '>')) {
            --i;
            if (single(i, ';')) --i;
        }
        const size_t from = i;
        while (i > 0 && !endsLine(i)) --i;
        size_t cut;
        if (i == 0 && !endsLine(0)) {
            if (utf7) return xmlWrite(ctx, reinterpret_cast<const char*>(p), size_t(end - p));
            cut = from;
        } else {
            // Characters that end something stay on the line, and those that begin something move
            // to the next. With a semicolon at index 70 the cut is 71, so the reference is
            // complete; with an ampersand there the cut is 70, so the reference starts the next
            // piece.
            const bool include = (i < from && (single(i, ' ') || single(i, ',') || single(i, ';') || single(i, '>'))) ||
                                 (i == from && single(i, ','));
            cut = include ? i + 1 : i;
        }
        // A cut of 0 would write nothing and repeat the same window without end, so the line takes
        // at least one character.
        if (cut == 0) cut = from > 0 ? from : 1;
        const uint8_t* lineEnd = at[cut];
        if (!xmlWrite(ctx, reinterpret_cast<const char*>(p), size_t(lineEnd - p))) return 0;
        p = lineEnd;
    }
}

}  // namespace

int xmlWriteData(TAG_Tagloom* ctx, const uint8_t* text, int32_t length) {
    // An empty run is a success; xmlCheckForEMailAddress relies on this when an address begins
    // right at its current position.
    if (length < 1) return 1;
    tag_TPZAPIServices* s = ctx->pServices;
    const uint32_t saved = s->nOutCharSet;
    const tag_RQXSAOpenStreamOptions* o = ctx->pOptions;
    const bool set = o && o->bOutputEncoding && o->nOutputEncoding;
    // charLen asks about lead bytes in the services' output character set, so the stream's own
    // encoding is put there for the duration of the write, and taken out again whether or not the
    // write succeeded.
    if (set) s->nOutCharSet = o->nOutputEncoding;
    int ok = writeLines(ctx, text, text + length);
    // The previous character set comes back, also when it was 0.
    if (set) s->nOutCharSet = saved;
    return ok;
}

// Steps by whole characters, so a second byte that happens to equal the wanted one is not a match,
// nor is a lead byte. It uses the character set currently in the services. A negative length
// counts as empty, and no match gives null.
const uint8_t* xmlDblByteStrChr(TAG_Tagloom* ctx, const uint8_t* text, int32_t len, uint8_t byte) {
    const uint8_t* end = text + (len > 0 ? len : 0);
    for (const uint8_t* p = text; p < end; p += charLen(ctx, p, end))
        if (*p == byte && charLen(ctx, p, end) == 1) return p;
    return nullptr;
}

// Alternates between plain text and links. For 20 bytes with an address from 5 up to 12, it writes
// 5 bytes, the link, and then the last 8 bytes on the next pass.
int xmlCheckForEMailAddress(TAG_Tagloom* ctx, const uint8_t* text, int32_t len) {
    const uint8_t* cur = text;
    const uint8_t* end = text + (len > 0 ? len : 0);
    while (cur < end) {
        const uint8_t *start = nullptr, *stop = nullptr;
        if (!mkNextEmailAddress(cur, end, &start, &stop)) return xmlWriteData(ctx, cur, int32_t(end - cur));
        if (!xmlWriteData(ctx, cur, int32_t(start - cur))) return 0;
        // The run is escaped text already: its references stay as they are.
        std::string addr(reinterpret_cast<const char*>(start), size_t(stop - start));
        // The link target goes out through xmlWrite in one piece, while the visible address passes
        // through xmlWriteData and may be cut into lines.
        if (!xmlWrite(ctx, xmlAnchor("\" xlink:href=\"mailto:" + addr + "\">")) ||
            !xmlWriteData(ctx, start, int32_t(stop - start)) || !xmlWriteStr(ctx, "</a>\n"))
            return 0;
        cur = stop;
    }
    return 1;
}

// The note link of the last queued reference opens around the next run; a
// queued target writes its name anchor (which closes itself).
int xmlCheckForNotesLinkAnchorStart(TAG_Tagloom* ctx) {
    auto writeLink = [&](XmlNoteRef* n) -> int {
        // The result -1 means that this reference has no link left, and lets the caller try the
        // next kind. It differs from 0, which is a failed write.
        if (!n || !n->pszLink) return -1;
        int r = xmlWriteStr(ctx, n->pszLink);
        // Just the link text is released. The reference stays queued, because its name anchor is
        // still needed when the target is written.
        xmlFreeField(ctx, n->pszLink);
        if (r) ctx->bNoteLinkOpen = 1;  // open until the run ends
        return r;
    };
    // At most one anchor is written per call, with links tried before targets and footnotes before
    // endnotes. Links come from the tail, the newest reference, while targets are taken from the
    // head, the oldest.
    if (ctx->abNoteFlags[0] && ctx->pFootRefsTail) {
        int r = writeLink(ctx->pFootRefsTail);
        if (r >= 0) return r;
    }
    if (ctx->abNoteFlags[1] && ctx->pEndRefsTail) {
        int r = writeLink(ctx->pEndRefsTail);
        if (r >= 0) return r;
    }
    // The list pointers are passed by reference so that removing the entry updates the context.
    // When the last one goes, the tail must be cleared too, or it would point at freed memory. The
    // entry is released even if the write failed.
    auto writeTarget = [&](XmlNoteRef*& head, XmlNoteRef*& tail) {
        XmlNoteRef* n = head;
        int r = xmlWriteStr(ctx, n->pszName ? n->pszName : "");
        head = n->pNext;
        if (!head) tail = nullptr;
        xmlFree(ctx, n->pszName);
        xmlFree(ctx, n->pszLink);
        xmlFree(ctx, n);
        return r;
    };
    if (ctx->abNoteFlags[2] && ctx->pFootRefs) return writeTarget(ctx->pFootRefs, ctx->pFootRefsTail);
    if (ctx->abNoteFlags[3] && ctx->pEndRefs) return writeTarget(ctx->pEndRefs, ctx->pEndRefsTail);
    return 1;
}

// Ends what the start function opened for the run. All four flags are cleared together, so they
// must be set again before another anchor is written.
int xmlCheckForNotesLinkAnchorEnd(TAG_Tagloom* ctx) {
    const bool linkOpen = ctx->bNoteLinkOpen != 0;
    ctx->bNoteLinkOpen = 0;
    if (ctx->abNoteFlags[0] || ctx->abNoteFlags[1] || ctx->abNoteFlags[2] || ctx->abNoteFlags[3]) {
        memset(ctx->abNoteFlags, 0, sizeof ctx->abNoteFlags);
        // Only a link this run opened is closed: a name anchor closes itself.
        if (linkOpen) return xmlWriteStr(ctx, "</a>\n");
    }
    return 1;
}

void xmlFreeNotes(TAG_Tagloom* ctx) {
    for (XmlNoteRef** list : {&ctx->pFootRefs, &ctx->pEndRefs}) {
        while (XmlNoteRef* n = *list) {
            *list = n->pNext;
            xmlFree(ctx, n->pszName);
            xmlFree(ctx, n->pszLink);
            xmlFree(ctx, n);
        }
    }
    ctx->pFootRefsTail = ctx->pEndRefsTail = nullptr;
}

// Keeps the paragraph's state across a page end and then ends the chunk. The copying must come
// first, since xmlDoneChunk works on the same context; xmlRestoreCurrentState is the counterpart.
int xmlSaveCurrentState(TAG_Tagloom* ctx) {
    XmlSavedState& v = ctx->saved;
    v.nState = ctx->nState;
    v.nModes = ctx->nModes;
    v.nCharStyleFlags = ctx->nCharStyleFlags;
    v.nTextColour = ctx->nTextColour;
    v.nWrittenColour = ctx->nWrittenColour;
    v.nFont = ctx->nFont;
    v.nFontSize = ctx->nFontSize;
    v.nWrittenFont = ctx->nWrittenFont;
    v.nWrittenSize = ctx->nWrittenSize;
    v.bParaOpen = ctx->bParaOpen;
    v.bStylePending = ctx->bCharStyleStartPending;
    if (ctx->bCharStyleStartPending && ctx->pCharStyle) {
        // A style that is already the saved copy is kept as it is. Copying it again would replace
        // the record that pCharStyle points into.
        if (!ctx->pSavedStyle || ctx->pCharStyle != &ctx->pSavedStyle->view) {
            const CnvUserStyle* s = ctx->pCharStyle;
            auto* c = static_cast<XmlStyleCopy*>(xmlAlloc(ctx, sizeof(XmlStyleCopy)));
            if (!c) return 0;
            // A missing text is copied as an empty one of length 0, so a null pointer after these
            // two calls means that an allocation failed.
            c->pszStart = xmlDupBytes(ctx, s->pszStart ? s->pszStart : "", s->pszStart ? s->nStartLen : 0);
            c->pszEnd = xmlDupBytes(ctx, s->pszEnd ? s->pszEnd : "", s->pszEnd ? s->nEndLen : 0);
            if (!c->pszStart || !c->pszEnd) {
                xmlFree(ctx, c->pszStart);
                xmlFree(ctx, c->pszEnd);
                xmlFree(ctx, c);
                return 0;
            }
            c->view.pszStart = c->pszStart;
            c->view.nStartLen = s->pszStart ? s->nStartLen : 0;
            c->view.pszEnd = c->pszEnd;
            c->view.nEndLen = s->pszEnd ? s->nEndLen : 0;
            c->view.nFlags = s->nFlags;
            // The earlier copy is released once the new one is complete, so a failed allocation
            // above leaves it in place.
            if (XmlStyleCopy* old = ctx->pSavedStyle) {
                xmlFree(ctx, old->pszStart);
                xmlFree(ctx, old->pszEnd);
                xmlFree(ctx, old);
            }
            ctx->pSavedStyle = c;
        }
        ctx->pCharStyle = nullptr;
    }
    // Cleared after its value went into bStylePending, so the chunk end does not see a pending
    // style, yet the restore can bring it back.
    ctx->bCharStyleStartPending = 0;
    v.para = ctx->ParaState;
    return xmlDoneChunk(ctx);
}

int xmlRestoreCurrentState(TAG_Tagloom* ctx) {
    const XmlSavedState& v = ctx->saved;
    ctx->nState = v.nState;
    ctx->nCharStyleFlags = v.nCharStyleFlags;
    ctx->nTextColour = v.nTextColour;
    ctx->nWrittenColour = v.nWrittenColour;
    ctx->nFont = v.nFont;
    ctx->nFontSize = v.nFontSize;
    ctx->nWrittenFont = v.nWrittenFont;
    ctx->nWrittenSize = v.nWrittenSize;
    // The chunk end closed the paragraph: it is not marked open again.
    ctx->bParaOpen = v.bParaOpen && ctx->bParaOpen;
    ctx->bCharStyleStartPending = v.bStylePending;
    ctx->ParaState = v.para;
    // The style now points into the converter's own copy, so pSavedStyle must live as long as
    // pCharStyle uses it.
    if (v.bStylePending && ctx->pSavedStyle) ctx->pCharStyle = &ctx->pSavedStyle->view;
    // The saved modes are passed on instead of being put back into nModes here, cut down to the
    // character modes: 0x20000003 becomes 0x3, which drops the pending-paragraph bit. It comes
    // last because it takes the restored font and size.
    return xmlInitChunk(ctx, v.nModes & XM_MODE_BITS, ctx->nFont, ctx->nFontSize, 0, 0, 0);
}
