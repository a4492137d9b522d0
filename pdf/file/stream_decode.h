// The object layer's side of stream decoding: the hooks the filters call
// back through, and the decoding of a stream object into a string buffer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pdf/filters/filters.h"
#include "pdf/syntax/string_buffer.h"

struct PDFContext;

// The filters decode into a string buffer of the reader in place: the two
// records share their layout.
static_assert(sizeof(PDFFilterBuffer) == sizeof(PDFStringBuffer));
static_assert(offsetof(PDFFilterBuffer, pData) == offsetof(PDFStringBuffer, pData));
static_assert(offsetof(PDFFilterBuffer, nLength) == offsetof(PDFStringBuffer, nLength));
static_assert(offsetof(PDFFilterBuffer, nCapacity) == offsetof(PDFStringBuffer, nCapacity));
inline PDFFilterBuffer* PDFAsFilterBuffer(PDFStringBuffer* b) { return reinterpret_cast<PDFFilterBuffer*>(b); }

// Sets up the filter state of the document (after nFileSize is known).
void PDFStreamDecodeInit(PDFContext* ctx);
// Decodes the stream of object objnum into out. Mode 0 loads the object by
// number; mode 1 decodes the cross-reference stream whose text is in
// strObject. Results as CPDFProcessFilter: 1, -3 (empty), -4, 0.
int PDFDecodeStream(PDFContext* ctx, int32_t objnum, PDFStringBuffer* out, int mode);
// Generation number of an object as the cross-reference data record it; -1
// when the object lives in an object stream (its strings are not decrypted
// one by one), 0 when unknown.
int32_t PDFObjectGeneration(PDFContext* ctx, int32_t objnum);
