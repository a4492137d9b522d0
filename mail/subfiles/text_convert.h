// Text conversions of the reader: UTF-16 values into 8-bit character sets.
#pragma once
#include <cstdint>

#include "mail/tnef/tnef_types.h"

namespace wrapsack {

// Converts little-endian UTF-16 (byteLength bytes, a trailing zero unit
// ends it) into the character set (0: the host's default output set); a
// services-heap block and its length, or null when nothing results.
char* tnefUnicodeToX(TnefContext* c, const uint8_t* text, int32_t byteLength, uint32_t* outLength, uint32_t charset);

}  // namespace wrapsack
