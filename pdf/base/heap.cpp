#include "pdf/heap.h"

#include <climits>

#include "pdf/context.h"

int64_t PDFCheckedSize(int64_t count, int64_t size) {
    if (count < 0 || size < 0) return INT32_MIN;
    if (size != 0 && count > INT32_MAX / size) return INT32_MIN;
    return count * size;
}

void* PDFMalloc(PDFContext* ctx, int64_t size) {
    if (size <= 0 || size > INT32_MAX) return nullptr;
    tag_TPZAPIServices* gen = ctx->pGenServices;
    return gen->fpMalloc(&gen->pHeapCtx, size);
}

void* PDFCalloc(PDFContext* ctx, int64_t count, int64_t size) {
    if (PDFCheckedSize(count, size) <= 0) return nullptr;
    tag_TPZAPIServices* gen = ctx->pGenServices;
    return gen->fpCalloc(&gen->pHeapCtx, count, size);
}

void* PDFRealloc(PDFContext* ctx, void* block, int64_t size) {
    if (size <= 0 || size > INT32_MAX) return nullptr;
    tag_TPZAPIServices* gen = ctx->pGenServices;
    return gen->fpSafeRealloc(&gen->pHeapCtx, block, size);
}

void PDFFree(PDFContext* ctx, void* block) {
    if (block == nullptr) return;
    tag_TPZAPIServices* gen = ctx->pGenServices;
    gen->fpFree(&gen->pHeapCtx, block);
}
