// The EMF writer's target record and the GDI state records it keeps.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/gf_objects.h"
#include "common/gf_services.h"
#include "common/gf_stream.h"

struct EMFtTarget;

// One dispatch entry: writes one drawing object; 1 written, 0 failure, 2 the
// document is finished.
typedef int32_t (*EMFtEntry)(EMFtTarget* t, _GFTPobject* object);
// A fill painter: paints the current picture or gradient over the box spanned
// by two corners (object coordinates, y up).
typedef int32_t (*EMFtPainter)(EMFtTarget* t, const _GFTPpoint* maxCorner, const _GFTPpoint* minCorner);

constexpr int32_t EMFT_DISPATCH_SIZE = 49;
constexpr int32_t EMFT_BUF_USABLE = 20480;  // records are flushed so that the fill stays within this
constexpr int32_t EMFT_BUF_ALLOC = 20496;   // room for the fixed part that follows a record header
constexpr uint32_t EMFT_NO_HANDLE = 0xFFFFFFFFu;
constexpr int32_t EMFT_HEADER_BYTES = 88;
constexpr int32_t EMFT_DESC_UNITS = 27;
constexpr int32_t EMFT_DESC_BYTES = 56;

// Three colour bytes red, green, blue and one byte that carries nothing.
struct EMFtRGB {
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t x;
};

// MS-EMF pen styles.
enum : uint32_t { EMFT_PS_SOLID = 0, EMFT_PS_DASH = 1, EMFT_PS_DOT = 2, EMFT_PS_DASHDOT = 3, EMFT_PS_DASHDOTDOT = 4, EMFT_PS_NULL = 5 };
// Brush styles: 0 solid, 1 hollow, 2 hatched, 5 picture pattern, -1 host pattern.
enum : int32_t { EMFT_BS_SOLID = 0, EMFT_BS_HOLLOW = 1, EMFT_BS_HATCHED = 2, EMFT_BS_PICTURE = 5, EMFT_BS_HOST = -1 };
// Background modes.
enum : uint32_t { EMFT_BK_TRANSPARENT = 1, EMFT_BK_OPAQUE = 2 };
// Binary raster operations used by the writer.
enum : uint32_t { EMFT_R2_XORPEN = 7, EMFT_R2_COPYPEN = 13 };
// Raster operations of the fill painter.
constexpr uint32_t EMFT_SRCCOPY = 0x00CC0020u;
constexpr uint32_t EMFT_SRCINVERT = 0x00660046u;

struct EMFtPen {
    uint32_t nStyle;
    uint32_t nReserved;  // always 0
    uint32_t nWidth;
    EMFtRGB color;
};

struct EMFtBrush {
    int32_t nStyle;
    EMFtRGB color;
    // Hatch style for hatched brushes, the pattern value for picture and host
    // patterns. 64 bits wide: a host pattern's -(set x 1000 + kind) does not fit
    // 32 bits for every set number.
    int64_t llHatch;
};

struct EMFtBkGrnd {
    uint32_t nMode;
    EMFtRGB color;
};

// What the file has selected at this moment.
struct EMFtSelected {
    EMFtPen pen;
    EMFtBrush brush;
    EMFtBkGrnd bkGrnd;
    uint32_t nROP2;
};

struct EMFtLineSet {
    EMFtPen pen;
    EMFtBkGrnd bkGrnd;  // always transparent white
    uint32_t nROP2;
    uint32_t bPending;
};

struct EMFtFillSet {
    EMFtPen edgePen;
    EMFtBrush brush;
    EMFtBkGrnd edgeBkGrnd;  // always transparent white
    EMFtBkGrnd fillBkGrnd;
    uint32_t nROP2;
    uint32_t bPictureFill;
    int32_t nPicture;
    uint32_t nPictureMode;
    _GFTPgradient gradient;
    EMFtPainter fpPainter;
    uint32_t nPainterROP;  // EMFT_SRCCOPY or EMFT_SRCINVERT
    uint32_t bPending;
};

// The writer's handle. It begins with the host's target header; the drawing
// context follows directly, where the host's GFcreateDrawContext puts it.
struct EMFtTarget {
    TargetHandle hdr;
    GFdrawContext pDrawContext;
    _GFTPgfifServices* pObjServices;
    tag_TPZAPIServices* pGenServices;
    const EMFtEntry* pDispatch;  // the table in force
    _GFTPobject* pCurObject;     // the object being written
    uint8_t* pPalette;           // host palette block: u32 count, then 256 RGB triplets
    uint8_t* pBuf;               // record buffer (EMFT_BUF_ALLOC bytes)
    int32_t nFill;
    uint32_t bStreamFailed;      // a flush failed inside a record; every later write fails
    uint32_t bStretchModeSet;
    int32_t nTopY;
    int32_t nDescUnits;
    int32_t nDescBytes;
    uint32_t nRecords;
    double dResX;
    double dResY;
    EMFtSelected sel;
    int32_t nHandles;
    int32_t nHandleCap;
    uint32_t* pHandleFlags;
    uint32_t hPen;
    uint32_t hBrush;
    uint32_t hFont;
    EMFtLineSet line;
    EMFtFillSet fill;
    uint32_t nMarkerType;
    EMFtRGB markerColor;
    uint32_t nMarkerSize;
    EMFtBkGrnd textBkGrnd;
    uint32_t bTextBkPending;
    uint32_t nTextAlign;
    int32_t rcTextClip[4];
    uint32_t bTextClip;
    int32_t nPictureDepth;  // picture fills drawn from inside a picture fill's objects
};

static_assert(offsetof(EMFtTarget, hdr) == 0);
static_assert(offsetof(EMFtTarget, pDrawContext) == GF_TARGET_DRAW_CONTEXT_OFFSET);
