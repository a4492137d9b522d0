// Readable one-line descriptions of drawing objects, and the text they carry.
#pragma once
#include <string>

#include "common/gf_objects.h"
#include "common/gf_stream.h"

namespace filterhost {

const char* objectName(uint32_t id);
std::string describeObject(const _GFTPobject* object, bool bigEndianUnicode);

// The text of a text object (id 18) or appended text (id 19) as UTF-8.
std::string objectTextUtf8(const _GFTPobject* object, bool bigEndianUnicode);

// UTF-16 bytes to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(const uint8_t* bytes, size_t length, bool bigEndian);

}  // namespace filterhost
