#include "common/markup/markup_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/markup/markup_escape.h"
#include "common/utf8_write.h"

void mkAppendUtf8(std::string* out, uint32_t cp) { docsuite::AppendUtf8(out, cp & 0x1FFFFF); }

std::string mkVFormat(const char* fmt, va_list ap) {
    char buf[512];
    va_list copy;
    va_copy(copy, ap);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    std::string r;
    if (n >= 0 && size_t(n) < sizeof buf) {
        r.assign(buf, size_t(n));
    } else if (n >= 0) {
        r.resize(size_t(n) + 1);
        vsnprintf(r.data(), r.size(), fmt, copy);
        r.resize(size_t(n));
    }
    va_end(copy);
    return r;
}

std::string mkFormat(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string r = mkVFormat(fmt, ap);
    va_end(ap);
    return r;
}

std::string mkEscape(tag_TPZAPIServices* s, const char* text, size_t n) {
    std::string r;
    if (!text) return r;
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = uint8_t(text[i]);
        if (c >= 0x80 && i + 1 < n && xmlIsTrailByte(uint8_t(text[i + 1])) && s && s->fpIsLeadByte &&
            s->fpIsLeadByte(s, c, s->nOutCharSet)) {
            r += char(c);
            r += text[++i];
            continue;
        }
        if (xmlIsInvalidControl(c)) continue;
        if (const char* ref = xmlMarkupReference(c))
            r += ref;
        else
            r += char(c);
    }
    return r;
}

std::string mkCssString(const char* name) {
    std::string r;
    for (const char* p = name; p && *p; ++p) {
        uint8_t c = uint8_t(*p);
        if (c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
            c == '-' || c == '_')
            r += char(c);
        else if (c >= 0x20 && c != 0x7F)
            r += mkFormat("\\%x ", c);
    }
    return r;
}

std::string mkFieldDate(tag_TPZAPIServices* s, uint8_t i, bool xmlTable) {
    static const uint8_t low[] = {82, 60, 49, 64, 81, 77, 78, 87, 88, 17, 53};
    static const uint8_t mid[] = {7, 9, 14, 3, 5, 11};
    static const uint8_t h48[] = {89, 90, 91, 92, 93, 94, 95, 42};
    static const uint8_t h64[] = {96, 97, 98, 99, 100, 101, 102, 103};
    uint32_t code = 17;
    if (i <= 10)
        code = low[i];
    else if (i >= 32 && i <= 37)
        code = xmlTable && i == 35 ? 7 : mid[i - 32];
    else if (i >= 48 && i <= 55)
        code = h48[i - 48];
    else if (i >= 64 && i <= 71)
        code = h64[i - 64];
    char buf[81] = {};
    tag_RQ_I18NSTR out{buf, 80, 0};
    if (!s->fpFormatDateTime || !s->fpFormatDateTime(s, nullptr, code, s->nOutCharSet, 0, &out)) buf[0] = 0;
    if (strchr(buf, '#')) {
        memset(buf, 0, sizeof buf);
        out = tag_RQ_I18NSTR{buf, 80, 0};
        if (!s->fpFormatDateTime(s, nullptr, i < 48 ? 14 : 54, s->nOutCharSet, 0, &out)) buf[0] = 0;
    }
    buf[80] = 0;
    return buf;
}

bool mkNextEmailAddress(const uint8_t* cur, const uint8_t* end, const uint8_t** startOut, const uint8_t** stopOut) {
    const uint8_t* at = cur;
    while (at < end && *at != '@') ++at;
    if (at >= end) return false;
    const uint8_t* start = at;
    while (start > cur && start[-1] != ' ' && start[-1] != ':' && start[-1] != '?' && start[-1] != '\n' &&
           start[-1] != '\t' && start[-1] != '<')
        --start;
    const uint8_t* stop = at + 1;
    while (stop < end && *stop != ' ' && *stop != '?' && *stop != '\n' && *stop != '\t') ++stop;
    if (stop > start && stop[-1] == '.') --stop;
    const bool secondAt = memchr(at + 1, '@', size_t(stop - (at + 1))) != nullptr;
    const bool dot = memchr(at + 1, '.', size_t(stop - (at + 1))) != nullptr;
    if (stop - start < 6 || secondAt || !dot || at == start) return false;
    *startOut = start;
    *stopOut = stop;
    return true;
}
