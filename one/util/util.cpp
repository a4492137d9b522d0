/*
 * Decodes numbers from raw bytes, picks host character sets by language, and turns GUIDs into text
 * and back. The functions share no state.
 */
#include "one/util/util.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "one/util/status.h"

namespace jotbinder {

uint64_t Util::readLE(const uint8_t* p, int n) {
    uint64_t v = 0;
    // Runs from the last byte down so that p[0] ends up lowest: 01 02 gives 0x02, then 0x0201.
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

uint64_t Util::readBE(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

float Util::readFloatLE(const uint8_t* p) {
    uint32_t bits = readIntLE(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

uint32_t Util::getCharset(uint32_t language) {
    switch (language) {
    case 2067: return kCharsetWindows1257;  // Dutch (Belgium)
    case 1031: return kCharsetWindows1250;  // German
    default: return kCharsetWindows1252;
    }
}

namespace {

// One hexadecimal group as strtoul reads it: leading white space and a sign
// accepted, reading stops at the first non-digit, no digit gives 0. Only the
// two characters of the group are looked at.
uint8_t hexGroup(const char* s) {
    char buf[3] = {s[0], s[1], 0};
    const char* p = buf;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    unsigned v = 0;
    for (; std::isxdigit(static_cast<unsigned char>(*p)); ++p)
        v = v * 16 + unsigned(std::isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : (std::tolower(*p) - 'a' + 10));
    // Negation wraps as unsigned and the return keeps the low byte, so "-5" gives 0xFB.
    if (negative) v = 0u - v;
    return uint8_t(v);
}

}  // namespace

uint32_t Util::convertStringToGuid(const char* text, uint8_t guid[16]) {
    // Longer text passes and its tail is ignored; on failure guid is left untouched.
    if (text == nullptr || std::strlen(text) < kGuidTextLength) return kMalformed;
    // Each digit pair's offset in the text, and below it the byte that pair fills. The pair at
    // offset 1 goes to byte 3, because the first three groups are stored little-endian.
    static constexpr int kPos[16] = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};
    static constexpr int kByte[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 16; ++i) guid[kByte[i]] = hexGroup(text + kPos[i]);
    return kOk;
}

std::string Util::convertGuidToString(const uint8_t g[16]) {
    // The 38 characters and the terminator fill this exactly.
    char buf[kGuidTextLength + 1];
    std::snprintf(buf, sizeof buf, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g[3], g[2],
                  g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
    return buf;
}

}  // namespace jotbinder
