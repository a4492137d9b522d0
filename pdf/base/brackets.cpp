#include "pdf/base/brackets.h"

#include <cstring>

const char* PDFLiteralStringEnd(const char* from, const char* end) {
    int depth = 1;
    bool escaped = false;
    for (const char* p = from; p < end; ++p) {
        const char c = *p;
        if (escaped) {
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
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
