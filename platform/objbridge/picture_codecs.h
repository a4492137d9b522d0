// Raster pictures in memory: PNG and JPEG decoded to 8-bit RGB and encoded
// back, with the picture's size bounded before any pixel is allocated.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace objbridge {

// Largest picture the stand-in decodes or makes, in pixels.
constexpr uint64_t kMaxPixels = 64ull * 1024 * 1024;

struct RgbPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3 bytes, rows top down
};

bool isPng(const uint8_t* data, size_t size);
bool isJpeg(const uint8_t* data, size_t size);

bool decodePng(const uint8_t* data, size_t size, RgbPicture* out);
bool decodeJpeg(const uint8_t* data, size_t size, RgbPicture* out);
bool encodePng(const RgbPicture& pic, std::vector<uint8_t>* out);
bool encodeJpeg(const RgbPicture& pic, int quality, std::vector<uint8_t>* out);

}  // namespace objbridge
