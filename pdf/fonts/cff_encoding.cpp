// The encoding of a CFF font program: the header, the name, top DICT and
// string INDEXes, the top DICT's charset, Encoding and CharStrings offsets,
// the charset (glyph to string id) and the encoding (code to glyph, with its
// supplements of code to string id).
#include "pdf/fonts/cff_encoding.h"

#include <vector>

namespace {

// The standard strings: string ids 0 to 390.
const char* const kStandardStrings[] = {
    ".notdef", "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quoteright",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero", "one", "two",
    "three", "four", "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less", "equal", "greater",
    "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S",
    "T", "U", "V", "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore",
    "quoteleft", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t",
    "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde", "exclamdown", "cent", "sterling",
    "fraction", "yen", "florin", "section", "currency", "quotesingle", "quotedblleft", "guillemotleft",
    "guilsinglleft", "guilsinglright", "fi", "fl", "endash", "dagger", "daggerdbl", "periodcentered", "paragraph",
    "bullet", "quotesinglbase", "quotedblbase", "quotedblright", "guillemotright", "ellipsis", "perthousand",
    "questiondown", "grave", "acute", "circumflex", "tilde", "macron", "breve", "dotaccent", "dieresis", "ring",
    "cedilla", "hungarumlaut", "ogonek", "caron", "emdash", "AE", "ordfeminine", "Lslash", "Oslash", "OE",
    "ordmasculine", "ae", "dotlessi", "lslash", "oslash", "oe", "germandbls", "onesuperior", "logicalnot", "mu",
    "trademark", "Eth", "onehalf", "plusminus", "Thorn", "onequarter", "divide", "brokenbar", "degree", "thorn",
    "threequarters", "twosuperior", "registered", "minus", "eth", "multiply", "threesuperior", "copyright", "Aacute",
    "Acircumflex", "Adieresis", "Agrave", "Aring", "Atilde", "Ccedilla", "Eacute", "Ecircumflex", "Edieresis",
    "Egrave", "Iacute", "Icircumflex", "Idieresis", "Igrave", "Ntilde", "Oacute", "Ocircumflex", "Odieresis",
    "Ograve", "Otilde", "Scaron", "Uacute", "Ucircumflex", "Udieresis", "Ugrave", "Yacute", "Ydieresis", "Zcaron",
    "aacute", "acircumflex", "adieresis", "agrave", "aring", "atilde", "ccedilla", "eacute", "ecircumflex",
    "edieresis", "egrave", "iacute", "icircumflex", "idieresis", "igrave", "ntilde", "oacute", "ocircumflex",
    "odieresis", "ograve", "otilde", "scaron", "uacute", "ucircumflex", "udieresis", "ugrave", "yacute", "ydieresis",
    "zcaron", "exclamsmall", "Hungarumlautsmall", "dollaroldstyle", "dollarsuperior", "ampersandsmall", "Acutesmall",
    "parenleftsuperior", "parenrightsuperior", "twodotenleader", "onedotenleader", "zerooldstyle", "oneoldstyle",
    "twooldstyle", "threeoldstyle", "fouroldstyle", "fiveoldstyle", "sixoldstyle", "sevenoldstyle", "eightoldstyle",
    "nineoldstyle", "commasuperior", "threequartersemdash", "periodsuperior", "questionsmall", "asuperior",
    "bsuperior", "centsuperior", "dsuperior", "esuperior", "isuperior", "lsuperior", "msuperior", "nsuperior",
    "osuperior", "rsuperior", "ssuperior", "tsuperior", "ff", "ffi", "ffl", "parenleftinferior", "parenrightinferior",
    "Circumflexsmall", "hyphensuperior", "Gravesmall", "Asmall", "Bsmall", "Csmall", "Dsmall", "Esmall", "Fsmall",
    "Gsmall", "Hsmall", "Ismall", "Jsmall", "Ksmall", "Lsmall", "Msmall", "Nsmall", "Osmall", "Psmall", "Qsmall",
    "Rsmall", "Ssmall", "Tsmall", "Usmall", "Vsmall", "Wsmall", "Xsmall", "Ysmall", "Zsmall", "colonmonetary",
    "onefitted", "rupiah", "Tildesmall", "exclamdownsmall", "centoldstyle", "Lslashsmall", "Scaronsmall",
    "Zcaronsmall", "Dieresissmall", "Brevesmall", "Caronsmall", "Dotaccentsmall", "Macronsmall", "figuredash",
    "hypheninferior", "Ogoneksmall", "Ringsmall", "Cedillasmall", "questiondownsmall", "oneeighth", "threeeighths",
    "fiveeighths", "seveneighths", "onethird", "twothirds", "zerosuperior", "foursuperior", "fivesuperior",
    "sixsuperior", "sevensuperior", "eightsuperior", "ninesuperior", "zeroinferior", "oneinferior", "twoinferior",
    "threeinferior", "fourinferior", "fiveinferior", "sixinferior", "seveninferior", "eightinferior", "nineinferior",
    "centinferior", "dollarinferior", "periodinferior", "commainferior", "Agravesmall", "Aacutesmall",
    "Acircumflexsmall", "Atildesmall", "Adieresissmall", "Aringsmall", "AEsmall", "Ccedillasmall", "Egravesmall",
    "Eacutesmall", "Ecircumflexsmall", "Edieresissmall", "Igravesmall", "Iacutesmall", "Icircumflexsmall",
    "Idieresissmall", "Ethsmall", "Ntildesmall", "Ogravesmall", "Oacutesmall", "Ocircumflexsmall", "Otildesmall",
    "Odieresissmall", "OEsmall", "Oslashsmall", "Ugravesmall", "Uacutesmall", "Ucircumflexsmall", "Udieresissmall",
    "Yacutesmall", "Thornsmall", "Ydieresissmall", "001.000", "001.001", "001.002", "001.003", "Black", "Bold",
    "Book", "Light", "Medium", "Regular", "Roman", "Semibold",
};
// This count divides the string ids: those below it name a standard string, and id 391 is item 0
// of the font's own string INDEX. A string dropped from or added to the table would shift every
// later id, which the assertion catches.
constexpr uint32_t kStandardStringCount = sizeof kStandardStrings / sizeof kStandardStrings[0];
static_assert(kStandardStringCount == 391);

// The expert encoding: code and string id of each code it gives a glyph.
const uint16_t kExpertEncoding[][2] = {
    {32, 1}, {33, 229}, {34, 230}, {36, 231}, {37, 232}, {38, 233}, {39, 234}, {40, 235}, {41, 236}, {42, 237},
    {43, 238}, {44, 13}, {45, 14}, {46, 15}, {47, 99}, {48, 239}, {49, 240}, {50, 241}, {51, 242}, {52, 243},
    {53, 244}, {54, 245}, {55, 246}, {56, 247}, {57, 248}, {58, 27}, {59, 28}, {60, 249}, {61, 250}, {62, 251},
    {63, 252}, {65, 253}, {66, 254}, {67, 255}, {68, 256}, {69, 257}, {73, 258}, {76, 259}, {77, 260}, {78, 261},
    {79, 262}, {82, 263}, {83, 264}, {84, 265}, {86, 266}, {87, 109}, {88, 110}, {89, 267}, {90, 268}, {91, 269},
    {93, 270}, {94, 271}, {95, 272}, {96, 273}, {97, 274}, {98, 275}, {99, 276}, {100, 277}, {101, 278}, {102, 279},
    {103, 280}, {104, 281}, {105, 282}, {106, 283}, {107, 284}, {108, 285}, {109, 286}, {110, 287}, {111, 288},
    {112, 289}, {113, 290}, {114, 291}, {115, 292}, {116, 293}, {117, 294}, {118, 295}, {119, 296}, {120, 297},
    {121, 298}, {122, 299}, {123, 300}, {124, 301}, {125, 302}, {126, 303}, {161, 304}, {162, 305}, {163, 306},
    {166, 307}, {167, 308}, {168, 309}, {169, 310}, {170, 311}, {172, 312}, {175, 313}, {178, 314}, {179, 315},
    {182, 316}, {183, 317}, {184, 318}, {188, 158}, {189, 155}, {190, 163}, {191, 319}, {192, 320}, {193, 321},
    {194, 322}, {195, 323}, {196, 324}, {197, 325}, {200, 326}, {201, 150}, {202, 164}, {203, 169}, {204, 327},
    {205, 328}, {206, 329}, {207, 330}, {208, 331}, {209, 332}, {210, 333}, {211, 334}, {212, 335}, {213, 336},
    {214, 337}, {215, 338}, {216, 339}, {217, 340}, {218, 341}, {219, 342}, {220, 343}, {221, 344}, {222, 345},
    {223, 346}, {224, 347}, {225, 348}, {226, 349}, {227, 350}, {228, 351}, {229, 352}, {230, 353}, {231, 354},
    {232, 355}, {233, 356}, {234, 357}, {235, 358}, {236, 359}, {237, 360}, {238, 361}, {239, 362}, {240, 363},
    {241, 364}, {242, 365}, {243, 366}, {244, 367}, {245, 368}, {246, 369}, {247, 370}, {248, 371}, {249, 372},
    {250, 373}, {251, 374}, {252, 375}, {253, 376}, {254, 377}, {255, 378},
};

// A bounded view of the font program, which it does not own. Only has() checks the range; u8, u16
// and off read straight away, so each use needs a has() or an equal bound before it.
struct Bytes {
    const uint8_t* p;
    size_t n;
    // Written without at + len, which could overflow. With n = 10, at = 8 and len = 4, only 2
    // bytes remain and the answer is false; testing at <= n first keeps the subtraction from
    // wrapping.
    bool has(size_t at, size_t len) const { return at <= n && len <= n - at; }
    uint32_t u8(size_t at) const { return p[at]; }
    uint32_t u16(size_t at) const { return static_cast<uint32_t>(p[at]) << 8 | p[at + 1]; }
    // An offset of size bytes (1 to 4), high byte first.
    uint32_t off(size_t at, uint32_t size) const {
        // With size 3, the bytes 01 02 03 give 0x010203, or 66051.
        uint32_t v = 0;
        for (uint32_t i = 0; i < size; ++i) v = v << 8 | p[at + i];
        return v;
    }
};

// An INDEX: count items, their offsets (from 1) and where it ends.
struct Index {
    // For an empty INDEX only count and end matter; the other fields keep their zeros and Item
    // refuses every index.
    uint32_t count = 0;
    uint32_t offSize = 0;
    size_t offsets = 0;  // first offset
    size_t base = 0;     // the byte before the first item
    size_t end = 0;
};

// Checks the frame of an INDEX: its count, offset size, offset table and last offset. The offsets
// between are left to Item, which checks them when an item is asked for. On success x->end is
// where the next structure starts, which is how PDFCffEncoding steps from one INDEX to the next.
bool ReadIndex(const Bytes& b, size_t at, Index* x) {
    if (!b.has(at, 2)) return false;
    x->count = b.u16(at);
    // An empty INDEX is just its two count bytes, with no offset size or table after them.
    if (x->count == 0) {
        x->end = at + 2;
        return true;
    }
    if (!b.has(at, 3)) return false;
    x->offSize = b.u8(at + 2);
    if (x->offSize < 1 || x->offSize > 4) return false;
    x->offsets = at + 3;
    // There is one offset more than there are items, the extra one marking the end of the last
    // item. With at = 10, two items and one-byte offsets, the offsets start at 13 and take 3
    // bytes, so base is 15 and the data starts at 16. A last offset of 6 puts end at 21.
    const size_t table = static_cast<size_t>(x->count + 1) * x->offSize;
    if (!b.has(x->offsets, table)) return false;
    x->base = x->offsets + table - 1;
    const uint32_t last = b.off(x->offsets + static_cast<size_t>(x->count) * x->offSize, x->offSize);
    // Offsets count from 1, so a last offset of 1 means the items hold no bytes and 0 is invalid.
    if (last < 1 || !b.has(x->base, last)) return false;
    x->end = x->base + last;
    return true;
}

// Item i of an INDEX as [*from, *to).
bool Item(const Bytes& b, const Index& x, uint32_t i, size_t* from, size_t* to) {
    // This also keeps the read of offset i + 1 inside the table that ReadIndex has checked.
    if (i >= x.count) return false;
    const uint32_t a = b.off(x.offsets + static_cast<size_t>(i) * x.offSize, x.offSize);
    const uint32_t z = b.off(x.offsets + static_cast<size_t>(i + 1) * x.offSize, x.offSize);
    // Equal offsets are allowed and give an empty item. Falling offsets, or ones past the INDEX,
    // are refused before *from and *to are written.
    if (a < 1 || z < a || x.base + z > x.end) return false;
    *from = x.base + a;
    *to = x.base + z;
    return true;
}

// What the top DICT says of the font.
struct TopDict {
    // These values stand when the DICT lacks the operator: charset 0 is ISOAdobe and encoding 0
    // the standard encoding, while -1 marks CharStrings as absent, since that one has no default.
    int64_t charset = 0, encoding = 0, charStrings = -1;
    bool cidKeyed = false;
};

// The operators of a DICT with the last operand before each (reals count
// as 0: no offset is a real).
bool ReadTopDict(const Bytes& b, size_t at, size_t end, TopDict* d) {
    int64_t last = 0;
    while (at < end) {
        const uint32_t b0 = b.u8(at);
        if (b0 <= 21) {
            uint32_t op = b0;
            if (b0 == 12) {
                if (at + 1 >= end) return false;
                // Byte 12 announces a two-byte operator. Adding 1200 keeps these apart from the
                // one-byte ones: 12 30, the ROS operator that marks a CID-keyed font, becomes
                // 1230.
                op = 1200 + b.u8(at + 1);
                ++at;
            }
            ++at;
            if (op == 15) d->charset = last;
            else if (op == 16) d->encoding = last;
            else if (op == 17) d->charStrings = last;
            else if (op == 1230) d->cidKeyed = true;
            continue;
        }
        if (b0 == 28) {
            if (at + 3 > end) return false;
            // The cast to a signed 16-bit value restores the sign: the bytes FF FE give -2, not
            // 65534.
            last = static_cast<int16_t>(b.u16(at + 1));
            at += 3;
        } else if (b0 == 29) {
            if (at + 5 > end) return false;
            last = static_cast<int32_t>(b.off(at + 1, 4));
            at += 5;
        } else if (b0 == 30) {
            // A real: nibbles up to the one of value 15.
            ++at;
            // Each byte packs two nibbles and the end mark may be either of them. The number -2.25
            // is stored as E2 A2 5F, and the loop stops after 5F, whose low nibble is 15.
            for (;;) {
                if (at >= end) return false;
                const uint32_t v = b.u8(at++);
                if ((v & 0x0F) == 0x0F || (v >> 4) == 0x0F) break;
            }
            last = 0;
        } else if (b0 >= 32 && b0 <= 246) {
            // One byte covers -107 to 107: 32 gives -107, 139 gives 0 and 246 gives 107.
            last = static_cast<int64_t>(b0) - 139;
            ++at;
        } else if (b0 >= 247 && b0 <= 254) {
            if (at + 2 > end) return false;
            const int64_t v = (static_cast<int64_t>(b0 & 3) << 8) + b.u8(at + 1) + 108;
            last = b0 <= 250 ? v : -v;
            at += 2;
        } else {
            return false;  // reserved
        }
    }
    return true;
}

// The string id of each glyph (glyph 0 is .notdef).
bool ReadCharset(const Bytes& b, int64_t at, uint32_t glyphs, std::vector<uint16_t>* sids) {
    // Glyphs that get no id below keep 0, the id of .notdef, as those from 229 on do under
    // ISOAdobe.
    sids->assign(glyphs, 0);
    if (at == 0) {
        // ISOAdobe: glyph i is string i.
        for (uint32_t g = 0; g < glyphs && g < 229; ++g) (*sids)[g] = static_cast<uint16_t>(g);
        return true;
    }
    if (at < 0 || !b.has(static_cast<size_t>(at), 1) || at <= 2) return false;  // 1, 2: the expert charsets
    size_t p = static_cast<size_t>(at);
    const uint32_t format = b.u8(p++);
    uint32_t g = 1;
    if (format == 0) {
        for (; g < glyphs; ++g, p += 2) {
            if (!b.has(p, 2)) return false;
            (*sids)[g] = static_cast<uint16_t>(b.u16(p));
        }
        return true;
    }
    if (format != 1 && format != 2) return false;
    // A range is a two-byte first id and a count of further glyphs, held in one byte in format 1
    // and in two bytes in format 2.
    const size_t step = format == 1 ? 3 : 4;
    while (g < glyphs) {
        if (!b.has(p, step)) return false;
        uint32_t sid = b.u16(p);
        const uint32_t left = format == 1 ? b.u8(p + 2) : b.u16(p + 2);
        p += step;
        // The count leaves out the first glyph, hence k <= left. A first id of 34 with 2 left
        // gives glyphs 1, 2 and 3 the ids 34, 35 and 36: A, B and C. A range running past the last
        // glyph is cut there. Each range covers at least one glyph, so the outer loop ends.
        for (uint32_t k = 0; k <= left && g < glyphs; ++k) (*sids)[g++] = static_cast<uint16_t>(sid++);
    }
    return true;
}

}  // namespace

// Fills names, by character code, with the glyph names of the font's encoding. The INDEXes lead to
// the top DICT, whose offsets lead to the charset and the encoding table; codes are then joined to
// glyphs, glyphs to string ids and ids to names. True with *standard set means the font uses the
// standard encoding and names stays empty for the caller to fill. On false, names may be partly
// filled and should not be used.
bool PDFCffEncoding(const uint8_t* data, size_t size, std::array<std::string, 256>* names, bool* standard) {
    const Bytes b{data, size};
    *standard = false;
    for (std::string& n : *names) n.clear();
    // Header: major version 1, its own size, the offset size.
    if (!b.has(0, 4) || b.u8(0) != 1 || b.u8(2) < 4) return false;
    Index nameIndex, topIndex, stringIndex;
    // The INDEXes lie one behind the other and only the end of one tells where the next begins, so
    // they must be read in this order.
    if (!ReadIndex(b, b.u8(2), &nameIndex) || !ReadIndex(b, nameIndex.end, &topIndex) ||
        !ReadIndex(b, topIndex.end, &stringIndex))
        return false;
    size_t from = 0, to = 0;
    if (!Item(b, topIndex, 0, &from, &to)) return false;
    TopDict top;
    // A CID-keyed font selects glyphs by CID and has no encoding of one-byte codes to report.
    if (!ReadTopDict(b, from, to, &top) || top.cidKeyed) return false;
    if (top.encoding == 0) {
        *standard = true;
        return true;
    }
    const auto nameOf = [&](uint32_t sid) -> std::string {
        if (sid < kStandardStringCount) return kStandardStrings[sid];
        size_t a = 0, z = 0;
        // Id 395 is item 4 of the font's own strings. An id beyond them gives an empty name, which
        // leaves the code without a glyph instead of failing the font.
        if (!Item(b, stringIndex, sid - kStandardStringCount, &a, &z)) return "";
        return std::string(reinterpret_cast<const char*>(data + a), z - a);
    };
    if (top.encoding == 1) {
        for (const auto& row : kExpertEncoding) (*names)[row[0]] = nameOf(row[1]);
        return true;
    }
    Index charStrings;
    // The signs are checked before the offsets are converted to size_t, where a negative value
    // would turn into a huge one. The CharStrings INDEX has one item per glyph, so its count is
    // the number of glyphs the charset must cover.
    if (top.charStrings <= 0 || top.encoding < 0 || static_cast<uint64_t>(top.charStrings) >= size ||
        !ReadIndex(b, static_cast<size_t>(top.charStrings), &charStrings))
        return false;
    std::vector<uint16_t> sids;
    if (!ReadCharset(b, top.charset, charStrings.count, &sids)) return false;
    if (!b.has(static_cast<size_t>(top.encoding), 1)) return false;
    size_t p = static_cast<size_t>(top.encoding);
    const uint32_t format = b.u8(p++);
    // Glyph 0 is .notdef and is not listed in the encoding, so the first code belongs to glyph 1.
    uint32_t glyph = 1;
    // Gives the next glyph its code. The glyph number advances even when the code or glyph is out
    // of range, so the codes that follow stay matched to their own glyphs.
    const auto give = [&](uint32_t code) {
        if (code < 256 && glyph < sids.size()) (*names)[code] = nameOf(sids[glyph]);
        ++glyph;
    };
    // The low seven bits choose the layout; the high bit only says that a supplement follows, so
    // it is masked off here and tested after the main table.
    if ((format & 0x7F) == 0) {
        if (!b.has(p, 1)) return false;
        const uint32_t codes = b.u8(p++);
        if (!b.has(p, codes)) return false;
        // Format 0 lists one code per glyph: the codes 65, 97 and 48 go to glyphs 1, 2 and 3.
        for (uint32_t i = 0; i < codes; ++i) give(b.u8(p++));
    } else if ((format & 0x7F) == 1) {
        if (!b.has(p, 1)) return false;
        const uint32_t ranges = b.u8(p++);
        if (!b.has(p, static_cast<size_t>(ranges) * 2)) return false;
        for (uint32_t i = 0; i < ranges; ++i, p += 2) {
            const uint32_t first = b.u8(p), left = b.u8(p + 1);
            // As in the charset, left excludes the first code: first 65 with left 2 gives 65, 66
            // and 67 to three glyphs in a row. The sum can pass 255, as with first 250 and left
            // 10, and give drops the codes from 256 on.
            for (uint32_t k = 0; k <= left; ++k) give(first + k);
        }
    } else {
        return false;
    }
    // The supplement adds further codes for glyphs and names them by string id, not by glyph
    // number. It starts right behind the main table, where both loops above leave p.
    if (format & 0x80) {
        if (!b.has(p, 1)) return false;
        const uint32_t sups = b.u8(p++);
        if (!b.has(p, static_cast<size_t>(sups) * 3)) return false;
        // Each entry is one byte of code and two of string id. Running last, it replaces a name
        // the main table gave to the same code.
        for (uint32_t i = 0; i < sups; ++i, p += 3) (*names)[b.u8(p)] = nameOf(b.u16(p + 1));
    }
    return true;
}
