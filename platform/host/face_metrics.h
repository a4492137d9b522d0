// The usual metrics of the three kinds of face text is drawn in (serif, sans,
// fixed pitch): the widths of their characters and the height of their cell.
// The host lays text frames out by them, measures text lists with them, and
// the command-line host estimates the advance of a run with them.
#pragma once
#include <cstdint>

namespace gfhost {

enum class FaceKind { Serif, Sans, Mono };

// The kind of a face name: Courier and other fixed faces, Helvetica and
// Arial, otherwise serif.
FaceKind faceKindOf(const char* faceName, bool fixedPitch);

// Widths in thousandths of an em of the printable ASCII characters, from the
// space on (95 entries), of a serif or sans face (a fixed face: 600 each).
const uint16_t* asciiWidths(FaceKind face, bool bold);

// Characters that take a whole em: ideographs, kana, hangul, full-width forms
// (and the pictographs beyond the basic plane; not its letters and
// mathematical letters and digits, from U+10000 to U+1EFFF, which are narrow).
bool isWideChar(uint32_t c);

// The width of one character in thousandths of an em.
double charWidth(uint32_t c, FaceKind face, bool bold);

// The em height of a font given by a LOGFONT height: a negative height is the
// em height itself, a positive one the cell height (ascent and descent), of
// which the em is the share the face's cell gives it. 0 stays 0.
int32_t emHeightOf(int32_t lfHeight, FaceKind face);

}  // namespace gfhost
