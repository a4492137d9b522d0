// The characters of an embedded TrueType font's glyphs, for composite fonts
// whose codes are glyph ids and which carry no code-to-Unicode map.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Glyph ids a font may hold.
constexpr uint32_t PDF_MAX_GLYPHS = 65536;

// Fills chars with one entry per glyph id (the numGlyphs of maxp, else
// PDF_MAX_GLYPHS): the smallest character the best cmap subtable maps to the
// glyph (Windows Unicode, else Unicode, else Macintosh Roman), else the
// character the post table's glyph name gives, else 0. Every offset, length
// and count of the tables is checked against the data. false when the data is
// no TrueType font or gives no character at all.
bool PDFTrueTypeGlyphChars(const uint8_t* data, size_t size, std::vector<uint32_t>* chars);
