// The names under which the mail command writes sub-files into a folder:
// plain file names in UTF-8 that the file system takes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace filterhost {

// The longest file name (in bytes) the common file systems take.
constexpr size_t kMaxFileNameBytes = 255;

// The name under which a sub-file is written into a folder: a plain file name
// (no separators, no control bytes, not "." or ".."), "subfile-N" when nothing
// is left of it.
std::string extractionName(const std::string& name, int index);

// A name as UTF-8: text that is well-formed UTF-8 stays; other text is taken
// in the character set the reader reported for the message (windows-1252 when
// it reported none the host knows).
std::string utf8Name(const std::string& name, uint32_t charset);

// The name cut to at most limit bytes: the extension (up to 32 bytes after
// the last '.') is kept, and no UTF-8 sequence is split.
std::string fitName(const std::string& name, size_t limit);

}  // namespace filterhost
