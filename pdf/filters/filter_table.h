// The table from filter name to decoder.
#pragma once
#include <cstdint>

#include "filters.h"

typedef int32_t (*PDFDecodeFn)(PDFFilterContext* fc, PDFFilterBuffer* buffer);

struct PDFFilterDef {
    char szName[100];
    char szAbbrev[100];
    PDFDecodeFn fnDecode;
};

enum PDFFilterIndex {
    kFilterLZW = 0,
    kFilterAscii85 = 1,
    kFilterFlate = 2,
    kFilterDCT = 3,
    kFilterCCITTFax = 4,
    kFilterRunLength = 5,
    kFilterAsciiHex = 6,
    kFilterJPX = 7,
    kFilterJBIG2 = 8,
    kFilterCrypt = 9,
    kFilterCount = 10,
};

extern const PDFFilterDef PDFFilterTable[kFilterCount];

// The entry a filter name (with its slash) selects: it equals the name or the
// abbreviation, ignoring case; entries are tried in table order. -1 for none.
int32_t PDFFindFilter(const char* name);
