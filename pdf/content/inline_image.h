// Inline images inside content: finding where the image data ends.
#pragma once
#include <cstdint>

struct PDFContext;

// Bytes of an inline image's data as its dictionary gives them (width,
// height, bits per component and colour space, without filters); -1 when the
// dictionary does not say. dict is the text after "BI" up to "ID".
int64_t PDFInlineImageDataSize(const char* dict, int64_t length);

// The step for the operator BI: strRead is positioned after "BI"; opStart is
// where the operation began (for the carry-over).
int PDFInlineImageStep(PDFContext* ctx, const char* opStart);
