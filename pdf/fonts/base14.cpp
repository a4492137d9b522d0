// The fourteen standard fonts: their directory and the glyph lookups and code
// tables of their nine metric sets.
#include <cstring>

#include "pdf/fonts/fonts.h"

namespace {

// Finds a standard font by its exact name and serves the metrics behind it. An entry found by
// CPDFLookupBase14Font leads to a metric set, which CPDFLookup searches by glyph name and
// PDFGetMetricTable copies into a font record by character code. Several fonts share one set, as
// the four Courier faces do.
const PDFBase14Entry kBase14[] = {
    {"Courier", "StandardEncoding", &kCourierSet, 600},
    {"Courier-Bold", "StandardEncoding", &kCourierSet, 600},
    {"Courier-Oblique", "StandardEncoding", &kCourierSet, 600},
    {"Courier-BoldOblique", "StandardEncoding", &kCourierSet, 600},
    {"Helvetica", "StandardEncoding", &kHelveticaSet, 450},
    {"Helvetica-Oblique", "StandardEncoding", &kHelveticaSet, 500},
    {"Helvetica-Bold", "StandardEncoding", &kHelveticaBoldSet, 500},
    {"Helvetica-BoldOblique", "StandardEncoding", &kHelveticaBoldSet, 500},
    {"Times-Roman", "StandardEncoding", &kTimesRomanSet, 400},
    {"Times-Bold", "StandardEncoding", &kTimesBoldSet, 400},
    {"Times-Italic", "StandardEncoding", &kTimesItalicSet, 400},
    {"Times-BoldItalic", "StandardEncoding", &kTimesBoldItalicSet, 400},
    {"Symbol", "FontSpecific", &kSymbolSet, 588},
    {"ZapfDingbats", "FontSpecific", &kZapfDingbatsSet, 746},
};

}  // namespace

int CPDFLookupBase14Font(PDFContext*, PDFBase14Entry* entry, const char* name, int32_t length) {
    // The shortest name, Symbol, has 6 characters and the longest, Helvetica-BoldOblique, has 21.
    if (name == nullptr || length < 6 || length > 21) return 0;
    for (const PDFBase14Entry& e : kBase14) {
        // Lengths are compared first, so Times-Bold does not match the start of Times-BoldItalic
        // and name needs no terminating zero.
        if (std::strlen(e.szName) == static_cast<size_t>(length) && std::memcmp(e.szName, name, length) == 0) {
            if (entry != nullptr) *entry = e;
            return 1;
        }
    }
    return 0;
}

// Hashed lookup with linear probing. A slot holds a glyph's index plus one, and 0 marks an empty
// slot that ends the search, so the table needs at least one. *metric points into the set and is
// left alone on a miss.
int CPDFLookup(const PDFMetricSet* set, const PDFGlyphMetric** metric, const char* name, int32_t length) {
    if (set == nullptr || name == nullptr || length < set->nMinNameLen || length > set->nMaxNameLen) return 0;
    uint32_t slot = PDFNameHash(name, length) & set->nSlotMask;
    while (set->pSlots[slot] != 0) {
        const PDFGlyphMetric& g = set->pGlyphs[set->pSlots[slot] - 1];
        if (std::strlen(g.szName) == static_cast<size_t>(length) && std::memcmp(g.szName, name, length) == 0) {
            if (metric != nullptr) *metric = &g;
            return 1;
        }
        // The mask wraps the probe from the last slot to the first.
        slot = (slot + 1) & set->nSlotMask;
    }
    return 0;
}

void PDFGetMetricTable(const PDFMetricSet* set, PDFFontRecord* record) {
    for (int i = 0; i < 256; ++i) {
        record->aCodes[i].nUnicode = set->pCodes[i].nUnicode;
        record->aCodes[i].nMultiRow = 0;
        record->aCodes[i].fWidth = static_cast<float>(set->pCodes[i].nWidth);
    }
    record->dSpaceWidth = set->nSpaceWidth;
}
