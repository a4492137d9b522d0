// The options of one markup conversion, built by the export driver and read by
// the converters, and the revision-mark settings the general services carry.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {

// Fixes the memory layout of two plain records and supplies their default values. The trailing
// numbers in the first record are byte offsets, and the assertions after the records stop the
// build when a checked field or a total size moves. Fields must therefore keep their order and
// width, with reserved members filling the gaps. Each default function clears its whole record and
// then sets only the values that differ from zero, so a field it doesn't mention starts as 0 or
// null.
struct tag_RQXSAOpenStreamOptions {
    // These 12 bytes put bNoColours at offset 12.
    uint8_t aReserved0[12];
    uint32_t bNoColours;            // 12
    uint32_t bNoFontMarkup;         // 16
    uint32_t bFontFace;             // 20
    uint32_t nExporter24;           // 24
    uint32_t bFillEmptyCells;       // 28
    uint32_t anExporter32[4];       // 32
    uint32_t anExporter48[3];       // 48
    uint32_t nExporter60;           // 60
    // The 4-byte fields before this end exactly at 64, a multiple of 8, so the pointer needs no
    // padding.
    void* fpAnchorCallBack;         // 64
    void* fpAuxOutputCallBack;      // 72
    void* fpGetBookmark;            // 80
    uint32_t nPictureFormat;        // 88
    uint32_t nVectorMode;           // 92
    int32_t nRasterWidth;           // 96
    int32_t nRasterHeight;          // 100
    uint64_t nExporter104;          // 104
    uint32_t nExporter112;          // 112
    uint32_t bKeepTabText;          // 116
    uint64_t nMaxOutput;            // 120
    uint32_t bEmailLinks;           // 128
    uint32_t nSplitValue;           // 132
    uint32_t bSplitOutput;          // 136
    uint32_t nMode;                 // 140
    uint32_t bClientOptions144;     // 144
    uint32_t bClientOptions148;     // 148
    uint32_t nExporter152;          // 152
    uint32_t bFontSizeTable;        // 156
    // Seven 4-byte entries run from 160 to 188, where nTableBorderMode begins; another entry would
    // shift everything after it.
    int32_t anFontSizes[7];         // 160
    uint32_t nTableBorderMode;      // 188
    int32_t nTableBorderWidth;      // 192
    uint32_t bRelativeFontSizes;    // 196
    char* pszPicUrlPrefix;          // 200
    char* pszAppletCodeBase;        // 208
    char* pszAppletArchive;         // 216
    uint32_t nExporter224;          // 224
    uint32_t nDriverFlags;          // 228
    uint32_t nStyleSheetKind;       // 232
    uint32_t nExporter236;          // 236
    char* pszStyleSheetLink;        // 240
    char* pszStyleSheetPath;        // 248
    uint64_t nFrame256;             // 256
    uint32_t nEmptyParaMode;        // 264
    uint32_t nPageElementMode;      // 268
    char* pszCssLink;               // 272
    char* pszCssPath;               // 280
    uint32_t nStyleMapCount;        // 288
    // Fills the four bytes after the count, so that the pointer that follows lies on a multiple of
    // 8.
    uint32_t nReserved292;          // 292
    void* pStyleMap;                // 296
    uint32_t nPictureConversion304; // 304
    uint8_t cHiddenChar;            // 308
    // One byte at 308 plus these three reach 312, the next 4-byte boundary.
    uint8_t aReserved309[3];
    uint32_t bNoteAreas;            // 312
    uint32_t nDocCharSet;           // 316
    uint32_t bDocCharSet;           // 320
    uint32_t nOutputEncoding;       // 324
    uint32_t bOutputEncoding;       // 328
    uint32_t bDocTypeDecl;          // 332
    uint32_t nExporter336;          // 336
    // Takes up 340 to 344, ahead of the three pointers.
    uint32_t nReserved340;          // 340
    char* pszStem;                  // 344
    char* pszPicDir;                // 352
    char* pszOutputDir;             // 360
    uint32_t nConfigBits;           // 368
    // Rounds the record up to 376 bytes, a multiple of the pointer size.
    uint32_t nReserved372;          // 372
};

// Revision-mark settings (services' pRevisionMarks while bRevisionMarks is on).
struct RevisionMarkRecord {
    // Tag and size lead the record; rqDefaultRevisionMarks sets them to RQ_RECORD_TAG and 112.
    uint16_t nRecTag;
    uint16_t nRecSize;
    uint32_t nReserved4;
    uint64_t nReserved8;
    // Lies at 16 and is four bytes wide, so the compiler leaves four bytes unused before the label
    // pointer at 24.
    uint32_t nInsertedTitle;
    char* pszInsertedLabel;
    // Counts the label's characters without the terminating null, as the defaults show.
    uint32_t nInsertedLabelLen;
    uint32_t nInsertedLabelCharSet;
    // The same group of four fields as for insertions, starting at 40 and again with a gap before
    // its pointer.
    uint32_t nDeletedTitle;
    char* pszDeletedLabel;
    uint32_t nDeletedLabelLen;
    uint32_t nDeletedLabelCharSet;
    char** ppAuthorStyles;
    uint32_t nAuthorStyles;
    uint32_t bRevisionSummary;
    char* pszRevisionHeadTemplate;
    char* pszRevisionTailTemplate;
    // Covers 96 to 112, which completes the asserted size.
    uint8_t aReserved96[16];
};

}  // extern "C"

// The offsets assume 8-byte pointers, so a 32-bit build stops here instead of producing a
// different layout.
static_assert(sizeof(tag_RQXSAOpenStreamOptions) == 376);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, bNoColours) == 12);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, bFillEmptyCells) == 28);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, fpAnchorCallBack) == 64);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, nPictureFormat) == 88);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, nRasterWidth) == 96);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, bKeepTabText) == 116);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, nMaxOutput) == 120);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, nMode) == 140);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, bFontSizeTable) == 156);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, anFontSizes) == 160);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, nTableBorderMode) == 188);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, pszPicUrlPrefix) == 200);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, nDriverFlags) == 228);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, nStyleSheetKind) == 232);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, pszStyleSheetLink) == 240);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, pszStyleSheetPath) == 248);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, nEmptyParaMode) == 264);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, pszCssLink) == 272);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, pszCssPath) == 280);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, nStyleMapCount) == 288);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, pStyleMap) == 296);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, cHiddenChar) == 308);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, bNoteAreas) == 312);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, nDocCharSet) == 316);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, nOutputEncoding) == 324);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, bDocTypeDecl) == 332);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, pszStem) == 344);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, pszPicDir) == 352);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, pszOutputDir) == 360);
static_assert(offsetof(tag_RQXSAOpenStreamOptions, nConfigBits) == 368);
// This size is also stored in the 16-bit nRecSize, so the record has to stay below 65536 bytes.
static_assert(sizeof(RevisionMarkRecord) == 112);
static_assert(offsetof(RevisionMarkRecord, nInsertedTitle) == 16);
static_assert(offsetof(RevisionMarkRecord, pszInsertedLabel) == 24);
static_assert(offsetof(RevisionMarkRecord, nDeletedTitle) == 40);
static_assert(offsetof(RevisionMarkRecord, ppAuthorStyles) == 64);
static_assert(offsetof(RevisionMarkRecord, bRevisionSummary) == 76);
static_assert(offsetof(RevisionMarkRecord, pszRevisionTailTemplate) == 88);

constexpr uint16_t RQ_RECORD_TAG = 0x27EC;

// The values the export driver writes when its client gave no options (the
// callbacks and the style map are the driver's own and stay null here).
inline void rqDefaultStreamOptions(tag_RQXSAOpenStreamOptions* o) {
    *o = tag_RQXSAOpenStreamOptions{};
    // The assignment above has overwritten the whole record, so any pointers it held are lost
    // without being freed; release those before calling this.
    o->bFontFace = 1;
    o->nExporter24 = 1;
    o->bFillEmptyCells = 1;
    // Only the last two of the four entries, at offsets 40 and 44, are set; the first two stay 0.
    o->anExporter32[2] = 1;
    o->anExporter32[3] = 1;
    o->nExporter60 = 1;
    o->nPictureFormat = 1;
    o->nVectorMode = 1;
    // The largest signed 64-bit value, although the field is unsigned, so it stays positive if
    // converted to int64_t.
    o->nMaxOutput = 0x7FFFFFFFFFFFFFFFull;
    o->bFontSizeTable = 1;
    // Ascending, from 8 at index 0 to 36 at index 6; the loop's bound has to match the length of
    // both arrays.
    const int32_t sizes[7] = {8, 10, 12, 14, 18, 24, 36};
    for (int i = 0; i < 7; ++i) o->anFontSizes[i] = sizes[i];
    o->nTableBorderWidth = 1;
    // pStyleMap is still null at this point, so the map has to be supplied before anything walks
    // six entries.
    o->nStyleMapCount = 6;
}

// The revision-mark settings' defaults.
inline void rqDefaultRevisionMarks(RevisionMarkRecord* r) {
    *r = RevisionMarkRecord{};
    r->nRecTag = RQ_RECORD_TAG;
    // Taken from the type, so it follows the record if its layout is ever changed.
    r->nRecSize = sizeof(RevisionMarkRecord);
    r->nInsertedTitle = 3;
    // The cast only fits the literal to a char* field: the text must not be modified or freed
    // through it. Both labels work this way.
    r->pszInsertedLabel = const_cast<char*>("Inserted:");
    // "Inserted:" has nine characters including the colon; change the text and this number
    // together.
    r->nInsertedLabelLen = 9;
    r->nDeletedTitle = 3;
    r->pszDeletedLabel = const_cast<char*>("Deleted:");
    // "Deleted:" has eight, counted the same way.
    r->nDeletedLabelLen = 8;
}
