// Drawing objects as they travel between a reader, the host and a target.
// These records are defined by the host; plug-ins use exactly this layout.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {

struct _GFTPgfifServices;
struct _GFTPIOobj;

// Drawing-object identifiers.
enum GFENobjectID : uint32_t {
    theEndObjID = 1,
    polylineObjID = 4,
    cirArcObjID = 5,
    ellArcObjID = 6,
    bezierObjID = 7,
    polygonObjID = 8,
    rectangleObjID = 10,
    roundRectObjID = 11,
    circleObjID = 12,
    ellipseObjID = 13,
    cirArcCloseObjID = 14,
    ellArcCloseObjID = 15,
    bezierCloseObjID = 16,
    regionObjID = 17,
    textObjID = 18,
    appendTextObjID = 19,
    justifyTextObjID = 20,
    polyMarkerObjID = 21,
    rasterObjID = 22,
    textureObjID = 25,
    clipAreaObjID = 27,
    polylineAttObjID = 28,
    filledAreaAttObjID = 29,
    textAttObjID = 30,
    markerAttObjID = 31,
    colorTblAttObjID = 32,
    matrixAttObjID = 33,
    nxtPageObjID = 34,
    escapeObjID = 37,
    textStartObjID = 38,
    textParaAttObjID = 39,
    textCharAttObjID = 40,
    textStringObjID = 41,
    bulletObjID = 42,
    tabObjID = 45,
    lineBreakObjID = 46,
    textParaObjID = 47,
    textEndObjID = 48,
};
constexpr uint32_t GFEN_MAX_OBJECT_ID = 48;

struct _GFTPpoint {
    int32_t x;
    int32_t y;
};

// A colour value: red, green, blue bytes when the start record's colour format
// is 4, otherwise a signed 32-bit palette index held in the same four bytes.
struct _GFTPcolor {
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t reserved;
};
static_assert(sizeof(_GFTPcolor) == 4);

struct _GFTPptsList {
    uint32_t nCount;
    _GFTPpoint pts[];  // nCount entries
};

struct _GFTPbezierSeg {
    _GFTPpoint ptStart;
    _GFTPpoint ptCtrl1;
    _GFTPpoint ptCtrl2;
    _GFTPpoint ptEnd;
};
struct _GFTPbezier {
    uint32_t nSegments;
    _GFTPbezierSeg seg[];  // nSegments entries
};

// Transformation matrix in the host's form (row vectors: a b 0 / c d 0 / e f 1).
struct TransformRecord {
    uint64_t nHeader;
    double m[3][3];
    double dRotation;
    int32_t nRoundE;
    int32_t nRoundF;
    double dScaleX;
    double dScaleY;
    double dSkewX;
    double dSkewY;
    uint32_t nMirror;
};

// Font description of text attributes; the full description has the layout of
// an 8-bit LOGFONT.
struct GFLogFontA {
    int32_t lfHeight;
    int32_t lfWidth;
    int32_t lfEscapement;
    int32_t lfOrientation;
    int32_t lfWeight;
    uint8_t lfItalic;
    uint8_t lfUnderline;
    uint8_t lfStrikeOut;
    uint8_t lfCharSet;
    uint8_t lfOutPrecision;
    uint8_t lfClipPrecision;
    uint8_t lfQuality;
    uint8_t lfPitchAndFamily;
    char lfFaceName[32];
};
static_assert(sizeof(GFLogFontA) == 60);

struct TextFontRecord {
    char szFaceName[32];
    uint32_t bBold;
    uint32_t bItalic;
    uint32_t bUnderline;
    uint32_t bStrikeOut;
    uint8_t reserved[8];
    uint32_t nFamily;   // 1 roman, 2 swiss, 3 modern, 4 script, 5 decorative
    uint32_t nPitch;    // 1 fixed, 2 variable
    uint32_t nCharSet;  // 1 ANSI, 2 OEM, 3 symbol
    uint32_t bFullDescription;
    GFLogFontA lfFull;
};

struct _GFTPgradient {
    uint32_t nKind;  // 2 concentric ellipses, 3 nested rectangles, otherwise bands
    int32_t nStops;  // at most 32
    _GFTPcolor aColors[32];
    int32_t aPositions[32];
    int32_t nFocusX;
    int32_t nFocusY;
    int32_t nAspectW;
    int32_t nAspectH;
    int32_t nAngle;
    int32_t nBands;
};

struct _GFTPrasterMask {
    uint8_t** ppAlphaRows;
    uint8_t* pIndexAlpha;
    int32_t nIndexAlpha;
};

struct _GFTPrasterImage;
typedef uint32_t (*GFScanLineFunc)(_GFTPrasterImage* image, uint8_t* line);

struct _GFTPrasterImage {
    int32_t rcFrame[4];
    _GFTPpoint ptTopLeft;
    uint32_t nWidth;
    int32_t nHeight;
    uint32_t nBitsPerPixel;
    int32_t nBytesPerLine;
    uint32_t nLineOrder;      // 2 top first, 4 interlaced, otherwise bottom first
    uint32_t nMaskPixelKind;  // 2 one byte, 4 three bytes
    void* pPalette;           // u32 count, then count RGB triplets
    GFScanLineFunc fpGetScanLine;
    uint32_t nMaskKind;       // 0 opaque, 1 alpha mask, 2 index mask
    _GFTPrasterMask* pMask;
    void* pUserData;          // the data source's own state
};

// Payloads by identifier.
struct GFpolylinePayload { uint32_t nMode; _GFTPptsList* pPoints; };
struct GFpolygonPayload { _GFTPptsList* pPoints; };
struct GFrectPayload { int32_t rcBox[4]; };
struct GFroundRectPayload { int32_t rcBox[4]; int32_t nCornerWidth; int32_t nCornerHeight; };
struct GFcirclePayload { _GFTPpoint ptCenter; int32_t nRadius; };
struct GFellipsePayload { _GFTPpoint ptCenter; _GFTPpoint ptAxis1; _GFTPpoint ptAxis2; };
struct GFellArcPayload {
    _GFTPpoint ptCenter; _GFTPpoint ptAxis1; _GFTPpoint ptAxis2; _GFTPpoint ptStart; _GFTPpoint ptEnd;
};
struct GFellArcClosePayload {
    uint32_t bChord;
    _GFTPpoint ptCenter; _GFTPpoint ptAxis1; _GFTPpoint ptAxis2; _GFTPpoint ptStart; _GFTPpoint ptEnd;
};
// The host's circular-arc form (ids 5 and 14): centre, radius and angles in
// degrees anticlockwise, y up; bChord only for the closed form.
struct GFcirArcPayload {
    _GFTPpoint ptCenter; int32_t nRadius; double dStartAngle; double dEndAngle; uint32_t bChord;
};
// What the host's circular-arc conversion hands back.
struct GFellArcParams {
    _GFTPpoint ptCenter; int32_t nRadiusX; int32_t nRadiusY; double dStartAngle; double dEndAngle; uint32_t bChord;
};
struct GFbezierPayload { _GFTPbezier* pBezier; };
struct GFregionScan { int32_t nTop; int32_t nBottom; uint32_t nPairs; int32_t* pX; };  // pX: nPairs x-pairs
struct GFregionScanList { uint32_t nScans; GFregionScan* pScans; };
struct GFregionPayload {
    int32_t rcBox[4]; uint32_t nPaintMode; uint8_t aRegionHeader[14]; GFregionScanList* pScans;
};
// A text run: rcBox's first corner is where it starts, the second where it
// ends when the reader knows (else the start again). nKind GF_TEXT_DRAWN is
// text to draw; GF_TEXT_INVISIBLE is text that is on the page but not
// painted (a scanned page's recognised text): writers of pictures skip it,
// consumers of a document's text take it as any other run.
struct GFtextPayload {
    uint32_t nKind; int32_t rcBox[4]; uint8_t* pText; int64_t llLength; uint32_t nCharSet;
};
constexpr uint32_t GF_TEXT_DRAWN = 1;
constexpr uint32_t GF_TEXT_INVISIBLE = 2;
struct GFappendTextPayload { uint8_t* pText; int64_t llLength; };
struct GFjustifyPayload { int32_t nBreakValue1; int32_t nBreakValue2; };
struct GFmarkerPayload { uint32_t bConnect; _GFTPptsList* pPoints; };
struct GFtextAttPayload {
    _GFTPcolor color; int32_t nHeight; uint32_t nWidth; uint32_t nHorzAlign; uint32_t nVertAlign;
    int32_t nEscapement; TextFontRecord* pFont;
};
// nDataSize: the number of bytes at pData; the writer reads no further.
struct GFescapePayload { uint32_t nSubtype; void* pData; uint32_t nDataSize; };
struct GFlineAttPayload {
    uint32_t nStyle; uint32_t nWidth; _GFTPcolor color; uint32_t nMix; uint32_t aExtra[7];
};
struct GFfillAttPayload {
    uint32_t nEdgeStyle; uint32_t nEdgeWidth; _GFTPcolor edgeColor; uint32_t bEdge; uint32_t nFillKind;
    _GFTPcolor fillColor; _GFTPcolor backColor; uint32_t bOpaqueBack; uint32_t nPatternSet;
    int32_t nPatternValue; uint32_t nPictureMode; uint32_t nMix; _GFTPgradient gradient;
};
struct GFmarkerAttPayload { uint32_t nMarkerType; uint32_t nMarkerSize; uint32_t aUnused[2]; _GFTPcolor color; };
struct GFcolorTablePayload { int32_t nFirstIndex; int32_t* pColors; };  // i32 count, then RGB triplets
struct GFclipPayload { uint32_t nMode; struct _GFTPobject* pShape; };
struct GFnextPagePayload { uint32_t aUnused[2]; _GFTPIOobj* pNextStream; };
struct GFtexturePayload {
    uint32_t nKind; uint64_t nPicture; uint32_t nFormat; _GFTPIOobj* pStream; int32_t rcBox[4]; uint64_t nPad; uint64_t nReserved;
};

// Parameter record of the host's star service: the box, the kind (0 star,
// 2 and 3 seals), the number of points and the inner-to-outer ratio; a count
// or ratio of 0 lets the host choose.
struct GFstarParams {
    int32_t rcBox[4];  // left, bottom, right, top
    uint32_t nKind;
    uint32_t nPoints;
    double dRatio;
};
// Parameter record of the host's angular-arc service: degrees anticlockwise
// from the positive x axis (y up).
struct GFellAngArcParams {
    int32_t nCenterX;
    int32_t nCenterY;
    int32_t nRadiusX;
    int32_t nRadiusY;
    double dStartAngle;
    double dEndAngle;
    uint64_t nReserved;
};

// Text frame payloads (ids 38 to 42).
struct GFtextStartPayload {
    int32_t rcBox[4];  // left, top, right, bottom
    int32_t nRotation;  // tenths of a degree
    uint32_t nAlign;    // 3 x vertical + horizontal, or the reader's anchoring value
    uint32_t nFlags;
    uint32_t nReserved;
    uint32_t nKind;     // 10 or 12 from some readers
};
struct GFtabStop {
    int32_t nPosition;
    uint32_t nKind;
};
constexpr uint32_t GF_MAX_TAB_STOPS = 19;  // the tab stops that fit the paragraph record
struct GFtextParaAttPayload {
    uint32_t nSpaceBeforeUnit;
    int32_t nSpaceBefore;
    uint32_t nSpaceAfterUnit;
    int32_t nSpaceAfter;
    uint32_t nLineSpacingUnit;
    int32_t nLineSpacing;
    int32_t nIndentFirst;
    int32_t nIndentLeft;
    int32_t nIndentRight;
    uint32_t nAlign;
    uint32_t nTwo;
    uint32_t nReserved1;
    int32_t nReserved2;
    uint32_t nTabCount;
    uint32_t nReserved3;
    GFtabStop aTabs[GF_MAX_TAB_STOPS];
    uint8_t aTail[4];
};
struct GFtextCharAttPayload {
    _GFTPcolor color;   // red, green, blue
    int32_t lfHeight;   // negative: character height
    int32_t lfWidth;
    int32_t lfEscapement;
    int32_t lfOrientation;
    int32_t lfWeight;
    uint8_t lfItalic;
    uint8_t lfUnderline;
    uint8_t lfStrikeOut;
    uint8_t lfCharSet;
    uint8_t aReserved[4];
    char lfFaceName[32];
    uint8_t aReserved2[28];
    int32_t nRaise;     // raised and lowered positions
    int32_t nLower;
    int32_t nPosition;
};
struct GFtextStringPayload {
    int64_t llChars;
    uint8_t* pText;     // owned by the object: a host heap block
    int64_t llBytes;
    uint32_t nCharSet;
};
struct GFbulletPayload {
    uint8_t* pText;     // owned by the object: a host heap block
    uint32_t nReserved1;
    int64_t llBytes;
    uint32_t nCharSet;
    uint32_t nReserved2;
    uint32_t bSymbol;   // 1 for a converted symbol bullet
};

union GFobjectPayload {
    GFpolylinePayload polyline;
    GFpolygonPayload polygon;
    GFrectPayload rect;
    GFroundRectPayload roundRect;
    GFcirclePayload circle;
    GFellipsePayload ellipse;
    GFellArcPayload ellArc;
    GFellArcClosePayload ellArcClose;
    GFcirArcPayload cirArc;
    GFbezierPayload bezier;
    GFregionPayload region;
    GFtextPayload text;
    GFappendTextPayload appendText;
    GFjustifyPayload justify;
    GFmarkerPayload marker;
    _GFTPrasterImage raster;
    GFtextAttPayload textAtt;
    GFescapePayload escape;
    GFlineAttPayload lineAtt;
    GFfillAttPayload fillAtt;
    GFmarkerAttPayload markerAtt;
    GFcolorTablePayload colorTable;
    GFclipPayload clip;
    GFnextPagePayload nextPage;
    GFtexturePayload texture;
    TransformRecord matrix;
    GFtextStartPayload textStart;
    GFtextParaAttPayload textParaAtt;
    GFtextCharAttPayload textCharAtt;
    GFtextStringPayload textString;
    GFbulletPayload bullet;
};

struct _GFTPobject {
    uint32_t objectID;
    _GFTPobject* (*fpCopy)(_GFTPgfifServices* services, _GFTPobject* object);
    void (*fpGetBounds)(_GFTPobject* object, _GFTPpoint* maxCorner, _GFTPpoint* minCorner);
    GFobjectPayload u;
};

// A list node: the next node, the link that points at this node (the head
// pointer or the previous node's pNext: an object added at position 0 through
// it goes in front of this node) and the object, which may be null.
struct _GFTPobjList {
    _GFTPobjList* pNext;
    _GFTPobjList** ppLink;
    _GFTPobject* pObject;
};



}  // extern "C"

static_assert(offsetof(_GFTPobject, objectID) == 0);
static_assert(offsetof(_GFTPptsList, pts) == 4);
static_assert(offsetof(_GFTPbezier, seg) == 4);
static_assert(offsetof(GFtextPayload, pText) == 24);
static_assert(offsetof(TransformRecord, m) == 8);
static_assert(offsetof(TransformRecord, dRotation) == 80);
static_assert(offsetof(TextFontRecord, nFamily) == 56);
static_assert(offsetof(TextFontRecord, lfFull) == 72);
static_assert(offsetof(_GFTPgradient, aPositions) == 136);
static_assert(offsetof(GFfillAttPayload, gradient) == 48);
static_assert(offsetof(_GFTPobject, u) == 24);
static_assert(sizeof(GFstarParams) == 32);
static_assert(sizeof(GFellAngArcParams) == 40);
// Offsets within the object, as readers write them.
static_assert(offsetof(_GFTPobject, u.matrix.dSkewX) == 136);  // obliqueness in degrees
static_assert(offsetof(_GFTPobject, u.matrix.nMirror) == 152);  // flip code: 1 vertical, 2 horizontal, 3 both
static_assert(offsetof(_GFTPobject, u.textStart.nRotation) == 40);
static_assert(offsetof(_GFTPobject, u.textStart.nAlign) == 44);
static_assert(offsetof(_GFTPobject, u.textStart.nFlags) == 48);
static_assert(offsetof(_GFTPobject, u.textStart.nKind) == 56);
static_assert(offsetof(_GFTPobject, u.textParaAtt.nSpaceBefore) == 28);
static_assert(offsetof(_GFTPobject, u.textParaAtt.nLineSpacing) == 44);
static_assert(offsetof(_GFTPobject, u.textParaAtt.nIndentFirst) == 48);
static_assert(offsetof(_GFTPobject, u.textParaAtt.nAlign) == 60);
static_assert(offsetof(_GFTPobject, u.textParaAtt.nTabCount) == 76);
static_assert(offsetof(_GFTPobject, u.textParaAtt.aTabs) == 84);
static_assert(sizeof(GFtextParaAttPayload) == 216);
static_assert(sizeof(GFtextCharAttPayload) == 104);
static_assert(offsetof(_GFTPobject, u.textCharAtt.lfHeight) == 28);
static_assert(offsetof(_GFTPobject, u.textCharAtt.lfItalic) == 48);
static_assert(offsetof(_GFTPobject, u.textCharAtt.lfFaceName) == 56);
static_assert(offsetof(_GFTPobject, u.textCharAtt.nRaise) == 116);
static_assert(offsetof(_GFTPobject, u.textCharAtt.nPosition) == 124);
static_assert(offsetof(_GFTPobject, u.textString.pText) == 32);
static_assert(offsetof(_GFTPobject, u.textString.llBytes) == 40);
static_assert(offsetof(_GFTPobject, u.textString.nCharSet) == 48);
static_assert(offsetof(_GFTPobject, u.bullet.llBytes) == 40);
static_assert(offsetof(_GFTPobject, u.bullet.nCharSet) == 48);
static_assert(offsetof(_GFTPobject, u.bullet.bSymbol) == 56);
static_assert(offsetof(_GFTPobject, u.texture.nPicture) == 32);
static_assert(offsetof(_GFTPobject, u.texture.rcBox) == 56);
static_assert(offsetof(_GFTPobject, u.texture.nReserved) == 80);
static_assert(offsetof(_GFTPobject, u.ellArc.ptStart) == 48);
