// Small text services of the general table: markup escaping, copies, lower
// case, font names, date formatting, the failure log and sub-allocators.
#include <ctime>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/host_state.h"

namespace gfhost {
namespace {

// Fills text entries of the general service table; installTextSlots stores the function pointers
// through which callers reach the rest. Escaped and duplicated strings are allocated on the
// General heap and handed to the caller, while blocks taken from a pool stay listed in it until
// destroyPool frees them with the pool. Font names and log messages live in the host state found
// from the table, and without that state a name comes back empty and a message is dropped.
bool invalidControl(uint8_t c) { return c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D; }

// Escapes the markup characters with references that XML and HTML both read
// and drops the control characters XML does not allow; the trail byte of a
// double-byte character of the output set is copied as it is.
int escapeMarkup(tag_TPZAPIServices* g, tag_RQ_I18NSTR* in, tag_RQ_I18NSTR* out, uint32_t) {
    // A null input pointer passes only with length zero, which yields an empty result.
    if (!g || !in || !out || in->nLength < 0 || (in->nLength && !in->pcString)) return 0;
    std::string r;
    r.reserve(size_t(in->nLength));
    for (int32_t i = 0; i < in->nLength; ++i) {
        uint8_t c = uint8_t(in->pcString[i]);
        // The pair is copied before the switch, so its trail byte is never taken for markup or a
        // control character. A lead byte that ends the input has no partner and is handled as a
        // single byte.
        if (isLeadByte(c, g->nOutCharSet) && i + 1 < in->nLength) {
            r.push_back(char(c));
            r.push_back(in->pcString[++i]);
            continue;
        }
        switch (c) {
        case '<': r += "&lt;"; break;
        case '>': r += "&gt;"; break;
        case '&': r += "&amp;"; break;
        case '"': r += "&quot;"; break;
        case '\'': r += "&#39;"; break;
        default:
            if (!invalidControl(c)) r.push_back(char(c));
        }
    }
    if (r.size() > size_t(INT32_MAX - 1)) return 0;
    if (out->pcString) {
        if (out->nLength < 0 || r.size() > size_t(out->nLength)) return 0;
    } else {
        // A null output pointer asks for a block, which the caller then owns; the extra byte gives
        // even an empty result a terminator.
        out->pcString = static_cast<char*>(heapCalloc(1, int64_t(r.size()) + 1, HeapKind::General));
        if (!out->pcString) return 0;
    }
    memcpy(out->pcString, r.data(), r.size());
    if (r.size() < size_t(INT32_MAX)) out->pcString[r.size()] = 0;
    out->nLength = int32_t(r.size());
    return 1;
}

char* strDup(tag_TPZAPIServices*, const char* text) {
    if (!text) return nullptr;
    size_t n = strlen(text);
    char* c = static_cast<char*>(heapAlloc(int64_t(n) + 1, HeapKind::General));
    if (c) memcpy(c, text, n + 1);
    return c;
}

char* strLower(tag_TPZAPIServices*, char* text) {
    if (!text) return nullptr;
    for (char* p = text; *p; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = char(*p - 'A' + 'a');
    return text;
}

void getFontName(tag_TPZAPIServices* g, int32_t font, char* out) {
    if (!out) return;
    // Cleared before the lookups, so a missing state or an unknown font leaves an empty name.
    out[0] = 0;
    Host::State* s = stateOf(g);
    if (!s) return;
    auto it = s->fonts.find(font);
    if (it == s->fonts.end()) return;
    // At most 32 bytes are copied, so the caller's buffer needs 33 with the terminator.
    size_t n = std::min<size_t>(it->second.size(), 32);
    memcpy(out, it->second.data(), n);
    out[n] = 0;
}

// The time record is a struct tm; null means now. Every format code gives
// "YYYY-MM-DD HH:MM:SS".
int formatDateTime(tag_TPZAPIServices*, const void* time, uint32_t, uint32_t, uint32_t, tag_RQ_I18NSTR* out) {
    if (!out) return 0;
    struct tm t {};
    if (time) {
        t = *static_cast<const struct tm*>(time);
    } else {
        time_t now = ::time(nullptr);
        gmtime_r(&now, &t);
    }
    char buf[80];
    size_t n = strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &t);
    // The first call only measures. The length excludes the terminator: for "2024-01-02 03:04:05"
    // it is 19, and the second call must offer at least 20.
    if (!out->pcString) {
        out->nLength = int32_t(n);
        return 1;
    }
    if (out->nLength <= int32_t(n)) return 0;
    memcpy(out->pcString, buf, n + 1);
    out->nLength = int32_t(n);
    return 1;
}

void logMessage(tag_TPZAPIServices* g, const char* text) {
    Host::State* s = stateOf(g);
    if (s && text) s->log.emplace_back(text);
}

// The record handed out sits inside the Pool, and its pPrivate points back to the whole, which is
// how poolAlloc and destroyPool find the block list.
struct Pool {
    GFPool record;
    std::vector<void*> blocks;
};

void* poolAlloc(GFPool* p, int64_t size) {
    if (!p || size < 0) return nullptr;
    auto* pool = static_cast<Pool*>(p->pPrivate);
    // A request for zero bytes still gets a block of its own.
    void* b = heapCalloc(1, size ? size : 1, HeapKind::General);
    if (b) pool->blocks.push_back(b);
    return b;
}

GFPool* createPool(tag_TPZAPIServices*, uint32_t, uint32_t, uint32_t* error) {
    auto* pool = new Pool;
    pool->record.pPrivate = pool;
    pool->record.fpAlloc = poolAlloc;
    if (error) *error = 0;
    return &pool->record;
}

void destroyPool(tag_TPZAPIServices*, GFPool* p) {
    if (!p) return;
    auto* pool = static_cast<Pool*>(p->pPrivate);
    for (void* b : pool->blocks) heapFree(b, HeapKind::General);
    delete pool;
}

}  // namespace

void installTextSlots(tag_TPZAPIServices* g) {
    g->fpEscapeMarkup = escapeMarkup;
    g->fpStrDup = strDup;
    g->fpStrLower = strLower;
    g->fpGetFontName = getFontName;
    g->fpFormatDateTime = formatDateTime;
    g->fpLogMessage = logMessage;
    g->fpCreatePool = createPool;
    g->fpDestroyPool = destroyPool;
}

}  // namespace gfhost
