/*
 * Estimates text widths and em heights from built-in tables. A face name is first reduced to a
 * FaceKind; charWidth answers fixed faces outright and for the others picks a table by kind and
 * weight, looks the character up by its code and falls back to set widths for what the table
 * lacks. Widths come out in thousandths of an em, so they need the em height that emHeightOf
 * derives from a LOGFONT height to become real lengths. The functions share only constant tables
 * and can be called in any order.
 */
#include "platform/host/face_metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace gfhost {

namespace {

// Widths in thousandths of an em of the printable ASCII characters (from the
// space on) in the usual serif, serif bold, sans and sans bold faces.
constexpr uint16_t kSerif[95] = {
    250, 333, 408, 500, 500, 833, 778, 180, 333, 333, 500, 564, 250, 333, 250, 278, 500, 500, 500, 500,
    500, 500, 500, 500, 500, 500, 278, 278, 564, 564, 564, 444, 921, 722, 667, 667, 722, 611, 556, 722,
    722, 333, 389, 722, 611, 889, 722, 722, 556, 722, 667, 556, 611, 722, 722, 944, 722, 722, 611, 333,
    278, 333, 469, 500, 333, 444, 500, 444, 500, 444, 333, 500, 500, 278, 278, 500, 278, 778, 500, 500,
    500, 500, 333, 389, 278, 500, 500, 722, 500, 500, 444, 480, 200, 480, 541};
constexpr uint16_t kSerifBold[95] = {
    250, 333, 555, 500, 500, 1000, 833, 278, 333, 333, 500, 570, 250, 333, 250, 278, 500, 500, 500, 500,
    500, 500, 500, 500, 500, 500, 333, 333, 570, 570, 570, 500, 930, 722, 667, 722, 722, 667, 611, 778,
    778, 389, 500, 778, 667, 944, 722, 778, 611, 778, 722, 556, 667, 722, 722, 1000, 722, 722, 667, 333,
    278, 333, 581, 500, 333, 500, 556, 444, 556, 444, 333, 500, 556, 278, 333, 556, 278, 833, 556, 500,
    556, 556, 444, 389, 333, 556, 500, 722, 500, 500, 444, 394, 220, 394, 520};
constexpr uint16_t kSans[95] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278, 556, 556, 556, 556,
    556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722, 722, 667, 611, 778,
    722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278,
    278, 278, 469, 556, 333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};
constexpr uint16_t kSansBold[95] = {
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278, 556, 556, 556, 556,
    556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611, 975, 722, 722, 722, 722, 667, 611, 778,
    722, 278, 556, 722, 611, 833, 722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333,
    278, 333, 584, 556, 333, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,
    611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584};
constexpr uint16_t kMono[95] = {
    600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600,
    600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600,
    600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600,
    600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600,
    600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600};

// The cell (ascent and descent) in thousandths of an em of the usual serif,
// sans and fixed faces.
constexpr int32_t kCell[3] = {1107, 1117, 1133};

// The letters that the Latin-1 letters from U+00C0 on are built on.
constexpr char kLatin1Base[] = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYPsaaaaaaaceeeeiiiidnooooo/ouuuuypy";

}  // namespace

FaceKind faceKindOf(const char* faceName, bool fixedPitch) {
    // At most 32 characters are read, so a name that fills a 32-character field without a
    // terminating zero is not read past its end. A null name counts as empty and gives Serif
    // unless fixedPitch is set.
    const std::string name = faceName ? std::string(faceName, strnlen(faceName, 32)) : std::string();
    // Tested before the sans names, so a name holding both Arial and Mono is Mono. The match is
    // case-sensitive and may lie anywhere in the name.
    if (fixedPitch || name.find("Courier") != std::string::npos || name.find("Mono") != std::string::npos)
        return FaceKind::Mono;
    if (name.find("Helvetica") != std::string::npos || name.find("Arial") != std::string::npos) return FaceKind::Sans;
    return FaceKind::Serif;
}

// The width of character c is at index c - 0x20, so the caller must keep c within 0x20 to 0x7E. A
// fixed face ignores bold.
const uint16_t* asciiWidths(FaceKind face, bool bold) {
    if (face == FaceKind::Mono) return kMono;
    if (face == FaceKind::Sans) return bold ? kSansBold : kSans;
    return bold ? kSerifBold : kSerif;
}

// Expects whole code points: a lone UTF-16 surrogate such as 0xD83D would count as wide.
bool isWideChar(uint32_t c) { return c >= 0x2E80 && !(c >= 0xFF61 && c <= 0xFFDC) && !(c >= 0x10000 && c < 0x1F000); }

double charWidth(uint32_t c, FaceKind face, bool bold) {
    if (face == FaceKind::Mono) return isWideChar(c) ? 1000 : 600;
    const uint16_t* table = asciiWidths(face, bold);
    // An accented letter takes the width of its base letter: U+00E9 is index 0x29, an e, so 444 in
    // plain serif. This has to precede the ASCII lookup, which then finds the replaced code.
    if (c >= 0xC0 && c <= 0xFF) c = static_cast<unsigned char>(kLatin1Base[c - 0xC0]);
    if (c >= 0x20 && c < 0x7F) return table[c - 0x20];
    // Ligatures are two or three f widths less 60: in plain serif 2 * 333 - 60 = 606 for U+FB01
    // and 939 for U+FB03. They lie above U+2E80, so without this test isWideChar would make them
    // 1000.
    if (c >= 0xFB00 && c <= 0xFB04) return c <= 0xFB02 ? 2 * table['f' - 0x20] - 60 : 3 * table['f' - 0x20] - 60;
    switch (c) {
    case 0x2013: return 500;                   // en dash
    case 0x2014: case 0x2026: return 1000;     // em dash, ellipsis
    case 0x2018: case 0x2019: case 0x201A: return 333;
    case 0x201C: case 0x201D: case 0x201E: return 444;
    case 0x2022: return 350;                   // bullet
    case 0x2212: return 564;                   // minus
    default: break;
    }
    return isWideChar(c) ? 1000 : 550;
}

int32_t emHeightOf(int32_t lfHeight, FaceKind face) {
    // INT32_MIN has no positive counterpart in 32 bits, so negating it would overflow.
    if (lfHeight < 0) return lfHeight == INT32_MIN ? INT32_MAX : -lfHeight;
    if (lfHeight == 0) return 0;
    // kCell is indexed by the FaceKind value, so its order must follow the enum. A sans height of
    // 20 gives 20000 / 1117 = 17.9, rounded to 18.
    const double em = std::round(double(lfHeight) * 1000 / kCell[size_t(face)]);
    return int32_t(std::max(1.0, em));
}

}  // namespace gfhost
