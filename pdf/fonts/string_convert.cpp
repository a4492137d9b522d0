// Conversion of a shown string's codes into UTF-16BE characters of the
// pending run, with the advance of the text position.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "pdf/base/char_class.h"
#include "pdf/context.h"
#include "pdf/fonts/font_util.h"
#include "pdf/fonts/fonts.h"

namespace {

struct Output {
    PDFContext* ctx;
    PDFStringBuffer& run;
    int32_t start;  // pending bytes before this string
    int32_t pos;    // write position from pBase
    bool reserve(int32_t more) {
        if (PDFStringReserveGrowing(ctx, &run, static_cast<int64_t>(pos) + more + 2) == 0) return false;
        run.pData = run.pBase;
        return true;
    }
    uint8_t* base() { return reinterpret_cast<uint8_t*>(run.pBase); }
    void put2(uint32_t v) {
        base()[pos] = static_cast<uint8_t>(v >> 8);
        base()[pos + 1] = static_cast<uint8_t>(v);
        pos += 2;
    }
};

// The string being converted, where its characters go and the text state
// its advance is measured with.
struct Conversion {
    PDFContext* ctx;
    const uint8_t* s;
    int32_t n;
    int isHex;
    Output& out;
    double size, tc, sx, th;
};

int32_t CountHexDigits(const uint8_t* s, int32_t from, int32_t n) {
    int32_t digits = 0;
    for (int32_t i = from; i < n; ++i) digits += PDFHexValue(s[i]) >= 0;
    return digits;
}

// Reads up to want hexadecimal digits from s[*pos] on into *value, passing
// over other bytes; gives the number of digits read.
int ReadHexDigits(const uint8_t* s, int32_t n, int32_t* pos, int32_t want, uint32_t* value) {
    int32_t got = 0;
    *value = 0;
    while (*pos < n && got < want) {
        int h = PDFHexValue(s[(*pos)++]);
        if (h < 0) continue;
        *value = (*value << 4) | h;
        ++got;
    }
    return got;
}

// The advance of one code of a composite font: the width of its CID, with
// the word spacing for a one-byte code 32.
double CidAdvance(const Conversion& c, int32_t cid, uint32_t ch, bool wordSpace) {
    const double ws = wordSpace ? c.ctx->textRun.dWordSpacing : 0;
    return (CPDFGetWidth(c.ctx, cid, ch) * 0.001 * c.size + c.tc + ws) * c.sx * c.th;
}

// Kind 2: codes whose length the loaded CMap gives, mapped through it; each
// advances by the width of its CID.
int ConvertCMapCodes(Conversion& c, double* advance) {
    const uint8_t* s = c.s;
    int32_t i = 0;
    while (i < c.n) {
        if (!c.out.reserve(6)) return 0;
        uint32_t first;
        if (c.isHex) {
            int32_t j = i;
            if (ReadHexDigits(s, c.n, &j, 2, &first) < 2) break;
        } else {
            first = s[i];
        }
        int32_t digits = CPDFGetCmapLen(c.ctx, first);
        if (digits == 0 || (digits % 2) != 0) break;
        uint32_t code = 0;
        if (c.isHex) {
            if (ReadHexDigits(s, c.n, &i, digits, &code) < digits) break;
        } else {
            int bytes = digits / 2;
            if (i + bytes > c.n) break;
            for (int b = 0; b < bytes; ++b) code = (code << 8) | s[i++];
        }
        uint32_t ch = CPDFConvertCmap(c.ctx, code);
        if (ch == 0xFFFF) break;
        // The same normalisation as the other code kinds (a no-break space
        // is a blank, control characters are dropped).
        CPDFReAssignUnicode(c.ctx, c.out.base(), &c.out.pos, ch);
        *advance += CidAdvance(c, PDFCmapCid(c.ctx, code), ch, digits == 2 && code == 0x20);
    }
    return 1;
}

// Kind 1 from a literal of even length: the bytes as they stand.
int CopyPredefinedBytes(Conversion& c, double* advance) {
    if (!c.out.reserve(c.n)) return 0;
    std::memcpy(c.out.base() + c.out.pos, c.s, c.n);
    c.out.pos += c.n;
    *advance = (c.size + c.tc) * c.sx * c.th * c.n;
    return 1;
}

// Kind 1 from a hex string: two-byte codes above 0, or the replacement
// character for the symbol faces.
int ConvertPredefinedHex(Conversion& c, double* advance) {
    const PDFFontRecord& f = c.ctx->fonts.curFont;
    int32_t appended = 0;
    if (CountHexDigits(c.s, 0, c.n) >= 4) {
        bool dings = f.nFontCharSet == PDF_CS_UTF16 &&
                     (PDFContains(f.szFaceName, "Wingdings") || PDFContains(f.szFaceName, "Webdings"));
        int32_t p = 0;
        for (;;) {
            int32_t code = CPDFGetSrcCode(c.ctx, c.s, c.n, &p, 0, 1);
            if (code < 0) break;
            if (code == 0) continue;
            if (!c.out.reserve(2)) return 0;
            c.out.put2(dings ? PDFReplacementChar(c.ctx) : static_cast<uint32_t>(code));
            appended += 2;
        }
    }
    *advance = (c.size + c.tc) * appended * c.sx * c.th;
    return 1;
}

// Most bytes one code may write: its first character (a ligature gives up to
// three units) and the characters of its row, each as long.
constexpr int32_t kMaxMappedBytes = 6 * PDF_MULTI_ROW;

// Kinds 3 and 4: codes through the code-to-Unicode map, with the
// multi-character sequences. The write position, the output block and the
// advance are kept in locals (written back at the end and around the growth
// of the block), so that the loop over the codes holds them in registers.
int ConvertMappedCodes(Conversion& c, int kind, double* advance) {
    PDFContext* ctx = c.ctx;
    PDFFontRecord& f = ctx->fonts.curFont;
    bool single = c.isHex ? CountHexDigits(c.s, 0, c.n) <= 2 : c.n == 1;
    if (single && f.nCodeKind == PDF_KIND_MAP2) f.nCodeKind = kind = PDF_KIND_MAP1;
    const bool oneByte = kind == PDF_KIND_MAP1;
    const uint8_t* s = c.s;
    const int32_t n = c.n;
    const double size = c.size, tc = c.tc, sx = c.sx, th = c.th;
    Output& out = c.out;
    int32_t pos = out.pos;
    uint8_t* base = out.base();
    double adv = *advance;
    // The slow path of a character keeps pos out of memory in the fast one.
    auto put = [&](uint32_t ch) -> uint32_t {
        if (ch >= 0x20 && ch < 0x7F) {
            base[pos] = 0;
            base[pos + 1] = static_cast<uint8_t>(ch);
            pos += 2;
            return ch;
        }
        int32_t q = pos;
        uint32_t w = CPDFReAssignUnicode(ctx, base, &q, ch);
        pos = q;
        return w;
    };
    int32_t p = 0;
    int r = 1;
    for (;;) {
        int32_t code;
        if (!c.isHex) {
            // Literal bytes: one per code, or two (a last lone byte as the high one).
            if (p >= n) break;
            code = s[p++];
            if (!oneByte) code = (code << 8) | (p < n ? s[p++] : 0);
        } else {
            code = CPDFGetSrcCode(ctx, s, n, &p, oneByte, 1);
            if (code < 0) break;
        }
        const PDFUniMapEntry* e = PDFFindUniMap(&f, static_cast<uint32_t>(code));
        if (e == nullptr) continue;
        if (static_cast<int64_t>(pos) + kMaxMappedBytes + 2 > out.run.nCapacity) {
            out.pos = pos;
            if (!out.reserve(kMaxMappedBytes)) {
                r = 0;
                break;
            }
            base = out.base();
        }
        uint32_t wrote = put(e->nChar);
        if (wrote == 0 && e->nMultiRow == 0) wrote = put(static_cast<uint32_t>(code));
        if (wrote != 0 || e->nMultiRow != 0) adv += (PDFCodeWidth(f, code, e->nChar) * 0.001 * size + tc) * sx * th;
        if (e->nMultiRow != 0 && e->nMultiRow < static_cast<uint32_t>(f.nMultiCount) && f.pMultiMap != nullptr) {
            const PDFMultiRow& row = f.pMultiMap[e->nMultiRow];
            bool lastBlank = wrote == 0x20;
            for (int k = 0; k < PDF_MULTI_ROW - 1 && row.aChars[k] != 0; ++k) {
                int32_t before = pos;
                uint32_t w = put(row.aChars[k]);
                if (w == 0x20 && lastBlank) pos = before;
                if (w != 0) lastBlank = w == 0x20;
            }
        }
    }
    out.pos = pos;
    *advance = adv;
    return r;
}

// Kinds 0 and 5 (and any other): one-byte codes through aCodes.
int ConvertSimpleCodes(Conversion& c, double* advance) {
    PDFContext* ctx = c.ctx;
    const PDFFontRecord& f = ctx->fonts.curFont;
    Output& out = c.out;
    const double wordSpacing = ctx->textRun.dWordSpacing;
    int32_t p = 0;
    for (;;) {
        int32_t code;
        if (!c.isHex) {
            if (p >= c.n) break;
            code = c.s[p++];
        } else {
            // The last digit alone does not start a code.
            if (p >= c.n - 1 && CountHexDigits(c.s, p, c.n) < 2) break;
            code = CPDFGetSrcCode(ctx, c.s, c.n, &p, 1, 1);
            if (code < 0) break;
            if (code > 255) continue;
        }
        if (!out.reserve(10)) return 0;
        const PDFCodeEntry& e = f.aCodes[code];
        uint32_t wrote = PDFPutChar(ctx, out.base(), &out.pos, e.nUnicode);
        // A glyph that stands for several characters writes the further ones.
        if (e.nMultiRow != 0 && e.nMultiRow < static_cast<uint32_t>(f.nMultiCount) && f.pMultiMap != nullptr) {
            const PDFMultiRow& row = f.pMultiMap[e.nMultiRow];
            for (int k = 0; k < PDF_MULTI_ROW - 1 && row.aChars[k] != 0; ++k) {
                if (!out.reserve(6)) return 0;
                const uint32_t w = PDFPutChar(ctx, out.base(), &out.pos, row.aChars[k]);
                if (wrote == 0) wrote = w;
            }
        }
        if (wrote == 0) wrote = PDFPutChar(ctx, out.base(), &out.pos, static_cast<uint32_t>(code));
        if (wrote == 0) continue;
        double ws = (code == 32 && wrote == 0x20) ? wordSpacing : 0;
        *advance += (f.aCodes[code].fWidth * f.dScaleX * c.size + c.tc + ws) * c.sx * c.th;
    }
    return 1;
}

// The end of a conversion: the text position moves by the advance, the
// spacing after the last character included, and the run ends where its
// last character does (trailing is that spacing); a run takes its
// visibility from its first text.
int FinishRun(PDFContext* ctx, const Output& out, double advance, double trailing) {
    PDFTextRunState& t = ctx->textRun;
    PDFAdvanceText(ctx, advance - trailing);
    if (out.pos > out.start) {
        if (out.start == 0) t.bRunInvisible = t.nRenderMode == 3;
        t.dRunEndX = t.dTextX;
        t.dRunEndY = t.dTextY + t.dRise * t.dTextScaleY;
        t.bRunEnded = 1;
    }
    PDFAdvanceTextOnly(ctx, trailing);
    t.strPendingText.nLength = out.pos;
    t.strPendingText.pData = t.strPendingText.pBase;
    return 1;
}

}  // namespace

void PDFAdvanceText(PDFContext* ctx, double a) {
    PDFTextRunState& t = ctx->textRun;
    t.dPrevTextX = t.dTextX;
    t.dPrevTextY = t.dTextY;
    PDFAdvanceTextOnly(ctx, a);
}

void PDFAdvanceTextOnly(PDFContext* ctx, double a) {
    PDFTextRunState& t = ctx->textRun;
    // Along the text matrix's baseline, backwards for a negative size.
    const double sign = t.bSizeFlipped ? -1.0 : 1.0;
    if (t.dTmB == 0) {
        t.dTextX += t.dTmA < 0 ? -a * sign : a * sign;
        return;
    }
    const double norm = std::hypot(t.dTmA, t.dTmB);
    t.dTextX += a * sign * t.dTmA / norm;
    t.dTextY += a * sign * t.dTmB / norm;
}

int XPDFConvertString(PDFContext* ctx, int isHex) {
    const PDFStringBuffer& work = ctx->text.strWork;
    if (work.nLength <= 0 || work.pData == nullptr) return 1;
    return PDFConvertCodes(ctx, reinterpret_cast<const uint8_t*>(work.pData), work.nLength, isHex);
}

int PDFConvertCodes(PDFContext* ctx, const uint8_t* bytes, int32_t n, int isHex) {
    if (n <= 0 || bytes == nullptr) return 1;
    PDFTextRunState& t = ctx->textRun;
    // The buffer growth of the run must not move the bytes being read: bytes
    // from the run's own block are copied out first (to the stack when short).
    uint8_t small[512];
    PDFStringBuffer large{};
    struct Release {
        PDFContext* c;
        PDFStringBuffer* b;
        ~Release() {
            if (b->pBase != nullptr) CPDFStringMemFree(c, b);
        }
    } release{ctx, &large};
    const uint8_t* s = bytes;
    const PDFStringBuffer& run = t.strPendingText;
    const auto* from = reinterpret_cast<const char*>(bytes);
    if (run.pBase != nullptr && from >= run.pBase && from < run.pBase + run.nCapacity) {
        if (n <= static_cast<int32_t>(sizeof small)) {
            std::memcpy(small, bytes, n);
            s = small;
        } else {
            if (PDFStringAssign(ctx, &large, from, n) == 0) return 0;
            s = reinterpret_cast<const uint8_t*>(large.pData);
        }
    }
    Output out{ctx, t.strPendingText, t.strPendingText.nLength, t.strPendingText.nLength};
    if (!out.reserve(16)) return 0;
    Conversion c{ctx, s, n, isHex, out, t.dFontSize, t.dCharSpacing, t.dTextScaleX, t.dHorizScale};
    int kind = ctx->fonts.curFont.nCodeKind;
    if (kind == PDF_KIND_PREDEFINED && !isHex && (n % 2) == 1) kind = PDF_KIND_SIMPLE;
    double advance = 0;
    int r;
    if (kind == PDF_KIND_CMAP) r = ConvertCMapCodes(c, &advance);
    else if (kind == PDF_KIND_PREDEFINED && !isHex) r = CopyPredefinedBytes(c, &advance);
    else if (kind == PDF_KIND_PREDEFINED) r = ConvertPredefinedHex(c, &advance);
    else if (kind == PDF_KIND_MAP1 || kind == PDF_KIND_MAP2) r = ConvertMappedCodes(c, kind, &advance);
    else r = ConvertSimpleCodes(c, &advance);
    if (r == 0) return 0;
    if (t.nActualTextDepth > 0) {
        // Inside a span with its own text: the glyphs advance as drawn, the
        // span's text stands for them, once.
        out.pos = out.start;
        const PDFStringBuffer& actual = t.strActualText;
        if (!t.bActualTextShown && actual.nLength >= 2) {
            if (!out.reserve(actual.nLength + 2)) return 0;
            const auto* u = reinterpret_cast<const uint8_t*>(actual.pData);
            for (int32_t i = 0; i + 1 < actual.nLength; i += 2) out.put2(uint32_t(u[i]) << 8 | u[i + 1]);
        }
        t.bActualTextShown = 1;
    }
    return FinishRun(ctx, out, advance, c.tc * c.sx * c.th);
}

int PDFAppendUnicodeText(PDFContext* ctx, const uint8_t* text, int32_t n) {
    if (n <= 0 || text == nullptr) return 1;
    PDFTextRunState& t = ctx->textRun;
    const PDFFontRecord& f = ctx->fonts.curFont;
    Output out{ctx, t.strPendingText, t.strPendingText.nLength, t.strPendingText.nLength};
    if (!out.reserve(n + 16)) return 0;
    const double size = t.dFontSize, tc = t.dCharSpacing, sx = t.dTextScaleX, th = t.dHorizScale;
    double advance = 0;
    for (int32_t i = 0; i + 1 < n; i += 2) {
        const uint32_t unit = static_cast<uint32_t>(text[i]) << 8 | text[i + 1];
        out.put2(unit);
        // A character's width is that of the font's code showing it.
        const int32_t code = unit < 256 ? static_cast<int32_t>(unit) : -1;
        int32_t w = PDFSameCharWidth(f, unit);
        if (w <= 0) w = PDFCodeWidth(f, code, unit);
        advance += (w * 0.001 * size + tc) * sx * th;
    }
    return FinishRun(ctx, out, advance, tc * sx * th);
}
