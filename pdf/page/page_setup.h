// Setting a page up: its boxes, rotation, content list, resources, start
// objects; and the page end.
#pragma once
#include <cstdint>

struct PDFContext;

int XPDFPageProcess(PDFContext* ctx, int32_t pageObj);
int GFPDFFillPage(PDFContext* ctx);
int GFPDFDrawPageBoundary(PDFContext* ctx);
// Runs the page's content streams on from where the last call stopped:
// PDF_FINISHED at their end, PDF_QUEUED when a piece of content queued
// drawing objects and more content follows (the objects are handed out
// before the page is read on, so that a page of many objects is never held
// whole).
int XPDFProcessContent(PDFContext* ctx);
// The page's annotations, drawn after its content.
int XPDFPageAnnotations(PDFContext* ctx, int32_t pageObj);
// Releases the content stream being read, where one is open.
void PDFCloseContentStream(PDFContext* ctx);

// Rotation from a /Rotate value: 0, 90, 180 or 270 (the page is turned back).
int32_t PDFRotationFromValue(double rotate);
