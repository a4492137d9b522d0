// Text emission: strings into text objects (MTEXT formatting interpreted),
// text groups for the graphics pages, and the text-only pager.
#pragma once
#include <cstdint>

#include "common/gf_services.h"

namespace draftmoor {

constexpr uint32_t kCharSetAnsi = 7;
constexpr uint32_t kCharSetUtf16 = 51;
// A text page is closed once more than this many lines are counted.
constexpr int64_t kLinesPerPage = 99;
constexpr int64_t kCharsPerLine = 64;

struct DwgTextFrame {
    double dScale;
    int64_t nOffsetX, nOffsetY;  // page units, see page_units.h
    double dX, dY;
    uint8_t aReserved[8];
    double dBoxHeight;
    double dBoxWidth;
    double dRotation;
    double dTextHeight;
    uint16_t nHorzAlign;
    uint16_t nVertAlign;
    uint32_t nCharSet;
    uint16_t nChars;
    uint8_t** ppText;
    uint32_t nBytes;
    uint8_t bMtext;
};

// Appends the string's objects and one paragraph end to *list. The text block
// passes to the text object and *text is cleared.
int dwgSaveText(tag_TPZAPIServices* gen, _GFTPgfifServices* obj, _GFTPobjList** list, uint8_t** text,
                uint32_t length, uint8_t mtext, uint32_t charSet);

// One complete text group (start, attributes, strings, end) appended to *list.
int dwgTextbox(_GFTPprofile* profile, const DwgTextFrame* frame, _GFTPobjList** list);

// Cuts the flat list of strings into framed pages; fills profile->nPages.
int dwgPageText(_GFTPprofile* profile, _GFTPobjList** mainList, _GFTPobjList*** pages, uint32_t* pageCount);

// Characters in a string of the character set.
int64_t dwgCharCount(tag_TPZAPIServices* gen, const uint8_t* text, uint32_t length, uint32_t charSet);

}  // namespace draftmoor
