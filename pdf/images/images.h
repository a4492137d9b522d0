// The image stage: image XObjects and inline images become a texture object
// carrying a picture stream, a fill-attribute object that fills with it and
// the unit square that the CTM maps onto the page.
#pragma once
#include <cstdint>

#include "common/gf_stream.h"
#include "pdf/syntax/string_buffer.h"

struct PDFContext;

// An inline image: ctx->content.strOperand holds the text from after "BI"
// through "EI" and the byte after it, ctx->content.bInlineImage is 1.
// -5 painted, 1 skipped for its size, -4 malformed, 0 fatal.
int XPDFProInLineImg(PDFContext* ctx);
// An image XObject named by Do: its dictionary is in strObject (loaded by
// object objnum). Its picture is produced when the host opens the stream.
// -5 painted, -4 malformed, 0 fatal.
int PDFDrawImageXObject(PDFContext* ctx, int32_t objnum);

// Reads an image dictionary (the object text, or an inline image's text
// through "ID") into the image fields, the decode parameters and the colour
// state. paintColor is the fill colour packed as R + 256 G + 65536 B.
// 1, -4 (malformed, or the image has a /Mask and is skipped), 0 fatal.
int CPDFGetImageInfo(PDFContext* ctx, const char* text, int32_t length, uint32_t paintColor);
// Produces the picture of entry nCurImage. 1, -4, 0, or a loader result.
int CPDFProImageXObject(PDFContext* ctx);
// Emits the texture, fill-attribute and rectangle objects of entry
// nImageCount. -5, or 0 on failure.
int GFPDFOutputImg(PDFContext* ctx, int isJpx);
// Wraps the filtered data of the image being prepared into a TIFF file in
// out. 1, -4 (the data cannot be laid out), 0 (heap exhausted).
int CPDFGenerateTif(PDFContext* ctx, const PDFStringBuffer* data, PDFStringBuffer* out);

// Picture stream callbacks.
int CPDFOpen(_GFTPIOobj* io);
int CPDFRead(_GFTPIOobj* io, void* buffer, int count);
int CPDFSeek(_GFTPIOobj* io, int64_t offset, int whence);
int64_t CPDFTell(_GFTPIOobj* io);
int CPDFClose(_GFTPIOobj* io);
