// FlateDecode through the outside inflate routine. The output block starts at
// eight times the input and is doubled, up to the decompression limit, for as
// long as the routine fills it completely. The routine reads the buffer's own
// bytes, and the block it fills becomes the buffer, cut to its size: a stream
// is held once compressed and once decoded, never copied on the way.
#include <cstring>

#include "decoders.h"
#include "inflate_library.h"
#include "pdf/result_codes.h"

namespace {

constexpr int64_t kHeapFailed = -1;

// One call of the routine with a block of capacity bytes. Returns the decoded
// size (0 on failure) or kHeapFailed; *block receives the output.
int64_t InflateOnce(PDFFilterContext* fc, const uint8_t* data, int32_t count, int64_t capacity, void** block) {
    tag_TPZAPIServices* gen = fc->pGenServices;
    void** cell = static_cast<void**>(gen->fpCalloc(&gen->pHeapCtx, 1, sizeof(void*)));
    if (!cell) return kHeapFailed;
    *cell = gen->fpCalloc(&gen->pHeapCtx, capacity, 1);
    if (!*cell) {
        gen->fpFree(&gen->pHeapCtx, cell);
        return kHeapFailed;
    }
    int64_t size = capacity;
    reinterpret_cast<GFinflateZmembufFn>(fc->fnInflate)(gen, data, count, cell, &size);
    *block = *cell;
    gen->fpFree(&gen->pHeapCtx, cell);
    if (size < 0 || size > capacity) size = 0;  // a routine that claims more than it was given
    return size;
}

// Makes block (capacity bytes on the general services heap, size < capacity
// of them decoded) the buffer's storage in place of its old block, cut to the
// data and its NUL when the heap can shrink it.
void AdoptBlock(PDFFilterContext* fc, PDFFilterBuffer* buffer, void* block, int64_t size, int64_t capacity) {
    tag_TPZAPIServices* gen = fc->pGenServices;
    if (size + 1 < capacity && gen->fpSafeRealloc) {
        if (void* cut = gen->fpSafeRealloc(&gen->pHeapCtx, block, size + 1)) {
            block = cut;
            capacity = size + 1;
        }
    }
    PDFFilterBufferFree(fc, buffer);
    buffer->pBase = buffer->pData = static_cast<char*>(block);
    buffer->nLength = static_cast<int32_t>(size);
    buffer->nCapacity = static_cast<int32_t>(capacity);
    buffer->pBase[size] = 0;
}

}  // namespace

int32_t CPDFFlateDecoding(PDFFilterContext* fc, PDFFilterBuffer* buffer) {
    if (buffer->nLength < 1 || !buffer->pData) return PDF_MALFORMED;
    int32_t bound = PDFInflateBind(fc);
    if (bound != 1) return bound;

    tag_TPZAPIServices* gen = fc->pGenServices;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(buffer->pData);
    int32_t count = buffer->nLength;
    int64_t limit = fc->nDecodeLimit;
    int64_t capacity = int64_t(count) * 8;
    if (capacity < 4096) capacity = 4096;
    if (capacity > limit) capacity = limit;

    for (;;) {
        void* block = nullptr;
        int64_t size = InflateOnce(fc, data, count, capacity, &block);
        if (size < 0) return 0;
        if (size == capacity && capacity < limit) {
            // The block was filled: there may be more. Start again with twice the room.
            if (block) gen->fpFree(&gen->pHeapCtx, block);
            capacity = capacity > limit / 2 ? limit : capacity * 2;
            continue;
        }
        if (size == 0 || size == limit || !block) {
            // Failure, or output reaching the decompression limit.
            if (block) gen->fpFree(&gen->pHeapCtx, block);
            return PDF_MALFORMED;
        }
        AdoptBlock(fc, buffer, block, size, capacity);
        return static_cast<int32_t>(size);
    }
}
