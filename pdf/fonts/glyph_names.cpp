// Glyph names to Unicode values through the generated glyph list.
#include <cstring>

#include "pdf/fonts/fonts.h"
#include "pdf/base/char_class.h"

uint32_t CPDFHashGlyphTable(const char* name, int32_t length) { return PDFNameHash(name, length); }

const PDFGlyphName* CPDFLookupGlyphTable(const char* name, int32_t length) {
    static const PDFGlyphName kQuestion = {"question", PDF_NO_CHAR};
    if (name == nullptr || length < 1 || length > 39) return &kQuestion;
    uint32_t slot = CPDFHashGlyphTable(name, length) & kGlyphSlotMask;
    while (kGlyphSlots[slot] != 0) {
        const PDFGlyphName& g = kGlyphList[kGlyphSlots[slot] - 1];
        if (std::strlen(g.szName) == static_cast<size_t>(length) && std::memcmp(g.szName, name, length) == 0)
            return &g;
        slot = (slot + 1) & kGlyphSlotMask;
    }
    return &kQuestion;
}

namespace {

// n hexadecimal digits at s as a Unicode scalar value; false when one is not
// a digit or the value is a surrogate or beyond U+10FFFF.
bool HexValue(const char* s, size_t n, uint32_t* out) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        int d = PDFHexValue(s[i]);
        if (d < 0) return false;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    if ((v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) return false;
    *out = v;
    return true;
}

// The characters of one component, appended to chars (at most max in all):
// the glyph list's character, the characters of "uni" and groups of four
// hexadecimal digits, or the one of "u" and four to six digits. false when
// the component names nothing.
bool Component(const char* s, size_t n, uint32_t* chars, size_t* count, size_t max) {
    if (n == 0) return false;
    const PDFGlyphName* g = CPDFLookupGlyphTable(s, static_cast<int32_t>(n));
    if (g->nValue != PDF_NO_CHAR || (n == 8 && std::memcmp(s, "question", 8) == 0)) {
        if (*count < max) chars[(*count)++] = g->nValue;
        return true;
    }
    if (n >= 7 && (n - 3) % 4 == 0 && std::memcmp(s, "uni", 3) == 0) {
        uint32_t values[(PDF_GLYPH_CHARS_MAX * 4 + 3) / 4];
        size_t k = 0;
        for (size_t i = 3; i < n; i += 4) {
            uint32_t v = 0;
            if (!HexValue(s + i, 4, &v)) return false;
            if (k < sizeof values / sizeof values[0]) values[k++] = v;
        }
        for (size_t i = 0; i < k; ++i)
            if (*count < max) chars[(*count)++] = values[i];
        return true;
    }
    if (n >= 5 && n <= 7 && s[0] == 'u') {
        uint32_t v = 0;
        if (!HexValue(s + 1, n - 1, &v)) return false;
        if (*count < max) chars[(*count)++] = v;
        return true;
    }
    return false;
}

}  // namespace

int PDFGlyphNameChars(const char* name, uint32_t* chars, int max) {
    if (name == nullptr || max < 1) return 0;
    size_t length = std::strlen(name);
    if (const char* dot = std::strchr(name, '.')) length = static_cast<size_t>(dot - name);
    if (length == 0) return 0;
    size_t count = 0;
    bool named = false;
    // Components joined by "_" are mapped in turn; one that names nothing
    // adds nothing, and a name none of whose components names a character
    // is not mapped.
    for (size_t start = 0; start <= length;) {
        const char* sep = static_cast<const char*>(std::memchr(name + start, '_', length - start));
        size_t end = sep ? static_cast<size_t>(sep - name) : length;
        named |= Component(name + start, end - start, chars, &count, static_cast<size_t>(max));
        start = end + 1;
    }
    return named ? static_cast<int>(count) : 0;
}

bool PDFGlyphNameByRules(const char* name, uint32_t* value) {
    uint32_t chars[PDF_GLYPH_CHARS_MAX];
    const int count = PDFGlyphNameChars(name, chars, PDF_GLYPH_CHARS_MAX);
    if (count == 0) return false;
    *value = PDFLigatureOf(chars, count);
    return true;
}

uint32_t PDFLigatureOf(const uint32_t* chars, int count) {
    // The ligatures of the alphabetic presentation forms, which the text
    // output writes as their letters.
    static const char* const kLigatures[] = {"ff", "fi", "fl", "ffi", "ffl", "", "st"};
    if (count >= 2 && count <= 3) {
        for (size_t k = 0; k < sizeof kLigatures / sizeof kLigatures[0]; ++k) {
            const char* l = kLigatures[k];
            int i = 0;
            while (i < count && l[i] != 0 && chars[i] == static_cast<unsigned char>(l[i])) ++i;
            if (i == count && l[i] == 0) return 0xFB00 + static_cast<uint32_t>(k);
        }
    }
    return chars[0];
}

void CPDFStrLwr(char* text) {
    for (; text != nullptr && *text != 0; ++text)
        if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
}
