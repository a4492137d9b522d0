// Links and bookmarks, page objects and note references, named zones.
#include <strings.h>

#include <cstring>

#include "xml/handlers/handler_util.h"

namespace {

// Turns hotspot, page object and zone tokens into anchors, page numbers, dates, note references
// and Zone elements. A link start is not written at once: its markup waits in pszPendingAnchor, as
// a zone start waits in pszPendingZone until the structure it encloses is known. Zone tokens are
// counted in nZoneLogical, while nZoneDepth and pZoneKinds describe the zones already written, so
// an end token may have to leave its zone open until the structure around it has closed.
constexpr size_t kTargetMax = 4128;  // the %-encoded link target

// Asks the host for the name of bookmark id; link is 0 when the bookmark itself is written and 1
// when a link points to it. The buffer starts zeroed and its last byte is set to 0 afterwards, so
// the copy ends inside it even if the host filled the whole capacity. On false, out is unchanged.
bool bookmarkName(TAG_Tagloom* ctx, uint32_t id, uint32_t link, std::string* out) {
    char name[XML_NAME_BUF] = {};
    CnvBookmarkRequest r{name, XML_NAME_BUF, id, link, 0};
    if (!ctx->fpCallback(ctx->pHost, cbGetBookmark, &r, 0)) return false;
    name[XML_NAME_BUF - 1] = 0;
    *out = name;
    return true;
}

// Puts a copy of the markup into the single pending slot, replacing an anchor still waiting there.
// The copy is made before the old one is freed, so a failed allocation keeps the old anchor.
bool setPendingAnchor(TAG_Tagloom* ctx, const std::string& markup) {
    char* c = xmlStrdup(ctx, markup.c_str());
    if (!c) return false;
    xmlFree(ctx, ctx->pszPendingAnchor);
    ctx->pszPendingAnchor = c;
    return true;
}

// The link target as the href value: quotes around it stripped, converted,
// backslashes as slashes, cut at the first '>', leading blanks gone, repeated
// slashes collapsed after the scheme's own, a trailing quote dropped, then
// blanks and bytes outside 32..125 %-encoded (within the first 4,096 bytes).
// Empty when it makes no link. The result is bounded; the caller escapes it.
std::string linkTarget(TAG_Tagloom* ctx, const char* url) {
    std::string u = url;
    // Surrounding quotes (after leading and before trailing blanks).
    size_t a = u.find_first_not_of(' '), b = u.find_last_not_of(' ');
    // b > a asks for two separate quotes, so a lone quote is not taken for a pair.
    if (a != std::string::npos && b > a && u[a] == '"' && u[b] == '"') u = u.substr(a + 1, b - a - 1);
    std::string conv;
    if (!xmlHostText(ctx, u.data(), u.size(), ctx->nTextCharSet, 0, &conv)) return "";
    // The conversion escaped the markup characters; the target is rebuilt
    // from the plain text and escaped once when it is written.
    std::string plain;
    for (size_t i = 0; i < conv.size();) {
        if (conv[i] == '&') {
            size_t semi = conv.find(';', i);
            if (semi != std::string::npos) {
                std::string ref = conv.substr(i, semi - i + 1);
                const char* c = ref == "&amp;" ? "&" : ref == "&lt;" || ref == "&#60;" ? "<" : ref == "&gt;" || ref == "&#62;" ? ">" :
                                ref == "&quot;" || ref == "&#34;" ? "\"" : ref == "&apos;" || ref == "&#39;" ? "'" : nullptr;
                // A reference outside this list is copied character by character, beginning with
                // its '&'.
                if (c) {
                    plain += c;
                    i = semi + 1;
                    continue;
                }
            }
        }
        plain += conv[i++];
    }
    for (char& c : plain)
        if (c == '\\') c = '/';
    // A bare scheme leads nowhere, and the empty result makes xmlHotSpot skip the link.
    for (const char* no : {"http", "http:", "http://", "https", "https:", "https://"})
        if (strcasecmp(plain.c_str(), no) == 0) return "";
    size_t gt = plain.find('>');
    if (gt != std::string::npos) plain.resize(gt);
    plain.erase(0, plain.find_first_not_of(' ') == std::string::npos ? plain.size() : plain.find_first_not_of(' '));
    // The number of leading characters whose slashes survive the collapse: 2 for a leading double
    // slash, 7 or 8 for the two web schemes. With 2 kept, //a//b becomes //a/b. A file target
    // skips the collapse.
    size_t keep = 0;
    if (plain.compare(0, 2, "//") == 0) keep = 2;
    if (strncasecmp(plain.c_str(), "http://", 7) == 0) keep = 7;
    if (strncasecmp(plain.c_str(), "https://", 8) == 0) keep = 8;
    if (strncasecmp(plain.c_str(), "file://", 7) != 0) {
        std::string r = plain.substr(0, std::min(keep, plain.size()));
        for (size_t i = r.size(); i < plain.size(); ++i)
            if (!(plain[i] == '/' && !r.empty() && r.back() == '/')) r += plain[i];
        plain = r;
    }
    if (!plain.empty() && plain.back() == '"') plain.pop_back();
    std::string out;
    for (size_t i = 0; i < plain.size() && out.size() < kTargetMax; ++i) {
        const uint8_t c = uint8_t(plain[i]);
        if (i >= 4096)
            out += char(c);
        else if (c == ' ')
            out += "%20";
        else if (c < 32 || c > 125)
            out += mkFormat("%%%02x", c);
        else
            out += char(c);
    }
    // One step can add three characters, so the limit may be passed. At 4,127 an escaped blank
    // makes 4,130, the cut to 4,128 leaves a lone '%' at the end, and the check below drops it,
    // giving 4,127.
    if (out.size() > kTargetMax) out.resize(kTargetMax);
    // A cut never leaves half a %-escape.
    size_t pct = out.rfind('%');
    if (pct != std::string::npos && out.size() - pct < 3) out.resize(pct);
    return out;
}

}  // namespace

// Kind 2 writes a bookmark anchor, kind 0 ends a link, and other kinds prepare a link start. The
// kind is byte 5 and the reference bytes 6 to 9, hence the minimum of 10 bytes.
XML_DEFINE_HANDLER(xmlHotSpot) {
    const uint32_t adv = xmlAdvance(t);
    if (!xmlHas(t, 10)) return CNV_TOKEN_FAILED;
    const uint8_t kind = t[5];
    const uint32_t ref = cnvU32(t + 6);
    if (kind == 2) {
        std::string name;
        if (!ctx->nContinuing && xmlModeZero(ctx) && bookmarkName(ctx, ref, 0, &name)) {
            // An anchor cannot stand inside another one, so an open link ends before the bookmark
            // is written.
            if (ctx->bInLink) {
                ctx->bInLink = 0;
                XML_TRY(xmlResetModesThenFont(ctx));
                XML_TRY(xmlWriteStr(ctx, "</a>\n"));
            }
            XML_TRY(xmlCloseZoneOf(ctx, XZ_RUN));
            XML_TRY(xmlResetModesThenFont(ctx));
            return xmlWrite(ctx, xmlAnchor("\" name=\"" + xmlEsc(ctx, name.c_str()) + "\"/>")) ? adv : CNV_TOKEN_FAILED;
        }
        return xmlCloseZoneOf(ctx, XZ_RUN) ? adv : CNV_TOKEN_FAILED;
    }
    if (kind == 0) {
        if (ctx->bInLink && xmlModeZero(ctx)) {
            XML_TRY(xmlResetModesThenFont(ctx));
            XML_TRY(xmlWriteStr(ctx, "</a>\n"));
            ctx->bInLink = 0;
        }
        return adv;
    }
    if (ctx->nContinuing || !xmlModeZero(ctx)) return adv;
    // The bookmark number is optional and ends at byte 29. A shorter token, or a zero there, means
    // that the target is an URL the host supplies.
    const uint32_t target = xmlHas(t, 30) ? cnvU32(t + 26) : 0;
    if (target) {
        std::string name;
        if (!bookmarkName(ctx, target, 1, &name)) return adv;
        return setPendingAnchor(ctx, xmlAnchor("\" xlink:href=\"" + xmlEsc(ctx, name.c_str()) + "\">")) ? adv
                                                                                                       : CNV_TOKEN_FAILED;
    }
    const char* url = nullptr;
    if (!ctx->fpCallback(ctx->pHost, cbGetHotSpot, &url, ref) || !url) return adv;
    const std::string href = linkTarget(ctx, url);
    if (href.empty()) return adv;
    return setPendingAnchor(ctx, xmlAnchor("\" xlink:href=\"" + xmlEsc(ctx, href.c_str()) + "\">")) ? adv : CNV_TOKEN_FAILED;
}

XML_DEFINE_HANDLER(xmlPageObj) {
    const uint32_t adv = xmlAdvance(t);
    if (!xmlHas(t, 6)) return CNV_TOKEN_FAILED;
    const uint8_t kind = t[5];
    switch (kind) {
    case 3:
    case 4:
        // The count is raised to the current page first, so the written count is not below the
        // page number: on page 7 with a count of 5 it becomes 7.
        if (ctx->nPageCount < ctx->nPage) ctx->nPageCount = ctx->nPage;
        XML_TRY(xmlHitContent(ctx));
        XML_TRY(xmlWrite(ctx, mkFormat("%d", kind == 3 ? ctx->nPage : ctx->nPageCount)));
        return adv + 20;
    case 5: {
        if (!xmlHas(t, 7)) return CNV_TOKEN_FAILED;
        const std::string date = mkFieldDate(ctx->pServices, t[6], true);
        XML_TRY(xmlHitContent(ctx));
        XML_TRY(xmlWrite(ctx, xmlEsc(ctx, date.c_str())));
        return adv + 80;
    }
    case 6:
    case 7: {
        if (ctx->nContinuing) return adv;
        char name[XML_NAME_BUF] = {};
        CnvExtIOInfo req{};
        req.nKind = 12;
        req.pszName = name;
        req.nCapacity = XML_NAME_BUF;
        XML_TRY(ctx->fpCallback(ctx->pHost, cbGetExtIOInfo, &req, 12));
        name[XML_NAME_BUF - 1] = 0;
        const std::string e = xmlEsc(ctx, name);
        auto* n = static_cast<XmlNoteRef*>(xmlAlloc(ctx, sizeof(XmlNoteRef)));
        XML_TRY(n);
        // The two strings are a matching pair: the anchor carries the name and the link points to
        // the same name after a '#'.
        n->pszName = xmlStrdup(ctx, xmlAnchor("\" name=\"" + e + "\"/>").c_str());
        n->pszLink = xmlStrdup(ctx, xmlAnchor("\" xlink:href=\"#" + e + "\">").c_str());
        // The node is not in a list yet, so a failure has to release it and both strings here.
        if (!n->pszName || !n->pszLink) {
            xmlFree(ctx, n->pszName);
            xmlFree(ctx, n->pszLink);
            xmlFree(ctx, n);
            return CNV_TOKEN_FAILED;
        }
        // References to the two alias the context's own pointers, so the append below updates the
        // right list. Adding at the tail keeps the notes in the order of their tokens.
        XmlNoteRef*& head = kind == 6 ? ctx->pFootRefs : ctx->pEndRefs;
        XmlNoteRef*& tail = kind == 6 ? ctx->pFootRefsTail : ctx->pEndRefsTail;
        if (tail)
            tail->pNext = n;
        else
            head = n;
        tail = n;
        ctx->abNoteFlags[kind == 6 ? 0 : 1] = 1;
        return adv;
    }
    case 9:
    case 10:
        if (!ctx->nContinuing) ctx->abNoteFlags[kind == 9 ? 2 : 3] = 1;
        return adv;
    default: return adv;
    }
}

namespace {

// The kind of structure a pending zone start goes into now.
uint8_t zoneKindNow(const TAG_Tagloom* ctx) {
    // Without a pending paragraph the zone lies inside running text. The later tests depend on
    // their order: right after xmlDefineTable a cell is pending, the row is open and the table tag
    // unwritten, so the zone encloses the table; once the tag is written, the same state gives the
    // row.
    if (!(ctx->nModes & XM_PARA_PENDING)) return XZ_RUN;
    const bool cellPending = (ctx->nState & XS_CELL_PENDING) != 0;
    if (!ctx->bParaOpen && !cellPending && !(ctx->nState & XS_LEVEL_PENDING)) return XZ_PARA;
    if (cellPending && !ctx->bInTable) return XZ_TABLE;
    if (cellPending && ctx->bRowOpen && !ctx->bCellOpen) return ctx->bTableTagWritten ? XZ_ROW : XZ_TABLE;
    if (cellPending && ctx->bCellOpen) return XZ_CELL;
    if ((ctx->nState & XS_LEVEL_PENDING) && !cellPending) return XZ_LIST;
    if ((ctx->nState & XS_LISTS_ACTIVE) && !cellPending) return XZ_ITEM;
    return XZ_PARA;
}

}  // namespace

// Byte 5 is 1 for a zone start and otherwise an end; the name's length is at 6 and its bytes begin
// at 10. A start is held back, an end closes its zone now or marks it as ended.
XML_DEFINE_HANDLER(xmlZone) {
    const uint32_t adv = xmlAdvance(t);
    if (!xmlHas(t, 10)) return CNV_TOKEN_FAILED;
    const uint32_t n = cnvU32(t + 6);
    // The size is at least 10 here, so the subtraction cannot wrap.
    if (n > cnvU32(t + 1) - 10) return CNV_TOKEN_FAILED;
    if (xmlConfigBits(ctx) & 0x20) return adv;
    if (ctx->nContinuing) return adv;
    if (t[5] == 1) {
        std::string name(reinterpret_cast<const char*>(t + 10), n < 63 ? n : 63);
        name = name.c_str();
        if (!name.empty() && name[0] == '_') return adv;
        // A paragraph zone that has ended while its paragraph goes on ends
        // that paragraph here: the next zone does not open inside it.
        if ((ctx->nState & XS_ZONE_ENDED) && xmlInnermostZone(ctx) == XZ_PARA && ctx->bParaOpen) {
            XML_TRY(xmlResetModesThenFont(ctx));
            XML_TRY(xmlCloseZoneOf(ctx, XZ_RUN));
            XML_TRY(xmlEndParagraph(ctx));
            while ((ctx->nState & XS_ZONE_ENDED) && xmlInnermostZone(ctx) == XZ_PARA) XML_TRY(xmlWriteZoneEnd(ctx, 1));
            if (ctx->nZoneDepth == 0) ctx->bParaZoneSeen = 0;
            ctx->nModes |= XM_PARA_PENDING;
        }
        // There is one pending slot, so an earlier start must be written before the new one takes
        // it. The kind is determined first because zoneKindNow reads bParaOpen, which describes
        // the paragraph about to be ended.
        if (ctx->pszPendingZone) {
            uint8_t kind = zoneKindNow(ctx);
            if (ctx->bParaOpen) {
                XML_TRY(xmlResetModesThenFont(ctx));
                XML_TRY(xmlEndParagraph(ctx));
                if (kind == XZ_PARA) kind = XZ_RUN;
            }
            XML_TRY(xmlWriteZoneStart(ctx, kind));
        }
        ctx->pszPendingZone = xmlStrdup(ctx, ("<Zone name=\"" + xmlEsc(ctx, name.c_str()) + "\">\n").c_str());
        XML_TRY(ctx->pszPendingZone);
        // The start gets the count before the increment as its number. With two zones counted it
        // is 2 and the count becomes 3; the matching end lowers the count to 2 and so finds the
        // same number.
        ctx->nPendingLogical = ctx->nZoneLogical++;
        return adv;
    }
    if (ctx->nZoneLogical <= 0) return adv;  // no zone the tokens started is open
    const int32_t logical = --ctx->nZoneLogical;
    // The zone ends before its start was written. The start is written now, because an end needs
    // one to match.
    if (ctx->pszPendingZone && ctx->nPendingLogical == logical) {
        XML_TRY(xmlResetModesThenFont(ctx));
        if (ctx->bParaOpen && (ctx->nModes & XM_PARA_PENDING)) {
            XML_TRY(xmlEndParagraph(ctx));
            XML_TRY(xmlWriteZoneStart(ctx, XZ_PARA));
        } else {
            XML_TRY(xmlWriteZoneStart(ctx, XZ_RUN));
        }
    }
    // From here the zone has ended for the tokens, though its closing markup may still have to
    // wait.
    xmlMarkZoneEnded(ctx, logical);
    if (ctx->nZoneDepth > 0 && (ctx->nState & XS_ZONE_ENDED)) {
        for (int32_t i = 0; i < ctx->nZoneDepth; ++i)
            if (ctx->pZoneKinds[i] == XZ_PARA) ctx->bParaZoneSeen = 1;
        // Zones nest, so just the innermost one can be closed. A run zone ends at once; a
        // paragraph, list or table zone whose structure is still open stays until that structure
        // ends.
        const uint8_t inner = xmlInnermostZone(ctx);
        if (inner == XZ_RUN) {
            XML_TRY(xmlWriteZoneEnd(ctx, 1));
            XML_TRY(xmlResetModesThenFont(ctx));
        } else if ((inner == XZ_PARA && !ctx->bParaOpen && !ctx->bListItemOpen) ||
                   (inner == XZ_LIST && ctx->nListsOpen <= 0 && !(ctx->nState & XS_LEVEL_PENDING)) ||
                   (inner == XZ_TABLE && !ctx->bInTable)) {
            // The zone's paragraph, list or table has ended already.
            XML_TRY(xmlResetModesThenFont(ctx));
            XML_TRY(xmlWriteZoneEnd(ctx, 1));
        }
    }
    return adv;
}
