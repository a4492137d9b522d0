// Reads from the input stream at 64-bit offsets.
#pragma once
#include <cstdint>

#include "pdf/syntax/string_buffer.h"

struct PDFContext;
struct _GFTPIOobj;

// Reads up to `count` bytes at `offset` into buf (replacing its data, NUL
// after them). Returns the bytes read, 0 or less when nothing could be read,
// or INT64_MIN when the buffer could not grow.
int64_t PDFReadAt(PDFContext* ctx, int64_t offset, PDFStringBuffer* buf, int64_t count);
// Reads into plain memory; the bytes read, 0 or less on failure.
int64_t PDFReadRaw(PDFContext* ctx, int64_t offset, void* out, int64_t count);
constexpr int64_t PDF_READ_NO_MEMORY = INT64_MIN;
// Releases the read-ahead block.
void PDFReadCacheFree(PDFContext* ctx);

// Opens a file of the data folder (the character-map file, the custom
// information settings) for reading through the general services: the open
// stream, or null when there is none.
_GFTPIOobj* PDFOpenDataFile(PDFContext* ctx, const char* name);
// Closes and releases a stream from PDFOpenDataFile.
void PDFCloseDataFile(_GFTPIOobj* s);
