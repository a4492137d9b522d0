// The walk over the page tree and the page boxes.
#pragma once
#include <cstdint>

struct PDFContext;

// The catalog and the root of the page tree: the page count and the walk
// over the root's kids.
int CPDFInitPagesInfo(PDFContext* ctx);
int GFPDFInitAllPages(PDFContext* ctx);
int XPDFPagesProcess(PDFContext* ctx, const char* kidsText, int32_t length);
int XPDFGetMediaBoxInfo(PDFContext* ctx, int nodeFlag);
int XPDFGetCropBoxInfo(PDFContext* ctx, int nodeFlag);
