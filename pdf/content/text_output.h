// Text output of the text operators: run starts and breaks, text
// attributes, the visibility test and emission.
#pragma once
#include <cstdint>

struct PDFContext;

// The TJ gap factor for an effective size (size x sx x Th).
double PDFGapFactor(double effectiveSize);
// The angle in degrees of the text's baseline on the page before its rotation:
// the text matrix's advance (backwards for a negative size) through the
// transformation matrix.
double PDFBaselineAngle(PDFContext* ctx);
// The output face chosen for a base-font name, and the size correction of
// the attribute width.
const char* PDFMapFaceName(const char* baseFont);
int PDFSizeCorrection(double size, bool styled);

int XPDFTextOutput(PDFContext* ctx);
int XPDFUpdateState(PDFContext* ctx);
int XPDFTjValidate(PDFContext* ctx);
int GFPDFOutputSpaceTextObj(PDFContext* ctx);
