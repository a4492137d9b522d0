#include "pdf/images/image_state.h"

#include <cstring>

#include "pdf/context.h"
#include "pdf/heap.h"
#include "pdf/images/image_entries.h"

int PDFImageStateInit(PDFContext* ctx) {
    PDFImageState& s = ctx->images;
    if (s.pImages != nullptr) return 1;
    s.pImages = static_cast<PDFImageEntry*>(PDFCalloc(ctx, PDF_IMAGE_ENTRY_STEP, sizeof(PDFImageEntry)));
    if (s.pImages == nullptr) return 0;
    s.nImageCap = PDF_IMAGE_ENTRY_STEP;
    return 1;
}

void PDFImageStateFree(PDFContext* ctx) {
    PDFImageState& s = ctx->images;
    // Entries beyond the count may hold what a failed painting left.
    for (int32_t i = 0; s.pImages != nullptr && i < s.nImageCap; ++i) {
        CPDFStringMemFree(ctx, &s.pImages[i].strPicture);
        PDFFree(ctx, s.pImages[i].pszName);
    }
    PDFFree(ctx, s.pImages);
    s.pImages = nullptr;
    s.nImageCap = 0;
    s.nImageCount = 0;
}

PDFImageEntry* PDFNextImageEntry(PDFContext* ctx) {
    PDFImageState& s = ctx->images;
    if (s.pImages == nullptr && PDFImageStateInit(ctx) == 0) return nullptr;
    if (s.nImageCount >= s.nImageCap) {
        if (s.nImageCap > INT32_MAX / int32_t(sizeof(PDFImageEntry)) - PDF_IMAGE_ENTRY_STEP) return nullptr;
        int32_t cap = s.nImageCap + PDF_IMAGE_ENTRY_STEP;
        auto* grown = static_cast<PDFImageEntry*>(PDFRealloc(ctx, s.pImages, int64_t(cap) * sizeof(PDFImageEntry)));
        if (grown == nullptr) return nullptr;
        memset(grown + s.nImageCap, 0, sizeof(PDFImageEntry) * PDF_IMAGE_ENTRY_STEP);
        s.pImages = grown;
        s.nImageCap = cap;
    }
    PDFImageEntry* e = &s.pImages[s.nImageCount];
    CPDFStringMemFree(ctx, &e->strPicture);
    char* name = e->pszName;  // a failed painting's stream may still be held by the host
    *e = PDFImageEntry{};
    e->pszName = name;
    return e;
}

PDFImageEntry* PDFImageEntryAt(PDFContext* ctx, int32_t index) {
    PDFImageState& s = ctx->images;
    if (s.pImages == nullptr || index < 0 || index >= s.nImageCount) return nullptr;
    return &s.pImages[index];
}

uint32_t PDFPackedFillColour(const PDFContext* ctx) {
    const PDFColour& c = ctx->gstate.clrFill;
    auto byte = [](int32_t v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    return byte(c.nRed) + 256 * byte(c.nGreen) + 65536 * byte(c.nBlue);
}
