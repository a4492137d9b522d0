// The image stage: an image's dictionary read into the image fields, its
// picture produced (as a TIFF file or the image's own JPEG data) when the host
// reads the picture stream, and the picture stream's callbacks.
#pragma once
#include <cstdint>

#include "common/gf_stream.h"
#include "pdf/syntax/string_buffer.h"

struct PDFContext;

// Reads an image dictionary (the object text, or an inline image's text
// through "ID") into the image fields, the decode parameters and the colour
// state. paintColor is the fill colour packed as R + 256 G + 65536 B.
// 1, -4 (malformed, or the image has a /Mask and is skipped), 0 fatal.
int CPDFGetImageInfo(PDFContext* ctx, const char* text, int32_t length, uint32_t paintColor);
// Produces the picture of entry nCurImage. 1, -4, 0, or a loader result.
int CPDFProImageXObject(PDFContext* ctx);
// Wraps the filtered data of the image being prepared into a TIFF file in
// out. 1, -4 (the data cannot be laid out), 0 (heap exhausted).
int CPDFGenerateTif(PDFContext* ctx, const PDFStringBuffer* data, PDFStringBuffer* out);

// Picture stream callbacks.
int CPDFOpen(_GFTPIOobj* io);
int CPDFRead(_GFTPIOobj* io, void* buffer, int count);
int CPDFSeek(_GFTPIOobj* io, int64_t offset, int whence);
int64_t CPDFTell(_GFTPIOobj* io);
int CPDFClose(_GFTPIOobj* io);
