// Search-term highlighting: held-back text written with the found terms
// wrapped in the host's highlight markup.
#include <cstring>
#include <vector>

#include "html/operations.h"
#include "html/writer.h"

const uint8_t* htmFindTerm(TAG_HTMLCnv* ctx, const uint8_t* text, const uint8_t* term) {
    if (!text || !term || !*text || !*term) return nullptr;
    const size_t tl = strlen(reinterpret_cast<const char*>(term));
    const uint8_t* end = text + strlen(reinterpret_cast<const char*>(text));
    for (const uint8_t* p = text; p < end; p += htmCharLen(ctx, p, end)) {
        if (size_t(end - p) >= tl && memcmp(p, term, tl) == 0) return p;
    }
    return nullptr;
}

namespace {

struct Match {
    size_t offset;
    uint32_t term;
    size_t length;
};

}  // namespace

int htmWriteHighlightData(TAG_HTMLCnv* ctx) {
    if (!ctx->pHighlightBuf || ctx->nHighlightLen <= 0) {
        ctx->nHighlightLen = 0;
        return 0;
    }
    const uint8_t* buf = reinterpret_cast<const uint8_t*>(ctx->pHighlightBuf);
    const int32_t len = ctx->nHighlightLen;
    auto done = [&]() {
        memset(ctx->pHighlightBuf, 0, size_t(len));
        ctx->nHighlightLen = 0;
        return 0;
    };
    if (len < ctx->nMinTermLen) {
        if (!HTM_WriteData(ctx, buf, len)) return 6;
        return done();
    }
    // The searched text: a lower-cased copy for case-free search. References
    // ("&amp;") are copied as they are, and no match may fall inside one.
    std::vector<uint8_t> lower(buf, buf + len);
    lower.push_back(0);
    std::vector<bool> inEntity(size_t(len), false);
    const uint8_t* end = buf + len;
    for (const uint8_t* p = buf; p < end;) {
        size_t i = size_t(p - buf);
        int n = htmCharLen(ctx, p, end);
        if (*p == '&') {
            const uint8_t* semi = p;
            while (semi < end && *semi != ';') ++semi;
            size_t stop = semi < end ? size_t(semi - buf) + 1 : size_t(len);
            for (size_t k = i; k < stop; ++k) inEntity[k] = true;
            p = buf + stop;
            continue;
        }
        if (n == 1 && ctx->bHighlightNoCase && *p >= 'A' && *p <= 'Z') lower[i] = uint8_t(*p - 'A' + 'a');
        p += n;
    }
    const uint8_t* searched = ctx->bHighlightNoCase ? lower.data() : nullptr;
    std::vector<uint8_t> exact;
    if (!searched) {
        exact.assign(buf, buf + len);
        exact.push_back(0);
        searched = exact.data();
    }
    std::vector<Match> matches;
    matches.reserve(30);
    const SearchTermRecord* r = ctx->pSearchTerms;
    for (int32_t t = 0; r && t < r->nTerms; ++t) {
        const uint8_t* term = reinterpret_cast<const uint8_t*>(r->ppTerms[t]);
        if (!term || !*term) continue;
        size_t tl = strlen(reinterpret_cast<const char*>(term));
        const uint8_t* from = searched;
        while (const uint8_t* m = htmFindTerm(ctx, from, term)) {
            size_t off = size_t(m - searched);
            from = m + tl;
            bool skip = false;
            for (size_t k = off; k < off + tl && !skip; ++k) skip = inEntity[k];
            for (const Match& e : matches)
                if (off < e.offset + e.length && e.offset < off + tl) skip = true;
            if (skip) continue;
            auto at = matches.begin();
            while (at != matches.end() && at->offset <= off) ++at;
            matches.insert(at, Match{off, uint32_t(t), tl});
        }
    }
    size_t cur = 0;
    for (const Match& m : matches) {
        if (!HTM_WriteData(ctx, buf + cur, int32_t(m.offset - cur)) || !htmWriteStr(ctx, r->pszHighlightStart ? r->pszHighlightStart : "") ||
            !HTM_WriteData(ctx, buf + m.offset, int32_t(m.length)) || !htmWriteStr(ctx, r->pszHighlightEnd ? r->pszHighlightEnd : ""))
            return 6;
        cur = m.offset + m.length;
    }
    if (!HTM_WriteData(ctx, buf + cur, int32_t(size_t(len) - cur))) return 6;
    return done();
}
