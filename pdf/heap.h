// Blocks of the document come from the general services heap; these wrappers
// keep the heap context argument and the refusal of negative sizes in one place.
#pragma once
#include <cstdint>

struct PDFContext;

void* PDFMalloc(PDFContext* ctx, int64_t size);
void* PDFCalloc(PDFContext* ctx, int64_t count, int64_t size);
void* PDFRealloc(PDFContext* ctx, void* block, int64_t size);
void PDFFree(PDFContext* ctx, void* block);

// A size that does not fit 31 bits is passed as INT32_MIN, which the heap refuses.
int64_t PDFCheckedSize(int64_t count, int64_t size);
