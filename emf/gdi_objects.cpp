// Pens, brushes, the background and the binary raster operation: each record
// is written only when the value to select differs from the selected one.
#include <algorithm>
#include <climits>

#include "emf/writer.h"

namespace {
constexpr uint32_t EMR_SETBKMODE = 18;
constexpr uint32_t EMR_SETROP2 = 20;
constexpr uint32_t EMR_SETBKCOLOR = 25;
constexpr uint32_t EMR_CREATEBRUSHINDIRECT = 39;
constexpr uint32_t EMR_CREATEDIBPATTERNBRUSHPT = 94;
constexpr uint32_t EMR_EXTCREATEPEN = 95;
constexpr uint32_t PS_GEOMETRIC = 0x00010000u;
constexpr EMFtRGB kGrey = {0x80, 0x80, 0x80, 0};

bool sameRGB(const EMFtRGB& a, const EMFtRGB& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
void putRGB(EMFtTarget* t, const EMFtRGB& c) {
    uint8_t b[4] = {c.r, c.g, c.b, 0};
    EMFtPutBytes(t, b, 4);
}

// Makes the new object current and deletes the one it replaces.
int32_t selectReplacing(EMFtTarget* t, uint32_t index, uint32_t* current) {
    // The new object is selected before the old one is deleted, because GDI does not delete an
    // object that is still selected. The old index is released only after the new one was taken,
    // so the two never coincide.
    if (!EMFtSelectObjectOut(t, index)) return 0;
    uint32_t old = *current;
    *current = index;
    if (old != EMFT_NO_HANDLE) {
        EMFtReleaseGDIhandle(t, old);
        if (!EMFtDeleteObjectOut(t, old)) return 0;
    }
    return 1;
}

// A usable raster picture for a pattern brush, or none.
_GFTPrasterImage* patternImage(void* picture) {
    if (!picture) return nullptr;
    auto* p = static_cast<GFdcPicture*>(picture);
    if (p->nKind == 3) return nullptr;
    _GFTPrasterImage* img = &p->image;
    uint32_t bpp = img->nBitsPerPixel;
    // Other depths count as no picture, which leads EMFtBrushOut to its grey brush. The same goes
    // for a zero or negative size and for an image without a scan line reader.
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) return nullptr;
    if (img->nWidth == 0 || img->nHeight <= 0 || img->nBytesPerLine <= 0 || !img->fpGetScanLine) return nullptr;
    return img;
}

void* askPicture(EMFtTarget* t, const EMFtBrush* brush) {
    _GFTPgfifServices* T = t->pObjServices;
    if (brush->nStyle == EMFT_BS_PICTURE) {
        return T->GFdcHatchPicture ? T->GFdcHatchPicture(t->pDrawContext, brush->llHatch, 0, 0) : nullptr;
    }
    GFdcPatternRequest req{};
    // A negative value packs two numbers: -12007 gives kind 7 and set 12. Zero and positive values
    // go through whole as llValue under kind 6.
    if (brush->llHatch < 0) {
        int64_t n = -brush->llHatch;
        req.nKind = int32_t(n % 1000);
        req.nSet = int32_t(std::min<int64_t>(n / 1000, INT32_MAX));
    } else {
        req.nKind = 6;
        req.llValue = brush->llHatch;
    }
    return T->GFdcPatternPicture ? T->GFdcPatternPicture(t->pDrawContext, &req, 0, 0) : nullptr;
}

int32_t brushIndirectOut(EMFtTarget* t, uint32_t index, int32_t style, const EMFtRGB& color, int32_t hatch) {
    if (!EMFtOutHeader(t, EMR_CREATEBRUSHINDIRECT, 16)) return 0;
    EMFtPutU32(t, index);
    EMFtPutI32(t, style);
    putRGB(t, color);
    EMFtPutI32(t, hatch);
    return t->bStreamFailed ? 0 : 1;
}

// A result of 1 with written still false means that no byte of the record has gone out, so the
// caller can write a different brush under the same index. Once written is true, a 0 is a real
// failure and no fallback may follow.
int32_t patternBrushOut(EMFtTarget* t, uint32_t index, const EMFtBrush* brush, bool* written) {
    *written = false;
    _GFTPrasterImage* img = patternImage(t->pDrawContext ? askPicture(t, brush) : nullptr);
    if (!img) return 1;
    uint32_t cbBmi = 0, cbBits = 0;
    int32_t total = EMFtGetDIBlen(t, img, &cbBmi, &cbBits);
    // The margin of 32 covers the 8 bytes of type and size and the 24 of fixed fields, so the
    // record length cannot overflow.
    if (total <= 0 || total > INT32_MAX - 32) return 1;
    *written = true;
    if (!EMFtOutHeader(t, EMR_CREATEDIBPATTERNBRUSHPT, 24 + total)) return 0;
    EMFtPutU32(t, index);
    EMFtPutU32(t, 0);  // DIB_RGB_COLORS
    // The bitmap header follows directly on those 8 + 24 bytes, and the bits follow the header at
    // 32 + cbBmi.
    EMFtPutU32(t, 32);
    EMFtPutU32(t, cbBmi);
    EMFtPutU32(t, 32 + cbBmi);
    EMFtPutU32(t, cbBits);
    return EMFtDIBout(t, img, &brush->color, &t->fill.fillBkGrnd.color) ? 1 : 0;
}
}  // namespace

const EMFtPen EMFtNullPen = {EMFT_PS_NULL, 0, 0, {0, 0, 0, 0}};
const EMFtBrush EMFtZeroBrush = {EMFT_BS_SOLID, {0, 0, 0, 0}, 0};

bool EMFtPenEqual(const EMFtPen& a, const EMFtPen& b) {
    return a.nStyle == b.nStyle && a.nWidth == b.nWidth && sameRGB(a.color, b.color);
}
bool EMFtBrushEqual(const EMFtBrush& a, const EMFtBrush& b) {
    return a.nStyle == b.nStyle && sameRGB(a.color, b.color) && a.llHatch == b.llHatch;
}
// In GDI, 0 is the solid, 5 the null and 6 the inside-frame pen. None of them has spaces in its
// stroke where the background could show.
bool EMFtPenShowsGaps(uint32_t style) { return style != 0 && style != 5 && style != 6; }
bool EMFtBrushShowsGaps(int32_t style) {
    return style != 0 && style != 1 && style != 5 && style != 6 && style != 8;
}

// The colour counts only in opaque mode: two transparent backgrounds, one red and one blue, are
// equal.
int32_t EMFtIsDiffBkGrnd(const EMFtBkGrnd* a, const EMFtBkGrnd* b) {
    if (a->nMode != b->nMode) return 1;
    if (a->nMode == EMFT_BK_OPAQUE && !sameRGB(a->color, b->color)) return 1;
    return 0;
}

int32_t EMFtPenOut(EMFtTarget* t, const EMFtPen* pen) {
    // The handle is tested first because sel.pen describes a pen in the file only while hPen names
    // one.
    if (t->hPen != EMFT_NO_HANDLE && EMFtPenEqual(*pen, t->sel.pen)) return 1;
    uint32_t index = EMFtGetGDIhandle(t);
    if (index == EMFT_NO_HANDLE) return 0;
    // Eleven fields of 4 bytes. With the 8 bytes of type and size the record ends at 52, where
    // both offsets point, as neither bitmap part is present.
    if (!EMFtOutHeader(t, EMR_EXTCREATEPEN, 44)) return 0;
    EMFtPutU32(t, index);
    EMFtPutU32(t, 52);  // offBmi
    EMFtPutU32(t, 0);   // cbBmi
    EMFtPutU32(t, 52);  // offBits
    EMFtPutU32(t, 0);   // cbBits
    // Widths 0 and 1 stay cosmetic, and from 2 up the pen is geometric.
    EMFtPutU32(t, pen->nStyle | (int32_t(pen->nWidth) >= 2 ? PS_GEOMETRIC : 0));
    EMFtPutU32(t, pen->nWidth);
    EMFtPutU32(t, 0);   // BS_SOLID
    putRGB(t, pen->color);
    EMFtPutU32(t, 0);   // BrushHatch
    EMFtPutU32(t, 0);   // NumStyleEntries
    if (t->bStreamFailed) return 0;
    if (!selectReplacing(t, index, &t->hPen)) return 0;
    // Remembered only after the pen was written and selected; set earlier, a failure would make
    // the next equal pen look selected already.
    t->sel.pen = *pen;
    return 1;
}

int32_t EMFtBrushOut(EMFtTarget* t, const EMFtBrush* brush) {
    if (t->hBrush != EMFT_NO_HANDLE && EMFtBrushEqual(*brush, t->sel.brush)) return 1;
    uint32_t index = EMFtGetGDIhandle(t);
    if (index == EMFT_NO_HANDLE) return 0;
    int32_t ok;
    if (brush->nStyle == EMFT_BS_PICTURE || brush->nStyle == EMFT_BS_HOST) {
        bool written = false;
        ok = patternBrushOut(t, index, brush, &written);
        // Without a picture the brush is a plain grey: a pattern style without
        // its picture is no brush any player accepts.
        if (ok && !written) ok = brushIndirectOut(t, index, EMFT_BS_SOLID, kGrey, 0);
    } else {
        ok = brushIndirectOut(t, index, brush->nStyle, brush->color, int32_t(brush->llHatch));
    }
    if (!ok) return 0;
    if (!selectReplacing(t, index, &t->hBrush)) return 0;
    // The requested brush is remembered, not the grey that may have replaced it. Asking for the
    // same brush again therefore writes nothing and does not look for the picture again.
    t->sel.brush = *brush;
    return 1;
}

int32_t EMFtBkGrndOut(EMFtTarget* t, const EMFtBkGrnd* bk) {
    if (bk->nMode != t->sel.bkGrnd.nMode) {
        if (!EMFtOutHeader(t, EMR_SETBKMODE, 4)) return 0;
        EMFtPutU32(t, bk->nMode);
        if (t->bStreamFailed) return 0;
        t->sel.bkGrnd.nMode = bk->nMode;
    }
    // A colour given in transparent mode is neither written nor remembered. The comparison is thus
    // with the last colour in the file, and a later opaque background still gets its record.
    if (bk->nMode == EMFT_BK_OPAQUE && !sameRGB(bk->color, t->sel.bkGrnd.color)) {
        if (!EMFtOutHeader(t, EMR_SETBKCOLOR, 4)) return 0;
        putRGB(t, bk->color);
        if (t->bStreamFailed) return 0;
        t->sel.bkGrnd = *bk;
    }
    return 1;
}

int32_t EMFtROP2out(EMFtTarget* t, uint32_t rop2) {
    // Drawing code can call this before each shape, since an unchanged operation costs no record.
    if (rop2 == t->sel.nROP2) return 1;
    if (!EMFtOutHeader(t, EMR_SETROP2, 4)) return 0;
    EMFtPutU32(t, rop2);
    if (t->bStreamFailed) return 0;
    t->sel.nROP2 = rop2;
    return 1;
}
