#include "one/store/chunk_reference.h"

#include "one/util/status.h"
#include "one/util/util.h"

namespace jotbinder {

namespace {

struct Width {
    uint8_t bytes;
    uint32_t scaled;
};
constexpr Width kStpFormats[4] = {{8, 0}, {4, 0}, {2, 1}, {4, 1}};
constexpr Width kCbFormats[4] = {{4, 0}, {8, 0}, {1, 1}, {2, 1}};

bool validWidth(uint8_t w) { return w == 1 || w == 2 || w == 4 || w == 8; }

}  // namespace

void CFileChunkReference::Set(uint8_t stpFormat, uint8_t cbFormat) {
    if (stpFormat <= 3) {
        stpWidth_ = kStpFormats[stpFormat].bytes;
        stpScaled_ = kStpFormats[stpFormat].scaled;
    }
    if (cbFormat <= 3) {
        cbWidth_ = kCbFormats[cbFormat].bytes;
        cbScaled_ = kCbFormats[cbFormat].scaled;
    }
}

uint32_t CFileChunkReference::Init(const uint8_t* bytes) {
    if (!validWidth(stpWidth_) || !validWidth(cbWidth_)) return kMalformed;
    stp_ = Util::readLE(bytes, stpWidth_);
    for (int i = 0; i < stpWidth_; ++i)
        if (bytes[i] < 0xFF) allOnes_ = 0;
    // Scaled positions are at most 4 bytes wide, so the product fits.
    if (stpScaled_) stp_ *= 8;
    cb_ = Util::readLE(bytes + stpWidth_, cbWidth_);
    if (cbScaled_) cb_ *= 8;
    return kOk;
}

}  // namespace jotbinder
