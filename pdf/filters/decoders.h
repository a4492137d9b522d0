// The decoders of the filter table. Each decodes buffer in place and returns
// > 0 (the new length, or 1), 0 on heap failure, -4 for malformed data.
#pragma once
#include <cstdint>

#include "filters.h"

int32_t CPDFLZWDecoding(PDFFilterContext* fc, PDFFilterBuffer* buffer);
int32_t CPDFAscii85DecodingNEW(PDFFilterContext* fc, PDFFilterBuffer* buffer);
int32_t CPDFFlateDecoding(PDFFilterContext* fc, PDFFilterBuffer* buffer);
int32_t CPDFDCTDecoding(PDFFilterContext* fc, PDFFilterBuffer* buffer);
int32_t CPDFCCITTFaxDecoding(PDFFilterContext* fc, PDFFilterBuffer* buffer);
int32_t CPDFRunLengthDecoding(PDFFilterContext* fc, PDFFilterBuffer* buffer);
int32_t CPDFAsciiHexDecoding(PDFFilterContext* fc, PDFFilterBuffer* buffer);
int32_t CPDFJPXDecoding(PDFFilterContext* fc, PDFFilterBuffer* buffer);
int32_t CPDFJBIG2Decode(PDFFilterContext* fc, PDFFilterBuffer* buffer);
int32_t CPDFCryptDecoding(PDFFilterContext* fc, PDFFilterBuffer* buffer);

// Undoes a PNG or TIFF predictor over buffer: 1, 0 on heap failure, -4 when
// the parameters give no usable row.
int32_t CPDFPredictor(PDFFilterContext* fc, PDFFilterBuffer* buffer);

// Shared by the decoders: moves buffer's bytes into fc->strInput and empties
// buffer, so that the decoder reads strInput and writes buffer. 1 or 0.
int32_t PDFFilterTakeInput(PDFFilterContext* fc, PDFFilterBuffer* buffer);

// Appends bytes to a decoder's output, growing it geometrically; -4 when the
// output would pass the decompression limit, 0 on heap failure, else 1.
int32_t PDFFilterAppend(PDFFilterContext* fc, PDFFilterBuffer* out, const void* bytes, int64_t count);
// Makes room for count more bytes of output (same results).
int32_t PDFFilterMakeRoom(PDFFilterContext* fc, PDFFilterBuffer* out, int64_t count);
// Writes the NUL byte after the data (room for it is always kept).
void PDFFilterTerminate(PDFFilterBuffer* out);
