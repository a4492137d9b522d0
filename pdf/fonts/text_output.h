// Text output of the text operators: run starts and breaks, text
// attributes, the visibility test, emission, and the string conversion.
#pragma once
#include <cstdint>

struct PDFContext;

// The TJ gap factor for an effective size (size x sx x Th).
double PDFGapFactor(double effectiveSize);
// The output face chosen for a base-font name, and the size correction of
// the attribute width.
const char* PDFMapFaceName(const char* baseFont);
int PDFSizeCorrection(double size, bool styled);

int XPDFTextOutput(PDFContext* ctx);
int XPDFUpdateState(PDFContext* ctx);
int XPDFTjValidate(PDFContext* ctx);
int GFPDFOutputSpaceTextObj(PDFContext* ctx);
// Converts the string bytes in strWork (hex digits when isHex) into the
// pending run and advances the text position. 1, or 0 when memory fails.
int XPDFConvertString(PDFContext* ctx, int isHex);
