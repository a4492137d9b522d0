// Links, bookmarks and the link markup made from a host's target text.
#include <strings.h>

#include <cstring>
#include <string>

#include "html/handlers/handler_util.h"

namespace {

constexpr uint32_t kLinkMarkupMax = 4128;

bool signedBelow33(char c) { return static_cast<signed char>(c) < 33; }

bool startsNoCase(const std::string& s, const char* p) { return strncasecmp(s.c_str(), p, strlen(p)) == 0; }

// Backslashes become slashes and repeated slashes one, except the two of a
// leading "//" or of a scheme's "://".
std::string rewritePath(std::string u) {
    for (char& c : u)
        if (c == '\\') c = '/';
    size_t keep = 0;
    for (const char* scheme : {"http://", "https://", "kirvo://"})
        if (startsNoCase(u, scheme)) keep = strlen(scheme);
    if (!keep && u.compare(0, 2, "//") == 0) keep = 2;
    std::string r = u.substr(0, keep);
    for (size_t i = keep; i < u.size(); ++i) {
        if (u[i] == '/' && !r.empty() && r.back() == '/') continue;
        r += u[i];
    }
    return r;
}

std::string blanksEscaped(const std::string& u) {
    std::string r;
    for (size_t i = 0; i < u.size(); ++i) {
        if (u[i] == ' ' && i < 4096)
            r += "%20";
        else
            r += u[i];
    }
    return r;
}

}  // namespace

uint32_t ConvertURL(TAG_HTMLCnv* ctx, const char* url, uint8_t* out, uint32_t outSize) {
    if (!url || !out || outSize == 0) return 0;
    out[0] = 0;
    static const char* const empty[] = {"http", "https", "http:", "https:", "http://", "https://", "www", "www."};
    for (const char* e : empty)
        if (strcasecmp(url, e) == 0) return 0;
    if (strcmp(url, "\"\"") == 0) return 0;
    std::string u = url;
    // Trim leading and trailing quotes and control bytes (a blank before a
    // backslash switch stays).
    size_t b = 0, e = u.size();
    while (b < e && (u[b] == '"' || signedBelow33(u[b])) && !(u[b] == ' ' && b + 1 < e && u[b + 1] == '\\')) ++b;
    while (e > b && (u[e - 1] == '"' || signedBelow33(u[e - 1]))) --e;
    u = u.substr(b, e - b);
    std::string target, location;
    size_t blank = u.find(' ');
    if (blank != std::string::npos && blank + 2 < u.size() && u[blank + 1] == '\\' && (u[blank + 2] == 't' || u[blank + 2] == 'l')) {
        bool frame = u[blank + 2] == 't';
        std::string head = u.substr(0, blank);
        if (!head.empty() && head.back() == '"') head.pop_back();
        std::string rest = blank + 4 <= u.size() ? u.substr(blank + 4) : std::string();
        if (!rest.empty() && rest.front() == '"') rest.erase(0, 1);
        while (!rest.empty() && (rest.back() == '"' || signedBelow33(rest.back()))) rest.pop_back();
        if (frame)
            target = rest;
        else
            location = rest;
        u = head;
    }
    u = rewritePath(u);
    if (!location.empty()) u += "#" + location;
    // The URL is an attribute value: every markup character is escaped, and
    // the frame target is an attribute of its own.
    std::string markup = "<a href=\"" + htmEscape(ctx, blanksEscaped(u).c_str()) + "\"";
    if (!target.empty()) markup += " target=\"" + htmEscape(ctx, target.c_str()) + "\"";
    markup += ">";
    if (markup.size() + 1 > outSize || markup.size() > kLinkMarkupMax) return outSize;
    memcpy(out, markup.c_str(), markup.size() + 1);
    return uint32_t(markup.size());
}

namespace {

// The name of a bookmark, or false when the host has none.
bool bookmarkName(TAG_HTMLCnv* ctx, uint32_t id, uint32_t link, std::string* name) {
    char buf[HTM_NAME_BUF] = {};
    CnvBookmarkRequest req{buf, HTM_NAME_BUF, id, link, 0};
    if (!ctx->fpCallback(ctx->pHost, cbGetBookmark, &req, 0)) return false;
    buf[HTM_NAME_BUF - 1] = 0;
    *name = buf;
    return true;
}

int setPendingAnchor(TAG_HTMLCnv* ctx, const std::string& markup) {
    char* c = htmDupBytes(ctx, markup.data(), markup.size());
    if (!c) return 0;
    htmFree(ctx, ctx->pszPendingAnchor);
    ctx->pszPendingAnchor = c;
    return 1;
}

}  // namespace

uint32_t ParseBookMark(TAG_HTMLCnv* ctx, uint32_t id, uint32_t advance) {
    std::string name;
    if (!bookmarkName(ctx, id, 0, &name)) return advance;
    std::string e = htmEscape(ctx, name.c_str());
    std::string m;
    if (!(ctx->nModes & HM_BLOCK_START)) {
        m = ctx->bExternalCSS ? "<a name=\"" + e + "\"></a>" : "<span><a name=\"" + e + "\"></a></span>";
    } else if (ctx->bExternalCSS) {
        // The paragraph before the anchor is closed by its class's own end
        // text, and only when one is open: a bare "</p>" at the start of
        // the body or after a list is an end tag without a start.
        if (!HTM_TerminateSpansAndClass(ctx)) return CNV_TOKEN_FAILED;
        m = "<a name=\"" + e + "\"></a>";
        ctx->bParaOpen = 0;
        ctx->nLastClass = -1;
    } else {
        m = "<div><a name=\"" + e + "\"></a></div>";
    }
    return htmWrite(ctx, m) ? advance : CNV_TOKEN_FAILED;
}

uint32_t ParseBookMark2(TAG_HTMLCnv* ctx, uint32_t id, uint32_t advance) {
    std::string name;
    if (!bookmarkName(ctx, id, 1, &name)) return advance;
    return setPendingAnchor(ctx, "<a href=\"#" + htmEscape(ctx, name.c_str()) + "\">") ? advance : CNV_TOKEN_FAILED;
}

HTM_DEFINE_HANDLER(HTML_HotSpot) {
    const uint32_t adv = htmAdvance(t);
    if (!htmHas(t, 10)) return CNV_TOKEN_FAILED;
    if (!htmFlush(ctx)) return CNV_TOKEN_FAILED;
    const uint8_t kind = t[5];
    const uint32_t ref = cnvU32(t + 6);
    if (kind == 2) return ParseBookMark(ctx, ref, adv);
    if (kind == 0 || kind == 4) {
        // A link that ended before any content wrote nothing: its anchor
        // goes, rather than open around the next content.
        if (!ctx->bInLink) {
            htmFreeField(ctx, ctx->pszPendingAnchor);
            return adv;
        }
        ctx->bInLink = 0;
        if (!HTMLClearModes(ctx, 0)) return CNV_TOKEN_FAILED;
        std::string close;
        if (ctx->bSpanOpen && !ctx->bSavedSpanOpen) {
            close = htmFontSpanEnd(ctx, !ctx->bParaOpen);
            ctx->bSpanOpen = 0;
        }
        close += "</a>";
        if (ctx->bPosDivOpen && !ctx->bSavedPosDivOpen) {
            close += "</div>\n";
            ctx->bPosDivOpen = 0;
        }
        return htmWrite(ctx, close) ? adv : CNV_TOKEN_FAILED;
    }
    if (!HTMLClearModes(ctx, 0)) return CNV_TOKEN_FAILED;
    const uint32_t target = htmHas(t, 30) ? cnvU32(t + 26) : 0;
    if (target) return ParseBookMark2(ctx, target, adv);
    const char* url = nullptr;
    if (!ctx->fpCallback(ctx->pHost, cbGetHotSpot, &url, ref) || !url) return adv;
    uint8_t buf[kLinkMarkupMax + 1];
    uint32_t n = ConvertURL(ctx, url, buf, sizeof buf);
    if (n == 0 || n >= sizeof buf || !buf[0]) return adv;
    return setPendingAnchor(ctx, std::string(reinterpret_cast<char*>(buf), n)) ? adv : CNV_TOKEN_FAILED;
}
