// /ToUnicode maps: counting and parsing of the bfchar and bfrange sections
// into the current font's code-to-Unicode map and its rows of further
// characters.
#include <cstdlib>
#include <cstring>

#include "pdf/context.h"
#include "pdf/base/char_class.h"
#include "pdf/file/stream_decode.h"
#include "pdf/fonts/font_util.h"
#include "pdf/fonts/fonts.h"

namespace {

// Entries one map may count; a map past this is malformed (a hostile map of
// overlapping whole-code-space ranges would otherwise ask for gigabytes).
constexpr int64_t kMaxMapEntries = 1 << 20;

// Indexed by v - 0xF700 in MapParser::Rule, so the 27 entries cover 0xF700 to 0xF71A exactly and
// the bounds tested there must change with the table. For example 0xF705 takes index 5 and becomes
// 0x0E48. Several private values may share one result.
const uint16_t kThaiForms[27] = {0x0E23, 0x0E34, 0x0E35, 0x0E36, 0x0E37, 0x0E48, 0x0E49, 0x0E4A, 0x0E4B,
                                 0x0E4C, 0x0E48, 0x0E49, 0x0E4A, 0x0E4B, 0x0E4C, 0x0E0C, 0x0E31, 0x0E4D,
                                 0x0E47, 0x0E48, 0x0E49, 0x0E4A, 0x0E4B, 0x0E4C, 0x0E38, 0x0E39, 0x0E3A};


// A read position in text that is not taken to end in a zero byte: end is one past the last byte,
// and p has to be compared with it before each read. Copying a Cursor gives a cheap lookahead,
// which ReadChar uses to try a second unit.
struct Cursor {
    const char* p;
    const char* end;
    void skipWhite() {
        while (p < end && PDFIsWhite(*p)) ++p;
    }
};

// A source code "<hex>": 1 with its value and digit count, -4 when malformed.
int SourceCode(Cursor& c, uint32_t* code, int* digits) {
    c.skipWhite();
    if (c.p >= c.end || *c.p != '<') return PDF_MALFORMED;
    ++c.p;
    uint32_t v = 0;
    int n = 0;
    while (c.p < c.end && *c.p != '>') {
        int h = PDFHexValue(*c.p);
        if (h >= 0) {
            // Four digits is the limit, so a value never exceeds 0xFFFF; the range loops rely on
            // this to count past hi without wrapping. White space between digits is passed over,
            // and "<>" gives value 0 with 0 digits.
            if (++n > 4) return PDF_MALFORMED;
            v = (v << 4) | static_cast<uint32_t>(h);
        } else if (!PDFIsWhite(*c.p)) {
            return PDF_MALFORMED;
        }
        ++c.p;
    }
    if (c.p >= c.end) return PDF_MALFORMED;
    ++c.p;
    c.skipWhite();
    // A code must be followed by something, so one that ends the text is malformed. The outputs
    // are written only after this test and stay untouched on failure.
    if (c.p >= c.end) return PDF_MALFORMED;
    *code = v;
    *digits = n;
    return 1;
}

// The count before a section keyword at kw, or -1.
int64_t SectionCount(const char* begin, const char* kw) {
    // The number stands before the keyword, so it is found by walking backwards: over white space
    // first, then over the digits. In "12 beginbfchar" p stops after the 2 and q on the 1, giving
    // 12.
    const char* p = kw;
    while (p > begin && PDFIsWhite(p[-1])) --p;
    const char* q = p;
    while (q > begin && q[-1] >= '0' && q[-1] <= '9') --q;
    if (q == p) return PDF_NONE;
    int64_t n = 0;
    // Stopping once n reaches four times the entry limit keeps a long run of digits from
    // overflowing. The cut value is still far above what a map may count.
    for (const char* s = q; s < p && n < kMaxMapEntries * 4; ++s) n = n * 10 + (*s - '0');
    return n;
}

const char* FindKeyword(const char* from, const char* end, const char* kw) {
    // A section that ran up to the end leaves from equal to end; the search then reports no
    // further keyword instead of running on an empty range.
    if (from >= end) return nullptr;
    return PDFStrStrText(kw, 0, from, end - from);
}

// The second pass over the map text, filling the tables that CPDFInitToUnicodeMap sized. Its steps
// return 1 on success, 0 when memory fails and PDF_MALFORMED for bad text; the section loops also
// give PDF_NOT_FOUND when they meet no section.
struct MapParser {
    PDFContext* ctx;
    PDFFontRecord& f;
    // Set to 1 by Rule as soon as one target falls in the replaced range; nothing here sets it
    // back to 0, so the caller has to initialise it.
    int32_t* privateOut;
    // Entries appended behind the 256 direct slots. The next free index is 256 + extras, and the
    // final entry count is the same sum.
    int32_t extras = 0;

    // Reads up to four digits of a target character; *more when digits remain before ">".
    bool ReadUnit(Cursor& c, uint32_t* v, int* n) {
        *v = 0;
        *n = 0;
        // Stops in front of ">" without consuming it, so the caller sees the end of the target. A
        // short unit is taken as it stands: "<41>" gives 0x41 with *n at 2.
        while (c.p < c.end && *n < 4) {
            if (*c.p == '>') break;
            int h = PDFHexValue(*c.p);
            ++c.p;
            if (h < 0) continue;
            *v = (*v << 4) | static_cast<uint32_t>(h);
            ++*n;
        }
        // False means the text ended before the closing ">", even if digits were read.
        return c.p < c.end;
    }
    // One target character: a surrogate pair is joined into one value; the
    // private range and the Thai presentation forms are replaced.
    bool ReadChar(Cursor& c, uint32_t* out, uint32_t source, bool first) {
        uint32_t v;
        int n;
        if (!ReadUnit(c, &v, &n)) return false;
        if (v >= 0xD800 && v <= 0xDBFF) {
            // The low half is read on a copy, so when it proves not to be one, c still stands
            // right after the high half and the next unit is read as a character of its own. As an
            // example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A joined pair
            // does not pass through Rule.
            Cursor look = c;
            while (look.p < look.end && PDFIsWhite(*look.p)) ++look.p;
            uint32_t lo;
            int ln;
            if (ReadUnit(look, &lo, &ln) && ln == 4 && lo >= 0xDC00 && lo <= 0xDFFF) {
                c = look;
                *out = 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00);
                return true;
            }
        }
        *out = Rule(v, source, first);
        return true;
    }
    // Turns a raw target value into the one stored. The range tested takes in the surrogates as
    // well as the private area, so a lone surrogate half also becomes the replacement character
    // and sets *privateOut.
    uint32_t Rule(uint32_t v, uint32_t source, bool first) {
        if (v >= 0xD7A4 && v <= 0xF8FF) {
            *privateOut = 1;
            return (v >= 0xF700 && v <= 0xF71A) ? kThaiForms[v - 0xF700] : PDFReplacementChar(ctx);
        }
        // Only the first character of a target can mark its source as the code of the space; the
        // further ones are passed with first false.
        if (first && v == 0x20) ctx->fonts.nSpaceCode = static_cast<int32_t>(source);
        return v;
    }
    // Makes room for one more row but does not count it. The row belongs to the map only once
    // Further raises nMultiCount.
    int AllocRow() { return PDFReserveMultiRow(ctx, &f); }
    // The characters after the first up to ">" into a new row; sets *row.
    int Further(Cursor& c, uint32_t source, uint32_t* row) {
        // Drops the space code recorded so far, including one that Rule has just taken from this
        // target's first character: a blank followed by other characters is not a plain space.
        ctx->fonts.nSpaceCode = 0;
        *row = 0;
        int count = 0;
        PDFMultiRow* r = nullptr;
        for (;;) {
            c.skipWhite();
            if (c.p >= c.end) return PDF_MALFORMED;
            if (*c.p == '>') {
                ++c.p;
                break;
            }
            uint32_t ch;
            if (!ReadChar(c, &ch, source, false)) return PDF_MALFORMED;
            if (r == nullptr) {
                if (AllocRow() == 0) return 0;
                // The pointer is taken after the reservation, because that is when pMultiMap has
                // room for the row. Entries keep the row's index and not its address.
                r = &f.pMultiMap[f.nMultiCount];
            }
            // Characters beyond the row's room are still read, so that the cursor reaches ">", but
            // are dropped. The last element of the row is not written here.
            if (count < PDF_MULTI_ROW - 1) r->aChars[count++] = ch;
        }
        if (r != nullptr) {
            *row = static_cast<uint32_t>(f.nMultiCount);
            ++f.nMultiCount;
        }
        return 1;
    }
    // Stores one mapping. Codes up to 255 own the slot of the same index, so a later mapping
    // simply replaces an earlier one. Higher codes are appended in the order met and may repeat;
    // CPDFParseToUnicodeMap settles the repeats after sorting.
    int Assign(uint32_t source, uint32_t ch, uint32_t row) {
        if (source <= 255) {
            f.pUniMap[source].nChar = ch;
            f.pUniMap[source].nMultiRow = row;
            f.pUniMap[source].nSeq = source | PDF_MAP_LISTED;
            return 1;
        }
        int32_t index = 256 + extras;
        // The capacity comes from the count made in CPDFInitToUnicodeMap. Text that yields more
        // entries than the block holds is refused here instead of written past its end.
        if (index >= f.nUniMapCap) return PDF_MALFORMED;
        // nSeq holds the index of appending, so among entries of one code the highest nSeq is the
        // latest.
        f.pUniMap[index] = PDFUniMapEntry{source, ch, row, static_cast<uint32_t>(index)};
        ++extras;
        return 1;
    }
    // A hex-string target at c (just after "<"): first character and further ones.
    int Target(Cursor& c, uint32_t source, uint32_t* first) {
        // The value handed back in *first has already passed Rule. Ranges uses it as the base for
        // the codes that follow.
        if (!ReadChar(c, first, source, true)) return PDF_MALFORMED;
        uint32_t row = 0;
        c.skipWhite();
        if (c.p < c.end && *c.p == '>') {
            ++c.p;
        } else {
            int r = Further(c, source, &row);
            if (r != 1) return r;
        }
        return Assign(source, *first, row);
    }
    int Chars(const char* text, const char* end) {
        const char* from = text;
        bool any = false;
        while (const char* kw = FindKeyword(from, end, "beginbfchar")) {
            any = true;
            int64_t n = SectionCount(text, kw);
            if (n < 0) return PDF_MALFORMED;
            // 11 is the length of "beginbfchar"; it has to follow the keyword if that changes.
            Cursor c{kw + 11, end};
            for (int64_t i = 0; i < n; ++i) {
                c.skipWhite();
                // The declared count is only an upper bound: a section that closes early ends the
                // loop. When the count is too small, the entries left over are skipped by the
                // search for the next section.
                if (c.p + 10 < c.end && std::strncmp(c.p, "endbfchar", 9) == 0) break;
                uint32_t src;
                int digits;
                if (SourceCode(c, &src, &digits) != 1) return PDF_MALFORMED;
                c.skipWhite();
                if (c.p >= c.end || *c.p != '<') return PDF_MALFORMED;
                ++c.p;
                uint32_t ch;
                int r = Target(c, src, &ch);
                if (r != 1) return r;
            }
            from = c.p;
        }
        return any ? 1 : PDF_NOT_FOUND;
    }
    int Ranges(const char* text, const char* end) {
        const char* from = text;
        bool any = false;
        while (const char* kw = FindKeyword(from, end, "beginbfrange")) {
            any = true;
            int64_t n = SectionCount(text, kw);
            if (n < 0) return PDF_MALFORMED;
            Cursor c{kw + 12, end};
            for (int64_t i = 0; i < n; ++i) {
                c.skipWhite();
                if (c.p + 11 < c.end && std::strncmp(c.p, "endbfrange", 10) == 0) break;
                uint32_t lo, hi;
                int d;
                if (SourceCode(c, &lo, &d) != 1 || SourceCode(c, &hi, &d) != 1) return PDF_MALFORMED;
                c.skipWhite();
                if (c.p >= c.end) return PDF_MALFORMED;
                int r;
                // A range of one code, or a reversed one, maps lo alone. The target may stand in
                // brackets, in which case its first string is used and the rest is skipped up to
                // "]".
                if (hi <= lo) {
                    bool bracket = *c.p == '[';
                    if (bracket) {
                        ++c.p;
                        c.skipWhite();
                    }
                    if (c.p >= c.end || *c.p != '<') return PDF_MALFORMED;
                    ++c.p;
                    uint32_t ch;
                    if ((r = Target(c, lo, &ch)) != 1) return r;
                    if (bracket) {
                        while (c.p < c.end && *c.p != ']') ++c.p;
                        if (c.p < c.end) ++c.p;
                    }
                } else if (*c.p == '<') {
                    ++c.p;
                    uint32_t t;
                    if ((r = Target(c, lo, &t)) != 1) return r;
                    if (c.p >= c.end) return PDF_MALFORMED;
                    // Later codes count up from the first target: <0020> <0022> <0041> maps 0x20
                    // to 0x41, 0x21 to 0x42 and 0x22 to 0x43. Further characters belong to lo
                    // only, so these entries get row 0.
                    for (uint32_t code = lo + 1, k = 1; code <= hi; ++code, ++k) {
                        if ((r = Assign(code, Rule(t + k, code, true), 0)) != 1) return r;
                    }
                } else if (*c.p == '[') {
                    ++c.p;
                    uint32_t code = lo;
                    // The array gives one target per code from lo on and is read to "]", not to
                    // hi. The counting pass allows for this by adding each array string to its
                    // total.
                    for (;;) {
                        c.skipWhite();
                        if (c.p >= c.end) return PDF_MALFORMED;
                        if (*c.p == ']') {
                            ++c.p;
                            break;
                        }
                        if (*c.p != '<') return PDF_MALFORMED;
                        ++c.p;
                        uint32_t ch;
                        if ((r = Target(c, code, &ch)) != 1) return r;
                        if (++code > 0xFFFF) return PDF_MALFORMED;
                    }
                } else {
                    return PDF_MALFORMED;
                }
            }
            from = c.p;
        }
        return any ? 1 : PDF_NOT_FOUND;
    }
};

}  // namespace

// The first pass: it validates the sections, counts their entries and makes the map block large
// enough, then clears it. It must run before CPDFParseToUnicodeMap, which writes into that block.
// It gives 1, 0 when memory fails, PDF_NOT_FOUND without any section, or PDF_MALFORMED.
int CPDFInitToUnicodeMap(PDFContext* ctx, int32_t* oneByte, const char* text, int32_t length) {
    PDFFontRecord& f = ctx->fonts.curFont;
    const char* end = text + length;
    bool haveChar = FindKeyword(text, end, "beginbfchar") != nullptr;
    bool haveRange = FindKeyword(text, end, "beginbfrange") != nullptr ||
                     FindKeyword(text, end, "begincidrange") != nullptr;
    if (!haveChar && !haveRange) return PDF_NOT_FOUND;
    int64_t total = 0;
    static const char* const kKinds[] = {"beginbfchar", "beginbfrange", "begincidrange"};
    for (int kind = 0; kind < 3; ++kind) {
        const char* from = text;
        while (const char* kw = FindKeyword(from, end, kKinds[kind])) {
            int64_t n = SectionCount(text, kw);
            if (n < 0) return PDF_MALFORMED;
            Cursor c{kw + std::strlen(kKinds[kind]), end};
            for (int64_t i = 0; i < n; ++i) {
                c.skipWhite();
                if (c.p >= c.end || *c.p != '<') break;
                uint32_t lo, hi = 0;
                int d;
                if (SourceCode(c, &lo, &d) != 1) return PDF_MALFORMED;
                // A section whose first code has four digits makes the map a two-byte one. The
                // flag is only ever cleared here, so the caller starts it at 1.
                if (i == 0 && d >= 4) *oneByte = 0;
                if (kind == 0) {
                    ++total;
                } else {
                    if (SourceCode(c, &hi, &d) != 1) return PDF_MALFORMED;
                    // Both ends count: <0020> to <007E> adds 0x7F - 0x20 = 95.
                    if (hi >= lo) total += hi + 1 - lo;
                }
                // Skip the target: a string, an array or (cidrange) a number.
                c.skipWhite();
                if (c.p < c.end && *c.p == '[') {
                    while (c.p < c.end && *c.p != ']') {
                        if (*c.p == '<') ++total;  // array elements may reach beyond hi
                        ++c.p;
                    }
                    if (c.p >= c.end) return PDF_MALFORMED;
                    ++c.p;
                } else if (c.p < c.end && *c.p == '<') {
                    while (c.p < c.end && *c.p != '>') ++c.p;
                    if (c.p >= c.end) return PDF_MALFORMED;
                    ++c.p;
                } else {
                    while (c.p < c.end && !PDFIsWhite(*c.p)) ++c.p;
                }
                // Tested after each entry, so the total stays small enough for the size
                // computations and the int32_t capacity below.
                if (total > kMaxMapEntries) return PDF_MALFORMED;
            }
            from = c.p > kw ? c.p : kw + 1;
        }
    }
    // The first 256 entries are the direct slots for codes 0 to 255, needed whatever the map
    // lists; a one-byte map needs no more.
    int64_t size = *oneByte ? 256 : 256 + total;
    if (f.pUniMap != nullptr && f.nUniMapCap < size) {
        // Grows to twice the need, leaving room for a later, larger map. The old pointer and
        // capacity stay in place when this fails.
        auto* grown = static_cast<PDFUniMapEntry*>(PDFRealloc(ctx, f.pUniMap, size * 2 * sizeof(PDFUniMapEntry)));
        if (grown == nullptr) return 0;
        f.pUniMap = grown;
        f.nUniMapCap = static_cast<int32_t>(size * 2);
    } else if (f.pUniMap == nullptr) {
        f.pUniMap = static_cast<PDFUniMapEntry*>(PDFMalloc(ctx, size * sizeof(PDFUniMapEntry)));
        if (f.pUniMap == nullptr) return 0;
        f.nUniMapCap = static_cast<int32_t>(size);
    }
    // Clears the whole capacity, since a reused block still holds the entries of an earlier map.
    // CPDFParseToUnicodeMap keeps the nMultiRow it finds in the first 256 slots, which is 0 after
    // this.
    std::memset(f.pUniMap, 0, sizeof(PDFUniMapEntry) * f.nUniMapCap);
    return 1;
}

// Compares explicitly, because a difference of unsigned codes converted to int could have the
// wrong sign.
int CPDFCmpUnicodeMap(const void* a, const void* b) {
    uint32_t x = static_cast<const PDFUniMapEntry*>(a)->nCode, y = static_cast<const PDFUniMapEntry*>(b)->nCode;
    return x < y ? -1 : x > y ? 1 : 0;
}
// Puts the entry with the higher nSeq first among equal codes, so the latest mapping leads its
// group.
int CPDFCmpUnicodeMap2(const void* a, const void* b) {
    int r = CPDFCmpUnicodeMap(a, b);
    if (r != 0) return r;
    uint32_t x = static_cast<const PDFUniMapEntry*>(a)->nSeq, y = static_cast<const PDFUniMapEntry*>(b)->nSeq;
    return x > y ? -1 : x < y ? 1 : 0;
}

const PDFUniMapEntry* PDFSearchUniMap(const PDFFontRecord* font, uint32_t code) {
    if (font->pUniMap == nullptr || font->nUniMapCount <= 0) return nullptr;
    // The comparison is inline, and where several entries carry one code the
    // probe order (the middle of [lo, hi) first) picks the same entry each time.
    const PDFUniMapEntry* map = font->pUniMap;
    // The search needs the entries sorted by nCode, as CPDFParseToUnicodeMap leaves them. The
    // candidates are [lo, hi), with hi itself excluded.
    size_t lo = 0, hi = static_cast<size_t>(font->nUniMapCount);
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        uint32_t at = map[mid].nCode;
        if (code < at) hi = mid;
        else if (code > at) lo = mid + 1;
        else return &map[mid];
    }
    return nullptr;
}

// Tells whether every bfchar and bfrange target equals its source code. Any difference, array
// target or unreadable entry gives 1, meaning an ordinary map; a missing count or a reversed range
// gives PDF_MALFORMED.
int CPDFIdenticalMap(PDFContext*, const char* text, int32_t length) {
    const char* end = text + length;
    for (int kind = 0; kind < 2; ++kind) {
        const char* kwName = kind == 0 ? "beginbfchar" : "beginbfrange";
        const char* from = text;
        while (const char* kw = FindKeyword(from, end, kwName)) {
            int64_t n = SectionCount(text, kw);
            if (n < 0) return PDF_MALFORMED;
            Cursor c{kw + std::strlen(kwName), end};
            for (int64_t i = 0; i < n; ++i) {
                uint32_t lo, hi, t;
                int d;
                if (SourceCode(c, &lo, &d) != 1) return 1;
                if (kind == 1) {
                    if (SourceCode(c, &hi, &d) != 1) return 1;
                    if (lo > hi) return PDF_MALFORMED;
                    c.skipWhite();
                    if (c.p >= c.end || *c.p != '<') return 1;
                }
                // For a range, comparing the first target is enough, as the later ones rise in
                // step with the codes.
                if (SourceCode(c, &t, &d) != 1 || t != lo) return 1;
            }
            from = c.p;
        }
    }
    return PDF_IDENTITY_MAP;
}

int CPDFParseToUnicodeMap(PDFContext* ctx, const char* text, int32_t length, int32_t* privateOut) {
    PDFFontRecord& f = ctx->fonts.curFont;
    if (f.nUniMapCap < 256) return 0;
    // The font's own encoding fills the direct slots first, so codes the map does not list keep
    // their character. These entries lack PDF_MAP_LISTED, which Assign adds to the listed ones.
    for (uint32_t i = 0; i < 256; ++i) f.pUniMap[i] = PDFUniMapEntry{i, f.aCodes[i].nUnicode, f.pUniMap[i].nMultiRow, i};
    // An identity map adds nothing for a font with a shared map, so the text is not parsed. This
    // return comes before nUniMapCount is set and the entries are sorted.
    if (f.nSharedMapFrom >= 0 && CPDFIdenticalMap(ctx, text, length) == PDF_IDENTITY_MAP) return 1;
    MapParser p{ctx, f, privateOut};
    const char* end = text + length;
    // The bfchar sections are read before the bfrange ones, wherever they stand in the text, so a
    // range wins over a single mapping of the same code. Having no bfchar section is no failure.
    int r = p.Chars(text, end);
    if (r == PDF_MALFORMED || r == 0) return r;
    int ranges = p.Ranges(text, end);
    if (ranges == PDF_MALFORMED || ranges == 0) return ranges;
    f.nUniMapCount = 256 + p.extras;
    std::qsort(f.pUniMap, f.nUniMapCount, sizeof(PDFUniMapEntry), CPDFCmpUnicodeMap2);
    // Copies the leading entry's target through its group of equal codes, so the binary search
    // gives the same character whichever of them it hits. If 0x0141 was appended at 260 and again
    // at 300, the one from 300 comes first and overwrites the other.
    for (int32_t i = 1; i < f.nUniMapCount; ++i) {
        if (f.pUniMap[i].nCode == f.pUniMap[i - 1].nCode) {
            f.pUniMap[i].nChar = f.pUniMap[i - 1].nChar;
            f.pUniMap[i].nMultiRow = f.pUniMap[i - 1].nMultiRow;
        }
    }
    // This is PDF_NOT_FOUND for a map with bfchar sections only; CPDFToUnicodeMapping takes only
    // PDF_MALFORMED and 0 as failures.
    return ranges;
}

int CPDFToUnicodeMapping(PDFContext* ctx, int32_t* hasMapOut, int32_t* privateOut, int32_t* usecmapOut,
                         const PDFStringBuffer* fontText) {
    *hasMapOut = 1;
    PDFWorkBuffer work(ctx);
    if (!work.ok()) {
        *hasMapOut = 0;
        return 0;
    }
    // Failures after the tag is found go through here, so that *hasMapOut, set to 1 on entry, is
    // taken back.
    auto fail = [&](int r) {
        *hasMapOut = 0;
        return r;
    };
    PDFTagValue v;
    int r = PDFFontTag(ctx, "/ToUnicode", fontText, &v);
    if (r == PDF_NOT_FOUND) return PDF_NOT_FOUND;
    if (r != 1) return fail(r);
    // The map is a stream, which is decoded by its object number, so the value has to be a
    // reference. The number is checked against the int32_t range before the cast below.
    if (!v.bIsRef) return fail(PDF_MALFORMED);
    int64_t obj = PDFTokenToInt(v.szToken);
    if (obj < 1 || obj > INT32_MAX) return fail(PDF_MALFORMED);
    r = PDFDecodeStream(ctx, static_cast<int32_t>(obj), &work.buf, 0);
    if (r == PDF_NOT_FOUND || r == 0) return fail(r);
    // Any other decoding result is reported as a malformed map, which keeps the caller's set of
    // codes small.
    if (r != 1) return fail(PDF_MALFORMED);
    int32_t oneByte = 1;
    // Points into the work buffer, so the text is usable only while work lives; the parser stores
    // values in the font and no pointers to the text.
    const char* text = work.buf.pData;
    int32_t length = work.buf.nLength;
    r = CPDFInitToUnicodeMap(ctx, &oneByte, text, length);
    if (r != 1) return fail(r);
    *usecmapOut = PDFStrStrText("usecmap", 0, text, length) != nullptr;
    r = CPDFParseToUnicodeMap(ctx, text, length, privateOut);
    if (r == PDF_MALFORMED || r == 0) return fail(r);
    PDFFontRecord& f = ctx->fonts.curFont;
    // A simple font's codes are one byte long, however many digits its map
    // writes them with; only composite fonts have two-byte codes.
    PDFTagValue type;
    // 1 means the font has descendants and is composite, 0 that memory failed; other results count
    // as a simple font. A simple font whose map writes <0041> thus still gets PDF_KIND_MAP1, and
    // ConvertMappedCodes reads one byte per code.
    int composite = PDFFontTag(ctx, "/DescendantFonts", fontText, &type);
    if (composite == 0) return fail(0);
    f.nCodeKind = (oneByte || composite != 1) ? PDF_KIND_MAP1 : PDF_KIND_MAP2;
    f.nFontCharSet = PDF_CS_UTF16;
    return r;
}
