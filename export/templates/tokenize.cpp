/*
 * Finds the '$' macros in the template texts and records each as a keyword id with its position.
 * rqxTokenize walks the slots, takes the run of letters after each '$', looks it up by binary
 * search and appends a token to the slot's array. Tokens point into the template text, so that
 * text must stay in place while they are used. A new run resets the counts but reuses the arrays.
 */
#include "export/templates/tokenize.h"

#include <cctype>
#include <cstring>

namespace outfitter {

namespace {

// name holds 16 letters and a terminator, just enough for SPLITBLOCKNUMBER.
struct Keyword {
    uint32_t id;
    char name[17];
    uint8_t len;
};

// Sorted by name for the binary search.
constexpr Keyword kKeywords[29] = {
    {1, "ANCHOR", 6},        {2, "BASE", 4},         {3, "CHARSET", 7},     {4, "CONTENT", 7},
    {5, "ENDNOTE", 7},       {6, "ENDNOTEALL", 10},  {7, "FOOTER", 6},      {8, "FOOTERALL", 9},
    {9, "FOOTNOTE", 8},      {10, "FOOTNOTEALL", 11}, {11, "HEADER", 6},    {12, "HEADERALL", 9},
    {13, "MAINURL", 7},      {14, "NAME", 4},        {15, "NEXT", 4},       {16, "PREV", 4},
    {17, "SPLITBLOCKNUMBER", 16}, {18, "STYLESHEET", 10}, {19, "SUMMARY", 7}, {20, "TOC", 3},
    {21, "TOCB", 4},         {22, "TOCBE", 5},       {23, "TOCE", 4},       {24, "TOCPE", 5},
    {25, "TOCTE", 5},        {26, "TOPANCHOR", 9},   {27, "USERCB", 6},     {28, "USERSUMMARY", 11},
    {29, "XANCHOR", 7},
};

// One more than the longest name, so a run cut to this length cannot turn into a match.
constexpr size_t kMaxLetters = 17;

bool isLetter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

// Grows the array by five tokens when full; the slot's fields change only once the memory is
// there.
bool addToken(ExportContext* c, TemplateSlot& s, uint32_t id, const char* pos) {
    if (uint32_t(s.nTokens) >= s.nCap) {
        uint32_t cap = s.nCap + 5;
        void* grown = s.pTokens ? xRealloc(c, s.pTokens, cap * sizeof(TemplateToken))
                                : xMalloc(c, cap * sizeof(TemplateToken));
        if (!grown) return false;
        s.pTokens = static_cast<TemplateToken*>(grown);
        s.nCap = cap;
    }
    s.pTokens[s.nTokens++] = {id, pos};
    return true;
}

}  // namespace

uint32_t lookupKeyword(const char* letters, size_t n) {
    if (n == 0 || n > kMaxLetters) return 0;
    // Zero filled and one byte longer than the limit, so strcmp finds a terminator.
    char up[kMaxLetters + 1] = {};
    for (size_t i = 0; i < n; ++i) up[i] = char(toupper(static_cast<unsigned char>(letters[i])));
    size_t lo = 0, hi = 29;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        int cmp = strcmp(up, kKeywords[mid].name);
        if (cmp == 0) return kKeywords[mid].id;
        if (cmp < 0) hi = mid;
        else lo = mid + 1;
    }
    return 0;
}

// Indexes by id - 1, so the table must be in id order as well as name order.
size_t keywordLength(uint32_t id) { return id >= 1 && id <= 29 ? kKeywords[id - 1].len : 0; }

uint32_t rqxTokenize(ExportContext* c) {
    for (int slot = 0; slot < kTemplateSlots; ++slot) {
        TemplateSlot& s = c->aTemplates[slot];
        s.nTokens = 0;
        const char* text = s.pszText;
        if (!text) continue;
        for (const char* p = strchr(text, '$'); p; p = strchr(p + 1, '$')) {
            // The token starts at the backslash, and the letters after the '$' are not looked up:
            // "\$TOC" gives just an escape token.
            if (p != text && p[-1] == '\\') {
                if (!addToken(c, s, kKwEscape, p - 1)) return 0;
                continue;
            }
            // The whole run must be a name: "$TOC1" matches TOC because the digit ends the run,
            // but "$TOCX" matches nothing.
            size_t n = 0;
            while (isLetter(p[1 + n])) ++n;
            // A run longer than 17 letters is cut to its first 17, which then match no name.
            uint32_t id = lookupKeyword(p + 1, n > kMaxLetters ? kMaxLetters : n);
            if (id == 0 || keywordLength(id) != (n > kMaxLetters ? kMaxLetters : n)) continue;
            if (id >= kKwTocBE && id <= kKwTocTE) {
                if (slot == 2) c->anTocMarks[0] = 1;
                if (slot == 4) c->anTocMarks[1] = 1;
                if (slot == 6) c->anTocMarks[2] = 1;
                // Slots 8 to 12 go to marks 3 to 7, after the three set above.
                if (slot >= 8 && slot <= 12) c->anTocMarks[slot - 5] = 1;
            }
            if (id == kKwEndnote || id == kKwEndnoteAll || id == kKwFootnote || id == kKwFootnoteAll)
                c->StreamOptions.bNoteAreas = 1;
            if (!addToken(c, s, id, p)) return 0;
        }
    }
    return 1;
}

}  // namespace outfitter
