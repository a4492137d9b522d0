// Text conversions of the reader through the services table's conversion
// services (two-call protocol, the target set made current for the call and
// restored afterwards).
#pragma once
#include <cstdint>
#include <string>

#include "mail/tnef/tnef_types.h"

namespace wrapsack {

// Converts little-endian UTF-16 (byteLength bytes; a zero unit ends it) into
// the character set (0: the host's default output set), replacement '?'; a
// services-heap block and its length, or null when nothing results.
char* tnefUnicodeToX(TnefContext* c, const uint8_t* text, int32_t byteLength, uint32_t* outLength, uint32_t charset);

// 8-bit text from one character set into another ('?' for what has no
// equivalent); false when the services cannot convert it.
bool convertBytes(tag_TPZAPIServices* s, uint32_t from, uint32_t to, const std::string& in, std::string* out);

// 8-bit text in a character set into UTF-16 little-endian (replacement space).
bool toUtf16(tag_TPZAPIServices* s, uint32_t from, const std::string& in, std::string* out);

// One UTF-16 unit into a character set: the bytes, or false when it does not convert.
bool unitToX(tag_TPZAPIServices* s, uint16_t unit, uint32_t charset, std::string* out);

// The services' default output character set.
uint32_t defaultOutputCharset(tag_TPZAPIServices* s);

}  // namespace wrapsack
