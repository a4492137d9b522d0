// Growable buffers of the filters on the general services heap, and the
// lifetime of a document's filter state.
#include <cstring>

#include "filters.h"
#include "inflate_library.h"

namespace {

void* HeapAlloc(tag_TPZAPIServices* gen, int64_t size) {
    return gen->fpMalloc(&gen->pHeapCtx, size);
}

void HeapFree(tag_TPZAPIServices* gen, void* block) {
    if (block) gen->fpFree(&gen->pHeapCtx, block);
}

// The reader's growth rule: room for n bytes is 2n up to 16383, n + 4096 beyond.
int64_t GrownCapacity(int64_t needed) {
    int64_t cap = needed <= 16383 ? needed * 2 : needed + 4096;
    // Reserve admits at most kMaxDecodedBytes + 1, so the capped size still covers the request.
    return cap > kMaxDecodedBytes + 4096 ? kMaxDecodedBytes + 4096 : cap;
}

}  // namespace

// Here needed counts from pBase, not from pData, so a caller whose data start further in must
// slide them first, as PDFFilterMakeRoom does.
int32_t PDFFilterBufferReserve(PDFFilterContext* fc, PDFFilterBuffer* b, int64_t needed) {
    if (needed < 1 || needed > kMaxDecodedBytes + 1) return 0;
    if (b->pBase && needed <= b->nCapacity) return 1;
    int64_t cap = GrownCapacity(needed);
    char* block = static_cast<char*>(HeapAlloc(fc->pGenServices, cap));
    if (!block) {
        // A failed growth also gives up the old block: the caller is left with an empty buffer,
        // not its former content.
        PDFFilterBufferFree(fc, b);
        return 0;
    }
    if (b->pBase && b->nLength > 0) {
        std::memmove(block, b->pData, static_cast<size_t>(b->nLength));
    } else {
        b->nLength = 0;
    }
    HeapFree(fc->pGenServices, b->pBase);
    b->pBase = b->pData = block;
    b->nCapacity = static_cast<int32_t>(cap);
    return 1;
}

int32_t PDFFilterBufferAssign(PDFFilterContext* fc, PDFFilterBuffer* b, const void* data, int64_t size) {
    if (size < 0 || size > kMaxDecodedBytes) return 0;
    // One byte more than the data, for the terminating NUL.
    if (b->pBase) {
        // Emptying the buffer first spares Reserve from copying bytes about to be replaced. If the
        // block has to grow, data must not point into it, since the old block is freed before the
        // copy.
        b->pData = b->pBase;
        b->nLength = 0;
    }
    if (!PDFFilterBufferReserve(fc, b, size + 1)) return 0;
    if (size > 0) std::memmove(b->pBase, data, static_cast<size_t>(size));
    b->pData = b->pBase;
    b->nLength = static_cast<int32_t>(size);
    b->pBase[size] = 0;
    return 1;
}

void PDFFilterBufferFree(PDFFilterContext* fc, PDFFilterBuffer* b) {
    // Capacity 0 marks a view of someone else's bytes, which is cleared but not freed.
    if (b->pBase && b->nCapacity > 0) HeapFree(fc->pGenServices, b->pBase);
    *b = PDFFilterBuffer{};
}

// Overwrites the context without freeing anything, so one already in use must go through
// PDFFilterFree first.
void PDFFilterInit(PDFFilterContext* fc, tag_TPZAPIServices* gen, const PDFFilterHooks* hooks,
                   int64_t fileSize) {
    *fc = PDFFilterContext{};
    fc->pGenServices = gen;
    if (hooks) fc->hooks = *hooks;
    int64_t size = fileSize > 0 ? fileSize : 1;
    fc->nFileSize = size;
    // Comparing by division keeps the product from overflowing for a huge file size.
    fc->nDecodeLimit = size > kMaxDecodedBytes / kDecodeBombRatio ? kMaxDecodedBytes : size * kDecodeBombRatio;
    fc->parms.nDPColumns = 1;
    fc->parms.nDPPredictor = 1;
    fc->parms.nDPColors = 1;
    fc->parms.nDPEarlyChange = 1;
    fc->parms.nDPK = 0;
    fc->parms.nDPBitsPerComponent = 8;
    fc->parms.nPhotometric = 1;
}

// Releases what the context itself holds; output buffers stay with their callers. The heap
// services must still be usable here.
void PDFFilterFree(PDFFilterContext* fc) {
    PDFFilterBufferFree(fc, &fc->strJbig2Globals);
    PDFFilterBufferFree(fc, &fc->strInput);
    PDFInflateUnload(fc);
}
