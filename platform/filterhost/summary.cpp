// `info --json`: the reader's summary-information record as JSON.
#include "platform/filterhost/summary.h"

#include <cstdio>
#include <cstring>

#include "common/i18n.h"
#include "common/summary_info.h"

namespace filterhost {
namespace {

constexpr uint32_t kUtf8 = 53;
constexpr uint32_t kUtf16 = 51;
constexpr uint32_t kReplacement = '?';

std::string escape(const std::string& v) {
    std::string out;
    for (unsigned char c : v) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char b[8];
            snprintf(b, sizeof b, "\\u%04x", c);
            out += b;
        } else {
            out += char(c);
        }
    }
    return out;
}

// Text of an element in UTF-8 through the host's two-call conversions.
// The text in double quotes, built by appending: GCC 12 at -O3 warns falsely
// about the copies of a literal-plus-string sum.
std::string quoted(const std::string& v) {
    std::string r;
    r.reserve(v.size() + 2);
    r += '"';
    r += v;
    r += '"';
    return r;
}

std::string toUtf8(tag_TPZAPIServices* g, const uint8_t* p, size_t bytes, bool utf16, uint32_t charSet) {
    if (p == nullptr || bytes == 0) return {};
    size_t n = bytes;
    if (utf16) {
        n = 0;
        while (n + 1 < bytes && (p[n] | p[n + 1])) n += 2;
    } else {
        while (n > 0 && p[n - 1] == 0) --n;
    }
    std::string in(reinterpret_cast<const char*>(p), n);
    tag_RQ_I18NSTR src{};
    src.pcString = in.data();
    src.nLength = int32_t(in.size());
    tag_RQ_I18NSTR out{};
    g->fpSetOutputCharSet(g, kUtf8);
    int ok = utf16 ? g->fpUNICODEtoX(g, &src, &out, kReplacement, 0)
                   : g->fpYtoX(g, charSet, &src, &out, kReplacement);
    std::string result;
    if (ok && out.nLength > 0) {
        result.resize(size_t(out.nLength) + 2);
        tag_RQ_I18NSTR dst{};
        dst.pcString = result.data();
        dst.nLength = int32_t(result.size());
        ok = utf16 ? g->fpUNICODEtoX(g, &src, &dst, kReplacement, 0)
                   : g->fpYtoX(g, charSet, &src, &dst, kReplacement);
        result.resize(ok && dst.nLength >= 0 ? size_t(dst.nLength) : 0);
    }
    g->fpSetOutputCharSet(g, 0);
    return result;
}

}  // namespace

std::string summaryJson(ReaderSession& s) {
    SourceHandle* h = s.handle();
    if (h == nullptr || s.kind() == nullptr || !s.kind()->hasPageNames || h->fpGetSummaryInfoEx == nullptr) return {};
    tag_RQSummaryInfoEx rec{0, nullptr};
    if (h->fpGetSummaryInfoEx(h, &rec, 0) != 1) return {};
    tag_TPZAPIServices* g = s.profile().pGenServices;
    _GFTPgfifServices* t = s.profile().pObjServices;
    const uint32_t docSet = s.profile().nCharSet;
    std::string out = "[";
    bool first = true;
    for (int32_t i = 0; i < rec.nElems; ++i) {
        RQSumInfoElemEx& e = rec.pElems[i];
        if (!e.bSet) continue;
        const auto* block = reinterpret_cast<const uint8_t*>(uintptr_t(e.uValue));
        std::string value;
        switch (e.nType) {
            case RQSUM_STRING8:
                value = quoted(escape(toUtf8(g, block, block ? strlen(reinterpret_cast<const char*>(block)) : 0, false, docSet)));
                break;
            case RQSUM_UTF16:
                value = quoted(escape(toUtf8(g, block, 65536, true, kUtf16)));
                break;
            case RQSUM_INTEGER:
                value = std::to_string(int64_t(e.uValue));
                break;
            case RQSUM_BOOLEAN:
                value = std::to_string(e.uValue);
                break;
            case RQSUM_FILETIME:
            case RQSUM_VALUE64: {
                uint64_t v = 0;
                if (block) memcpy(&v, block, 8);
                value = std::to_string(v);
                break;
            }
            default:
                continue;
        }
        char head[64];
        snprintf(head, sizeof head, "{\"slot\":%d,\"name\":\"", i);
        if (!first) out += ',';
        out += head;
        out += escape(e.pcType ? e.pcType : "");
        out += "\",\"type\":";
        out += std::to_string(e.nType);
        out += ",\"value\":";
        out += value;
        out += '}';
        first = false;
    }
    out += "]";
    // The record's blocks are the caller's to release.
    for (int32_t i = 0; i < rec.nElems; ++i) {
        RQSumInfoElemEx& e = rec.pElems[i];
        if (e.bSet && e.nType != RQSUM_INTEGER && e.nType != RQSUM_BOOLEAN)
            t->GFfree(t, reinterpret_cast<void*>(uintptr_t(e.uValue)));
        if (e.pcType) t->GFfree(t, e.pcType);
    }
    if (rec.pElems) t->GFfree(t, rec.pElems);
    return out;
}

}  // namespace filterhost
