// Decoded pixels made into the raster picture record a target reads: rows
// turned upright by the file's orientation, then packed at the picture's depth.
#include <cstring>
#include <new>

#include "platform/host/raster_picture.h"

namespace gfhost {

namespace {

// The stored pixel shown at (x, y) of the upright picture, for orientations
// 1 to 8 (rows and columns as TIFF names them); W and H are the stored sizes.
struct Orient {
    uint16_t o;
    uint32_t W, H;
    void source(uint32_t x, uint32_t y, uint32_t* r, uint32_t* c) const {
        switch (o) {
        case 2: *r = y, *c = W - 1 - x; break;
        case 3: *r = H - 1 - y, *c = W - 1 - x; break;
        case 4: *r = H - 1 - y, *c = x; break;
        case 5: *r = x, *c = y; break;
        case 6: *r = H - 1 - x, *c = y; break;
        case 7: *r = H - 1 - x, *c = W - 1 - y; break;
        case 8: *r = x, *c = W - 1 - y; break;
        default: *r = y, *c = x; break;
        }
    }
    bool transposed() const { return o >= 5 && o <= 8; }
};

bool upright(DecodedPixels* p) {
    if (p->orientation < 2 || p->orientation > 8) return true;
    const Orient o{p->orientation, p->width, p->height};
    const uint32_t w = o.transposed() ? p->height : p->width;
    const uint32_t h = o.transposed() ? p->width : p->height;
    const size_t n = size_t(p->channels);
    std::vector<uint8_t> out;
    try {
        out.resize(size_t(w) * h * n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t r, c;
            o.source(x, y, &r, &c);
            memcpy(&out[(size_t(y) * w + x) * n], &p->data[(size_t(r) * p->width + c) * n], n);
        }
    p->data.swap(out);
    p->width = w;
    p->height = h;
    p->orientation = 1;
    return true;
}

uint32_t scanLine(_GFTPrasterImage* image, uint8_t* line) {
    auto* p = static_cast<RasterPicture*>(image ? image->pUserData : nullptr);
    if (!p || !line || p->nextLine >= image->nHeight) return 0xFFFFFFFFu;
    const size_t bytes = size_t(image->nBytesPerLine);
    memcpy(line, p->lines.data() + size_t(p->nextLine) * bytes, bytes);
    p->nextLine++;
    return 1;
}

}  // namespace

std::unique_ptr<RasterPicture> makeRasterPicture(DecodedPixels&& px) {
    if (px.width == 0 || px.height == 0 || (px.channels != 1 && px.channels != 3)) return nullptr;
    if (uint64_t(px.width) * px.height > kMaxPicturePixels) return nullptr;
    if (px.data.size() != size_t(px.width) * px.height * size_t(px.channels)) return nullptr;
    if (!upright(&px)) return nullptr;
    const uint32_t bits = px.channels == 3 ? 24 : uint32_t(px.indexBits);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return nullptr;
    const size_t lineBytes = (size_t(px.width) * bits + 7) / 8;

    std::unique_ptr<RasterPicture> pic(new (std::nothrow) RasterPicture);
    if (!pic) return nullptr;
    try {
        if (bits >= 8) {
            pic->lines.swap(px.data);  // already one or three bytes a pixel
        } else {
            pic->lines.assign(lineBytes * px.height, 0);
            const uint32_t perByte = 8 / bits;
            for (uint32_t y = 0; y < px.height; ++y) {
                const uint8_t* in = &px.data[size_t(y) * px.width];
                uint8_t* out = &pic->lines[size_t(y) * lineBytes];
                for (uint32_t x = 0; x < px.width; ++x) {
                    const uint32_t shift = (perByte - 1 - x % perByte) * bits;
                    out[x / perByte] |= uint8_t((in[x] & ((1u << bits) - 1)) << shift);
                }
            }
        }
        if (bits != 24) {
            const uint32_t count = uint32_t(px.palette.size() / 3);
            pic->palette.resize(4 + size_t(count) * 3);
            memcpy(pic->palette.data(), &count, 4);
            if (count) memcpy(pic->palette.data() + 4, px.palette.data(), size_t(count) * 3);
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    _GFTPrasterImage& img = pic->record.image;
    pic->record.nKind = 1;
    img.nWidth = px.width;
    img.nHeight = int32_t(px.height);
    img.nBitsPerPixel = bits;
    img.nBytesPerLine = int32_t(lineBytes);
    img.nLineOrder = 2;
    img.pPalette = pic->palette.empty() ? nullptr : pic->palette.data();
    img.fpGetScanLine = scanLine;
    img.nMaskKind = 0;
    img.pUserData = pic.get();
    return pic;
}

}  // namespace gfhost
