// Raster pictures as EMR_STRETCHDIBITS records: an opaque picture as one
// record, a picture with transparency as a mask (SRCAND) and the picture over
// it (SRCPAINT). Every picture is read completely before its first record is
// begun, so a refused allocation or a failing data source leaves no record
// behind; a progress stop while the bits are written fills the rest of the
// record with zeros so that the file stays readable.
#include <algorithm>
#include <climits>
#include <cstring>

#include "emf/writer.h"

namespace {
constexpr uint32_t EMR_SETSTRETCHBLTMODE = 21;
constexpr uint32_t EMR_STRETCHDIBITS = 81;
constexpr uint32_t COLORONCOLOR = 3;
constexpr uint32_t SRCAND = 0x008800C6u;
constexpr uint32_t SRCPAINT = 0x00EE0086u;
constexpr int32_t kLinesPerBlock = 10;
constexpr int32_t kFixedPayload = 72;  // record fields after the 8-byte header, before the BITMAPINFO

bool progress(EMFtTarget* t) { return !t->hdr.fpProgress || t->hdr.fpProgress(t) != 0; }

void noMemory(EMFtTarget* t) {
    if (t->pGenServices) t->pGenServices->nLastError = GFERR_NO_MEMORY;
}

// A picture whose own description contradicts itself.
void malformed(EMFtTarget* t) {
    if (t->pGenServices) t->pGenServices->nLastError = GFERR_MALFORMED;
}

bool depthWritable(uint32_t bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24; }

uint32_t paletteCount(const void* palette) {
    uint32_t n = 0;
    if (palette) memcpy(&n, palette, 4);
    return n;
}

int32_t clampI32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A picture the writer can hold: a depth it writes, lines at least as long as
// the pixels need, a data source, and a size that fits the record.
bool readable(EMFtTarget* t, const _GFTPrasterImage* img) {
    if (!depthWritable(img->nBitsPerPixel) || !img->fpGetScanLine) return false;
    if (img->nWidth == 0 || img->nWidth > uint32_t(INT32_MAX) || img->nHeight <= 0) return false;
    int64_t need = (int64_t(img->nWidth) * img->nBitsPerPixel + 7) / 8;
    // Lines shorter than their pixels, or more palette entries than a
    // BITMAPINFO holds, are refused with the error word set.
    if (img->nBytesPerLine < need || paletteCount(img->pPalette) > 256) {
        malformed(t);
        return false;
    }
    int32_t total = EMFtGetDIBlen(t, img, nullptr, nullptr);
    if (total < 0 || total > INT32_MAX - 80) {
        noMemory(t);  // the bits do not fit in one record
        return false;
    }
    return true;
}

// Writes n zero bytes straight to the stream (the record buffer is empty).
int32_t zerosOut(EMFtTarget* t, int64_t n) {
    static const uint8_t zeros[4096] = {};
    while (n > 0) {
        int64_t k = std::min<int64_t>(n, sizeof(zeros));
        if (!EMFtWriteStream(t, zeros, k)) {
            t->bStreamFailed = 1;
            return 0;
        }
        n -= k;
    }
    return 1;
}

// The bits of one record, one stream write per block of ten lines, a progress
// call before each block. On a stop the rest of the declared bits are zeros.
int32_t blocksOut(EMFtTarget* t, const EMFtLineBlocks* lb) {
    int64_t remaining = int64_t(lb->stride) * lb->height;
    for (int32_t b = 0; b < lb->nBlocks; ++b) {
        if (!progress(t)) {
            zerosOut(t, remaining);
            return 0;
        }
        int64_t bytes = int64_t(std::min(kLinesPerBlock, lb->height - b * kLinesPerBlock)) * lb->stride;
        if (!EMFtWriteStream(t, lb->blocks[b], bytes)) {
            t->bStreamFailed = 1;
            return 0;
        }
        remaining -= bytes;
    }
    return 1;
}

// Clears pixel x of a line of the given depth.
void clearPixel(uint8_t* line, uint32_t x, uint32_t bpp) {
    switch (bpp) {
    case 24: memset(line + 3 * size_t(x), 0, 3); break;
    case 8: line[x] = 0; break;
    case 4: line[x / 2] &= uint8_t((x & 1) ? 0xF0 : 0x0F); break;
    default: line[x / 8] &= uint8_t(~(0x80u >> (x % 8))); break;
    }
}

// The mask of an alpha-masked picture as a picture of its own: one byte a pixel
// as an 8-bit grey picture, three bytes as a 24-bit picture, so that its
// BITMAPINFO describes exactly the bytes that follow.
struct MaskPicture {
    _GFTPrasterImage img{};
    uint8_t greys[4 + 256 * 3];
    uint32_t pixelBytes = 1;

    explicit MaskPicture(const _GFTPrasterImage* pic) {
        pixelBytes = pic->nMaskPixelKind == 4 ? 3 : 1;
        const uint32_t n = 256;
        memcpy(greys, &n, 4);
        for (uint32_t i = 0; i < n; ++i) memset(greys + 4 + 3 * i, int(i), 3);
        img.nWidth = pic->nWidth;
        img.nHeight = pic->nHeight;
        img.nBitsPerPixel = pixelBytes == 3 ? 24 : 8;
        int64_t bytes = int64_t(pic->nWidth) * pixelBytes;
        img.nBytesPerLine = bytes > INT32_MAX - 3 ? -1 : int32_t(bytes);
        img.pPalette = pixelBytes == 3 ? nullptr : greys;
    }
};

void swapLines(const _GFTPrasterImage* img, const EMFtLineBlocks* lb) {
    if (img->nBitsPerPixel != 24) return;
    int32_t pixels = int32_t(std::min<int64_t>(img->nWidth, img->nBytesPerLine / 3));
    for (int32_t e = 0; e < lb->height; ++e) RGB2BGR(pixels, lb->lines[e]);
}

// The stretch mode, written before the first picture of an EMF file.
bool stretchModeOut(EMFtTarget* t) {
    if (t->bStretchModeSet) return true;
    if (!EMFtOutHeader(t, EMR_SETSTRETCHBLTMODE, 4)) return false;
    EMFtPutU32(t, COLORONCOLOR);
    if (t->bStreamFailed) return false;
    t->bStretchModeSet = 1;
    return true;
}

}  // namespace

const _GFTPpoint EMFtRasterOrigin = {0, 0};

// Emits the stretch mode when due, the record header, the fixed part and the
// BITMAPINFO, and writes the buffer out: the bits go straight to the stream.
int32_t EMFtStretchDIBitsOutHeader(EMFtTarget* t, const _GFTPrasterImage* img, const EMFtPlacement* at, uint32_t rop) {
    uint32_t cbBmi = 0, cbBits = 0;
    int32_t total = EMFtGetDIBlen(t, img, &cbBmi, &cbBits);
    if (total < 0 || total > INT32_MAX - 80) return 0;
    if (!stretchModeOut(t)) return 0;
    if (!EMFtOutHeader(t, EMR_STRETCHDIBITS, kFixedPayload + total)) return 0;
    int32_t x = at->dst.x, y = EMFtFlipY(t, at->dst.y);
    EMFtPutI32(t, x);
    EMFtPutI32(t, y);
    EMFtPutI32(t, clampI32(int64_t(x) + at->dstW));
    EMFtPutI32(t, clampI32(int64_t(y) + at->dstH));
    EMFtPutI32(t, x);
    EMFtPutI32(t, y);
    EMFtPutI32(t, at->srcOrigin.x);
    EMFtPutI32(t, at->srcOrigin.y);
    EMFtPutI32(t, at->srcW);
    EMFtPutI32(t, at->srcH);
    EMFtPutU32(t, 80);
    EMFtPutU32(t, cbBmi);
    EMFtPutU32(t, 80 + cbBmi);
    EMFtPutU32(t, cbBits);
    EMFtPutU32(t, 0);  // DIB_RGB_COLORS
    EMFtPutU32(t, rop);
    EMFtPutI32(t, at->dstW);
    EMFtPutI32(t, at->dstH);
    EMFtPutBitmapInfo(t, img, nullptr, nullptr);
    return EMFtFlushBuf(t);
}

// The same picture header in the field order of the Windows metafile
// StretchDIB record: the raster operation (32 bits), then usage, source
// height and width, source y and x, destination height and width and
// destination y and x as 16-bit fields (saturated), two bytes of padding so
// that the BITMAPINFO that follows starts on a four-byte boundary.
int32_t EMFtOutputDIBitsHeader(EMFtTarget* t, const _GFTPrasterImage* img, const EMFtPlacement* at, uint32_t rop) {
    uint32_t cbBmi = 0, cbBits = 0;
    int32_t total = EMFtGetDIBlen(t, img, &cbBmi, &cbBits);
    constexpr int32_t kWmfFixed = 4 + 9 * 2 + 2;
    if (total < 0 || total > INT32_MAX - 8 - kWmfFixed) return 0;
    if (!stretchModeOut(t)) return 0;
    if (!EMFtOutHeader(t, EMR_STRETCHDIBITS, kWmfFixed + total)) return 0;
    auto put16 = [t](int64_t v) { EMFtPutU16(t, uint16_t(int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)))); };
    EMFtPutU32(t, rop);
    put16(0);  // DIB_RGB_COLORS
    put16(at->srcH);
    put16(at->srcW);
    put16(at->srcOrigin.y);
    put16(at->srcOrigin.x);
    put16(at->dstH);
    put16(at->dstW);
    put16(EMFtFlipY(t, at->dst.y));
    put16(at->dst.x);
    put16(0);
    EMFtPutBitmapInfo(t, img, nullptr, nullptr);
    return EMFtFlushBuf(t);
}

int32_t EMFtLoadPicture(EMFtTarget* t, _GFTPrasterImage* img, EMFtLineBlocks* lb) {
    *lb = EMFtLineBlocks{};
    if (!readable(t, img)) return 0;
    if (!EMFtAllocLines(t, img, lb, true)) return 0;
    if (!EMFtFillScanLines(t, img, lb->lines)) {
        EMFtFreeLines(t, lb);
        return 0;
    }
    swapLines(img, lb);
    return 1;
}

int32_t EMFtPutLoadedPicture(EMFtTarget* t, const _GFTPrasterImage* img, const EMFtLineBlocks* lb,
                             const EMFtPlacement* at, uint32_t rop) {
    if (!EMFtStretchDIBitsOutHeader(t, img, at, rop)) return 0;
    return blocksOut(t, lb);
}

int32_t EMFtStretchDIBitsOut(EMFtTarget* t, _GFTPrasterImage* img, const EMFtPlacement* at, uint32_t rop) {
    EMFtLineBlocks lb;
    if (!EMFtLoadPicture(t, img, &lb)) return 0;
    int32_t ok = EMFtPutLoadedPicture(t, img, &lb, at, rop);
    EMFtFreeLines(t, &lb);
    return ok;
}

int32_t EMFtAlphaChannel2PixelBuf(const uint8_t* alpha, uint32_t width, uint32_t pixelBytes, uint8_t* maskLine) {
    int32_t transparent = 0;
    for (uint32_t x = 0; x < width; ++x) {
        if (!EMFtAlphaTransparent(alpha[x])) continue;
        memset(maskLine + size_t(x) * pixelBytes, 0xFF, pixelBytes);
        ++transparent;
    }
    return transparent;
}

// Turns the alpha rows into mask lines (0xFF where transparent) and clears the
// picture's pixels there, so that SRCPAINT leaves the background showing.
int32_t EMFtExpendAlphaChannel(const _GFTPrasterImage* img, const EMFtLineBlocks* mask, const EMFtLineBlocks* pic) {
    if (img->nMaskPixelKind != 2 && img->nMaskPixelKind != 4) return 1;  // the whole picture is painted
    const _GFTPrasterMask* m = img->pMask;
    if (!m->ppAlphaRows) return 1;
    uint32_t pixelBytes = img->nMaskPixelKind == 4 ? 3 : 1;
    bool topFirst = img->nLineOrder == 2 || img->nLineOrder == 4;
    for (int32_t r = 0; r < img->nHeight; ++r) {
        const uint8_t* alpha = m->ppAlphaRows[r];
        if (!alpha) continue;
        int32_t entry = topFirst ? img->nHeight - 1 - r : r;
        if (EMFtAlphaChannel2PixelBuf(alpha, img->nWidth, pixelBytes, mask->lines[entry]) == 0) continue;
        uint8_t* picLine = pic->lines[entry];
        for (uint32_t x = 0; x < img->nWidth; ++x)
            if (EMFtAlphaTransparent(alpha[x])) clearPixel(picLine, x, img->nBitsPerPixel);
    }
    return 1;
}

int32_t EMFtMaskStretchDIBitsOut(EMFtTarget* t, _GFTPrasterImage* img, const EMFtPlacement* at) {
    if (!img->pMask) return 0;
    MaskPicture mask(img);
    if (mask.img.nBytesPerLine < 0 || EMFtGetDIBlen(t, &mask.img, nullptr, nullptr) < 0) {
        noMemory(t);
        return 0;
    }
    EMFtLineBlocks pic, maskLines;
    if (!EMFtLoadPicture(t, img, &pic)) return 0;
    if (!EMFtAllocLines(t, &mask.img, &maskLines, true)) {
        EMFtFreeLines(t, &pic);
        return 0;
    }
    EMFtExpendAlphaChannel(img, &maskLines, &pic);
    int32_t ok = EMFtPutLoadedPicture(t, &mask.img, &maskLines, at, SRCAND) &&
                 EMFtPutLoadedPicture(t, img, &pic, at, SRCPAINT);
    EMFtFreeLines(t, &maskLines);
    EMFtFreeLines(t, &pic);
    return ok;
}

int32_t EMFtMaskIndexStretchDIBitsOut(EMFtTarget* t, _GFTPrasterImage* img, const EMFtPlacement* at) {
    const _GFTPrasterMask* m = img->pMask;
    if (!m || !m->pIndexAlpha || !img->pPalette) return 0;
    _GFTPgfifServices* T = t->pObjServices;
    // The two records carry their own palettes, built in a copy: the host's
    // palette block is never changed.
    auto* copy = static_cast<uint8_t*>(T->GFmapPalette ? T->GFmapPalette(T, img->pPalette) : nullptr);
    if (!copy) return 0;
    uint32_t n = paletteCount(img->pPalette);
    if (paletteCount(copy) != n) {
        T->GFfree(T, copy);
        return 0;
    }
    EMFtLineBlocks lb;
    if (!EMFtLoadPicture(t, img, &lb)) {
        T->GFfree(T, copy);
        return 0;
    }
    const auto* original = static_cast<const uint8_t*>(img->pPalette) + 4;
    uint8_t* entries = copy + 4;
    uint32_t rated = uint32_t(std::clamp<int64_t>(m->nIndexAlpha, 0, n));
    for (uint32_t i = 0; i < n; ++i) {
        bool transparent = i < rated && EMFtAlphaTransparent(m->pIndexAlpha[i]);
        memset(entries + 3 * i, transparent ? 0xFF : 0x00, 3);
    }
    _GFTPrasterImage shadow = *img;
    shadow.pPalette = copy;
    int32_t ok = EMFtPutLoadedPicture(t, &shadow, &lb, at, SRCAND);
    if (ok) {
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t* e = entries + 3 * i;
            bool white = e[0] == 0xFF && e[1] == 0xFF && e[2] == 0xFF;
            if (white)
                memset(e, 0, 3);
            else
                memcpy(e, original + 3 * i, 3);
        }
        ok = EMFtPutLoadedPicture(t, &shadow, &lb, at, SRCPAINT);
    }
    EMFtFreeLines(t, &lb);
    T->GFfree(T, copy);
    return ok;
}

int32_t EMFtRaster(EMFtTarget* t, _GFTPobject* o) {
    _GFTPrasterImage* img = &o->u.raster;
    if (!depthWritable(img->nBitsPerPixel)) return 0;
    EMFtPlacement at{};
    at.dst = img->ptTopLeft;
    at.dstW = clampI32(int64_t(img->rcFrame[2]) - img->ptTopLeft.x);
    at.dstH = clampI32(int64_t(img->ptTopLeft.y) - img->rcFrame[1]);
    at.srcW = clampI32(img->nWidth);
    at.srcH = img->nHeight;
    at.srcOrigin = EMFtRasterOrigin;
    switch (img->nMaskKind) {
    case 0: return EMFtStretchDIBitsOut(t, img, &at, EMFT_SRCCOPY) ? 1 : 0;
    case 1: return EMFtMaskStretchDIBitsOut(t, img, &at) ? 1 : 0;
    case 2: return EMFtMaskIndexStretchDIBitsOut(t, img, &at) ? 1 : 0;
    default: return 1;
    }
}
