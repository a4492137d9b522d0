// The next code of a string, and one character written into UTF-16BE output
// with the normalisation of control characters, blanks and ligatures.
#include "pdf/base/char_class.h"
#include "pdf/context.h"
#include "pdf/fonts/fonts.h"


// Non-hex input gives PDF_NONE at the end of the string. Hex input gives -1 when no digit is left,
// though the position has then moved past the bytes it skipped. In a hex string the position
// counts digit characters, so a two-byte code takes four of them.
int32_t CPDFGetSrcCode(PDFContext*, const uint8_t* bytes, int32_t length, int32_t* position, int oneByte, int hex) {
    int32_t p = *position;
    if (!hex) {
        if (p >= length) return PDF_NONE;
        int32_t code = bytes[p++];
        // A two-byte code cut off by the end of the string gets 0 as its low byte: a lone 0x41
        // gives 0x4100.
        if (!oneByte) code = (code << 8) | (p < length ? bytes[p++] : 0);
        *position = p;
        return code;
    }
    int want = oneByte ? 2 : 4, got = 0;
    int32_t code = 0;
    while (p < length && got < want) {
        int v = PDFHexValue(bytes[p++]);
        // A byte that is no hex digit is stepped over and does not count towards the digits
        // wanted.
        if (v < 0) continue;
        code = (code << 4) | v;
        ++got;
    }
    *position = p;
    return got == 0 ? -1 : code;
}

// Nothing checks the room in out: the caller must leave six bytes free, as the "ffi" ligature
// writes three units.
static uint32_t PutUnit(uint8_t* out, int32_t* position, uint32_t unit) {
    out[*position] = static_cast<uint8_t>(unit >> 8);
    out[*position + 1] = static_cast<uint8_t>(unit);
    *position += 2;
    return unit;
}

// Returns the last unit written, or 0 with the position unchanged for a dropped character.
uint32_t CPDFReAssignUnicode(PDFContext*, uint8_t* out, int32_t* position, uint32_t c) {
    // Printable ASCII, most characters of most pages, passes as it stands.
    if (c >= 0x20 && c < 0x7F) return PutUnit(out, position, c);
    if (c == 0x0D) return PutUnit(out, position, c);
    // The 0x0D test has to stay above this one, whose range 0x0C to 0x1F covers it.
    if (c <= 0x08 || c == 0x0A || (c >= 0x0C && c <= 0x1F) || (c >= 0x7F && c <= 0x9F) || c == 0x034F ||
        c == 0x2060 || (c >= 0x200B && c <= 0x200F) || (c >= 0x206A && c <= 0x206F) || c == 0xFEFF ||
        (c >= 0xFFF9 && c <= 0xFFFF) || c > 0x10FFFF)
        return 0;
    if (c == 0x09 || c == 0xA0 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200A) ||
        (c >= 0x2028 && c <= 0x202F) || c == 0x205F || c == 0x3000)
        return PutUnit(out, position, 0x20);
    // "\x01" stands in for U+017F, which does not fit in a char.
    static const char* const kLigatures[] = {"ff", "fi", "fl", "ffi", "ffl", "\x01t", "st"};
    if (c >= 0xFB00 && c <= 0xFB06) {
        uint32_t last = 0;
        for (const char* s = kLigatures[c - 0xFB00]; *s != 0; ++s)
            last = PutUnit(out, position, *s == '\x01' ? 0x017F : static_cast<uint8_t>(*s));
        return last;
    }
    if (c > 0xFFFF) {
        // Characters beyond the basic plane go out as a surrogate pair.
        uint32_t v = c - 0x10000;
        // U+1F600 leaves v = 0xF600, written as 0xD83D and 0xDE00.
        PutUnit(out, position, 0xD800 | (v >> 10));
        return PutUnit(out, position, 0xDC00 | (v & 0x3FF));
    }
    return PutUnit(out, position, c);
}

uint32_t PDFReplacementChar(const PDFContext* ctx) { return (ctx->nReplacementChar >> 8) & 0xFF; }
