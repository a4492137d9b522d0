// The EMF writer's internal operations, grouped by the file that holds them.
// Every dispatch entry takes (target, object) and returns 1 written, 0 failure
// (2 only for the end of the document).
#pragma once
#include <array>
#include <cstdint>

#include "common/saturate.h"
#include "emf/target.h"

// ---- entry.cpp: exported entry points --------------------------------------
extern "C" {
__attribute__((visibility("default"))) void* startTrgEMF(_GFTPIOobj* output, _GFTPprofile* profile, GFProgressFunc progress);
__attribute__((visibility("default"))) int32_t putEMFobject(void* handle, _GFTPobject* object);
__attribute__((visibility("default"))) void shutDownEMFtrg(void* handle);
}

// ---- dispatch.cpp: the two tables and the entries that write nothing -------
using EMFtDispatchTable = std::array<EMFtEntry, EMFT_DISPATCH_SIZE>;
extern const EMFtDispatchTable afpEMFtDispatch;
extern const EMFtDispatchTable afpEMFtClipDispatch;
int32_t EMFtUnknown(EMFtTarget* t, _GFTPobject* o);
int32_t EMFtNotYet(EMFtTarget* t, _GFTPobject* o);
int32_t EMFtEscape(EMFtTarget* t, _GFTPobject* o);

// ---- record_buffer.cpp ------------------------------------------------------
int32_t EMFtOutHeader(EMFtTarget* t, uint32_t type, int32_t payload);
int32_t EMFtFlushBuf(EMFtTarget* t);
int32_t EMFtOutPts(EMFtTarget* t, const _GFTPptsList* list);
// Appending into the record begun by EMFtOutHeader. The fixed part of a record
// (what EMFtOutHeader made room for) uses the plain forms; a long piece uses
// EMFtPutStreamed, which writes the buffer out whenever it is full so that a
// record of any size passes in order.
void EMFtPutU32(EMFtTarget* t, uint32_t v);
void EMFtPutI32(EMFtTarget* t, int32_t v);
void EMFtPutU16(EMFtTarget* t, uint16_t v);
void EMFtPutBytes(EMFtTarget* t, const void* data, int32_t n);
void EMFtPutZeros(EMFtTarget* t, int32_t n);
int32_t EMFtPutStreamed(EMFtTarget* t, const void* data, int64_t n);
// Writes bytes straight to the stream (after EMFtFlushBuf). 1 or 0.
int32_t EMFtWriteStream(EMFtTarget* t, const void* data, int64_t n);
// y flipped against the page's top edge.
inline int32_t EMFtFlipY(const EMFtTarget* t, int32_t y) {
    return docsuite::SaturateCast<int32_t>(double(int64_t(t->nTopY) - y));
}
// A box of two corners in any order, as an MS-EMF rectangle (left, top, right, bottom).
void EMFtBoxToRect(const EMFtTarget* t, const int32_t box[4], int32_t out[4]);

// ---- file_framing.cpp -------------------------------------------------------
int32_t EMFtStartEMFfile(EMFtTarget* t, _GFTPprofile* profile);
int32_t EMFtEndEMFfile(EMFtTarget* t);
int32_t EMFtTheEnd(EMFtTarget* t, _GFTPobject* o);

// ---- gdi_handles.cpp --------------------------------------------------------
void EMFtInitGDIhandles(EMFtTarget* t);
uint32_t EMFtGetGDIhandle(EMFtTarget* t);
int32_t EMFtReleaseGDIhandle(EMFtTarget* t, uint32_t index);
void EMFtTermGDIhandles(EMFtTarget* t);
int32_t EMFtSelectObjectOut(EMFtTarget* t, uint32_t index);
int32_t EMFtDeleteObjectOut(EMFtTarget* t, uint32_t index);
int32_t EMFtDeleteAllObjects(EMFtTarget* t);

// ---- palette.cpp: the colour rule and the palette ---------------------------
int32_t EMFtMakePalette(EMFtTarget* t);
void EMFtFreePalette(EMFtTarget* t);
void EMFtGetColor(const EMFtTarget* t, _GFTPcolor value, EMFtRGB* out);
int32_t EMFtColorTblAtt(EMFtTarget* t, _GFTPobject* o);

// ---- gdi_objects.cpp: pens, brushes, background, raster operation -----------
extern const EMFtPen EMFtNullPen;
extern const EMFtBrush EMFtZeroBrush;
int32_t EMFtPenOut(EMFtTarget* t, const EMFtPen* pen);
int32_t EMFtBrushOut(EMFtTarget* t, const EMFtBrush* brush);
int32_t EMFtBkGrndOut(EMFtTarget* t, const EMFtBkGrnd* bk);
int32_t EMFtROP2out(EMFtTarget* t, uint32_t rop2);
int32_t EMFtIsDiffBkGrnd(const EMFtBkGrnd* a, const EMFtBkGrnd* b);
bool EMFtPenEqual(const EMFtPen& a, const EMFtPen& b);
bool EMFtBrushEqual(const EMFtBrush& a, const EMFtBrush& b);
bool EMFtPenShowsGaps(uint32_t style);
bool EMFtBrushShowsGaps(int32_t style);

// ---- line_fill.cpp: line and fill attributes, polylines ---------------------
void EMFtDefaultAttributes(EMFtTarget* t);
uint32_t EMFtMapPenStyle(uint32_t style);
uint32_t EMFtMapMix(uint32_t mix);
int32_t EMFtLineAtt(EMFtTarget* t, _GFTPobject* o);
int32_t EMFtFillAtt(EMFtTarget* t, _GFTPobject* o);
int32_t EMFtOutLineAtt(EMFtTarget* t);
int32_t EMFtOutFillAtt(EMFtTarget* t);
int32_t EMFtPolyline(EMFtTarget* t, _GFTPobject* o);
// The two-pass rule for closed shapes: writes the shape once, or first with the
// null pen and then with the edge pen when the edge would show the background.
typedef int32_t (*EMFtShapeWriter)(EMFtTarget* t, const void* shape);
int32_t EMFtClosedShapeOut(EMFtTarget* t, EMFtShapeWriter writer, const void* shape);
// Whether the two-pass rule applies to the current fill set.
bool EMFtNeedsTwoPasses(const EMFtTarget* t);

// ---- shapes.cpp: polygons, rectangles, rounded rectangles, ellipses ---------
int32_t EMFtPolygonOut(EMFtTarget* t, const _GFTPptsList* const* list);
int32_t EMFtRectOut(EMFtTarget* t, const int32_t* box);
int32_t EMFtRoundRectOut(EMFtTarget* t, const int32_t* boxAndCorners);
int32_t EMFtEllipseOut(EMFtTarget* t, const _GFTPpoint* threePoints);
int32_t EMFtIsEllipseRotated(_GFTPpoint center, _GFTPpoint axis1, _GFTPpoint axis2);
void EMFtEllipseRadii(_GFTPpoint center, _GFTPpoint axis1, _GFTPpoint axis2, int32_t* rx, int32_t* ry);
// A rotated shape through the host's conversion: a copy of o is handed to
// convert, the object that comes back is written by write and destroyed;
// when the conversion fails the copy is destroyed and the result is 0.
int32_t EMFtConvertedOut(EMFtTarget* t, _GFTPobject* o, _GFTPobject* (*convert)(GFdrawContext, _GFTPobject*),
                         EMFtEntry write);
int32_t EMFtPolygon(EMFtTarget* t, _GFTPobject* o);
int32_t EMFtRect(EMFtTarget* t, _GFTPobject* o);
int32_t EMFtRoundRect(EMFtTarget* t, _GFTPobject* o);
int32_t EMFtEllipse(EMFtTarget* t, _GFTPobject* o);

// ---- masked_fill.cpp: closed shapes under the fill-painter table ------------
int32_t EMFtDrawClipObject(EMFtTarget* t, _GFTPobject* o);
int32_t EMFtClipRect(EMFtTarget* t, _GFTPobject* o);
int32_t EMFtClipRoundRect(EMFtTarget* t, _GFTPobject* o);
int32_t EMFtClipEllipse(EMFtTarget* t, _GFTPobject* o);

// ---- region.cpp -------------------------------------------------------------
int32_t EMFtRegion(EMFtTarget* t, _GFTPobject* o);

// ---- clipping.cpp -----------------------------------------------------------
int32_t EMFtClipArea(EMFtTarget* t, _GFTPobject* o);

// ---- curves.cpp and markers.cpp: Bezier curves, arcs, circles, markers ------
int32_t EMFtBezier(EMFtTarget* t, _GFTPobject* o);
int32_t EMFtClsBezier(EMFtTarget* t, _GFTPobject* o);
int32_t EMFtCirArc(EMFtTarget* t, _GFTPobject* o);
int32_t EMFtClsCirArc(EMFtTarget* t, _GFTPobject* o);
int32_t EMFtEllArc(EMFtTarget* t, _GFTPobject* o);
int32_t EMFtClsEllArc(EMFtTarget* t, _GFTPobject* o);
int32_t EMFtClipClsEllArc(EMFtTarget* t, _GFTPobject* o);
int32_t EMFtCircle(EMFtTarget* t, _GFTPobject* o);
int32_t EMFtPolyMarker(EMFtTarget* t, _GFTPobject* o);
int32_t EMFtMarkerAtt(EMFtTarget* t, _GFTPobject* o);
int32_t EMFtPolyBezierOut(EMFtTarget* t, const _GFTPpoint* maxCorner, const _GFTPpoint* minCorner, const _GFTPbezier* b);

// ---- dib.cpp: scan lines, BITMAPINFO, packed pictures of pattern brushes ----
// A picture's lines in blocks of ten; lines[0] is the bitmap's bottom line.
struct EMFtLineBlocks {
    uint8_t** lines;
    uint8_t** blocks;
    int32_t nBlocks;
    int32_t stride;
    int32_t height;
};
// What the picture size helpers give for a picture that cannot be written.
constexpr int32_t EMFT_NO_SIZE = -1;
int32_t EMFtDIBstride(const _GFTPrasterImage* img);  // bytes per line rounded up to 4; EMFT_NO_SIZE when too large
int32_t EMFtAllocLines(EMFtTarget* t, const _GFTPrasterImage* img, EMFtLineBlocks* lb, bool clear);
void EMFtFreeLines(EMFtTarget* t, EMFtLineBlocks* lb);
int32_t EMFtFillScanLines(EMFtTarget* t, _GFTPrasterImage* img, uint8_t** lines);
// Writes the blocks straight to the stream, one write per block, a progress call before each.
int32_t EMFtWriteLineBlocks(EMFtTarget* t, const EMFtLineBlocks* lb);
// Appends BITMAPINFOHEADER and palette (entries 0 and 1 replaced when given).
void EMFtPutBitmapInfo(EMFtTarget* t, const _GFTPrasterImage* img, const EMFtRGB* fore, const EMFtRGB* back);
// BITMAPINFO size + bits size, or EMFT_NO_SIZE when the picture cannot be written.
int32_t EMFtGetDIBlen(EMFtTarget* t, const _GFTPrasterImage* img, uint32_t* bmiSize, uint32_t* bitsSize);
int32_t EMFtDIBout(EMFtTarget* t, _GFTPrasterImage* img, const EMFtRGB* fore, const EMFtRGB* back);
void RGB2BGR(int32_t count, uint8_t* pixels);

// ---- raster.cpp: raster pictures --------------------------------------------
int32_t EMFtRaster(EMFtTarget* t, _GFTPobject* o);
// Source origin of every picture record: (0, 0).
extern const _GFTPpoint EMFtRasterOrigin;
// Where a picture goes: source size and origin, destination size and top-left
// corner (object coordinates, y up).
struct EMFtPlacement {
    int32_t srcW;
    int32_t srcH;
    _GFTPpoint srcOrigin;
    int32_t dstW;
    int32_t dstH;
    _GFTPpoint dst;
};
// One picture record each: opaque with the given raster operation, alpha
// mask, index mask. Non-zero on success.
int32_t EMFtStretchDIBitsOut(EMFtTarget* t, _GFTPrasterImage* img, const EMFtPlacement* at, uint32_t rop);
int32_t EMFtMaskStretchDIBitsOut(EMFtTarget* t, _GFTPrasterImage* img, const EMFtPlacement* at);
int32_t EMFtMaskIndexStretchDIBitsOut(EMFtTarget* t, _GFTPrasterImage* img, const EMFtPlacement* at);
// A picture read once and written as often as needed (tiles): the lines are
// pulled, 24-bit lines swapped to blue, green, red. Free with EMFtFreeLines.
int32_t EMFtLoadPicture(EMFtTarget* t, _GFTPrasterImage* img, EMFtLineBlocks* lb);
int32_t EMFtPutLoadedPicture(EMFtTarget* t, const _GFTPrasterImage* img, const EMFtLineBlocks* lb,
                             const EMFtPlacement* at, uint32_t rop);
// The picture header in the Windows metafile StretchDIB field order under
// the same record type, written out like EMFtStretchDIBitsOutHeader's; the
// bits are the caller's. 1, or 0 when a write fails.
int32_t EMFtOutputDIBitsHeader(EMFtTarget* t, const _GFTPrasterImage* img, const EMFtPlacement* at, uint32_t rop);
// An alpha value that leaves its pixel showing the background.
inline bool EMFtAlphaTransparent(uint8_t alpha) { return alpha < 128; }
// One line of alpha bytes into mask pixels: pixelBytes bytes of 0xFF for each
// transparent pixel, the others left as they are. Returns the transparent count.
int32_t EMFtAlphaChannel2PixelBuf(const uint8_t* alpha, uint32_t width, uint32_t pixelBytes, uint8_t* maskLine);

// ---- text.cpp: text attributes, runs of text, text escapes ------------------
int32_t EMFtTextAtt(EMFtTarget* t, _GFTPobject* o);
int32_t EMFtText(EMFtTarget* t, _GFTPobject* o);
int32_t EMFtAppendText(EMFtTarget* t, _GFTPobject* o);
int32_t EMFtJustifyText(EMFtTarget* t, _GFTPobject* o);
// record: the text block information of an escape; nBytes: its size.
int32_t EMFtTextBlockInfo(EMFtTarget* t, const void* record, uint32_t nBytes);

// ---- gradient_fill.cpp and texture_fill.cpp: fill painters, texture callback
int32_t EMFtGradientBands(EMFtTarget* t, const _GFTPpoint* maxCorner, const _GFTPpoint* minCorner);
int32_t EMFtGradientRects(EMFtTarget* t, const _GFTPpoint* maxCorner, const _GFTPpoint* minCorner);
int32_t EMFtGradientEllipses(EMFtTarget* t, const _GFTPpoint* maxCorner, const _GFTPpoint* minCorner);
int32_t EMFtTextureFill(EMFtTarget* t, const _GFTPpoint* maxCorner, const _GFTPpoint* minCorner);
// Whether the drawing context has the picture of the target's picture fill
// for the box: without one the painter paints nothing.
bool EMFtHasFillPicture(EMFtTarget* t, const _GFTPpoint* maxCorner, const _GFTPpoint* minCorner);
int EMFtSetTextureAttr(void* target, void* description, void* out);
// Stop colours as red, green, blue triplets (at most 32 stops; the count used is returned).
int32_t EMFtGradientColors(const EMFtTarget* t, const _GFTPgradient* g, uint8_t colors[32][3]);
// Number of bands or rings for extents e1 (x) and e2 (y) in page units.
int32_t EMFtGradientSteps(const EMFtTarget* t, const _GFTPgradient* g, const uint8_t colors[32][3], int64_t e1, int64_t e2);
// The colour at a position in percent; stop: the remembered stop index. 0 past the last stop.
int32_t EMFtGradientColorAt(const _GFTPgradient* g, const uint8_t colors[32][3], int32_t* stop, int32_t position, uint8_t out[3]);
