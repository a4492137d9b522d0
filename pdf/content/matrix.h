// Matrices of the reader: the host's TransformRecord, its concatenation,
// decomposition into rotation, scales, skews and mirroring, and point
// transformation.
#pragma once
#include "common/gf_objects.h"

struct PDFContext;

// R := A x B (first two columns of m; R's third column keeps its values),
// scales multiplied, mirror flags combined, angles added. R may alias A or B.
int XPDFConcatMatrix(PDFContext* ctx, TransformRecord* r, const TransformRecord* a, const TransformRecord* b);
// m := a b 0 / c d 0 / e f 1.
void XPDFSetMatrix(PDFContext* ctx, TransformRecord* record, double a, double b, double c, double d, double e,
                   double f);
// Decomposes A (its rotation, scale, skew and mirror fields), then R := A x B.
int GFPDFExtractTransformInfo(PDFContext* ctx, TransformRecord* r, TransformRecord* a, const TransformRecord* b);
// Transforms point[0], point[1] in place: x rounded, y truncated.
void XPDFTransformPoint(PDFContext* ctx, double point[2], const TransformRecord* m);
// Scale factors of a matrix; may set the text mirror flags (textMirror may be null).
void XPDFExtractMatrixInfo(PDFContext* ctx, const TransformRecord* m, double* sx, double* sy,
                           int32_t* textMirror = nullptr);
// The host's identity, with scales 1 and no angles.
void PDFIdentity(PDFContext* ctx, TransformRecord* m);
// A record made through the host's GFmatrixSet with scales preset to 1.
void PDFHostMatrix(PDFContext* ctx, TransformRecord* m, double a, double b, double c, double d, double e, double f);
// The matrix object for the current CTM: page matrix x CTM in logical units.
int PDFQueueCTM(PDFContext* ctx);
