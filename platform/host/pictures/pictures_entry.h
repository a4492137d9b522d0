// How the host reaches its picture library (libgfhost_pictures.so beside the
// host's code): one entry point for the three decoders of raster_picture.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host/raster_picture.h"

namespace gfhost {

enum PictureKind { kPictureTiff = 0, kPictureJpeg2000 = 1, kPictureJbig2 = 2 };

constexpr char kPictureLibrary[] = "libgfhost_pictures.so";
constexpr char kPictureEntry[] = "gfhostDecodePicture";
using DecodePictureFn = bool (*)(int kind, const uint8_t* data, size_t size, bool whiteIsZero, DecodedPixels* out,
                                 std::string* why) noexcept;

}  // namespace gfhost
