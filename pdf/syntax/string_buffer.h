// The reader's growable byte buffer. Data is counted, not terminated.
#pragma once
#include <cstdint>

struct PDFContext;

struct PDFStringBuffer {
    char* pBase;       // start of the block, or null
    char* pData;       // start of the current data, inside the block
    int32_t nLength;   // data bytes from pData
    int32_t nCapacity; // block size; 0 when there is no block
};

// Block size for a buffer that must hold `needed` bytes: 2n up to 16383, n + 4096
// beyond; 0 when the result would not fit 31 bits.
int32_t PDFGrowthSize(int32_t needed);

int CPDFStringMemAlloc(PDFContext* ctx, PDFStringBuffer* buf, int32_t size);
int CPDFStringReAlloc(PDFContext* ctx, PDFStringBuffer* buf, int32_t needed);
int CPDFStringMemFree(PDFContext* ctx, PDFStringBuffer* buf);
int CPDFStringCpy(PDFContext* ctx, PDFStringBuffer* dst, const PDFStringBuffer* src);

// Helpers of our own on top of the four operations above.
// Makes room for `needed` bytes from pBase (contents kept); 1 or 0. A block
// that holds them already, the common case of every writer, is checked inline.
int PDFStringGrowTo(PDFContext* ctx, PDFStringBuffer* buf, int64_t needed);
inline int PDFStringReserve(PDFContext* ctx, PDFStringBuffer* buf, int64_t needed) {
    if (needed <= buf->nCapacity && buf->pBase != nullptr && needed <= INT32_MAX - 4096) return 1;
    return PDFStringGrowTo(ctx, buf, needed);
}
// PDFStringReserve for a writer that adds a few bytes at a time: a block too
// small is replaced by one of at least twice its size, so that the bytes are
// copied a few times in all, not once for every 4 KiB the data grows.
inline int PDFStringReserveGrowing(PDFContext* ctx, PDFStringBuffer* buf, int64_t needed) {
    if (needed <= buf->nCapacity && buf->pBase != nullptr && needed <= INT32_MAX - 4096) return 1;
    int64_t twice = buf->pBase != nullptr ? 2 * static_cast<int64_t>(buf->nCapacity) : 0;
    if (twice > INT32_MAX - 4096) twice = INT32_MAX - 4096;
    return PDFStringGrowTo(ctx, buf, needed > twice ? needed : twice);
}
// Replaces the data with `len` bytes (len may be 0); keeps room for a NUL
// after them and writes it. 1 or 0.
int PDFStringAssign(PDFContext* ctx, PDFStringBuffer* buf, const char* data, int64_t len);
// Appends bytes after the current data (pData reset to pBase first). 1 or 0.
int PDFStringAppend(PDFContext* ctx, PDFStringBuffer* buf, const char* data, int64_t len);
// Empties the data, keeping the block.
void PDFStringClear(PDFStringBuffer* buf);
