// Fill pictures the host's drawing context decodes from texture objects: the
// pixels a decoder produces, and the raster picture record handed to a target.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/gf_services.h"

namespace gfhost {

// Pixels as stored in the picture file, first stored row first: one byte per
// pixel (a palette index) or three (red, green, blue).
struct DecodedPixels {
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 1;                 // 1 or 3
    int indexBits = 8;                // 1, 4 or 8: depth of the picture handed out for one channel
    std::vector<uint8_t> palette;     // red, green, blue triplets (channels 1)
    std::vector<uint8_t> data;        // width x height x channels bytes
    uint16_t orientation = 1;         // TIFF Orientation of the stored rows (1 to 8; others mean 1)
};

// Upper bound on the pixels of one decoded picture (8192 x 8192).
constexpr uint64_t kMaxPicturePixels = uint64_t(1) << 26;

// A raster picture owned by the drawing context: the record a target reads
// (GFdcPicture, the raster image 16 bytes in) and the packed lines behind it,
// delivered top line first by the record's scan-line function.
struct RasterPicture {
    GFdcPicture record{};
    std::vector<uint8_t> palette;  // u32 count, then the triplets
    std::vector<uint8_t> lines;    // nHeight lines of nBytesPerLine bytes, top first
    int32_t nextLine = 0;
    void rewind() { nextLine = 0; }
};

// Turns decoded pixels upright and packs them at 1, 4, 8 or 24 bits a pixel.
// The frame is left empty: the picture's size is its pixel size.
std::unique_ptr<RasterPicture> makeRasterPicture(DecodedPixels&& pixels);

// Decoders of the texture formats; false with a reason when the bytes do not
// give a picture.
bool decodeTiff(const uint8_t* data, size_t size, DecodedPixels* out, std::string* why);
bool decodeJpeg2000(const uint8_t* data, size_t size, DecodedPixels* out, std::string* why);
// A device-independent bitmap (the pictures of diagrams), with or without
// its "BM" file header; isDib says whether the bytes start like one.
bool isDib(const uint8_t* data, size_t size);
bool decodeDib(const uint8_t* data, size_t size, DecodedPixels* out, std::string* why);
// A stand-alone JBIG2 file (the strip of a TIFF of compression 32324): its
// first page as a 1-bit picture, sample 0 black unless whiteIsZero.
bool decodeJbig2(const uint8_t* data, size_t size, bool whiteIsZero, DecodedPixels* out, std::string* why);

}  // namespace gfhost
