// Token identifiers of the shape stream (the low 16 bits of a token's id word)
// and the fixed parts of its layout.
#pragma once
#include <cstddef>
#include <cstdint>

namespace shapeforge {

enum GFENshapeTokenID : uint16_t {
    kTokMagic = 0,
    kTokFrame = 1,
    kTokResolution = 2,
    kTokShape = 3,
    kTokShapeId = 4,
    kTokAnchor = 5,
    kTokGroup = 6,
    kTokRotation = 7,
    kTokFlips = 8,
    kTokPreset = 9,
    kTokGuides = 10,
    kTokFill = 11,
    kTokOutlineFill = 12,
    kTokLineStyle = 13,
    kTokInsets = 14,
    kTokDirection = 15,
    kTokParaAttr = 16,
    kTokCharAttr = 17,
    kTokTextRun = 18,
    kTokTextObj = 19,
    kTokAnchoring = 20,
    kTokBodySecond = 21,
    kTokBodyFlag = 22,
    kTokBullet = 23,
};

constexpr size_t kLengthBytes = 8;    // the i64 L before every token
constexpr size_t kIdBytes = 8;        // id word and padding, counted in L
constexpr size_t kSlotBytes = 8;      // every payload value sits in an 8-byte slot
constexpr size_t kMagicBytes = 40;    // the whole magic token
constexpr int64_t kMagicLength = 32;  // its L
constexpr size_t kMagicTextAt = 24;
constexpr char kMagicText[] = "GFIFshape v1";
constexpr size_t kMagicTextBytes = 12;

// The read buffer, and the largest token the reader takes: a token longer than
// the buffer is gathered whole up to this size; a longer one makes the stream
// malformed.
constexpr size_t kBufferBytes = 4096;
constexpr int64_t kMaxTokenBytes = int64_t(16) << 20;

}  // namespace shapeforge
