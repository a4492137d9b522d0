#include "pdf/syntax/lexer.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pdf/base/brackets.h"
#include "pdf/context.h"

namespace {

// The bytes that end a token of the tokenizer: white space, the brackets
// ( ) < > [ ] and "/".
struct TokenEnds {
    bool is[256] = {};
    constexpr TokenEnds() {
        for (int c = 0; c < 256; ++c)
            is[c] = PDFIsWhite(static_cast<unsigned char>(c)) || PDFIsDelimiter(static_cast<unsigned char>(c)) || c == '/';
    }
};
constexpr TokenEnds kTokenEnds;

}  // namespace

int CPDFGetNextToken(const char* text, const char** next, char* token, int32_t length) {
    token[0] = '\0';
    if (text == nullptr || length < 1) {
        if (next) *next = text;
        return PDF_NOT_FOUND;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    int32_t i = 0;
    while (i < length && PDFIsWhite(p[i])) ++i;
    if (i >= length) {
        *next = text + length;
        return PDF_NOT_FOUND;
    }
    unsigned char c = p[i];
    int32_t end = i + 1;
    if (i != length - 1) {
        if (c == '<') {
            if (p[i + 1] == '<') end = i + 2;
        } else if (c == '>') {
            if (p[i + 1] == '>') end = i + 2;
            else while (end < length && !kTokenEnds.is[p[end]]) ++end;
        } else if (c != '(' && c != ')' && c != '[' && c != ']') {
            while (end < length && !kTokenEnds.is[p[end]]) ++end;
        }
    }
    int32_t n = end - i;
    if (n > PDF_TOKEN_MAX) {
        *next = text + end;
        return PDF_MALFORMED;
    }
    if (n <= 8) {
        for (int32_t k = 0; k < n; ++k) token[k] = text[i + k];
    } else {
        memcpy(token, text + i, n);
    }
    token[n] = '\0';
    while (end < length && PDFIsWhite(p[end])) ++end;
    *next = text + end;
    return 1;
}

int CPDFGetPreToken(const char* position, const char** start, char* token, const char* lower) {
    token[0] = '\0';
    *start = lower;
    if (position - 1 <= lower) return PDF_NOT_FOUND;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(position - 1);
    const unsigned char* lo = reinterpret_cast<const unsigned char*>(lower);
    while (p > lo && PDFIsWhite(*p)) --p;
    if (p <= lo && PDFIsWhite(*p)) return PDF_NOT_FOUND;
    const unsigned char* first;
    unsigned char b = *p;
    if (b == ')' || b == ']') {
        first = p;
    } else if (b == '>') {
        first = (p > lo && p[-1] == '>') ? p - 1 : p;
    } else {
        first = p;
        while (first > lo && !PDFIsDelimiter(first[-1]) && !PDFIsWhite(first[-1])) --first;
    }
    long n = p - first + 1;
    if (n > PDF_TOKEN_MAX) return PDF_MALFORMED;
    memcpy(token, first, n);
    token[n] = '\0';
    *start = reinterpret_cast<const char*>(first);
    return 1;
}

int CPDFSkipSeperator(const char* text, int32_t* position, int32_t length) {
    while (*position < length && PDFIsWhite(static_cast<unsigned char>(text[*position]))) ++*position;
    return 1;
}


namespace {

// The first occurrence of needle (n bytes, n >= 1) in [from, end). Lookups
// search short texts for short keys many times over: memchr on the key's
// second byte (after a key's "/", a letter that is rarer than the slash)
// costs no set-up, where memmem prepares a shift table for every call. Long
// texts go to memmem, whose cost per byte stays low whatever the bytes are.
const char* FindBytes(const char* from, const char* end, const char* needle, size_t n) {
    if (end - from < static_cast<ptrdiff_t>(n)) return nullptr;
    constexpr ptrdiff_t kScanLimit = 65536;
    if (n == 1) return static_cast<const char*>(memchr(from, needle[0], static_cast<size_t>(end - from)));
    if (end - from > kScanLimit) return static_cast<const char*>(memmem(from, end - from, needle, n));
    // Anchored on needle[1]: a match starting at s has it at s + 1.
    const char* last = end - n;  // the last start that fits
    const char anchor = needle[1];
    for (const char* s = from; s <= last;) {
        const char* a = static_cast<const char*>(memchr(s + 1, anchor, static_cast<size_t>(last - s) + 1));
        if (a == nullptr) return nullptr;
        const char* start = a - 1;
        if (start[0] == needle[0] && memcmp(start + 2, needle + 2, n - 2) == 0) return start;
        s = start + 1;
    }
    return nullptr;
}

}  // namespace

char* PDFStrStrText(const char* keyword, int mode, const char* text, int64_t length) {
    size_t klen = keyword ? strlen(keyword) : 0;
    if (klen == 0 || text == nullptr || length <= 0 || static_cast<int64_t>(klen) > length) return nullptr;
    bool inlineImage = (strcmp(keyword, "BI") == 0 || strcmp(keyword, "EI") == 0);
    // A keyword that starts with a delimiter starts a new token whatever stands before it:
    // "/Encrypt 5 0 R/ID" holds the key /ID.
    bool opensToken = strchr("/<[(", keyword[0]) != nullptr;
    unsigned char lastOwn = static_cast<unsigned char>(keyword[klen - 1]);
    const char* end = text + length;
    const char* from = text;
    while (from + klen <= end) {
        const char* hit = FindBytes(from, end, keyword, klen);
        if (hit == nullptr) return nullptr;
        if (mode == 0) return const_cast<char*>(hit);
        const unsigned char* h = reinterpret_cast<const unsigned char*>(hit);
        bool startOk, endOk;
        if (inlineImage) {
            startOk = (hit == text) || PDFIsLineSpace(h[-1]);
            endOk = (hit + klen == end) || PDFIsLineSpace(h[klen]);
        } else {
            startOk = (hit == text) || opensToken || PDFMayPrecedeKeyword(h[-1]);
            endOk = (hit + klen == end) || PDFMayFollowKeyword(h[klen]) || PDFMayFollowKeyword(lastOwn);
        }
        if (startOk && endOk) return const_cast<char*>(hit);
        from = hit + 1;
    }
    return nullptr;
}

char* CPDFStrStr(const char* keyword, int mode, const PDFStringBuffer* buf) {
    return PDFStrStrText(keyword, mode, buf->pData, buf->nLength);
}

char* CPDFStrStr2(const char* pattern, int32_t patternLength, const char* text, int32_t length) {
    if (patternLength < 1 || patternLength > length || text == nullptr) return nullptr;
    bool allZero = true;
    for (int32_t i = 0; i < patternLength; ++i) allZero = allZero && pattern[i] == 0;
    if (allZero) return nullptr;
    return const_cast<char*>(FindBytes(text, text + length, pattern, static_cast<size_t>(patternLength)));
}

int CPDFIsNumericString(const char* text) {
    for (const char* p = text; *p; ++p) {
        if (!PDFIsNumberChar(static_cast<unsigned char>(*p))) return 0;
    }
    return 1;
}

int CPDFIsNumericDEPRECATED(int c) { return c >= 0 && c <= 255 && PDFIsNumberChar(static_cast<unsigned char>(c)); }
int CPDFIsTokenCharDEPRECATED(int c) { return c >= 33 && c <= 126; }
int CPDFIsHexDEPRECATED(int c) { return c >= 0 && c <= 255 && PDFIsHexDigit(static_cast<unsigned char>(c)); }
int CPDFIsOperandDEPRECATED(const char* text) {
    return text != nullptr && (PDFIsNumberChar(static_cast<unsigned char>(text[0])) || text[0] == '/');
}

int CPDFGetParentheseContent(PDFContext*, const char** position, const char* last) {
    if (position == nullptr || *position == nullptr) return PDF_MALFORMED;
    const char* close = PDFLiteralStringEnd(*position, last + 1);
    if (close == nullptr) return PDF_MALFORMED;
    *position = close;
    return 1;
}

int CPDFGetDictEnd(PDFContext*, const char** end, const PDFStringBuffer* buf) {
    if (buf->nLength <= 0 || buf->pData == nullptr) return 0;
    const char* text = buf->pData;
    const char* last = text + buf->nLength - 1;
    const char* open = PDFStrStrText("<<", 0, text, buf->nLength);
    if (open == nullptr) {
        *end = last;
        return PDF_NOT_FOUND;
    }
    PDFBracketScan scan = PDFMatchBracket(open, last + 1);
    if (scan.nFault == PDF_BRACKET_CLOSED) {
        *end = scan.pEnd - 2;
        return 1;
    }
    // A literal string left open reports "not found", but only when it opens
    // two or more bytes before the last: a "(" nearer the end cannot hide the
    // ">>" of a dictionary that is not closed anyway.
    if (scan.nFault == PDF_BRACKET_STRING_UNCLOSED && *scan.pFault == '(' && last - scan.pFault >= 2) {
        *end = last;
        return PDF_NOT_FOUND;
    }
    return PDF_MALFORMED;
}

uint32_t CPDFByteToInt(PDFContext*, int32_t count, const unsigned char* bytes) {
    uint32_t v = 0;
    for (int32_t i = 0; i < count; ++i) v = (v << 8) | bytes[i];
    return v;
}

double CPDFNormalizeAngle(double angle) {
    if (!std::isfinite(angle)) return 0;
    // Bring negative angles up in one step: a huge value must not loop.
    if (angle < 0) {
        double turns = std::ceil(-angle / 360.0);
        angle += turns * 360.0;
        if (angle < 0) angle = 0;
    }
    if (angle >= 360) angle = std::fmod(std::trunc(angle), 360.0);
    return angle;
}

double CPDFRound2(double value) {
    char text[100];
    snprintf(text, sizeof text, "%.2f", value);
    return atof(text);
}

double PDFParseReal(const char* text) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = text;
    bool neg = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    // The whole digits, then those after one point; past 15 digits in all
    // the value is strtod's (the mantissa then wraps, but is not used).
    uint64_t mantissa = 0;
    const char* first = p;
    for (; *p >= '0' && *p <= '9'; ++p) mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
    int digits = static_cast<int>(p - first > 16 ? 16 : p - first), fraction = 0;
    if (*p == '.') {
        const char* point = ++p;
        for (; *p >= '0' && *p <= '9' && digits + (p - point) <= 15; ++p)
            mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
        fraction = static_cast<int>(p - point);
        digits += fraction;
        if (*p >= '0' && *p <= '9') return atof(text);
    }
    if (digits > 15) return atof(text);
    // Exponents, hexadecimal, infinities, white space before the number and
    // strings without digits are strtod's to read.
    if (digits == 0 || *p == 'e' || *p == 'E' || *p == 'x' || *p == 'X' || *p == 'n' || *p == 'N' || *p == 'i' ||
        *p == 'I' || *p == 'p' || *p == 'P')
        return atof(text);
    double v = static_cast<double>(mantissa) / kPowers[fraction];
    return neg ? -v : v;
}

int64_t PDFTokenToInt(const char* token) {
    const char* p = token;
    bool neg = false;
    while (*p == '-') { neg = !neg; ++p; }
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (v > (INT64_MAX - 9) / 10) { v = INT64_MAX; break; }
        v = v * 10 + (*p - '0');
    }
    return neg ? -v : v;
}
