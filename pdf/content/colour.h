// Colour spaces and the conversion of colour operands to RGB.
#pragma once
#include <cstdint>

#include "pdf/syntax/string_buffer.h"

struct PDFContext;

constexpr int PDF_SIDE_STROKE = 0;
constexpr int PDF_SIDE_FILL = 1;
// /Indexed spaces hold at most this many entries.
constexpr int32_t PDF_MAX_PALETTE = 256;
// Colour spaces that refer to further colour spaces are followed this deep.
constexpr int32_t PDF_MAX_COLORSPACE_DEPTH = 8;

// Sets the colour state of a new document (black, model 0, photometric 1).
void PDFColourInit(PDFContext* ctx);

int XPDFGray2RGB(PDFContext* ctx, int side);
int XPDFRGB2RGB(PDFContext* ctx, int side);
int XPDFCMYK2RGB(PDFContext* ctx, int side);

// Resolves a colour space (a name operand or the text of a value); side 0
// stroking (also images), 1 fill. The text may be overwritten.
int CPDFProColorSpace(PDFContext* ctx, PDFStringBuffer* space, int32_t objnum, int side);
int XPDFProDeviceGray(PDFContext* ctx, PDFStringBuffer* space, int side);
int XPDFProWhiteIsZero(PDFContext* ctx, PDFStringBuffer* space, int side);
int XPDFProDeviceRGB(PDFContext* ctx, PDFStringBuffer* space, int side);
int XPDFProDeviceCMYK(PDFContext* ctx, PDFStringBuffer* space, int side);
int XPDFProCalGray(PDFContext* ctx, PDFStringBuffer* space, int side);
int XPDFProCalRGB(PDFContext* ctx, PDFStringBuffer* space, int side);
int XPDFProLab(PDFContext* ctx, PDFStringBuffer* space, int side);
int XPDFProICCBased(PDFContext* ctx, PDFStringBuffer* space, int side);
int CPDFProIndexed(PDFContext* ctx, PDFStringBuffer* space, int side);
int CPDFProPattern(PDFContext* ctx, PDFStringBuffer* space, int side);
int CPDFProSeparation(PDFContext* ctx, PDFStringBuffer* space, int side);
int CPDFProDeviceN(PDFContext* ctx, PDFStringBuffer* space, int side);

// Asks the host for quality level 200 (option -513): 1 accepted, 0 not.
int XPDFSetQualityLevel(PDFContext* ctx);
// The unused CMYK complement of three palette bytes.
void CPDFIndexedCMYKtoRGB(uint8_t bytes[3]);
