// Units of the shape stream: lengths in EMU (914,400 an inch) become twips
// (1,440 an inch), truncated toward zero and held within the 32-bit range.
#pragma once
#include <cstdint>

#include "common/saturate.h"

namespace shapeforge {

constexpr double kEmuPerInch = 914400.0;
constexpr double kTwipsPerInch = 1440.0;

inline int32_t tw(int64_t emu) { return docsuite::SaturateCast<int32_t>(double(emu) / kEmuPerInch * kTwipsPerInch); }

// A 64-bit intermediate stored into a 32-bit field.
inline int32_t clamp32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

}  // namespace shapeforge
