// Path building, painting, clipping and the graphics-state stack: the
// operations besides the operator handlers.
#pragma once
#include <cstdint>

#include "pdf/content/graphics_state.h"

struct PDFContext;

// Every operand check of the graphics operators: the text begins with a
// digit, "-" or ".".
bool PDFOperandOk(const char* text);
// floor(v x 1000) held in 32 bits (saturated; not-a-number gives 0).
int32_t PDFMilli(double v);

// Allocates the subpath array (10 subpaths) and empties the path.
int PDFPathInit(PDFContext* ctx);
void PDFPathFree(PDFContext* ctx);

int GFPDFBezierConvert(PDFContext* ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       int32_t x3, int32_t y3);
int GFPDFFillPoly(PDFContext* ctx, int withEdge);
int GFPDFPolygonAtt(PDFContext* ctx, int withEdge, int forHole);
int GFPDFPolygonObj(PDFContext* ctx, int32_t index);
void GFPDFGetPathBound(PDFContext* ctx, const PDFSubpath* subpath, int32_t box[4]);
int GFPDFClosedSubPath(PDFContext* ctx, const PDFSubpath* subpath);

// Graphics-state stack.
PDFGState* XPDFGraphStateC2X(PDFContext* ctx);
int XPDFGraphStateX2C(PDFContext* ctx, const PDFGState* record);
int CPDFCleanGraphicStateStack(PDFContext* ctx);
void CPDFFreeGraphState(PDFContext* ctx, PDFGState* record);
int GFPDFGetGSInfo(PDFContext* ctx, int32_t objnum);

// Graphics state of a new document: identity CTM and text matrix, line width
// 1, solid lines, no path, empty stack.
void PDFGraphicsStateInit(PDFContext* ctx);
