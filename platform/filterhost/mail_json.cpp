/*
 * Prints a sub-file's metadata items as one JSON array. The outer loop writes label, tag and type
 * for each item and leaves the value to a switch on the item's type, where an absent, unknown or
 * unconvertible value becomes null. Text passes through UTF-8 conversion and then JSON escaping,
 * in that order.
 */
#include "platform/filterhost/mail_json.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/filterhost/commands.h"
#include "platform/filterhost/extraction_names.h"
#include "platform/host/host_state.h"

namespace filterhost {
namespace {

// FILETIME counts 100-nanosecond steps from 1601; this is 1970 on that scale.
constexpr uint64_t kUnixEpochFileTime = 116444736000000000ull;

// Built piece by piece: GCC 12 at -O3 reports a false overlap in a literal put before a string.
std::string quoted(const std::string& v) {
    std::string s(1, '"');
    s += jsonEscape(v);
    s += '"';
    return s;
}

std::string timeText(uint64_t fileTime) {
    // Earlier times would wrap around in the unsigned subtraction below. A value 10000000 above
    // the epoch gives 1970-01-01T00:00:01Z.
    if (fileTime < kUnixEpochFileTime) return "null";
    time_t seconds = time_t((fileTime - kUnixEpochFileTime) / 10000000ull);
    struct tm t;
    char b[32];
    if (!gmtime_r(&seconds, &t) || !strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%SZ", &t)) return "null";
    return quoted(b);
}

std::string valueJson(const tag_RQMetadataItem& m, uint32_t charset) {
    if (!m.bPresent) return "null";
    const auto* p = static_cast<const char*>(m.pValue);
    switch (m.nType) {
    case RQMETA_BOOL: return (m.nValue & 0xFFFFFFFF) ? "true" : "false";
    case RQMETA_INT32: return std::to_string(int32_t(uint32_t(m.nValue)));
    case RQMETA_INT64: return std::to_string(int64_t(m.nValue));
    case RQMETA_STRING8: {
        if (!p) return "null";
        // Ends at the first zero byte or at nLength, so the text needs no terminator.
        std::string v(p, strnlen(p, m.nLength));
        return quoted(utf8Name(v, charset));
    }
    case RQMETA_STRING16: {
        if (!p) return "null";
        // Counts bytes in pairs up to a zero pair; with a length of 5 the odd last byte is
        // ignored.
        size_t n = 0;
        while (n + 1 < m.nLength && (p[n] || p[n + 1])) n += 2;
        std::string v;
        if (!gfhost::iconvConvert("UTF-16LE", "UTF-8", p, n, '?', &v)) return "null";
        return quoted(v);
    }
    case RQMETA_TIME: {
        if (!p) return "null";
        uint64_t t;
        // Copied because the pointer may not be aligned for a 64-bit read.
        memcpy(&t, p, 8);
        return timeText(t);
    }
    case RQMETA_DOUBLE: {
        if (!p) return "null";
        double d;
        memcpy(&d, p, 8);
        char b[40];
        // Seventeen significant digits bring a double back exactly.
        snprintf(b, sizeof b, "%.17g", d);
        return b;
    }
    case RQMETA_BYTES: return "{\"bytes\":" + std::to_string(m.nLength) + "}";
    default: return "null";
    }
}

}  // namespace

std::string metadataJson(const tag_RQSubFileMetadata& r, uint32_t charset) {
    std::string out = "[";
    for (uint32_t i = 0; i < r.nCount && r.pItems; ++i) {
        const tag_RQMetadataItem* m = r.pItems[i];
        if (!m) continue;
        char tag[16];
        snprintf(tag, sizeof tag, "0x%08X", m->nPropTag);
        // The text is longer than "[" only after an item was written, so skipped null items leave
        // no stray comma.
        if (out.size() > 1) out += ",";
        out += "{\"label\":" + (m->pszLabel ? quoted(m->pszLabel) : std::string("null")) + ",\"tag\":\"" + tag +
               "\",\"type\":" + std::to_string(m->nType) + ",\"value\":" + valueJson(*m, charset) + "}";
    }
    return out + "]";
}

}  // namespace filterhost
