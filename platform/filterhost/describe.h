// Readable one-line descriptions of drawing objects, and the text they carry.
#pragma once
#include <string>

#include "common/gf_objects.h"
#include "common/gf_stream.h"

namespace filterhost {

const char* objectName(uint32_t id);
std::string describeObject(const _GFTPobject* object, bool bigEndianUnicode);

// One JSON object for a drawing object, in the reader's own units: "page",
// "id", "kind" and, by kind, "points", "box", "center", "radius", "axes",
// "matrix", "flip", "text", "charset" and "picture".
std::string describeObjectJson(const _GFTPobject* object, int page, bool bigEndianUnicode);

// The text of a text object (id 18), appended text (id 19), a text run (41)
// or a bullet (42) as UTF-8.
std::string objectTextUtf8(const _GFTPobject* object, bool bigEndianUnicode);
// The same, appended to out.
void appendObjectTextUtf8(std::string& out, const _GFTPobject* object, bool bigEndianUnicode);

// UTF-16 bytes to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(const uint8_t* bytes, size_t length, bool bigEndian);
// The same, appended to out.
void appendUtf16AsUtf8(std::string& out, const uint8_t* bytes, size_t length, bool bigEndian);

}  // namespace filterhost
