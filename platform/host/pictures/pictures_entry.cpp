// The entry point of the host's picture library: the TIFF, JPEG 2000 and
// JBIG2 decoders, with the libraries they stand on, are loaded only when a
// document first hands the drawing context a picture.
#include "platform/host/pictures/pictures_entry.h"

#include <new>

extern "C" __attribute__((visibility("default"))) bool gfhostDecodePicture(int kind, const uint8_t* data, size_t size,
                                                                           bool whiteIsZero,
                                                                           gfhost::DecodedPixels* out,
                                                                           std::string* why) noexcept {
    try {
        switch (kind) {
        case gfhost::kPictureTiff: return gfhost::decodeTiff(data, size, out, why);
        case gfhost::kPictureJpeg2000: return gfhost::decodeJpeg2000(data, size, out, why);
        case gfhost::kPictureJbig2: return gfhost::decodeJbig2(data, size, whiteIsZero, out, why);
        default: *why = "no decoder for this kind of picture"; return false;
        }
    } catch (const std::bad_alloc&) {
        *why = "out of memory";
        return false;
    } catch (...) {
        *why = "the decoder failed";
        return false;
    }
}
