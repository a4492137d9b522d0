// Conversion of a shown string's codes into UTF-16BE characters of the
// pending run, with the advance of the text position.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "pdf/context.h"
#include "pdf/base/char_class.h"
#include "pdf/fonts/font_util.h"
#include "pdf/fonts/fonts.h"
#include "pdf/fonts/text_output.h"

namespace {

struct Output {
    PDFContext* ctx;
    PDFStringBuffer& run;
    int32_t start;  // pending bytes before this string
    int32_t pos;    // write position from pBase
    bool reserve(int32_t more) {
        if (PDFStringReserve(ctx, &run, static_cast<int64_t>(pos) + more + 2) == 0) return false;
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

}  // namespace

int XPDFConvertString(PDFContext* ctx, int isHex) {
    PDFStringBuffer& work = ctx->text.strWork;
    if (work.nLength <= 0 || work.pData == nullptr) return 1;
    PDFTextRunState& t = ctx->textRun;
    PDFFontRecord& f = ctx->fonts.curFont;
    // The string is copied out of strWork: the map lookups below do not use it,
    // but the buffer growth of the run must not move the bytes being read. A
    // short string (a word, mostly) is copied to the stack.
    uint8_t small[512];
    PDFStringBuffer large{};
    struct Release {
        PDFContext* c;
        PDFStringBuffer* b;
        ~Release() { CPDFStringMemFree(c, b); }
    } release{ctx, &large};
    const uint8_t* s = small;
    if (work.nLength <= static_cast<int32_t>(sizeof small)) {
        std::memcpy(small, work.pData, work.nLength);
    } else {
        if (PDFStringAssign(ctx, &large, work.pData, work.nLength) == 0) return 0;
        s = reinterpret_cast<const uint8_t*>(large.pData);
    }
    const int32_t n = work.nLength;
    Output out{ctx, t.strPendingText, t.strPendingText.nLength, t.strPendingText.nLength};
    if (!out.reserve(16)) return 0;
    double size = t.dFontSize, tc = t.dCharSpacing, sx = t.dTextScaleX, th = t.dHorizScale;
    double advance = 0;
    int kind = f.nCodeKind;
    if (kind == PDF_KIND_PREDEFINED && !isHex && (n % 2) == 1) kind = PDF_KIND_SIMPLE;

    if (kind == PDF_KIND_CMAP) {
        int32_t i = 0;
        int32_t appended = 0;
        while (i < n) {
            if (!out.reserve(2)) return 0;
            uint32_t first;
            int32_t j = i;
            if (isHex) {
                int got = 0;
                first = 0;
                while (j < n && got < 2) {
                    int h = PDFHexValue(s[j++]);
                    if (h < 0) continue;
                    first = (first << 4) | h;
                    ++got;
                }
                if (got < 2) break;
            } else {
                first = s[i];
            }
            int32_t digits = CPDFGetCmapLen(ctx, first);
            if (digits == 0 || (digits % 2) != 0) break;
            uint32_t code = 0;
            if (isHex) {
                int got = 0;
                while (i < n && got < digits) {
                    int h = PDFHexValue(s[i++]);
                    if (h < 0) continue;
                    code = (code << 4) | h;
                    ++got;
                }
                if (got < digits) break;
            } else {
                int bytes = digits / 2;
                if (i + bytes > n) break;
                for (int b = 0; b < bytes; ++b) code = (code << 8) | s[i++];
            }
            uint32_t ch = CPDFConvertCmap(ctx, code);
            if (ch == 0xFFFF) break;
            out.put2(ch);
            appended += 2;
        }
        advance = (size + tc) * appended * sx * th;
    } else if (kind == PDF_KIND_PREDEFINED && !isHex) {
        if (!out.reserve(n)) return 0;
        std::memcpy(out.base() + out.pos, s, n);
        out.pos += n;
        advance = (size + tc) * sx * th * n;
    } else if (kind == PDF_KIND_PREDEFINED) {
        int32_t digits = 0;
        for (int32_t i = 0; i < n; ++i) digits += PDFHexValue(s[i]) >= 0;
        int32_t appended = 0;
        if (digits >= 4) {
            bool dings = f.nFontCharSet == PDF_CS_UTF16 &&
                         (PDFContains(f.szFaceName, "Wingdings") || PDFContains(f.szFaceName, "Webdings"));
            int32_t p = 0;
            for (;;) {
                int32_t code = CPDFGetSrcCode(ctx, s, n, &p, 0, 1);
                if (code < 0) break;
                if (code == 0) continue;
                if (!out.reserve(2)) return 0;
                out.put2(dings ? PDFReplacementChar(ctx) : static_cast<uint32_t>(code));
                appended += 2;
            }
        }
        advance = (size + tc) * appended * sx * th;
    } else if (kind == PDF_KIND_MAP1 || kind == PDF_KIND_MAP2) {
        bool single = isHex ? false : n == 1;
        if (isHex) {
            int32_t digits = 0;
            for (int32_t i = 0; i < n; ++i) digits += PDFHexValue(s[i]) >= 0;
            single = digits <= 2;
        }
        if (single && f.nCodeKind == PDF_KIND_MAP2) f.nCodeKind = kind = PDF_KIND_MAP1;
        int32_t p = 0;
        for (;;) {
            int32_t code = CPDFGetSrcCode(ctx, s, n, &p, kind == PDF_KIND_MAP1, isHex);
            if (code < 0) break;
            if (!isHex && p > n) break;
            const PDFUniMapEntry* e = PDFFindUniMap(&f, static_cast<uint32_t>(code));
            if (e == nullptr) continue;
            if (!out.reserve(200)) return 0;
            uint32_t wrote = CPDFReAssignUnicode(ctx, out.base(), &out.pos, e->nChar);
            if (wrote == 0 && e->nMultiRow == 0) wrote = CPDFReAssignUnicode(ctx, out.base(), &out.pos, code);
            if (wrote != 0 || e->nMultiRow != 0)
                advance += (CPDFGetWidth(ctx, code, e->nChar) * 0.001 * size + tc) * sx * th;
            if (e->nMultiRow != 0 && e->nMultiRow < static_cast<uint32_t>(f.nMultiCount) && f.pMultiMap != nullptr) {
                const PDFMultiRow& row = f.pMultiMap[e->nMultiRow];
                bool lastBlank = wrote == 0x20;
                for (int k = 0; k < PDF_MULTI_ROW - 1 && row.aChars[k] != 0; ++k) {
                    int32_t before = out.pos;
                    uint32_t w = CPDFReAssignUnicode(ctx, out.base(), &out.pos, row.aChars[k]);
                    if (w == 0x20 && lastBlank) out.pos = before;
                    if (w != 0) lastBlank = w == 0x20;
                }
            }
        }
    } else {
        int32_t p = 0;
        for (;;) {
            if (isHex && p >= n - 1) {
                // The last digit alone does not start a code.
                int32_t rest = 0;
                for (int32_t i = p; i < n; ++i) rest += PDFHexValue(s[i]) >= 0;
                if (rest < 2) break;
            }
            int32_t code = CPDFGetSrcCode(ctx, s, n, &p, 1, isHex);
            if (code < 0) break;
            if (code > 255) continue;
            if (!out.reserve(10)) return 0;
            uint32_t wrote = CPDFReAssignUnicode(ctx, out.base(), &out.pos, f.aCodes[code].nUnicode);
            if (wrote == 0) wrote = CPDFReAssignUnicode(ctx, out.base(), &out.pos, static_cast<uint32_t>(code));
            if (wrote == 0) continue;
            double ws = (code == 32 && wrote == 0x20) ? t.dWordSpacing : 0;
            advance += (f.aCodes[code].fWidth * f.dScaleX * size + tc + ws) * sx * th;
        }
    }
    t.dPrevTextX = t.dTextX;
    t.dPrevTextY = t.dTextY;
    double a = advance - tc * sx * th;
    double theta = ctx->gstate.tmText.dRotation * M_PI / 180.0;
    t.dTextX += a * (theta == 0 ? 1.0 : std::cos(theta));
    t.dTextY += a * (theta == 0 ? 0.0 : std::sin(theta));
    if (t.nRenderMode == 3) out.pos = out.start;
    t.strPendingText.nLength = out.pos;
    t.strPendingText.pData = t.strPendingText.pBase;
    return 1;
}
