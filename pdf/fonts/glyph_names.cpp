// Glyph names to Unicode values through the generated glyph list.
#include <cstring>

#include "pdf/fonts/fonts.h"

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

void CPDFStrLwr(char* text) {
    for (; text != nullptr && *text != 0; ++text)
        if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
}
