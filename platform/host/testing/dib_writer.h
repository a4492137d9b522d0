// Device-independent bitmaps written for tests, as picture files hold them:
// an info header of 40, 108 or 124 bytes (the larger with their bit masks,
// colour space and, for 124, the profile fields), the three masks after a
// 40-byte header of a bit-field picture, the colour table, an optional gap
// before the rows and junk in the rows' padding; behind a "BM" file header
// whose offset names the rows, or without one.
#pragma once
#include <cstdint>
#include <vector>

namespace dibtest {

struct DibSpec {
    uint32_t width = 1, height = 1;
    uint16_t bits = 24;            // 1, 4, 8, 24 or 32
    uint32_t header = 40;          // 40, 108 or 124
    bool bitFields = false;        // 32 bits: the colours under masks
    uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, 0};  // red, green, blue, alpha
    uint32_t coloursUsed = 0;      // the header's count; 0: 1 << bits
    std::vector<uint32_t> palette; // 0xRRGGBB, as many as the table holds
    bool topDown = false;
    bool fileHeader = false;
    uint32_t gap = 0;              // bytes between the table and the rows (with a file header)
    // Shown pixels, top row first: an index, or 0xAARRGGBB (alpha in the
    // byte no colour uses).
    std::vector<uint32_t> pixels;
    uint8_t junk = 0;              // fills padding and gaps
};

inline void put32(std::vector<uint8_t>& d, uint32_t v) {
    for (int i = 0; i < 4; ++i) d.push_back(uint8_t(v >> (8 * i)));
}

// The bits of value under a byte-wide mask (or none).
inline uint32_t underMask(uint32_t mask, uint8_t value) {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    return uint32_t(value) << shift & mask;
}

inline std::vector<uint8_t> writeDib(const DibSpec& s) {
    std::vector<uint8_t> d;
    const uint32_t stride = (s.width * s.bits + 31) / 32 * 4;
    const uint32_t table = s.bits <= 8 ? (s.coloursUsed ? s.coloursUsed : 1u << s.bits) : 0;
    put32(d, s.header);
    put32(d, s.width);
    put32(d, s.topDown ? uint32_t(-int64_t(s.height)) : s.height);
    d.push_back(1), d.push_back(0), d.push_back(uint8_t(s.bits)), d.push_back(0);
    put32(d, s.bitFields ? 3 : 0);
    put32(d, stride * s.height);
    put32(d, 2835), put32(d, 2835);
    put32(d, s.coloursUsed);
    put32(d, 0);
    if (s.header >= 108) {
        for (uint32_t m : s.masks) put32(d, s.bitFields ? m : 0);
        put32(d, 0x73524742);  // 'sRGB'
        d.resize(108, 0);      // end points and gamma
        if (s.header == 124) {
            put32(d, 4);  // rendering intent
            put32(d, 0), put32(d, 0), put32(d, 0);
        }
    } else if (s.bitFields) {
        for (int i = 0; i < 3; ++i) put32(d, s.masks[i]);
    }
    for (uint32_t i = 0; i < table; ++i) {
        const uint32_t c = i < s.palette.size() ? s.palette[i] : 0;
        d.push_back(uint8_t(c)), d.push_back(uint8_t(c >> 8)), d.push_back(uint8_t(c >> 16)), d.push_back(0);
    }
    const uint32_t rowsAt = uint32_t(d.size()) + (s.fileHeader ? s.gap : 0);
    d.resize(rowsAt, s.junk);
    for (uint32_t row = 0; row < s.height; ++row) {
        const uint32_t y = s.topDown ? row : s.height - 1 - row;
        std::vector<uint8_t> line(stride, 0);
        const uint32_t used = (s.width * s.bits + 7) / 8;
        for (uint32_t i = used; i < stride; ++i) line[i] = s.junk;
        for (uint32_t x = 0; x < s.width; ++x) {
            const uint32_t v = s.pixels[size_t(y) * s.width + x];
            switch (s.bits) {
                case 1: line[x / 8] |= uint8_t((v & 1) << (7 - x % 8)); break;
                case 4: line[x / 2] |= uint8_t((v & 15) << (x % 2 ? 0 : 4)); break;
                case 8: line[x] = uint8_t(v); break;
                case 24: line[3 * x] = uint8_t(v), line[3 * x + 1] = uint8_t(v >> 8), line[3 * x + 2] = uint8_t(v >> 16); break;
                default: {
                    uint32_t p = v;  // plain: blue, green, red and alpha bytes
                    if (s.bitFields) {
                        p = underMask(s.masks[0], uint8_t(v >> 16)) | underMask(s.masks[1], uint8_t(v >> 8)) |
                            underMask(s.masks[2], uint8_t(v)) | underMask(s.masks[3], uint8_t(v >> 24));
                        // A byte no mask names keeps the alpha value.
                        const uint32_t all = s.masks[0] | s.masks[1] | s.masks[2] | s.masks[3];
                        for (int b = 0; b < 4; ++b)
                            if (!(all >> (8 * b) & 0xFF)) p |= (v >> 24) << (8 * b);
                    }
                    for (int b = 0; b < 4; ++b) line[4 * x + size_t(b)] = uint8_t(p >> (8 * b));
                }
            }
        }
        d.insert(d.end(), line.begin(), line.end());
    }
    if (!s.fileHeader) return d;
    std::vector<uint8_t> f = {'B', 'M'};
    put32(f, uint32_t(14 + d.size()));
    put32(f, 0);
    put32(f, 14 + rowsAt);
    f.insert(f.end(), d.begin(), d.end());
    return f;
}

}  // namespace dibtest
