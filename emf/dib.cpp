// Device-independent bitmaps: scan lines pulled from a picture's data source
// into blocks of ten lines, the BITMAPINFO, and the packed picture of a
// pattern brush.
#include <algorithm>
#include <climits>
#include <cstring>

#include "emf/writer.h"

namespace {
constexpr int32_t kLinesPerBlock = 10;

// A target without a callback carries on; a callback that returns 0 asks for the work to stop.
bool progress(EMFtTarget* t) { return !t->hdr.fpProgress || t->hdr.fpProgress(t) != 0; }

// The palette starts with a 32-bit entry count, followed by three bytes per colour. The count is
// copied out bytewise, so the pointer needs no alignment.
uint32_t paletteCount(const _GFTPrasterImage* img) {
    if (!img->pPalette) return 0;
    uint32_t n;
    memcpy(&n, img->pPalette, 4);
    return n;
}
}  // namespace

// DIB lines are padded to a multiple of four bytes, so 5 bytes become 8. The upper limit keeps the
// added 3 from overflowing. Callers detect a refusal by testing for a negative result.
int32_t EMFtDIBstride(const _GFTPrasterImage* img) {
    if (img->nBytesPerLine <= 0 || img->nBytesPerLine > INT32_MAX - 3) return EMFT_NO_SIZE;
    return (img->nBytesPerLine + 3) & ~3;
}

// Adds a 40-byte header, 4 bytes per palette entry and the padded lines. Two colours, 5 bytes per
// line and 3 lines give 48 + 24 = 72. Sums are made in 64 bits and refused above INT32_MAX; the
// optional outputs are written only on success.
int32_t EMFtGetDIBlen(EMFtTarget*, const _GFTPrasterImage* img, uint32_t* bmiSize, uint32_t* bitsSize) {
    uint32_t n = paletteCount(img);
    int32_t stride = EMFtDIBstride(img);
    if (n > 256 || stride < 0 || img->nHeight <= 0) return EMFT_NO_SIZE;
    int64_t bmi = 40 + 4 * int64_t(n);
    int64_t bits = int64_t(stride) * img->nHeight;
    if (bmi + bits > INT32_MAX) return EMFT_NO_SIZE;
    if (bmiSize) *bmiSize = uint32_t(bmi);
    if (bitsSize) *bitsSize = uint32_t(bits);
    return int32_t(bmi + bits);
}

void RGB2BGR(int32_t count, uint8_t* pixels) {
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + 3 * i;
        uint8_t r = p[0];
        p[0] = p[2];
        p[2] = r;
    }
}

int32_t EMFtAllocLines(EMFtTarget* t, const _GFTPrasterImage* img, EMFtLineBlocks* lb, bool clear) {
    _GFTPgfifServices* T = t->pObjServices;
    *lb = EMFtLineBlocks{};
    int32_t stride = EMFtDIBstride(img);
    if (stride < 0 || img->nHeight <= 0 || int64_t(stride) * kLinesPerBlock > INT32_MAX) {
        if (t->pGenServices) t->pGenServices->nLastError = GFERR_NO_MEMORY;
        return 0;
    }
    lb->stride = stride;
    lb->height = img->nHeight;
    lb->nBlocks = (img->nHeight + kLinesPerBlock - 1) / kLinesPerBlock;
    lb->lines = static_cast<uint8_t**>(T->GFcalloc(T, int64_t(img->nHeight) + kLinesPerBlock, sizeof(uint8_t*)));
    // The table has to start zeroed, so that after a failed block EMFtFreeLines can tell the
    // blocks obtained from those not reached.
    lb->blocks = static_cast<uint8_t**>(T->GFcalloc(T, lb->nBlocks, sizeof(uint8_t*)));
    if (!lb->lines || !lb->blocks) {
        EMFtFreeLines(t, lb);
        if (t->pGenServices) t->pGenServices->nLastError = GFERR_NO_MEMORY;
        return 0;
    }
    int64_t blockBytes = int64_t(stride) * kLinesPerBlock;
    for (int32_t b = 0; b < lb->nBlocks; ++b) {
        lb->blocks[b] = static_cast<uint8_t*>(clear ? T->GFcalloc(T, 1, blockBytes) : T->GFmalloc(T, blockBytes));
        if (!lb->blocks[b]) {
            EMFtFreeLines(t, lb);
            if (t->pGenServices) t->pGenServices->nLastError = GFERR_NO_MEMORY;
            return 0;
        }
        // Each block has room for ten lines, but entries are set only up to the picture's height.
        for (int32_t i = 0; i < kLinesPerBlock && b * kLinesPerBlock + i < img->nHeight; ++i)
            lb->lines[b * kLinesPerBlock + i] = lb->blocks[b] + int64_t(i) * stride;
    }
    return 1;
}

// Also takes a partly built set, and resets the structure so that a second call finds nothing to
// free.
void EMFtFreeLines(EMFtTarget* t, EMFtLineBlocks* lb) {
    _GFTPgfifServices* T = t->pObjServices;
    if (lb->blocks) {
        for (int32_t b = 0; b < lb->nBlocks; ++b)
            if (lb->blocks[b]) T->GFfree(T, lb->blocks[b]);
        T->GFfree(T, lb->blocks);
    }
    if (lb->lines) T->GFfree(T, lb->lines);
    *lb = EMFtLineBlocks{};
}

// Entry 0 is the bottom row, as in a DIB with positive height. Line order 2 delivers the top row
// first and so fills from the last entry down; 4 is interlaced; other values fill upwards from
// entry 0. Returns 0 as soon as the source fails or progress asks to stop.
int32_t EMFtFillScanLines(EMFtTarget* t, _GFTPrasterImage* img, uint8_t** lines) {
    int32_t h = img->nHeight;
    auto pull = [&](int32_t entry) {
        if (img->fpGetScanLine(img, lines[entry]) == 0xFFFFFFFFu) return false;
        return progress(t);
    };
    if (img->nLineOrder == 2) {
        for (int32_t e = h - 1; e >= 0; --e)
            if (!pull(e)) return 0;
    } else if (img->nLineOrder == 4) {
        static const int32_t first[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2}, minLines[4] = {1, 5, 3, 2};
        for (int pass = 0; pass < 4; ++pass) {
            if (h < minLines[pass]) continue;
            // Rows count from the top, hence the h - 1 - r. With 10 lines the passes take rows 0
            // and 8, then 4, then 2 and 6, then the odd rows; row 8 lands in entry 1.
            for (int32_t r = first[pass]; r < h; r += step[pass])
                if (!pull(h - 1 - r)) return 0;
        }
    } else {
        for (int32_t e = 0; e < h; ++e)
            if (!pull(e)) return 0;
    }
    return 1;
}

int32_t EMFtWriteLineBlocks(EMFtTarget* t, const EMFtLineBlocks* lb) {
    for (int32_t b = 0; b < lb->nBlocks; ++b) {
        if (!progress(t)) return 0;
        // The last block may be partly used: for 23 lines the writes cover 10, 10 and 3 lines.
        int32_t lines = std::min(kLinesPerBlock, lb->height - b * kLinesPerBlock);
        if (!EMFtWriteStream(t, lb->blocks[b], int64_t(lines) * lb->stride)) return 0;
    }
    return 1;
}

void EMFtPutBitmapInfo(EMFtTarget* t, const _GFTPrasterImage* img, const EMFtRGB* fore, const EMFtRGB* back) {
    uint32_t n = paletteCount(img);
    EMFtPutU32(t, 40);
    EMFtPutI32(t, int32_t(img->nWidth));
    EMFtPutI32(t, img->nHeight);
    EMFtPutU16(t, 1);
    EMFtPutU16(t, uint16_t(img->nBitsPerPixel));
    EMFtPutZeros(t, 16);  // compression, image size, resolutions
    // biClrUsed: a table shorter than the depth's 2^bits entries must say how
    // long it is, or consumers read colours from the bits that follow.
    bool shortTable = n > 0 && (img->nBitsPerPixel > 8 || n < (1u << img->nBitsPerPixel));
    // At 4 bits a full table of 16 entries writes 0, while 10 entries write 10. Depths above 8
    // write the count whenever there is a palette.
    EMFtPutU32(t, shortTable ? n : 0);
    EMFtPutU32(t, 0);  // biClrImportant
    const auto* pal = static_cast<const uint8_t*>(img->pPalette);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = pal + 4 + 3 * i;
        EMFtRGB c = {e[0], e[1], e[2], 0};
        // The given colours replace the first two palette entries only, so they have no effect on
        // a picture without a palette.
        if (i == 0 && fore) c = *fore;
        if (i == 1 && back) c = *back;
        const uint8_t quad[4] = {c.b, c.g, c.r, 0};
        EMFtPutBytes(t, quad, 4);
    }
}

int32_t EMFtDIBout(EMFtTarget* t, _GFTPrasterImage* img, const EMFtRGB* fore, const EMFtRGB* back) {
    EMFtLineBlocks lb;
    // Sizes are checked before anything is allocated. The blocks are requested cleared, so padding
    // bytes the source leaves alone go out as zeros.
    if (EMFtGetDIBlen(t, img, nullptr, nullptr) < 0 || !EMFtAllocLines(t, img, &lb, true)) return 0;
    int32_t ok = EMFtFillScanLines(t, img, lb.lines);
    if (ok && img->nBitsPerPixel == 24)
        for (int32_t e = 0; e < img->nHeight; ++e)
            RGB2BGR(int32_t(std::min<int64_t>(img->nWidth, lb.stride / 3)), lb.lines[e]);
    if (ok) {
        EMFtPutBitmapInfo(t, img, fore, back);
        // The lines go straight to the stream, so the buffered header and palette must be flushed
        // first to stay in front of them.
        ok = EMFtFlushBuf(t) && EMFtWriteLineBlocks(t, &lb);
    }
    EMFtFreeLines(t, &lb);
    return ok;
}
