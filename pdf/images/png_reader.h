// Test helper: a small PNG reader (non-interlaced, any bit depth) over zlib,
// for the PNG files that pdfimages writes.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pngread {

// ok turns true only at the end of Read, so a result with ok false may still hold a size or a
// palette.
struct Image {
    bool ok = false;
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colorType = 0, channels = 0;
    size_t rowBytes = 0;
    std::vector<uint8_t> rows;      // unfiltered rows, packed as in the file
    std::vector<uint8_t> palette;   // PLTE: RGB triplets
};

inline uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Gathers the chunks in one pass, inflates the image data in one call, then undoes the row filters
// from top to bottom, since a row may depend on the one above it.
inline Image Read(const std::string& path) {
    Image img;
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (b.size() < 8 || b[1] != 'P' || b[2] != 'N' || b[3] != 'G') return img;
    std::vector<uint8_t> idat;
    size_t pos = 8;
    while (pos + 8 <= b.size()) {
        uint32_t len = be32(&b[pos]);
        std::string type(reinterpret_cast<const char*>(&b[pos + 4]), 4);
        // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence 12 + len;
        // one that runs past the end of the file ends the read.
        if (pos + 12 + len > b.size()) return img;
        const uint8_t* d = &b[pos + 8];
        if (type == "IHDR") {
            img.width = be32(d);
            img.height = be32(d + 4);
            img.bitDepth = d[8];
            img.colorType = d[9];
            if (d[12] != 0) return img;  // interlaced: not handled
        } else if (type == "PLTE") {
            img.palette.assign(d, d + len);
        } else if (type == "IDAT") {
            // The IDAT chunks together carry one zlib stream, so they are joined before inflating.
            idat.insert(idat.end(), d, d + len);
        }
        pos += 12 + len;
    }
    img.channels = img.colorType == 2 ? 3 : img.colorType == 6 ? 4 : img.colorType == 4 ? 2 : 1;
    // Rounded up to whole bytes: 9 grey pixels of 4 bits are 36 bits, so 5 bytes.
    img.rowBytes = (size_t(img.width) * img.channels * img.bitDepth + 7) / 8;
    std::vector<uint8_t> raw((img.rowBytes + 1) * img.height);
    uLongf rawLen = raw.size();
    if (uncompress(raw.data(), &rawLen, idat.data(), idat.size()) != Z_OK || rawLen != raw.size()) return img;
    // Filters look back by whole bytes, so pixels smaller than a byte use a distance of 1.
    size_t bpp = std::max<size_t>(1, size_t(img.channels) * img.bitDepth / 8);
    img.rows.resize(img.rowBytes * img.height);
    for (uint32_t y = 0; y < img.height; ++y) {
        const uint8_t* src = &raw[y * (img.rowBytes + 1)];
        uint8_t* cur = &img.rows[y * img.rowBytes];
        const uint8_t* prev = y ? cur - img.rowBytes : nullptr;
        for (size_t x = 0; x < img.rowBytes; ++x) {
            // Neighbours outside the picture count as 0; the others come from cur and prev, which
            // are already unfiltered.
            int a = x >= bpp ? cur[x - bpp] : 0, up = prev ? prev[x] : 0, c = (x >= bpp && prev) ? prev[x - bpp] : 0;
            int v = src[1 + x];
            switch (src[0]) {
                case 1: v += a; break;
                case 2: v += up; break;
                case 3: v += (a + up) / 2; break;
                case 4: {
                    int p = a + up - c, pa = std::abs(p - a), pb = std::abs(p - up), pc = std::abs(p - c);
                    v += (pa <= pb && pa <= pc) ? a : pb <= pc ? up : c;
                    break;
                }
                default: break;
            }
            cur[x] = uint8_t(v);
        }
    }
    img.ok = true;
    return img;
}

}  // namespace pngread
