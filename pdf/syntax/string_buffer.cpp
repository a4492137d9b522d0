/*
 * Keeps counted bytes in one block that the buffer owns, with data that may start past the block's
 * start. Writers reserve room first; a block that is too small is replaced by CPDFStringReAlloc,
 * which moves the data to the start of the new one. Any growth may change pBase and pData, so
 * pointers taken earlier must be read again. When growth fails the block is freed and the buffer
 * zeroed, so the old contents are lost too.
 */
#include "pdf/syntax/string_buffer.h"

#include <cstring>

#include "pdf/context.h"
#include "pdf/heap.h"

int32_t PDFGrowthSize(int32_t needed) {
    if (needed < 1) return 0;
    if (needed <= 16383) return needed * 2;
    if (needed > INT32_MAX - 4096) return 0;
    return needed + 4096;
}

// Overwrites the fields without freeing, so a buffer that already owns a block must be released
// first. The new block has capacity but no data: nLength stays 0.
int CPDFStringMemAlloc(PDFContext* ctx, PDFStringBuffer* buf, int32_t size) {
    *buf = PDFStringBuffer{};
    if (size <= 0) return 0;
    char* block = static_cast<char*>(PDFMalloc(ctx, size));
    if (block == nullptr) return 0;
    buf->pBase = buf->pData = block;
    buf->nCapacity = size;
    return 1;
}

int CPDFStringReAlloc(PDFContext* ctx, PDFStringBuffer* buf, int32_t needed) {
    int32_t size = PDFGrowthSize(needed);
    if (size == 0) {
        CPDFStringMemFree(ctx, buf);
        return 0;
    }
    char* block = static_cast<char*>(PDFMalloc(ctx, size));
    if (block == nullptr) {
        CPDFStringMemFree(ctx, buf);
        return 0;
    }
    // The copy goes by capacity, not length, because the data may begin past pBase.
    int32_t keep = buf->nCapacity < size ? buf->nCapacity : size;
    if (buf->pBase != nullptr && keep > 0) memcpy(block, buf->pBase, keep);
    int32_t offset = buf->pBase ? static_cast<int32_t>(buf->pData - buf->pBase) : 0;
    PDFFree(ctx, buf->pBase);
    buf->pBase = buf->pData = block;
    // The data keeps its bytes; it now starts at the block's start.
    if (offset > 0 && buf->nLength > 0) {
        if (offset + buf->nLength > keep) buf->nLength = keep > offset ? keep - offset : 0;
        memmove(block, block + offset, buf->nLength);
    }
    buf->nCapacity = size;
    if (buf->nLength > size) buf->nLength = size;
    return 1;
}

int CPDFStringMemFree(PDFContext* ctx, PDFStringBuffer* buf) {
    if (buf->pBase != nullptr && buf->nCapacity > 0) PDFFree(ctx, buf->pBase);
    *buf = PDFStringBuffer{};
    return 1;
}

int CPDFStringCpy(PDFContext* ctx, PDFStringBuffer* dst, const PDFStringBuffer* src) {
    if (src->nLength <= 0 || src->pData == nullptr) return 0;
    if (src->nLength > dst->nCapacity) {
        // The source may live in the destination's block: copy it out first.
        dst->nLength = 0;
        if (CPDFStringReAlloc(ctx, dst, src->nLength) == 0) return 0;
    }
    memmove(dst->pBase, src->pData, src->nLength);
    dst->pData = dst->pBase;
    dst->nLength = src->nLength;
    return 1;
}

int PDFStringGrowTo(PDFContext* ctx, PDFStringBuffer* buf, int64_t needed) {
    // Checked in 64 bits before the narrowing cast below, with the same limit at which
    // PDFGrowthSize gives up.
    if (needed > INT32_MAX - 4096) {
        CPDFStringMemFree(ctx, buf);
        return 0;
    }
    if (needed <= buf->nCapacity && buf->pBase != nullptr) return 1;
    // A request below 1 is raised to 1, since a growth size of 0 would free the buffer and report
    // failure.
    return CPDFStringReAlloc(ctx, buf, static_cast<int32_t>(needed < 1 ? 1 : needed));
}

int PDFStringAssign(PDFContext* ctx, PDFStringBuffer* buf, const char* data, int64_t len) {
    if (len < 0) return 0;
    if (buf->pBase == nullptr || len + 1 > buf->nCapacity) {
        // Copy out when the bytes come from this very block.
        bool inside = buf->pBase && data >= buf->pBase && data < buf->pBase + buf->nCapacity;
        // Growing frees the block that data points into. Making those bytes the current data first
        // lets the reallocation carry them to the start of the new block.
        if (inside) {
            buf->pData = buf->pBase + (data - buf->pBase);
            buf->nLength = static_cast<int32_t>(len);
            if (PDFStringReserve(ctx, buf, len + 1) == 0) return 0;
            buf->pBase[len] = '\0';
            return 1;
        }
        buf->nLength = 0;
        if (PDFStringReserve(ctx, buf, len + 1) == 0) return 0;
    }
    if (len > 0) memmove(buf->pBase, data, len);
    buf->pBase[len] = '\0';
    buf->pData = buf->pBase;
    buf->nLength = static_cast<int32_t>(len);
    return 1;
}

int PDFStringAppend(PDFContext* ctx, PDFStringBuffer* buf, const char* data, int64_t len) {
    if (len < 0) return 0;
    // Room is counted from pBase, so data that starts later is moved down before the total is
    // compared with the capacity. Because of this move and a possible reallocation, the appended
    // bytes must not come from this buffer.
    if (buf->pBase != nullptr && buf->pData != buf->pBase) {
        memmove(buf->pBase, buf->pData, buf->nLength);
        buf->pData = buf->pBase;
    }
    int64_t total = static_cast<int64_t>(buf->nLength) + len;
    if (total + 1 > buf->nCapacity || buf->pBase == nullptr) {
        if (PDFStringReserve(ctx, buf, total + 1) == 0) return 0;
    }
    if (len > 0) memcpy(buf->pBase + buf->nLength, data, len);
    buf->nLength = static_cast<int32_t>(total);
    buf->pBase[total] = '\0';
    buf->pData = buf->pBase;
    return 1;
}

void PDFStringClear(PDFStringBuffer* buf) {
    buf->pData = buf->pBase;
    buf->nLength = 0;
}
