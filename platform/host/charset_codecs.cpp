// Decoders and encoders of the Unicode forms, ISO-8859-1 and CP1252.
#include "platform/host/charset_codecs.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "common/cp1252.h"
#include "common/utf8_write.h"
namespace gfhost {

namespace {

// CP1252's five undefined bytes (0 in the table) glibc refuses both ways.
using docsuite::kCp1252High;

constexpr char32_t kNoChar = 0xFFFFFFFF;

bool isScalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

uint32_t unit16(const unsigned char* p, bool big) { return big ? uint32_t(p[0] << 8 | p[1]) : uint32_t(p[1] << 8 | p[0]); }

// One character of UTF-8 at p, strictly formed (no overlong form, no
// surrogate, nothing above U+10FFFF); its length, 0 when there is none.
size_t utf8Char(const unsigned char* p, size_t left, char32_t* c) {
    const unsigned b = p[0];
    if (b < 0x80) {
        *c = b;
        return 1;
    }
    size_t len;
    char32_t v;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2, v = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3, v = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, v = b & 0x07;
    } else {
        return 0;
    }
    if (left < len) return 0;
    for (size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        v = v << 6 | (p[i] & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < least[len] || !isScalar(v)) return 0;
    *c = v;
    return len;
}

// One UTF-16 character at p (a pair of surrogates counts as one); its
// length, 0 when a surrogate stands alone or the text ends inside a character.
size_t utf16Char(const unsigned char* p, size_t left, bool big, char32_t* c) {
    if (left < 2) return 0;
    const uint32_t u1 = unit16(p, big);
    if (u1 < 0xD800 || u1 > 0xDFFF) {
        *c = u1;
        return 2;
    }
    if (u1 >= 0xDC00 || left < 4) return 0;
    const uint32_t u2 = unit16(p + 2, big);
    if (u2 < 0xDC00 || u2 > 0xDFFF) return 0;
    *c = 0x10000 + ((u1 - 0xD800) << 10) + (u2 - 0xDC00);
    return 4;
}

size_t utf32Char(const unsigned char* p, size_t left, char32_t* c) {
    if (left < 4) return 0;
    const char32_t v = char32_t(p[0]) | char32_t(p[1]) << 8 | char32_t(p[2]) << 16 | char32_t(p[3]) << 24;
    if (!isScalar(v)) return 0;
    *c = v;
    return 4;
}

size_t decodeChar(NativeSet set, bool big, const unsigned char* p, size_t left, char32_t* c) {
    switch (set) {
    case NativeSet::utf8: return utf8Char(p, left, c);
    case NativeSet::utf16:
    case NativeSet::utf16le:
    case NativeSet::utf16be: return utf16Char(p, left, big, c);
    case NativeSet::utf32le: return utf32Char(p, left, c);
    case NativeSet::latin1: *c = p[0]; return 1;
    case NativeSet::cp1252:
        *c = p[0] >= 0x80 && p[0] < 0xA0 ? kCp1252High[p[0] - 0x80] : p[0];
        return *c || !p[0] ? 1 : 0;
    case NativeSet::none: break;
    }
    return 0;
}

void putWide(char32_t c, std::string* wide) {
    const char b[4] = {char(c & 0xFF), char(c >> 8 & 0xFF), char(c >> 16 & 0xFF), char(c >> 24)};
    wide->append(b, 4);
}

// The byte of CP1252 for c; kNoChar when the set has none.
char32_t cp1252Byte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (char32_t i = 0; i < 32; ++i)
        if (kCp1252High[i] && kCp1252High[i] == c) return 0x80 + i;
    return kNoChar;
}

void putUtf16(char32_t c, bool big, std::string* out) {
    auto unit = [&](uint32_t u) {
        out->push_back(char(big ? u >> 8 : u & 0xFF));
        out->push_back(char(big ? u & 0xFF : u >> 8));
    };
    if (c < 0x10000) {
        unit(c);
        return;
    }
    unit(0xD800 + ((c - 0x10000) >> 10));
    unit(0xDC00 + ((c - 0x10000) & 0x3FF));
}

}  // namespace

NativeSet nativeSet(const char* name) {
    static const struct {
        const char* name;
        NativeSet set;
    } names[] = {{"UTF-8", NativeSet::utf8},         {"UTF-16", NativeSet::utf16},   {"UTF-16LE", NativeSet::utf16le},
                 {"UTF-16BE", NativeSet::utf16be},   {"UTF-32LE", NativeSet::utf32le}, {"ISO-8859-1", NativeSet::latin1},
                 {"CP1252", NativeSet::cp1252}};
    for (const auto& n : names)
        if (strcmp(name, n.name) == 0) return n.set;
    return NativeSet::none;
}

bool encodesNatively(NativeSet set) { return set != NativeSet::none && set != NativeSet::utf16; }

void decodeNative(NativeSet set, const char* in, size_t n, size_t skip, char32_t replacement, std::string* wide) {
    const auto* p = reinterpret_cast<const unsigned char*>(in);
    bool big = set == NativeSet::utf16be || (set == NativeSet::utf16 && std::endian::native == std::endian::big);
    size_t i = 0;
    if (set == NativeSet::utf16 && n >= 2) {
        const uint32_t mark = unit16(p, big);
        if (mark == 0xFEFF || mark == 0xFFFE) i = 2;
        if (mark == 0xFFFE) big = !big;
    }
    wide->reserve(wide->size() + 4 * (n - i));
    while (i < n) {
        char32_t c;
        const size_t len = decodeChar(set, big, p + i, n - i, &c);
        if (len) {
            putWide(c, wide);
            i += len;
        } else {
            putWide(replacement, wide);
            i += skip < n - i ? skip : n - i;
        }
    }
}

void encodeNative(NativeSet set, const std::string& wide, const std::string& replacement, std::string* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(wide.data());
    for (size_t i = 0; i + 4 <= wide.size(); i += 4) {
        char32_t c;
        if (!utf32Char(p + i, 4, &c)) {
            out->append(replacement);
            continue;
        }
        switch (set) {
        case NativeSet::utf8: docsuite::AppendUtf8(out, c); continue;
        case NativeSet::utf16le: putUtf16(c, false, out); continue;
        case NativeSet::utf16be: putUtf16(c, true, out); continue;
        case NativeSet::utf32le: out->append(wide, i, 4); continue;
        case NativeSet::latin1:
        case NativeSet::cp1252: {
            const char32_t b = set == NativeSet::latin1 ? (c <= 0xFF ? c : kNoChar) : cp1252Byte(c);
            if (b != kNoChar)
                out->push_back(char(b));
            else if (c >> 7 != 0xE0000 >> 7)
                out->append(replacement);
            continue;
        }
        case NativeSet::utf16:
        case NativeSet::none: break;
        }
        out->append(replacement);
    }
}

}  // namespace gfhost
