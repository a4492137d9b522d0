// The character sets the host converts without iconv: the Unicode forms and
// the two single-byte sets mail and documents use most. Text goes through
// UTF-32LE, as the iconv conversions do, and every result, on bad input too,
// is the one glibc's converters give.
#pragma once
#include <cstddef>
#include <string>

namespace gfhost {

enum class NativeSet { none, utf8, utf16, utf16le, utf16be, utf32le, latin1, cp1252 };

// The set with this iconv name, spelt as iconvName spells it; none for every
// other name (iconv converts those).
NativeSet nativeSet(const char* name);

// Whether text in the set is written here: all but none, and "UTF-16", whose
// byte-order marks iconv writes.
bool encodesNatively(NativeSet set);

// Appends the text's code points as UTF-32LE to `wide`. A sequence the set
// cannot decode (a lone surrogate, a cut final unit, overlong UTF-8, an
// undefined byte) becomes `replacement`, and decoding goes on `skip` bytes
// further. "UTF-16" reads a byte-order mark at the start only, host order
// without one.
void decodeNative(NativeSet set, const char* in, size_t n, size_t skip, char32_t replacement, std::string* wide);

// Appends UTF-32LE text in `set` to `out`: a character the set cannot hold
// becomes the bytes `replacement`; a tag character (U+E0000 to U+E007F) a
// single-byte set cannot hold is dropped.
void encodeNative(NativeSet set, const std::string& wide, const std::string& replacement, std::string* out);

}  // namespace gfhost
