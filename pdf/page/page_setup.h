// Setting a page up: its boxes, rotation, content list, resources, start
// objects; and the page end.
#pragma once
#include <cstdint>

struct PDFContext;

int XPDFPageProcess(PDFContext* ctx, int32_t pageObj);
int GFPDFFillPage(PDFContext* ctx);
int GFPDFDrawPageBoundary(PDFContext* ctx);
int XPDFProcessContent(PDFContext* ctx);
// Releases the content stream being read, where one is open.
void PDFCloseContentStream(PDFContext* ctx);

// Rotation from a /Rotate value: 0, 90, 180 or 270 (the page is turned back).
int32_t PDFRotationFromValue(double rotate);
