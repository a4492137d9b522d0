// Device-independent bitmaps, as diagrams store their pictures: a
// BITMAPINFOHEADER (or a larger header of its family), the colour table and
// the pixel rows, bottom row first unless the height is negative;
// optionally behind a 14-byte "BM" file header. Uncompressed pictures of 1,
// 4, 8, 24 and 32 bits a pixel, and 32-bit ones whose colours sit under bit
// masks.
#include <cstring>
#include <new>

#include "platform/host/raster_picture.h"

namespace gfhost {

namespace {

uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

constexpr uint32_t kInfoHeader = 40;  // BITMAPINFOHEADER; the V4 and V5 headers are larger
constexpr uint32_t kFileHeader = 14;
constexpr uint32_t kRgb = 0, kBitFields = 3;

bool fail(std::string* why, const char* reason) {
    *why = reason;
    return false;
}

// One colour of a 32-bit bit-field pixel: the bits under its mask, widened
// or narrowed to 8 bits. An empty mask gives 0.
struct Channel {
    uint32_t mask = 0;
    int shift = 0, width = 0;
    explicit Channel(uint32_t m) : mask(m) {
        if (!m) return;
        while (!((m >> shift) & 1)) ++shift;
        while (width < 32 - shift && ((m >> (shift + width)) & 1)) ++width;
    }
    uint8_t of(uint32_t pixel) const {
        if (!width) return 0;
        const uint64_t v = (pixel & mask) >> shift, top = (uint64_t(1) << width) - 1;
        return uint8_t(width >= 8 ? v >> (width - 8) : (v & top) * 255 / top);
    }
};

}  // namespace

bool isDib(const uint8_t* data, size_t size) {
    if (size >= kFileHeader + kInfoHeader && data[0] == 'B' && data[1] == 'M') {
        data += kFileHeader;
        size -= kFileHeader;
    }
    if (size < kInfoHeader) return false;
    const uint32_t header = u32(data);
    return (header == kInfoHeader || header == 52 || header == 56 || header == 108 || header == 124) &&
           u16(data + 12) == 1;
}

bool decodeDib(const uint8_t* data, size_t size, DecodedPixels* out, std::string* why) {
    size_t fileOffset = 0;  // where the rows start, when a file header says so
    if (size >= kFileHeader + kInfoHeader && data[0] == 'B' && data[1] == 'M') {
        fileOffset = u32(data + 10);
        data += kFileHeader;
        size -= kFileHeader;
        fileOffset = fileOffset >= kFileHeader ? fileOffset - kFileHeader : 0;
    }
    if (!isDib(data, size)) return fail(why, "not a device-independent bitmap");
    const uint32_t header = u32(data);
    const int32_t width = int32_t(u32(data + 4)), rawHeight = int32_t(u32(data + 8));
    const uint16_t bits = u16(data + 14);
    const uint32_t compression = u32(data + 16);
    uint32_t colours = u32(data + 32);
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return fail(why, "bitmap without a size");
    const bool topDown = rawHeight < 0;
    const uint32_t w = uint32_t(width), h = uint32_t(topDown ? -int64_t(rawHeight) : rawHeight);
    if (uint64_t(w) * h > kMaxPicturePixels) return fail(why, "bitmap too large");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return fail(why, "bitmap depth not read");
    if (compression != kRgb && !(compression == kBitFields && bits == 32)) return fail(why, "compressed bitmap not read");
    size_t at = header;
    if (compression == kBitFields && header == kInfoHeader) at += 12;  // the three masks after the header
    // Red, green and blue masks at 40: after a BITMAPINFOHEADER or inside a larger header.
    if (compression == kBitFields && size < 52) return fail(why, "bitmap masks cut short");
    const Channel red(compression == kBitFields ? u32(data + 40) : 0xFF0000u),
        green(compression == kBitFields ? u32(data + 44) : 0xFF00u),
        blue(compression == kBitFields ? u32(data + 48) : 0xFFu);
    const bool indexed = bits <= 8;
    if (indexed) {
        if (colours == 0 || colours > (1u << bits)) colours = 1u << bits;
        if (uint64_t(at) + 4ull * colours > size) return fail(why, "bitmap colour table cut short");
        out->palette.assign(size_t(3) << bits, 0);
        for (uint32_t i = 0; i < colours; ++i) {
            const uint8_t* q = data + at + 4 * i;  // blue, green, red, reserved
            out->palette[3 * i] = q[2];
            out->palette[3 * i + 1] = q[1];
            out->palette[3 * i + 2] = q[0];
        }
        at += 4ull * colours;
    } else {
        colours = 0;
    }
    if (fileOffset >= header && fileOffset < size) at = fileOffset;
    const uint64_t stride = (uint64_t(w) * bits + 31) / 32 * 4;
    if (at > size || stride * h > size - at) return fail(why, "bitmap rows cut short");
    out->width = w;
    out->height = h;
    out->channels = indexed ? 1 : 3;
    out->indexBits = indexed ? (bits == 1 ? 1 : bits == 4 ? 4 : 8) : 8;
    out->orientation = topDown ? 1 : 4;  // rows from the bottom: turned upright by the picture maker
    try {
        out->data.resize(size_t(w) * h * size_t(out->channels));
    } catch (const std::bad_alloc&) {
        return fail(why, "no memory for the bitmap");
    }
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* row = data + at + stride * y;
        uint8_t* dst = &out->data[size_t(y) * w * size_t(out->channels)];
        for (uint32_t x = 0; x < w; ++x) {
            switch (bits) {
                case 1: dst[x] = (row[x >> 3] >> (7 - (x & 7))) & 1; break;
                case 4: dst[x] = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15; break;
                case 8: dst[x] = row[x]; break;
                case 24: {
                    const uint8_t* p = row + size_t(x) * 3;  // blue, green, red
                    dst[3 * x] = p[2];
                    dst[3 * x + 1] = p[1];
                    dst[3 * x + 2] = p[0];
                    break;
                }
                default: {
                    const uint32_t v = u32(row + size_t(x) * 4);
                    dst[3 * x] = red.of(v);
                    dst[3 * x + 1] = green.of(v);
                    dst[3 * x + 2] = blue.of(v);
                }
            }
        }
    }
    return true;
}

}  // namespace gfhost
