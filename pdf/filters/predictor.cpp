// Undoing the PNG (10 and up) and TIFF (2) predictors after the filters.
#include <cstring>

#include "decoders.h"
#include "pdf/result_codes.h"

namespace {

// Picks the neighbour nearest to left + above - upperLeft, worked out in int because it can run
// from -255 to 510. Left 10, above 20 and upperLeft 15 give p = 15 and distances 5, 5 and 0, so 15
// is returned.
uint8_t Paeth(uint8_t left, uint8_t above, uint8_t upperLeft) {
    int p = int(left) + above - upperLeft;
    int pa = p > left ? p - left : left - p;
    int pb = p > above ? p - above : above - p;
    int pc = p > upperLeft ? p - upperLeft : upperLeft - p;
    // Ties go to left, then above, as PNG encoders assume; another order would decode to wrong
    // bytes.
    if (pa <= pb && pa <= pc) return left;
    if (pb <= pc) return above;
    return upperLeft;
}

// PNG rows: a tag byte, then the row. prev holds bpp zero bytes, then the
// previous row. For predictors 3 to 9 every row tag is taken as 0 (none).
int32_t UndoPng(PDFFilterContext* fc, const uint8_t* in, int64_t n, int64_t bpp, int64_t rowLength,
                bool useTags, uint8_t* prev, PDFFilterBuffer* out) {
    // The caller hands prev over zeroed, so the first row sees a row of zeros above it.
    uint8_t* above = prev + bpp;
    int64_t pos = 0;
    while (pos < n) {
        int tag = useTags ? in[pos] : 0;
        ++pos;
        // Only the last row can be short: with rowLength 4 and 12 bytes of input, rows start at 0,
        // 5 and 10, and the last is a tag and one byte.
        int64_t count = n - pos < rowLength ? n - pos : rowLength;
        int32_t r = PDFFilterMakeRoom(fc, out, count);
        if (r != 1) return r;
        uint8_t* row = reinterpret_cast<uint8_t*>(out->pData + out->nLength);
        for (int64_t i = 0; i < count; ++i) {
            uint8_t raw = in[pos + i];
            // Read from row, which is already decoded, and not from in, so the bytes must be
            // handled in rising order.
            uint8_t left = i >= bpp ? row[i - bpp] : 0;
            uint8_t up = above[i];
            uint8_t upLeft = i >= bpp ? above[i - bpp] : 0;
            uint8_t v;
            switch (tag) {
                case 1: v = uint8_t(raw + left); break;
                case 2: v = uint8_t(raw + up); break;
                // Added as int, so 200 and 101 average to 150 without wrapping first.
                case 3: v = uint8_t(raw + (int(left) + up) / 2); break;
                case 4: v = uint8_t(raw + Paeth(left, up, upLeft)); break;
                default: v = raw; break;
            }
            row[i] = v;
        }
        std::memcpy(above, row, static_cast<size_t>(count));
        out->nLength += static_cast<int32_t>(count);
        pos += count;
    }
    return 1;
}

// Bits count from the top of each byte: in 0xB4 (10110100), bitPos 2 with 4 bits reads 1101, which
// is 13.
uint32_t GetBits(const uint8_t* row, int64_t bitPos, int bits) {
    uint32_t v = 0;
    for (int k = 0; k < bits; ++k, ++bitPos) v = (v << 1) | ((row[bitPos >> 3] >> (7 - (bitPos & 7))) & 1);
    return v;
}

// Leaves the bits outside the sample as they were, since neighbouring samples can share a byte.
void PutBits(uint8_t* row, int64_t bitPos, int bits, uint32_t v) {
    for (int k = bits - 1; k >= 0; --k, ++bitPos) {
        uint8_t mask = uint8_t(0x80 >> (bitPos & 7));
        if ((v >> k) & 1) row[bitPos >> 3] |= mask;
        else row[bitPos >> 3] &= uint8_t(~mask);
    }
}

// TIFF predictor 2: each sample adds the decoded sample one pixel to its left.
int32_t UndoTiff(PDFFilterContext* fc, const uint8_t* in, int64_t n, int64_t rowLength, const PDFDecodeParms& p,
                 PDFFilterBuffer* out) {
    const int bits = p.nDPBitsPerComponent;
    const int64_t samples = int64_t(p.nDPColors) * p.nDPColumns;
    const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    int64_t pos = 0;
    while (pos < n) {
        int64_t count = n - pos < rowLength ? n - pos : rowLength;
        int32_t r = PDFFilterAppend(fc, out, in + pos, count);
        if (r != 1) return r;
        uint8_t* row = reinterpret_cast<uint8_t*>(out->pData + out->nLength - count);
        // Five bytes of 12-bit samples hold 3 whole ones. The cap at samples keeps padding bits at
        // the row's end out of the sums.
        int64_t usable = count * 8 / bits;  // whole samples in this (maybe short) row
        if (usable > samples) usable = samples;
        if (bits == 8) {
            for (int64_t i = p.nDPColors; i < usable; ++i) row[i] = uint8_t(row[i] + row[i - p.nDPColors]);
        } else {
            for (int64_t i = p.nDPColors; i < usable; ++i) {
                // The sample to the left was rewritten earlier in this loop, so it is already
                // decoded. The mask wraps the sum to the sample width: 12 + 7 in 4 bits gives 3.
                uint32_t v = GetBits(row, i * bits, bits) + GetBits(row, (i - p.nDPColors) * bits, bits);
                PutBits(row, i * bits, bits, v & mask);
            }
        }
        pos += count;
    }
    return 1;
}

}  // namespace

// Gives 1 on success, not a length as the filters do. The coded bytes are read from fc->strInput
// while the decoded rows are appended to buffer.
int32_t CPDFPredictor(PDFFilterContext* fc, PDFFilterBuffer* buffer) {
    const PDFDecodeParms& p = fc->parms;
    if (p.nDPPredictor < 2) return 1;
    // Parameters come from the file: they must give at least one whole byte
    // per row and a row length that fits the buffers.
    if (p.nDPColumns < 1 || p.nDPColors < 1 || p.nDPBitsPerComponent < 1 || p.nDPBitsPerComponent > 16) return PDF_MALFORMED;
    int64_t bitsPerPixel = int64_t(p.nDPColors) * p.nDPBitsPerComponent;
    // Rounded up, so it is at least 1: with a single 1-bit colour, left is the whole byte before.
    // Ten such columns make a rowLength of 2.
    int64_t bpp = (bitsPerPixel + 7) / 8;
    int64_t rowLength = (bitsPerPixel * p.nDPColumns + 7) / 8;
    if (rowLength > kMaxDecodedBytes) return PDF_MALFORMED;
    if (buffer->nLength < 1) return 1;

    if (!PDFFilterTakeInput(fc, buffer)) return 0;
    const uint8_t* in = reinterpret_cast<const uint8_t*>(fc->strInput.pData);
    int64_t n = fc->strInput.nLength;
    int32_t r;
    if (p.nDPPredictor == 2) {
        r = UndoTiff(fc, in, n, rowLength, p, buffer);
    } else {
        // The previous row never needs more bytes than the data holds.
        int64_t kept = rowLength < n ? rowLength : n;
        tag_TPZAPIServices* gen = fc->pGenServices;
        uint8_t* prev = static_cast<uint8_t*>(gen->fpCalloc(&gen->pHeapCtx, bpp + kept, 1));
        if (!prev) return 0;
        // Passing kept changes no row: when a row is longer than the data, there is just one, made
        // of its tag and the n - 1 bytes after it.
        r = UndoPng(fc, in, n, bpp, kept, p.nDPPredictor >= 10, prev, buffer);
        // Released before r is looked at, so a failed run frees it too.
        gen->fpFree(&gen->pHeapCtx, prev);
    }
    if (r != 1) return r;
    if (PDFFilterMakeRoom(fc, buffer, 0) != 1) return 0;
    PDFFilterTerminate(buffer);
    return 1;
}
