// The built-in encoding of a CFF font program (the bare CFF data that
// /FontFile3 /Subtype /Type1C holds): the glyph name of each code.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Reads the first font of the CFF data. true when it is a name-keyed font
// whose encoding could be read: *standard is then true for the standard
// encoding, else names holds the glyph name of each code of the expert or
// the font's own encoding ("" for a code it leaves out). CID-keyed fonts
// have no encoding (false). Every offset, count and length is checked
// against the data.
bool PDFCffEncoding(const uint8_t* data, size_t size, std::array<std::string, 256>* names, bool* standard);
