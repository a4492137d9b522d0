// Reading the cmap, maxp and post tables of a TrueType font into the
// characters of its glyphs.
#include "pdf/fonts/truetype_chars.h"

#include <cstring>
#include <string>

#include "pdf/fonts/fonts.h"

namespace {

// Codes a font's subtable may visit in all: real fonts map well under this;
// overlapping segments or groups of a hostile font stop here.
constexpr uint64_t kMaxVisits = 1u << 21;

// A table of the font, its bounds checked when it was found.
struct Span {
    const uint8_t* p = nullptr;
    size_t n = 0;
    bool has(size_t at, size_t len) const { return at <= n && len <= n - at; }
    uint16_t u16(size_t at) const { return static_cast<uint16_t>(p[at] << 8 | p[at + 1]); }
    uint32_t u32(size_t at) const {
        return static_cast<uint32_t>(p[at]) << 24 | static_cast<uint32_t>(p[at + 1]) << 16 |
               static_cast<uint32_t>(p[at + 2]) << 8 | p[at + 3];
    }
};

Span FindTable(const Span& font, const char* tag) {
    if (!font.has(0, 12)) return {};
    uint32_t count = font.u16(4);
    if (!font.has(12, static_cast<size_t>(count) * 16)) return {};
    for (uint32_t i = 0; i < count; ++i) {
        size_t rec = 12 + static_cast<size_t>(i) * 16;
        if (std::memcmp(font.p + rec, tag, 4) != 0) continue;
        uint32_t offset = font.u32(rec + 8), length = font.u32(rec + 12);
        if (!font.has(offset, length)) return {};
        return Span{font.p + offset, length};
    }
    return {};
}

// Collects code -> glyph pairs into the glyph's smallest character.
struct Inverter {
    std::vector<uint32_t>& chars;
    uint64_t visits = 0;
    bool any = false;
    // false when the subtable has visited more codes than any font holds.
    bool add(uint32_t code, uint32_t glyph) {
        if (++visits > kMaxVisits) return false;
        if (glyph == 0 || glyph >= chars.size() || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return true;
        uint32_t& c = chars[glyph];
        if (c == 0 || code < c) c = code;
        any = true;
        return true;
    }
};

bool ReadFormat0(const Span& s, Inverter& inv) {
    if (!s.has(6, 256)) return false;
    for (uint32_t c = 0; c < 256; ++c)
        if (!inv.add(c, s.p[6 + c])) return false;
    return true;
}

bool ReadFormat4(const Span& s, Inverter& inv) {
    if (!s.has(0, 14)) return false;
    size_t segs = s.u16(6) / 2;
    // endCode, a pad, startCode, idDelta and idRangeOffset arrays.
    if (!s.has(14, segs * 8 + 2)) return false;
    size_t ends = 14, starts = ends + segs * 2 + 2, deltas = starts + segs * 2, ranges = deltas + segs * 2;
    for (size_t i = 0; i < segs; ++i) {
        uint32_t end = s.u16(ends + i * 2), start = s.u16(starts + i * 2);
        uint32_t delta = s.u16(deltas + i * 2), rangeOffset = s.u16(ranges + i * 2);
        if (start > end) continue;
        for (uint32_t c = start; c <= end; ++c) {
            if (c == 0xFFFF) break;  // the closing segment
            uint32_t glyph;
            if (rangeOffset == 0) {
                glyph = (c + delta) & 0xFFFF;
            } else {
                size_t at = ranges + i * 2 + rangeOffset + static_cast<size_t>(c - start) * 2;
                if (!s.has(at, 2)) return false;
                glyph = s.u16(at);
                if (glyph != 0) glyph = (glyph + delta) & 0xFFFF;
            }
            if (!inv.add(c, glyph)) return false;
        }
    }
    return true;
}

bool ReadFormat6(const Span& s, Inverter& inv) {
    if (!s.has(0, 10)) return false;
    uint32_t first = s.u16(6), count = s.u16(8);
    if (!s.has(10, static_cast<size_t>(count) * 2)) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!inv.add(first + i, s.u16(10 + i * 2))) return false;
    return true;
}

bool ReadFormat12(const Span& s, Inverter& inv) {
    if (!s.has(0, 16)) return false;
    uint32_t groups = s.u32(12);
    if (!s.has(16, static_cast<size_t>(groups) * 12)) return false;
    for (uint32_t g = 0; g < groups; ++g) {
        size_t at = 16 + static_cast<size_t>(g) * 12;
        uint32_t start = s.u32(at), end = s.u32(at + 4), glyph = s.u32(at + 8);
        if (start > end || end > 0x10FFFF) return false;
        // Codes past the last glyph id map to no glyph of the font.
        uint64_t last = end;
        if (glyph >= inv.chars.size()) continue;
        uint64_t room = inv.chars.size() - glyph;
        if (last - start >= room) last = start + room - 1;
        for (uint64_t c = start; c <= last; ++c)
            if (!inv.add(static_cast<uint32_t>(c), static_cast<uint32_t>(glyph + (c - start)))) return false;
    }
    return true;
}

bool ReadSubtable(const Span& cmap, uint32_t offset, Inverter& inv) {
    if (!cmap.has(offset, 2)) return false;
    Span s{cmap.p + offset, cmap.n - offset};  // lengths of large subtables overflow: the table bounds them
    switch (s.u16(0)) {
        case 0: return ReadFormat0(s, inv);
        case 4: return ReadFormat4(s, inv);
        case 6: return ReadFormat6(s, inv);
        case 12: return ReadFormat12(s, inv);
        default: return false;
    }
}

// Ranks of the subtables by platform and encoding; 0 not used.
int Rank(uint16_t platform, uint16_t encoding) {
    if (platform == 3 && encoding == 10) return 5;
    if (platform == 3 && encoding == 1) return 4;
    if (platform == 0) return 3;
    if (platform == 1 && encoding == 0) return 2;
    return 0;
}

// The best subtable that reads without fault, tried from the best rank down.
bool ReadCmap(const Span& cmap, std::vector<uint32_t>& chars) {
    if (!cmap.has(0, 4)) return false;
    uint32_t count = cmap.u16(2);
    if (!cmap.has(4, static_cast<size_t>(count) * 8)) return false;
    for (int want = 5; want >= 2; --want) {
        for (uint32_t i = 0; i < count; ++i) {
            size_t rec = 4 + static_cast<size_t>(i) * 8;
            if (Rank(cmap.u16(rec), cmap.u16(rec + 2)) != want) continue;
            std::vector<uint32_t> trial(chars.size(), 0);
            Inverter inv{trial};
            if (ReadSubtable(cmap, cmap.u32(rec + 4), inv) && inv.any) {
                chars.swap(trial);
                return true;
            }
        }
    }
    return false;
}

// The 258 standard Macintosh glyph names, in their order: post indices
// below 258 name them, and a format 1 table names the first 258 glyphs so.
constexpr const char* kMacGlyphNames[258] = {
    ".notdef", ".null", "nonmarkingreturn", "space", "exclam", "quotedbl", "numbersign", "dollar", "percent",
    "ampersand", "quotesingle", "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash",
    "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less",
    "equal", "greater", "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum",
    "underscore", "grave", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r",
    "s", "t", "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde", "Adieresis", "Aring",
    "Ccedilla", "Eacute", "Ntilde", "Odieresis", "Udieresis", "aacute", "agrave", "acircumflex", "adieresis",
    "atilde", "aring", "ccedilla", "eacute", "egrave", "ecircumflex", "edieresis", "iacute", "igrave", "icircumflex",
    "idieresis", "ntilde", "oacute", "ograve", "ocircumflex", "odieresis", "otilde", "uacute", "ugrave",
    "ucircumflex", "udieresis", "dagger", "degree", "cent", "sterling", "section", "bullet", "paragraph",
    "germandbls", "registered", "copyright", "trademark", "acute", "dieresis", "notequal", "AE", "Oslash", "infinity",
    "plusminus", "lessequal", "greaterequal", "yen", "mu", "partialdiff", "summation", "product", "pi", "integral",
    "ordfeminine", "ordmasculine", "Omega", "ae", "oslash", "questiondown", "exclamdown", "logicalnot", "radical",
    "florin", "approxequal", "Delta", "guillemotleft", "guillemotright", "ellipsis", "nonbreakingspace", "Agrave",
    "Atilde", "Otilde", "OE", "oe", "endash", "emdash", "quotedblleft", "quotedblright", "quoteleft", "quoteright",
    "divide", "lozenge", "ydieresis", "Ydieresis", "fraction", "currency", "guilsinglleft", "guilsinglright", "fi",
    "fl", "daggerdbl", "periodcentered", "quotesinglbase", "quotedblbase", "perthousand", "Acircumflex",
    "Ecircumflex", "Aacute", "Edieresis", "Egrave", "Iacute", "Icircumflex", "Idieresis", "Igrave", "Oacute",
    "Ocircumflex", "apple", "Ograve", "Uacute", "Ucircumflex", "Ugrave", "dotlessi", "circumflex", "tilde", "macron",
    "breve", "dotaccent", "ring", "cedilla", "hungarumlaut", "ogonek", "caron", "Lslash", "lslash", "Scaron",
    "scaron", "Zcaron", "zcaron", "brokenbar", "Eth", "eth", "Yacute", "yacute", "Thorn", "thorn", "minus",
    "multiply", "onesuperior", "twosuperior", "threesuperior", "onehalf", "onequarter", "threequarters", "franc",
    "Gbreve", "gbreve", "Idotaccent", "Scedilla", "scedilla", "Cacute", "cacute", "Ccaron", "ccaron", "dcroat",
};

// The character of a glyph name: the glyph list's, or the list's naming rules'.
uint32_t NamedChar(const std::string& name) {
    const PDFGlyphName* listed = CPDFLookupGlyphTable(name.c_str(), static_cast<int32_t>(name.size()));
    if (std::strcmp(listed->szName, name.c_str()) == 0) return listed->nValue;
    uint32_t value = 0;
    return PDFGlyphNameByRules(name.c_str(), &value) ? value : 0;
}

// Glyphs the cmap leaves without a character take that of their post name:
// a name of the font's own (format 2) or a standard Macintosh name (format 2
// indices below 258, or format 1).
void ReadPostNames(const Span& post, std::vector<uint32_t>& chars) {
    if (!post.has(0, 4)) return;
    if (post.u32(0) == 0x00010000) {
        for (size_t g = 0; g < 258 && g < chars.size(); ++g)
            if (chars[g] == 0) chars[g] = NamedChar(kMacGlyphNames[g]);
        return;
    }
    if (!post.has(0, 34) || post.u32(0) != 0x00020000) return;
    uint32_t glyphs = post.u16(32);
    if (!post.has(34, static_cast<size_t>(glyphs) * 2)) return;
    // Offsets of the Pascal strings after the index.
    std::vector<size_t> names;
    for (size_t at = 34 + static_cast<size_t>(glyphs) * 2; at < post.n && names.size() < PDF_MAX_GLYPHS;) {
        names.push_back(at);
        at += 1 + post.p[at];
    }
    for (uint32_t g = 0; g < glyphs && g < chars.size(); ++g) {
        uint32_t index = post.u16(34 + g * 2);
        if (chars[g] != 0) continue;
        if (index < 258) {
            chars[g] = NamedChar(kMacGlyphNames[index]);
            continue;
        }
        if (index - 258 >= names.size()) continue;
        size_t at = names[index - 258];
        size_t len = post.p[at];
        if (!post.has(at + 1, len) || len == 0 || len >= 64) continue;
        chars[g] = NamedChar(std::string(reinterpret_cast<const char*>(post.p + at + 1), len));
    }
}

}  // namespace

bool PDFTrueTypeGlyphChars(const uint8_t* data, size_t size, std::vector<uint32_t>* chars) {
    chars->clear();
    Span font{data, size};
    if (data == nullptr || !font.has(0, 12)) return false;
    Span maxp = FindTable(font, "maxp");
    uint32_t glyphs = maxp.has(4, 2) ? maxp.u16(4) : PDF_MAX_GLYPHS;
    if (glyphs == 0) return false;
    chars->assign(glyphs, 0);
    ReadCmap(FindTable(font, "cmap"), *chars);
    ReadPostNames(FindTable(font, "post"), *chars);
    for (uint32_t c : *chars)
        if (c != 0) return true;
    chars->clear();
    return false;
}
