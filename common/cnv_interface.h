// The markup converters' interface: the record a converter fills, the token
// stream it is fed, the host callback and the host's conversion-state record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/gf_services.h"
#include "common/stream_options.h"

extern "C" {

// int cb(host, code, buffer, length): 0 is failure unless a code says otherwise.
typedef int (*CnvCallback)(void* host, uint32_t code, void* buffer, uint64_t length);
// u32 handler(ctx, token): bytes to advance, or CNV_TOKEN_FAILED.
typedef uint32_t (*CnvTokenHandler)(void* ctx, const uint8_t* token);

struct CnvStreamState {
    uint8_t aHost0[8];
    int32_t nTextStart;       // 8
    int32_t nTextEnd;         // 12
    uint8_t aHost16[44];
    int32_t nRowCells;        // 60
    int32_t nCurrentCell;     // 64
    uint32_t bCellRangeOff;   // 68
    uint32_t bCellRangeOff2;  // 72
    uint8_t aHost76[16];
    int32_t nFirstCell;       // 92
    int32_t nLastCell;        // 96
    uint8_t aHost100[4];
    char* pszOutputPath;      // 104
    uint8_t aHost112[40];
};

// The cell-range filter is on while a table row is open and neither switch
// turns it off; the content of the cells outside nFirstCell..nLastCell is
// then dropped.
inline bool cnvCellRangeFilterOn(const CnvStreamState* s) {
    return s->nRowCells != 0 && !s->bCellRangeOff && !s->bCellRangeOff2;
}
inline bool cnvCellOutsideRange(const CnvStreamState* s) {
    return cnvCellRangeFilterOn(s) && (s->nCurrentCell < s->nFirstCell || s->nCurrentCell > s->nLastCell);
}

struct ClpbrdCnvInterface {
    int (*fpDoneCnv)(void* ctx, int writeTrailer);
    const CnvTokenHandler* afpTokenHandlers;
    void* (*fpInitCnv)(void* host, CnvCallback callback, void* reserved, CnvStreamState* state,
                       tag_TPZAPIServices* services, uint32_t writeHeader, tag_RQXSAOpenStreamOptions* options,
                       uint32_t flags);
    int (*fpInitChunk)(void* ctx, uint32_t attributes, int32_t font, int32_t size, int32_t align, int32_t subChunk,
                       uint32_t zone);
    int (*fpDoneChunk)(void* ctx);
    int (*fpEndPage)(void* ctx);
    void* pReserved;
    uint32_t nTokenIds;
    uint32_t nPad;
};

typedef void (*GetClpbrdCnvInterfaceFunc)(ClpbrdCnvInterface* record);

// A user style the host hands out through callback 24 (host-owned).
struct CnvUserStyle {
    char* pszName;
    uint64_t nReserved;
    char* pszStart;        // 16
    uint32_t nStartLen;    // 24
    uint32_t nPad28;
    char* pszEnd;          // 32
    uint32_t nEndLen;      // 40
    uint32_t nPad44;
    uint32_t nFlags;       // 48: 0x1 raw, 0x200 suppressed, 0x400 continuous, 0x800 hidden
    uint32_t nPad52;
};

// The picture record of callbacks 16 and 29 (zeroed by the converter).
struct tag_RQT_PictureInfo {
    const uint8_t* pToken;
    void* pSource;          // a stream object (first u32 is 3) or a NUL-terminated path
    int32_t nWidth;         // twips
    int32_t nHeight;
    uint8_t aHost24[36];
    int32_t nWrapX;         // 60
    int32_t nWrapY;         // 64
    uint8_t nPlacement;     // 68
    uint8_t aPad69[3];
    int32_t nDistLeft;      // 72
    int32_t nDistTop;
    int32_t nDistRight;
    int32_t nDistBottom;
    uint8_t aPad88[8];
};

// Callback 19's request: a name for an external file or a note anchor.
struct CnvExtIOInfo {
    uint32_t nKind;         // 0 vector picture, 1 raster picture, 12 note anchor name
    uint32_t nPad;
    char* pszName;
    uint32_t nCapacity;
    uint8_t aZero[16];  // 20 to 35
};
// Callback 20's request: the record for fpCreateExtIOObj.
struct CnvExtIORecord {
    uint32_t nKind;
    uint32_t nPad;
    char* pszName;
    GFExtIORecord* pRecord;
};

// Callback 10's pattern record.
struct CnvPattern {
    uint32_t nStyle;    // 0 plain shading
    int32_t nPercent;   // 0..100
    uint64_t nFirst;    // 0x00BBGGRR in the low 24 bits
    uint64_t nSecond;
};

// Callback 15's border record: per side a colour and a width code.
struct tag_RQDocVEBorder {
    uint64_t nLeftColour, nLeftType, nTopColour, nTopType, nRightColour, nRightType, nBottomColour, nBottomType;
};

// Callback 22's request.
struct CnvBookmarkRequest {
    char* pszName;
    uint32_t nCapacity;
    uint32_t nBookmarkId;
    uint32_t bLink;
    uint32_t nPad;
};

// Callback 7's record: host-owned texts, null when absent.
struct CnvSummary {
    uint64_t nReserved;
    const char* pszTitle;        // 8
    const char* pszDescription;  // 16
    const char* pszAuthor;       // 24
    const char* pszKeywords;     // 32
    uint8_t aReserved[208];
};

// Callback 8's record.
struct CnvDateRequest {
    const uint8_t* pFormat;
    char* pszText;
    uint32_t nCapacity;
    uint32_t nPad;
};

}  // extern "C"

static_assert(sizeof(CnvStreamState) == 152);
static_assert(sizeof(CnvPattern) == 24);
static_assert(sizeof(tag_RQDocVEBorder) == 64);
static_assert(offsetof(CnvUserStyle, nFlags) == 48);
static_assert(sizeof(tag_RQT_PictureInfo) == 96);
static_assert(offsetof(tag_RQT_PictureInfo, nPlacement) == 68);
static_assert(offsetof(tag_RQT_PictureInfo, nDistBottom) == 84);
static_assert(sizeof(CnvExtIOInfo) == 36 + 4);
static_assert(offsetof(CnvExtIOInfo, nCapacity) == 16);
static_assert(sizeof(CnvExtIORecord) == 24);
static_assert(sizeof(CnvBookmarkRequest) == 24);
static_assert(sizeof(CnvSummary) == 248);
static_assert(sizeof(CnvDateRequest) == 24);
static_assert(offsetof(CnvStreamState, nTextStart) == 8);
static_assert(offsetof(CnvStreamState, nRowCells) == 60);
static_assert(offsetof(CnvStreamState, bCellRangeOff2) == 72);
static_assert(offsetof(CnvStreamState, nFirstCell) == 92);
static_assert(offsetof(CnvStreamState, pszOutputPath) == 104);
static_assert(sizeof(ClpbrdCnvInterface) == 64);
static_assert(offsetof(ClpbrdCnvInterface, nTokenIds) == 56);

constexpr uint32_t CNV_TOKEN_FAILED = 0xFFFFFFFFu;
constexpr uint32_t CNV_TOKEN_IDS = 47;       // identifiers that may have a handler
constexpr uint32_t CNV_HANDLER_SLOTS = 48;   // size of a handler table
constexpr uint32_t CNV_HEADER_SIZE = 5;      // identifier byte and u32 size
constexpr int32_t CNV_TEXT_END_OF_RUN = 0x7FFFFFFF;

// fpInitCnv flags.
constexpr uint32_t CNV_FLAG_WHOLE_TEXT = 0x1;
constexpr uint32_t CNV_FLAG_EMAIL_BY_OPTION = 0x10;
constexpr uint32_t CNV_FLAG_NO_BLOCKQUOTE = 0x100;

// Chunk attribute bits (also the mode bits of the mode token).
constexpr uint32_t CNV_ATTR_BOLD = 0x1;
constexpr uint32_t CNV_ATTR_ITALIC = 0x2;
constexpr uint32_t CNV_ATTR_UNDERLINE = 0x4;
constexpr uint32_t CNV_ATTR_STRIKE = 0x8;
constexpr uint32_t CNV_ATTR_INSERTED = 0x10;
constexpr uint32_t CNV_ATTR_DELETED = 0x20;
constexpr uint32_t CNV_ATTR_SUPER = 0x100;
constexpr uint32_t CNV_ATTR_SUB = 0x200;
constexpr uint32_t CNV_ATTR_HIDDEN = 0x400;

// Token identifiers.
enum CnvTokenId : uint8_t {
    textTokenID = 0,
    paraInfoTokenID = 1,
    setTabsTokenID = 2,
    tabTokenID = 3,
    modeTokenID = 4,
    paraSpaceTokenID = 5,
    rowDefnTokenID = 6,
    columnsTokenID = 7,
    nextCellTokenID = 8,
    pageObjTokenID = 10,
    singleByteTokenID = 11,
    pageBreakTokenID = 12,
    paraBreakTokenID = 13,
    lineBreakTokenID = 14,
    setFontTokenID = 15,
    setPageInfoTokenID = 16,
    hotSpotTokenID = 17,
    setLineSpacingTokenID = 18,
    setColorTokenID = 19,
    pictureTokenID = 20,
    cellMergeTokenID = 21,
    horzRuleTokenID = 22,
    patternTokenID = 23,
    borderTokenID = 24,
    headingTokenID = 25,
    listingTokenID = 26,
    charSetTokenID = 27,
    styleTokenID = 28,
    setBidiTokenID = 29,
    zoneTokenID = 31,
    positionTokenID = 32,
    tocPrintImageTokenID = 38,
    passThroughTokenID = 39,
    revisionMarkTokenID = 40,
    setDrawingObjTokenID = 46,
};

// Callback codes.
enum CnvCallbackCode : uint32_t {
    cbWrite = 2,
    cbGetSummary = 7,
    cbGetCreationDate = 8,
    cbGetFileName = 9,
    cbGetPattern = 10,
    cbGetBorder = 15,
    cbGetPicture = 16,
    cbGetTableDef = 17,
    cbGetHotSpot = 18,
    cbGetExtIOInfo = 19,
    cbGetExtIORecord = 20,
    cbGetBreakInfo = 21,
    cbGetBookmark = 22,
    cbGetStyle = 24,
    cbGetTOCImage = 26,
    cbChunkStart = 27,
    cbGetPageInfo = 28,
    cbGetDrawingObj = 29,
    cbGetDrawingObjData = 42,
};

// Little-endian reads of token fields; the caller has checked the bounds.
inline uint32_t cnvU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t cnvI32(const uint8_t* p) { return int32_t(cnvU32(p)); }
inline uint16_t cnvU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint64_t cnvU64(const uint8_t* p) { return uint64_t(cnvU32(p)) | uint64_t(cnvU32(p + 4)) << 32; }
inline void cnvPutU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
