#include "pdf/base/brackets.h"

#include <cstring>
#include <initializer_list>

namespace {

// The bytes that change a literal string's depth or escape the next byte;
// runs of all other bytes are passed over by one table test each.
struct LiteralSpecials {
    bool is[256] = {};
    constexpr LiteralSpecials() { is[uint8_t('\\')] = is[uint8_t('(')] = is[uint8_t(')')] = true; }
};
constexpr LiteralSpecials kLiteralSpecials;

}  // namespace

const char* PDFLiteralStringEnd(const char* from, const char* end) {
    int depth = 1;
    for (const char* p = from; p < end; ++p) {
        while (!kLiteralSpecials.is[static_cast<uint8_t>(*p)])
            if (++p == end) return nullptr;
        const char c = *p;
        if (c == '\\') {
            if (++p == end) return nullptr;  // the escaped byte counts for nothing
        } else if (c == '(') {
            ++depth;
        } else if (--depth == 0) {
            return p + 1;
        }
    }
    return nullptr;
}

namespace {

const char* HexStringEnd(const char* from, const char* end) {
    const void* close = std::memchr(from, '>', static_cast<size_t>(end - from));
    return close != nullptr ? static_cast<const char*>(close) + 1 : nullptr;
}

bool IsPair(const char* p, const char* end, char c) { return p + 1 < end && p[0] == c && p[1] == c; }

// The bytes the bracket scan looks at; all others (numbers, names, white
// space between the items) only move it on.
struct BracketSpecials {
    bool is[256] = {};
    constexpr BracketSpecials() {
        for (char c : {'<', '>', '(', '%', '[', ']'}) is[static_cast<uint8_t>(c)] = true;
    }
};
constexpr BracketSpecials kBracketSpecials;

}  // namespace

PDFBracketScan PDFMatchBracket(const char* open, const char* end) {
    const PDFBracketScan unclosed{nullptr, PDF_BRACKET_UNCLOSED, open};
    if (open == nullptr || open >= end) return unclosed;
    if (*open == '(' || (*open == '<' && !IsPair(open, end, '<'))) {
        const char* q = *open == '(' ? PDFLiteralStringEnd(open + 1, end) : HexStringEnd(open + 1, end);
        if (q == nullptr) return {nullptr, PDF_BRACKET_STRING_UNCLOSED, open};
        return {q, PDF_BRACKET_CLOSED, nullptr};
    }
    const bool dictionary = IsPair(open, end, '<');
    if (!dictionary && *open != '[') return unclosed;
    int64_t depth = 1;
    const char* p = open + (dictionary ? 2 : 1);
    while (p < end) {
        while (!kBracketSpecials.is[static_cast<uint8_t>(*p)])
            if (++p == end) return unclosed;
        const char c = *p;
        if (IsPair(p, end, '<')) {
            if (dictionary) ++depth;
            p += 2;
        } else if (IsPair(p, end, '>')) {
            p += 2;
            if (dictionary && --depth == 0) return {p, PDF_BRACKET_CLOSED, nullptr};
        } else if (c == '(' || c == '<') {
            const char* q = c == '(' ? PDFLiteralStringEnd(p + 1, end) : HexStringEnd(p + 1, end);
            if (q == nullptr) return {nullptr, PDF_BRACKET_STRING_UNCLOSED, p};
            p = q;
        } else if (c == '%') {
            while (p < end && *p != '\n' && *p != '\r') ++p;
        } else {
            ++p;
            if (dictionary) continue;
            if (c == '[') ++depth;
            else if (c == ']' && --depth == 0) return {p, PDF_BRACKET_CLOSED, nullptr};
        }
    }
    return unclosed;
}
