// Checking CCITT fax data before they go into a TIFF file undecoded: the
// code words are walked row by row (Group 3 one- and two-dimensional, Group
// 4), so that a picture whose data hold a code no fax decoder knows is
// refused here instead of reaching the host.
#pragma once
#include <cstdint>

struct PDFCcittLayout {
    int32_t nColumns;  // pixels per row
    int32_t nRows;     // rows to check; data beyond them are not read
    int32_t nK;        // < 0 Group 4, 0 Group 3 one-dimensional, > 0 mixed
    int32_t bByteAlign;  // rows start on byte boundaries
};

// 1 when every row read holds valid codes (data that end early are
// accepted: the rows they give are good), -4 for a code word that is not a
// fax code or a vertical step that goes backwards.
int PDFCheckCcitt(const uint8_t* data, int64_t length, const PDFCcittLayout& layout);
