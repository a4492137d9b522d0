// The walk over the page tree and the page boxes.
#pragma once
#include <cstdint>

struct PDFContext;

int GFPDFInitAllPages(PDFContext* ctx);
int XPDFPagesProcess(PDFContext* ctx, const char* kidsText, int32_t length);
int XPDFGetMediaBoxInfo(PDFContext* ctx, int nodeFlag);
int XPDFGetCropBoxInfo(PDFContext* ctx, int nodeFlag);
