// Patterns, borders, lists, user styles, positions, table-of-contents
// anchors and revision marks.
#include <cstring>

#include "common/markup/markup_escape.h"
#include "xml/handlers/handler_util.h"

// Applies tokens for shading, borders, lists, user styles, positions and revision marks to the
// context, asking the host for a pattern, border or style by its reference. Much of the effect is
// delayed: colours and borders go into ParaState, list levels and items set pending bits, and a
// character style waits for its start markup. Lists, paragraph styles and revision marks are
// stacks, so their end tokens act on the newest entry. Pending modes are cleared before list or
// paragraph style markup is written, which keeps the elements nested.
XML_DEFINE_HANDLER(xmlPattern) {
    const uint32_t adv = xmlAdvance(t);
    // Byte 5 is the kind and bytes 6 to 13 hold a 64-bit reference, 14 bytes in total.
    if (!xmlHas(t, 14)) return CNV_TOKEN_FAILED;
    if (ctx->nContinuing || xmlModesSuppressed(ctx)) return adv;
    const uint8_t kind = t[5];
    const uint64_t ref = cnvU64(t + 6);
    CnvPattern p{};
    if (kind == 0) {
        if (ref == 0) {
            ctx->nShadeColour = XML_NO_COLOUR;
            ctx->ParaState.nBackground = XML_NO_COLOUR;
        } else if (!ctx->fpCallback(ctx->pHost, cbGetPattern, &p, ref)) {
            // The host has no pattern for the reference, so the shade set last stays in force.
            ctx->nModes |= XM_COLOUR_CHANGED;
            ctx->ParaState.nBackground = ctx->nShadeColour;
        } else {
            uint32_t c;
            // A pattern has to become one flat colour. A nonzero style gives none, 100 percent or
            // more gives the first colour, less than 1 the second, and values between blend the
            // two.
            if (p.nStyle != 0)
                c = XML_NO_COLOUR;
            else if (p.nPercent >= 100)
                c = uint32_t(p.nFirst) & 0xFFFFFF;
            else if (p.nPercent < 1)
                c = uint32_t(p.nSecond) & 0xFFFFFF;
            else {
                // Blending two equal colours would show no pattern, so the second is inverted:
                // with both at 0x000000 it becomes 0xFFFFFF, with both at 0x808080 it becomes
                // 0x7F7F7F.
                if ((p.nFirst & 0xFFFFFF) == (p.nSecond & 0xFFFFFF)) p.nSecond = ~p.nSecond & 0xFFFFFF;
                c = mkBlendColours(p.nFirst, p.nSecond, p.nPercent);
            }
            ctx->nShadeColour = c;
            ctx->ParaState.nBackground = c;
            ctx->nModes |= XM_COLOUR_CHANGED;
        }
    } else if (kind == 1) {
        // The host's own table markup takes precedence over cell patterns.
        if (ctx->bHostTableDef) return adv;
        if (ref && ctx->fpCallback(ctx->pHost, cbGetPattern, &p, ref)) {
            uint32_t c;
            if (p.nPercent >= 100)
                c = uint32_t(p.nFirst) & 0xFFFFFF;
            else if (p.nPercent <= 0)
                c = uint32_t(p.nSecond) & 0xFFFFFF;
            else {
                // Here just a pair of blacks is changed, by making the second white; other equal
                // pairs blend to themselves.
                if ((p.nFirst & 0xFFFFFF) == 0 && (p.nSecond & 0xFFFFFF) == 0) p.nSecond = 0xFFFFFF;
                c = mkBlendColours(p.nFirst, p.nSecond, p.nPercent);
            }
            ctx->nCellColour = ctx->nBackColour = c;
            ctx->nState |= XS_CELL_COLOUR;
        }
        // This also runs when no pattern was found, so the paragraph takes over the current text
        // and cell background colours.
        ctx->ParaState.nTextColour = ctx->nTextColour;
        ctx->ParaState.nBackground = ctx->nBackColour;
    }
    return adv;
}

// Fills the four border widths and colours of ParaState from the host's record. If the host has
// none for the reference, the earlier borders stay.
XML_DEFINE_HANDLER(xmlBorder) {
    const uint32_t adv = xmlAdvance(t);
    if (!xmlHas(t, 10)) return CNV_TOKEN_FAILED;
    if (ctx->nContinuing || (ctx->nCharStyleFlags & 0x201)) return adv;
    const uint32_t ref = cnvU32(t + 6);
    XmlParaState& s = ctx->ParaState;
    // All ones is the reference for no border and clears the four sides without asking the host.
    if (ref == 0xFFFFFFFFu) {
        memset(s.anBorderWidth, 0, sizeof s.anBorderWidth);
        memset(s.anBorderColour, 0, sizeof s.anBorderColour);
        return adv;
    }
    tag_RQDocVEBorder b{};
    if (!ctx->fpCallback(ctx->pHost, cbGetBorder, &b, ref)) return adv;
    // A code counts in steps of 15, so 2 gives 30. The largest code that still fits is 143165576,
    // giving 2147483640; a larger one is held at INT32_MAX instead of overflowing.
    auto width = [](uint64_t code) { return code > uint64_t(INT32_MAX / 15) ? INT32_MAX : int32_t(code) * 15; };
    // Both arrays use the order top, right, bottom, left, and index i must mean the same side in
    // each.
    s.anBorderWidth[0] = width(b.nTopType);
    s.anBorderWidth[1] = width(b.nRightType);
    s.anBorderWidth[2] = width(b.nBottomType);
    s.anBorderWidth[3] = width(b.nLeftType);
    s.anBorderColour[0] = b.nTopColour & 0xFFFFFF;
    s.anBorderColour[1] = b.nRightColour & 0xFFFFFF;
    s.anBorderColour[2] = b.nBottomColour & 0xFFFFFF;
    s.anBorderColour[3] = b.nLeftColour & 0xFFFFFF;
    return adv;
}

// Kind 0 ends the lists, 1 opens a level, 2 sets the item kind and 3 sets the item number. Opening
// a level updates the stack and the pending bits; its own markup is written later.
XML_DEFINE_HANDLER(xmlListing) {
    const uint32_t adv = xmlAdvance(t);
    if (!xmlHas(t, 7)) return CNV_TOKEN_FAILED;
    const uint8_t kind = t[5];
    if (kind > 3) return CNV_TOKEN_FAILED;
    if (ctx->nContinuing || xmlModesSuppressed(ctx)) return adv;
    switch (kind) {
    case 0:
        XML_TRY(xmlClearModes(ctx));
        XML_TRY(xmlListOff(ctx));
        break;
    case 1: {
        // An outer level or item still waiting is written first, or the new level would have no
        // parent in the markup. The second test reads nState again because the first output may
        // have changed it.
        if (ctx->nState & XS_LEVEL_PENDING) XML_TRY(xmlClearModes(ctx) && xmlOutputList(ctx, 0));
        if (ctx->nState & XS_ITEM_PENDING) XML_TRY(xmlClearModes(ctx) && xmlOutputList(ctx, 0));
        // nListTop is an index, so the next slot is nListTop + 1: with a top of 4 and a capacity
        // of 5 the stack must grow.
        if (ctx->nListTop + 1 >= ctx->nListCap) {
            void* a = ctx->pListStack;
            XML_TRY(xmlGrow(ctx, &a, &ctx->nListCap, 5, sizeof(XmlListLevel)));
            ctx->pListStack = static_cast<XmlListLevel*>(a);
        }
        // The reference is taken after the growth, which may move the stack. The slot is reset
        // because an earlier level may have used it.
        XmlListLevel& l = ctx->pListStack[++ctx->nListTop];
        l = XmlListLevel{};
        // Kinds 0 to 2 are kept and a larger value falls back to 1.
        l.nKind = t[6] <= 2 ? t[6] : 1;
        ctx->nState |= XS_LEVEL_PENDING | XS_LISTS_ACTIVE;
        break;
    }
    case 2:
        // Without an open level there is nothing to describe, and the token has no effect.
        if (ctx->nListTop >= 0) {
            ctx->pListStack[ctx->nListTop].nItemKind = t[6];
            ctx->nState |= (t[6] == 3 || t[6] == 4) ? XS_ITEM_PENDING : XS_VALUE_PENDING;
        }
        break;
    case 3:
        if (!xmlHas(t, 11)) return CNV_TOKEN_FAILED;
        if (ctx->nListTop >= 0) {
            const uint32_t n = cnvU32(t + 6);
            // All ones means that the token carries no number. A number too large for a signed
            // field is held at INT32_MAX.
            if (n != 0xFFFFFFFFu) {
                ctx->pListStack[ctx->nListTop].nNumber = n > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(n);
                ctx->nState |= 0x28000;
            }
            if (t[10] != 5) ctx->nState |= 0x24000;
        }
        break;
    default: break;
    }
    return adv;
}

namespace {

// Callback 24: the host's style record and the name of the style.
struct StyleAnswer {
    const CnvUserStyle* style = nullptr;
    std::string name;
    uint32_t charset = 0;
};

// Fills the answer from the request block, where the host leaves a name pointer at offset 8, the
// character set at 16 and the style pointer at 24. memcpy reads them without relying on the
// alignment of the byte array. The name is copied, but style still points to the host's record.
bool askStyle(TAG_Tagloom* ctx, uint32_t id, StyleAnswer* a) {
    uint8_t req[48] = {};
    if (!ctx->fpCallback(ctx->pHost, cbGetStyle, req, id)) return false;
    const tag_RQ_I18NSTR* name = nullptr;
    memcpy(&name, req + 8, sizeof name);
    memcpy(&a->charset, req + 16, sizeof a->charset);
    memcpy(&a->style, req + 24, sizeof a->style);
    if (name && name->pcString && name->nLength > 0) a->name.assign(name->pcString, size_t(name->nLength));
    return true;
}

// The style name of the next paragraphs: cut to 31 bytes at a character
// boundary before it is escaped, then cut again at a reference boundary so
// that the attribute never holds half a reference.
void keepStyleName(TAG_Tagloom* ctx, const StyleAnswer& a) {
    // A name shorter than three bytes or starting with a control byte is ignored, and the previous
    // style name stays.
    if (a.name.size() < 3 || uint8_t(a.name[0]) < 32) return;
    std::string conv;
    if (!xmlHostText(ctx, a.name.data(), a.name.size(), a.charset, 1, &conv)) return;
    // conv is escaped: cut it at the last whole character or reference
    // within 31 bytes.
    size_t keep = 0;
    for (size_t i = 0; i < conv.size();) {
        size_t n = 1;
        if (conv[i] == '&') {
            size_t semi = conv.find(';', i);
            n = semi == std::string::npos ? 1 : semi - i + 1;
        } else if (uint8_t(conv[i]) >= 0xC0) {
            while (i + n < conv.size() && (uint8_t(conv[i + n]) & 0xC0) == 0x80) ++n;
        }
        // A unit is a whole reference or a whole UTF-8 sequence and is taken complete or not at
        // all. After 28 bytes a five-byte reference would end at 33, so the name stops at 28.
        if (i + n > 31) break;
        i += n;
        keep = i;
    }
    // szStyleName holds the escaped name; the writer escapes what it holds,
    // so keep the decoded form.
    std::string plain;
    for (size_t i = 0; i < keep;) {
        if (conv[i] == '&') {
            size_t semi = conv.find(';', i);
            std::string ref = conv.substr(i, semi - i + 1);
            plain += ref == "&amp;" ? "&" : ref == "&lt;" || ref == "&#60;" ? "<" : ref == "&gt;" || ref == "&#62;" ? ">" :
                     ref == "&quot;" || ref == "&#34;" ? "\"" : ref == "&apos;" || ref == "&#39;" ? "'" : "";
            i = semi + 1;
        } else {
            plain += conv[i++];
        }
    }
    snprintf(ctx->szStyleName, sizeof ctx->szStyleName, "%s", plain.c_str());
}

}  // namespace

// Kind 1 starts or ends a paragraph style, kind 2 a character style. Paragraph styles are stacked
// and their markup is written here; a character style is single and its start is delayed.
XML_DEFINE_HANDLER(xmlStyle) {
    const uint32_t adv = xmlAdvance(t);
    if (!xmlHas(t, 10)) return CNV_TOKEN_FAILED;
    const int8_t kind = int8_t(t[5]);
    const uint32_t id = cnvU32(t + 6);
    if (kind == 1) {
        // All ones ends the newest paragraph style. Its end markup is written before the entry is
        // unlinked and freed, since the entry holds the pointer to it.
        if (id == 0xFFFFFFFFu) {
            if (XmlParaStyle* p = ctx->pParaStyles) {
                XML_TRY(xmlClearModes(ctx));
                if (p->pStyle && p->pStyle->pszEnd && p->pStyle->nEndLen)
                    XML_TRY(xmlWrite(ctx, p->pStyle->pszEnd, p->pStyle->nEndLen));
                ctx->pParaStyles = p->pNext;
                xmlFree(ctx, p);
            }
            return adv;
        }
        if (int32_t(id) < 1) return 10;
        StyleAnswer a;
        XML_TRY(askStyle(ctx, id, &a));
        if (!a.style) return 10;
        XML_TRY(xmlClearModes(ctx));
        if (a.style->pszStart && a.style->nStartLen) XML_TRY(xmlWrite(ctx, a.style->pszStart, a.style->nStartLen));
        auto* e = static_cast<XmlParaStyle*>(xmlAlloc(ctx, sizeof(XmlParaStyle)));
        XML_TRY(e);
        e->nFlags = a.style->nFlags;
        // The entry keeps the host's pointer, so the record must stay valid until the style ends
        // and its end markup is read.
        e->pStyle = a.style;
        e->pNext = ctx->pParaStyles;
        ctx->pParaStyles = e;
        return adv;
    }
    if (kind != 2) return CNV_TOKEN_FAILED;
    if (int32_t(id) < 1) return 10;
    StyleAnswer a;
    XML_TRY(askStyle(ctx, id, &a));
    // The name is kept even when the answer has no style record, so a name alone can still reach
    // the next paragraphs.
    keepStyleName(ctx, a);
    if (a.style) {
        // A style with flag 0x400 that is already running is not started again.
        if (a.style == ctx->pCharStyle && (ctx->nCharStyleFlags & 0x400)) return 10;
        if (ctx->pCharStyle) XML_TRY(xmlEndUserStyle(ctx));
        ctx->pCharStyle = a.style;
        ctx->nCharStyleFlags = a.style->nFlags;
        ctx->bCharStyleStartPending = 1;
        return adv;
    }
    // An answer without a record ends the running character style, if there is one.
    if (!ctx->pCharStyle) return 10;
    // The paragraph is closed first, so the end markup of a 0x400 style follows it instead of
    // falling inside.
    if (ctx->bParaOpen && (ctx->nCharStyleFlags & 0x400)) {
        XML_TRY(xmlResetModesThenFont(ctx));
        XML_TRY(xmlEndParagraph(ctx));
    }
    return xmlEndUserStyle(ctx) ? 10 : CNV_TOKEN_FAILED;
}

// Collects a position from several tokens: kind and coordinates, the bottom flag, and an extra
// value. Each subkind changes its own fields and leaves the others as earlier tokens set them.
XML_DEFINE_HANDLER(xmlPosition) {
    const uint32_t adv = xmlAdvance(t);
    if (!xmlHas(t, 7)) return CNV_TOKEN_FAILED;
    if (!(xmlConfigBits(ctx) & 0x4)) return adv;
    // The record is allocated on first use, so its absence means that no position token was
    // accepted.
    if (!ctx->pPos) {
        ctx->pPos = static_cast<XmlPosition*>(xmlAlloc(ctx, sizeof(XmlPosition)));
        XML_TRY(ctx->pPos);
    }
    switch (t[5]) {
    case 0:
        if (!xmlHas(t, 15)) return CNV_TOKEN_FAILED;
        // Kinds 0 to 4 are kept and a larger one becomes 2.
        ctx->pPos->nKind = t[6] <= 4 ? t[6] : 2;
        ctx->pPos->nLeft = cnvI32(t + 7);
        ctx->pPos->nTop = cnvI32(t + 11);
        return adv;
    case 1: ctx->pPos->bFromBottom = t[6]; return adv;
    case 2:
        if (!xmlHas(t, 10)) return CNV_TOKEN_FAILED;
        ctx->pPos->nExtra = cnvU32(t + 6);
        return adv;
    default: return CNV_TOKEN_FAILED;
    }
}

// Writes the anchor to which a table-of-contents entry can point. Page 12 gives the name bmk12,
// and a negative page is treated as 0.
XML_DEFINE_HANDLER(xmlTOCPrintImage) {
    const uint32_t size = cnvU32(t + 1);
    if (size == 0) return CNV_TOKEN_FAILED;
    if (!xmlHas(t, 10)) return CNV_TOKEN_FAILED;
    if (ctx->nContinuing || (xmlConfigBits(ctx) & 0x8) || t[5] != 3) return size;
    int32_t page = cnvI32(t + 6);
    if (page < 0) page = 0;
    return xmlWrite(ctx, xmlAnchor(mkFormat("\" name=\"bmk%d\"/>", page))) ? size : CNV_TOKEN_FAILED;
}

// Kinds 1 and 2 start or end a deletion or insertion; kind 0 adds a date or an author to the
// newest mark. The token has no effect while the service has revision marks turned off.
XML_DEFINE_HANDLER(xmlRevisionMark) {
    const uint32_t size = cnvU32(t + 1);
    if (size == 0) return CNV_TOKEN_FAILED;
    if (!xmlHas(t, 7)) return CNV_TOKEN_FAILED;
    tag_TPZAPIServices* s = ctx->pServices;
    if (!s->bRevisionMarks) return size;
    const uint8_t kind = t[5], flag = t[6];
    auto outOfMemory = [&] {
        // The error is recorded, but returning the size lets the conversion go on without this
        // mark.
        s->nLastError = 2;
        return size;
    };
    if (kind == 1 || kind == 2) {
        const uint32_t bit = kind == 1 ? XM_DELETED : XM_INSERTED;
        if (flag == 1) {
            if (ctx->nRevMarkTop + 1 >= ctx->nRevMarkCap) {
                void* a = ctx->pRevMarks;
                if (!xmlGrow(ctx, &a, &ctx->nRevMarkCap, 10, sizeof(XmlRevMark))) return outOfMemory();
                ctx->pRevMarks = static_cast<XmlRevMark*>(a);
            }
            XmlRevMark& m = ctx->pRevMarks[++ctx->nRevMarkTop];
            m.nKind = kind;
            // No author is known yet; a later kind 0 token fills in the index.
            m.nAuthor = -1;
            if (!(ctx->nModes & bit)) {
                ctx->nModes |= bit;
                xmlPushMode(ctx, bit);
            }
            return size;
        }
        // The old state is read before the bit is cleared, because the mode has to be turned off
        // below just when it was on.
        const bool wasOn = (ctx->nModes & bit) != 0;
        ctx->nModes &= ~bit;
        if (ctx->nRevMarkTop >= 0 && ctx->nRevMarkTop < ctx->nRevMarkCap) {
            XmlRevMark& m = ctx->pRevMarks[ctx->nRevMarkTop];
            xmlFreeField(ctx, m.pszDate);
            m.nKind = 0;
            m.nAuthor = 0;
            --ctx->nRevMarkTop;
        }
        if (wasOn && ctx->nModeTop >= 0) XML_TRY(xmlTurnOffModes(ctx, bit));
        return size;
    }
    if (kind != 0) return size;
    if (!xmlHas(t, 15)) return CNV_TOKEN_FAILED;
    const int32_t n = cnvI32(t + 11);
    if (n <= 0) return size;
    // The text starts at byte 15, and the size is known to be at least 15, so the difference
    // cannot wrap.
    if (uint64_t(n) > size - 15) return CNV_TOKEN_FAILED;
    const char* bytes = reinterpret_cast<const char*>(t + 15);
    if (flag == 1) {
        if (ctx->nRevMarkTop >= 0 && ctx->nRevMarkTop < ctx->nRevMarkCap) {
            // The new date is copied before the old one is freed, so a failed allocation keeps the
            // old date.
            char* d = xmlDupBytes(ctx, bytes, size_t(n));
            if (!d) return outOfMemory();
            xmlFree(ctx, ctx->pRevMarks[ctx->nRevMarkTop].pszDate);
            ctx->pRevMarks[ctx->nRevMarkTop].pszDate = d;
        }
        return size;
    }
    // An author name: converted to the output character set when it names
    // another one.
    std::string name(bytes, size_t(n));
    const uint32_t cs = cnvU32(t + 7);
    if (cs >= 1 && cs <= 101 && cs != s->nOutCharSet && s->nOutCharSet != 0 && s->fpYtoX) {
        tag_RQ_I18NSTR in{name.data(), int32_t(name.size()), 0}, out{nullptr, 0, 0};
        // The converter runs twice: without a buffer it reports the length needed, then it fills
        // one of that length plus a terminator. If either call fails, the token is skipped and the
        // mark keeps its author.
        if (!s->fpYtoX(s, cs, &in, &out, 63) || out.nLength <= 0) return size;
        std::string conv(size_t(out.nLength) + 1, '\0');
        out.pcString = conv.data();
        if (!s->fpYtoX(s, cs, &in, &out, 63) || out.nLength <= 0) return size;
        conv.resize(size_t(out.nLength));
        name = conv;
    }
    name = name.c_str();  // up to a NUL inside
    int32_t index = -1;
    // An author is stored once and marks refer to it by index, so a known name is reused. A new
    // one gets the old count as its index: after three authors, 3.
    for (int32_t i = 0; i < ctx->nRevAuthors; ++i)
        if (ctx->ppRevAuthors[i] && name == ctx->ppRevAuthors[i]) index = i;
    if (index < 0) {
        if (ctx->nRevAuthors >= ctx->nRevAuthorCap) {
            void* a = ctx->ppRevAuthors;
            if (!xmlGrow(ctx, &a, &ctx->nRevAuthorCap, 10, sizeof(char*))) return outOfMemory();
            ctx->ppRevAuthors = static_cast<char**>(a);
        }
        char* c = xmlStrdup(ctx, name.c_str());
        if (!c) return outOfMemory();
        index = ctx->nRevAuthors;
        ctx->ppRevAuthors[ctx->nRevAuthors++] = c;
    }
    if (ctx->nRevMarkTop >= 0 && ctx->nRevMarkTop < ctx->nRevMarkCap) ctx->pRevMarks[ctx->nRevMarkTop].nAuthor = index;
    return size;
}
