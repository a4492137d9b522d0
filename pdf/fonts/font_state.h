// Font state of a document: the current font, the font cache, the loaded
// character map of the character-map file, and the records they are made of.
#pragma once
#include <cstdint>

struct PDFContext;

// Character sets of the text a font yields.
constexpr uint32_t PDF_CS_UTF16 = 51;
constexpr uint32_t PDF_CS_JAPAN1 = 74;
constexpr uint32_t PDF_CS_KOREA1 = 75;
constexpr uint32_t PDF_CS_GB1 = 76;
constexpr uint32_t PDF_CS_CNS1 = 77;

// How the codes of a string become text.
constexpr int32_t PDF_KIND_SIMPLE = 0;
constexpr int32_t PDF_KIND_PREDEFINED = 1;  // composite font, predefined encoding name
constexpr int32_t PDF_KIND_CMAP = 2;        // composite font, CMap of the character-map file
constexpr int32_t PDF_KIND_MAP1 = 3;        // code-to-Unicode map, one-byte codes
constexpr int32_t PDF_KIND_MAP2 = 4;        // code-to-Unicode map, two-byte codes

// U+003F in a code entry: no character is known for the code.
constexpr uint32_t PDF_NO_CHAR = 0x3F;

// One one-byte code of a font: its character (a Unicode scalar value) and
// width, and the row of pMultiMap with the further characters of a glyph
// that stands for several (0 none).
struct PDFCodeEntry {
    uint32_t nUnicode;
    float fWidth;  // glyph units; 0 = none
    uint32_t nMultiRow;
};

// One entry of a code-to-Unicode map.
struct PDFUniMapEntry {
    uint32_t nCode;
    uint32_t nChar;      // Unicode scalar value
    uint32_t nMultiRow;  // row of pMultiMap with the further characters; 0 none
    uint32_t nSeq;       // order of insertion
};
// Marks, in nSeq of one of the first 256 entries (one a one-byte code, in
// order), a code that the font's /ToUnicode lists; the others hold the
// characters of the font's encoding.
constexpr uint32_t PDF_MAP_LISTED = 0x80000000u;

// A row of further characters of a map target, ended by 0.
constexpr int PDF_MULTI_ROW = 100;
struct PDFMultiRow {
    uint32_t aChars[PDF_MULTI_ROW];
};

struct PDFCidWidth {
    int32_t nCid;
    int32_t nWidth;
};

constexpr int PDF_NAME_LEN = 100;

struct PDFFontRecord {
    int32_t nObjNum;
    uint32_t nFontCharSet;
    double dSpaceWidth;
    int32_t nCodeKind;
    int32_t nAscent;
    int32_t nHeight;
    PDFCodeEntry aCodes[256];
    PDFUniMapEntry* pUniMap;
    int32_t nUniMapCount, nUniMapCap;
    PDFMultiRow* pMultiMap;
    int32_t nMultiCount, nMultiCap;
    char szFaceName[PDF_NAME_LEN];
    char szBaseFont[PDF_NAME_LEN];
    double dAvgWidth;
    double dScaleX, dScaleY;
    PDFCidWidth* pCidWidths;
    int32_t nCidWidthCount, nCidWidthCap;
    int32_t nDefaultWidth;
    char szCMapName[PDF_NAME_LEN];
    int32_t bEmbedded;
    int32_t nSharedMapFrom;
    int32_t bHasWidths;
    int32_t nPageNum;
    char szResName[PDF_NAME_LEN];
    int32_t nUsedSerial;  // the page (nPageSerial) on which the font was last made current
};

// Header of one CMap of the character-map file (80 bytes in the file).
struct PDFCMapRange {
    uint32_t nHexDigits;
    uint8_t bFirstLow;
    uint8_t bFirstHigh;
};
struct PDFCMapHeader {
    char szName[28];
    uint32_t nPageCount;
    PDFCMapRange aRanges[6];
};
// One page: the characters of the codes whose high byte is nHighByte.
struct PDFCMapPage {
    uint32_t nHighByte;
    uint16_t aChars[256];  // 0xFFFF none
};

// Fonts read at most per document; a file that names more is refused font
// by font (the font is then read into the current font but not cached).
constexpr int32_t PDF_MAX_CACHED_FONTS = 1 << 16;
// Fonts the cache keeps from page to page: when a page starts with more
// cached, those the previous page did not use are dropped (and read again
// when a later page names them), so memory does not grow with the page count.
constexpr int32_t PDF_KEPT_FONTS = 256;

struct PDFFontState {
    PDFFontRecord curFont;
    PDFFontRecord* pFontCache;
    int32_t nFontCacheLast;  // index of the last used cache slot; -1 none
    int32_t nFontCacheCap;
    int32_t nPageSerial;     // pages begun so far
    // Slot index of the cache by object number: open addressing over a power
    // of two; an entry holds slot + 1, 0 when empty.
    int32_t* pSlotIndex;
    int32_t nSlotIndexCap;
    int32_t nSlotIndexUsed;  // entries filled, stale ones included
    int32_t nFirstChar, nLastChar;
    int32_t bStandardFont;
    int32_t nSpaceCode;
    char szLoadedCMap[PDF_NAME_LEN];
    PDFCMapHeader cmapHeader;
    PDFCMapPage* pCMapPages;
    int32_t bCMapLoaded;
    int32_t nCMapPagesCap;
    // The loaded CMap's CIDs, in pages of the same layout (the file's
    // "<CMap>.cid" entry), for the widths of its codes; none in an older file.
    PDFCMapPage* pCMapCidPages;
    int32_t nCMapCidPageCount;
    int32_t nCMapCidPagesCap;
    // Facts of the font being read, shared by its reading steps.
    int32_t bPlainEncoding;
    int32_t bKnownFamily;
    int32_t bArial;
    int32_t bTimes;
    int32_t bGlyphMapFlag;
    int32_t bRegistryFlag;
    int32_t bCJKFlag;
    int32_t bPrivateTargets;
};

// Allocates the cache (30 slots) at document start; frees every block of the
// font state at the end. Both may be called more than once.
int PDFFontStateInit(PDFContext* ctx);
void PDFFontStateFree(PDFContext* ctx);
// Frees the three buffers of a record (cached or current).
void PDFFreeFontRecord(PDFContext* ctx, PDFFontRecord* record);
// A page begins: counts it and, when the cache holds more than
// PDF_KEPT_FONTS fonts, drops those the previous page did not use.
void PDFFontCachePageStart(PDFContext* ctx);
// Records that a font read by object number was saved in slot; 1 or 0.
int PDFFontCacheIndexSlot(PDFContext* ctx, int32_t slot);
