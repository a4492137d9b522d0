// Tokens, dictionary keys, numbers and references for the filter code.
#include "filter_syntax.h"
#include "pdf/base/brackets.h"
#include "pdf/base/char_class.h"
#include "pdf/result_codes.h"

#include <cstdlib>
#include <cstring>

namespace {

// The end of the string, array or dictionary that opens at pos (just after
// its closing bracket), or PDF_NONE when it is not closed.
int32_t ItemEnd(const char* text, int32_t length, int32_t pos) {
    const char* close = PDFMatchBracket(text + pos, text + length).pEnd;
    return close != nullptr ? int32_t(close - text) : PDF_NONE;
}

}  // namespace

// Skips white space and comments, then picks the token's end from its first byte. The text starts
// empty and is filled in last, so a -3 or -4 result leaves szText empty. Offsets are set even for
// -4, which lets a caller step past an over-long token.
int32_t PDFFilterNextToken(const char* text, int32_t length, int32_t pos, PDFFilterToken* token) {
    token->szText[0] = 0;
    while (pos < length) {
        if (PDFIsWhite(text[pos])) {
            ++pos;
        } else if (text[pos] == '%') {  // a comment runs to the end of the line
            while (pos < length && text[pos] != 10 && text[pos] != 13) ++pos;
        } else {
            break;
        }
    }
    token->nStart = token->nEnd = pos;
    if (pos >= length) return PDF_NOT_FOUND;
    char c = text[pos];
    int32_t end;
    // "<<" has to be tested before the single "<" below, or a dictionary would be swallowed whole
    // as if it were a hex string.
    if (c == '<' && pos + 1 < length && text[pos + 1] == '<') {
        end = pos + 2;
    } else if (c == '>' && pos + 1 < length && text[pos + 1] == '>') {
        end = pos + 2;
    } else if (c == '(' || c == '<') {
        // A string not closed runs to the end of the text.
        end = ItemEnd(text, length, pos);
        if (end == PDF_NONE) end = length;
    } else if (PDFIsSyntaxDelimiter(c) && c != '/') {
        // The slash is left out here because it begins a name, and the loop below stops at the
        // next one: "/A/B" gives "/A" and then "/B".
        end = pos + 1;
    } else {
        end = pos + 1;
        while (end < length && !PDFIsWhite(text[end]) && !PDFIsSyntaxDelimiter(text[end])) ++end;
    }
    token->nEnd = end;
    int32_t n = end - pos;
    bool isString = c == '(' || (c == '<' && n > 1 && text[pos + 1] != '<');
    // 98 characters plus the NUL fit in szText. Strings are cut to that length instead of being
    // refused, while nEnd still points past the whole string.
    if (n >= 99 && !isString) return PDF_MALFORMED;
    if (n > 98) n = 98;
    std::memcpy(token->szText, text + pos, static_cast<size_t>(n));
    token->szText[n] = 0;
    return 1;
}

// Walks the tokens once, keeping the open brackets on a stack, and compares a token with key only
// where the scope allows. Strings arrive as single tokens, so brackets inside them never touch the
// stack.
int32_t PDFFilterFindKey(const char* text, int32_t length, const char* key, PDFKeyScope scope) {
    // Nesting: dictionaries and arrays on one stack, innermost last.
    char stack[64];
    int depth = 0;
    int dictsOpen = 0;
    bool seenDictionary = false;
    PDFFilterToken tok;
    int32_t pos = 0;
    while (PDFFilterNextToken(text, length, pos, &tok) != PDF_NOT_FOUND) {
        // Moves on by at least one byte, so the loop ends even if a token came back with no
        // length.
        pos = tok.nEnd > tok.nStart ? tok.nEnd : tok.nStart + 1;
        const char* s = tok.szText;
        if (s[0] == 0) continue;  // an over-long token: not a key
        bool isKey = false;
        if (std::strcmp(s, "<<") == 0 || std::strcmp(s, "[") == 0) {
            // A 65th open level would overrun the stack, so the search gives up with -1.
            if (depth == int(sizeof stack)) return PDF_NONE;
            stack[depth++] = s[0];
            if (s[0] == '<') {
                ++dictsOpen;
                seenDictionary = true;
            }
        } else if (std::strcmp(s, ">>") == 0 || std::strcmp(s, "]") == 0) {
            if (depth == 0) return PDF_NONE;
            if (stack[--depth] == '<') --dictsOpen;
            // Once the first dictionary and whatever encloses it are closed, later dictionaries in
            // the text must not supply the key.
            if (scope == PDFKeyScope::kOuterDictionary && seenDictionary && depth == 0) return PDF_NONE;
        } else if (scope == PDFKeyScope::kInlineImage) {
            if (depth == 0 && std::strcmp(s, "ID") == 0) return PDF_NONE;
            isKey = depth == 0;
        } else if (depth > 0 && stack[depth - 1] == '<' && dictsOpen == 1) {
            // A key of an outermost dictionary: for the outer dictionary of an
            // object, one that no array holds.
            bool inArray = false;
            // In "[<</K 1>>]" the stack at /K is "[<", so the key counts for kAnyDictionary but
            // not for kOuterDictionary.
            for (int i = 0; i < depth - 1; ++i) inArray |= stack[i] == '[';
            isKey = !inArray || scope == PDFKeyScope::kAnyDictionary;
        } else if (depth == 0 && !seenDictionary && std::strcmp(s, "stream") == 0) {
            return PDF_NONE;
        }
        if (isKey && std::strcmp(s, key) == 0) {
            PDFFilterToken value;
            // Only the end of the text counts as a missing value; an over-long value still has a
            // valid start offset.
            if (PDFFilterNextToken(text, length, tok.nEnd, &value) == PDF_NOT_FOUND) return PDF_NONE;
            return value.nStart;
        }
    }
    return PDF_NONE;
}

// The form is checked by hand because strtod alone would also take "1e5" or "inf". "-3.7" gives
// -3, "+.5" gives 0 and "." is refused; value is written only on success.
bool PDFFilterParseInt(const char* token, int32_t* value) {
    const char* p = token;
    if (*p == '+' || *p == '-') ++p;
    bool digits = false;
    while (*p >= '0' && *p <= '9') {
        ++p;
        digits = true;
    }
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') {
            ++p;
            digits = true;
        }
    }
    if (!digits || *p != 0) return false;
    double v = std::strtod(token, nullptr);
    // The range is tested while still a double, since converting an out-of-range double to int32_t
    // is undefined.
    if (v > 2147483647.0 || v < -2147483648.0) return false;
    *value = static_cast<int32_t>(v);
    return true;
}

bool PDFFilterParseRef(const char* text, int32_t length, int32_t pos, uint32_t* objnum) {
    PDFFilterToken a, b, c;
    if (PDFFilterNextToken(text, length, pos, &a) != 1) return false;
    if (PDFFilterNextToken(text, length, a.nEnd, &b) != 1) return false;
    if (PDFFilterNextToken(text, length, b.nEnd, &c) != 1) return false;
    int32_t num, gen;
    if (!PDFFilterParseInt(a.szText, &num) || !PDFFilterParseInt(b.szText, &gen)) return false;
    // PDFFilterParseInt would read "1.0" as 1, so a point in the object number is refused
    // separately. "12 0 R" gives 12.
    if (std::strcmp(c.szText, "R") != 0 || num < 1 || std::strchr(a.szText, '.')) return false;
    *objnum = static_cast<uint32_t>(num);
    return true;
}

int32_t PDFFilterDictEnd(const char* text, int32_t length, int32_t pos) {
    PDFFilterToken tok;
    if (PDFFilterNextToken(text, length, pos, &tok) != 1 || std::strcmp(tok.szText, "<<") != 0) return PDF_NONE;
    // Matching starts at the "<<" itself, not at pos, which may lie on white space before it.
    return ItemEnd(text, length, tok.nStart);
}

// For "12 0 obj<<" the third token stops at the bracket and the result is 8. num is only scratch:
// both numbers are checked for form and then dropped.
int32_t PDFFilterSkipObjHeader(const char* text, int32_t length) {
    PDFFilterToken a, b, c;
    int32_t num;
    if (PDFFilterNextToken(text, length, 0, &a) != 1 || !PDFFilterParseInt(a.szText, &num)) return 0;
    if (PDFFilterNextToken(text, length, a.nEnd, &b) != 1 || !PDFFilterParseInt(b.szText, &num)) return 0;
    if (PDFFilterNextToken(text, length, b.nEnd, &c) != 1 || std::strcmp(c.szText, "obj") != 0) return 0;
    return c.nEnd;
}
