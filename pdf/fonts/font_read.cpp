// Reading a font dictionary into the current font and saving it into the
// font cache.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "pdf/content/operators.h"
#include "pdf/context.h"
#include "pdf/fonts/font_util.h"
#include "pdf/fonts/fonts.h"

namespace {

// Scales of /FontMatrix (a and d); a zero or non-finite scale, which would
// divide by zero in the metrics, keeps the default 0.001.
int ReadFontMatrix(PDFContext* ctx, const PDFStringBuffer* fontText) {
    PDFFontRecord& f = ctx->fonts.curFont;
    f.dScaleX = f.dScaleY = 0.001;
    PDFTagValue v;
    int r = PDFFontTag(ctx, "/FontMatrix", fontText, &v);
    if (r == 0) return 0;
    if (r != 1 || v.szToken[0] != '[') return 1;
    const char* p = v.pText;
    const char* end = v.pText + v.nLength;
    char token[PDF_TOKEN_BUF];
    const char* next = nullptr;
    double m[4] = {};
    if (CPDFGetNextToken(p, &next, token, static_cast<int32_t>(end - p)) != 1) return 1;
    for (double& x : m) {
        if (CPDFGetNextToken(next, &next, token, static_cast<int32_t>(end - next)) != 1 || !CPDFIsNumericString(token))
            return 1;
        x = std::atof(token);
    }
    if (std::isfinite(m[0]) && std::fabs(m[0]) > 1e-9) f.dScaleX = m[0];
    if (std::isfinite(m[3]) && std::fabs(m[3]) > 1e-9) f.dScaleY = m[3];
    return 1;
}

double Trunc(double v) { return std::trunc(v); }

// Reads the numbers of a widths array from code `from` on; stored: in-place
// arrays keep positive widths only and take their mean.
int ReadWidths(PDFContext* ctx, const char* p, const char* end, bool inPlace, double* narrowest) {
    PDFFontState& fs = ctx->fonts;
    char token[PDF_TOKEN_BUF];
    const char* next = nullptr;
    if (CPDFGetNextToken(p, &next, token, static_cast<int32_t>(end - p)) != 1 || token[0] != '[') return PDF_MALFORMED;
    int32_t code = fs.nFirstChar;
    double sum = 0;
    int count = 0;
    for (;;) {
        if (inPlace && code > fs.nLastChar) break;
        if (code >= 256) break;  // "Width array is larger than 256"
        int t = CPDFGetNextToken(next, &next, token, static_cast<int32_t>(end - next));
        if (t != 1) return PDF_MALFORMED;
        if (token[0] == ']') break;
        if (!CPDFIsNumericString(token) || token[0] == 0) return PDF_MALFORMED;
        double w = std::atof(token);
        if (inPlace) {
            if (w > 0) {
                fs.curFont.aCodes[code].fWidth = static_cast<float>(w);
                sum += w;
                ++count;
            }
        } else {
            fs.curFont.aCodes[code].fWidth = static_cast<float>(w);
        }
        if (w > 0 && w < *narrowest) *narrowest = w;
        ++code;
    }
    if (inPlace && count > 0) {
        double m = sum / count;
        if (!(fs.curFont.dAvgWidth > 0 && fs.curFont.dAvgWidth <= m)) fs.curFont.dAvgWidth = m;
    }
    return 1;
}

}  // namespace

int CPDFProcEncodingFont(PDFContext* ctx, PDFStringBuffer* fontText, int32_t objnum, const char* resName) {
    PDFFontState& fs = ctx->fonts;
    PDFFontRecord& f = fs.curFont;
    PDFTextRunState& t = ctx->textRun;
    if (fs.pFontCache == nullptr && PDFFontStateInit(ctx) == 0) return 0;
    PDFWorkBuffer encoding(ctx), descendant(ctx), descriptor(ctx), work(ctx);
    if (!encoding.ok() || !descendant.ok() || !descriptor.ok() || !work.ok()) return 0;
    // 2. The previous font.
    if (!t.bPrevFilled) {
        for (int c = 0; c < 256; ++c) t.aPrevCodes[c] = PDFCodeEntry{kBaseEncodings[c][0], 400};
        t.bPrevFilled = 1;
    } else {
        XPDFRefreshState(ctx);
    }
    // 3. Reset.
    fs.nFirstChar = fs.nLastChar = -1;
    f.nObjNum = 0;
    f.nFontCharSet = PDF_CS_UTF16;
    f.nUniMapCount = f.nMultiCount = 0;
    f.dAvgWidth = f.dSpaceWidth = 0;
    f.nCodeKind = PDF_KIND_SIMPLE;
    f.nAscent = f.nHeight = 0;
    f.nDefaultWidth = 1000;
    f.nCidWidthCount = 0;
    f.nSharedMapFrom = -1;
    f.dScaleX = f.dScaleY = 0.001;
    f.bEmbedded = f.bHasWidths = 0;
    f.szFaceName[0] = '\0';
    f.szCMapName[0] = '\0';
    f.nPageNum = ctx->nCurPage;
    std::memset(f.aCodes, 0, sizeof f.aCodes);
    fs.nSpaceCode = 0;
    fs.bGlyphMapFlag = fs.bRegistryFlag = fs.bCJKFlag = fs.bPrivateTargets = 0;
    if (resName != nullptr) PDFCopyName(f.szResName, resName, PDF_NAME_LEN);
    double narrowest = 1000;
    int32_t widthsObj = 0;
    int32_t plain = 0, known = 1, hasMap = 0, usecmap = 0, descendantObj = 0;
    int r = 1;
    PDFTagValue v;
    auto step = [&]() -> int {
        // 4. The dictionary.
        if (objnum > 0) {
            r = PDFLoadObjText(ctx, objnum, fontText);
            if (r == 0) return 0;
            if (r != 1) return PDF_MALFORMED;
        }
        if (fontText == nullptr || fontText->nLength < 2 || PDFStrStrText("<<", 0, fontText->pData, fontText->nLength) == nullptr)
            return PDF_MALFORMED;  // not a dictionary
        // 5. /Subtype.
        r = PDFFontTag(ctx, "/Subtype", fontText, &v);
        if (r == 0 || r == PDF_MALFORMED) return r;
        // 6. /FirstChar and /LastChar.
        for (int which = 0; which < 2; ++which) {
            r = PDFFontTag(ctx, which == 0 ? "/FirstChar" : "/LastChar", fontText, &v);
            if (r == 0 || r == PDF_MALFORMED) return r;
            if (r == 1) {
                if (!CPDFIsNumericString(v.szToken) || v.szToken[0] == 0) return PDF_MALFORMED;
                int64_t n = PDFTokenToInt(v.szToken);
                (which == 0 ? fs.nFirstChar : fs.nLastChar) = (n < 256 && n >= 0) ? static_cast<int32_t>(n) : -1;
            }
        }
        // 7. Encoding, base font and differences.
        r = CPDFProcEncoding(ctx, &encoding.buf, objnum, &plain, fontText, &known);
        if (r != 1) return r;
        // 8. /FontMatrix.
        if (ReadFontMatrix(ctx, fontText) == 0) return 0;
        // 9. /Widths.
        r = PDFFontTag(ctx, "/Widths", fontText, &v);
        if (r == 0 || r == PDF_MALFORMED) return r;
        if (r == 1 && fs.nFirstChar >= 0) {
            f.bHasWidths = 1;
            if (v.szToken[0] == '[') {
                r = ReadWidths(ctx, v.pText, v.pText + v.nLength, true, &narrowest);
                if (r != 1) return r;
            } else if (v.bIsRef) {
                int64_t n = PDFTokenToInt(v.szToken);
                if (n < 1 || n > INT32_MAX) return PDF_MALFORMED;
                widthsObj = static_cast<int32_t>(n);
            } else {
                return PDF_MALFORMED;
            }
        }
        // 10. /CIDToGIDMap of the font.
        r = PDFFontTag(ctx, "/CIDToGIDMap", fontText, &v);
        if (r == 0) return 0;
        if (r == 1 && !PDFStartsWith(v.szToken, "/Identity")) fs.bGlyphMapFlag = 1;
        // 11. The descendant font.
        r = CPDFGetDescendant(ctx, &descendant.buf, &descendantObj, fontText);
        if (r == 0) return 0;
        if (r == 1) {
            if (CPDFAssignDescendantWidth(ctx, 0, &descendant.buf) == 0) return 0;
            if (fs.nFirstChar == -1) fs.nFirstChar = 0;
            if (fs.nLastChar == -1) fs.nLastChar = 255;
            int32_t gid = 0;
            if (CPDFCheckDecendantEmbeddedFont(ctx, &gid, &descendant.buf) == 0) return 0;
        }
        // 12. /ToUnicode and the composite-font encoding.
        r = CPDFToUnicodeMapping(ctx, &hasMap, &fs.bPrivateTargets, &usecmap, fontText);
        if (r == 0) return 0;
        if (r == PDF_NOT_FOUND && hasMap == 1 && f.nUniMapCount == 0) hasMap = 0;
        if (!(hasMap && !usecmap)) {
            r = CPDFCidCMap(ctx, descendantObj, &encoding.buf, objnum, fontText, &descendant.buf);
            if (r == 0) return 0;
            if (r == PDF_NOT_FOUND && f.nSharedMapFrom >= 0 && (f.nCodeKind == PDF_KIND_MAP1 || f.nCodeKind == PDF_KIND_MAP2))
                hasMap = 1;
        }
        f.nAscent = static_cast<int32_t>(Trunc(0.7000000000000001 / f.dScaleY));
        f.nHeight = static_cast<int32_t>(Trunc(0.9 / f.dScaleY));
        // 13. The font descriptor and a referenced /Widths array.
        r = PDFFontTag(ctx, "/FontDescriptor", fontText, &v);
        if (r == 0 || r == PDF_MALFORMED) return r;
        const PDFStringBuffer* descSource = fontText;
        if (r == PDF_NOT_FOUND && descendant.buf.nLength == 0 && descendantObj > 0) {
            r = PDFLoadObjText(ctx, descendantObj, &descendant.buf);
            if (r == 0) return 0;
            if (r != 1) return PDF_MALFORMED;
        }
        if (r == PDF_NOT_FOUND && descendant.buf.nLength > 0) {
            descSource = &descendant.buf;
            r = PDFFontTag(ctx, "/FontDescriptor", descSource, &v);
            if (r == 0 || r == PDF_MALFORMED) return r;
        }
        int32_t descObj = (r == 1 && v.bIsRef) ? static_cast<int32_t>(PDFTokenToInt(v.szToken)) : 0;
        if (r == 1 && !v.bIsRef && std::strcmp(v.szToken, "<<") == 0) {
            r = CPDFGetDictContent(ctx, &descriptor.buf, PDFMakeRequest("", v.pText, v.nLength));
            if (r == 0) return 0;
        }
        if (widthsObj > 0) {
            r = PDFLoadObjText(ctx, widthsObj, &work.buf);
            if (r == 0) return 0;
            if (r != 1) return PDF_MALFORMED;
            const char* open = PDFStrStrText("[", 0, work.buf.pData, work.buf.nLength);
            if (open != nullptr) {
                r = ReadWidths(ctx, open, work.buf.pData + work.buf.nLength, false, &narrowest);
                if (r != 1) return r;
            }
        }
        // 14. The descriptor's vertical metrics.
        if (descObj > 0) {
            r = PDFLoadObjText(ctx, descObj, &work.buf);
            if (r == 0) return 0;
            if (r != 1) return PDF_MALFORMED;
            r = PDFDictOf(ctx, &work.buf, &descriptor.buf);
            if (r == 0) return 0;
            if (r != 1) return PDF_MALFORMED;
        }
        if (descriptor.buf.nLength > 0) {
            int64_t n = 0;
            r = PDFGetIntValue(ctx, "/Ascent", descriptor.buf.pData, descriptor.buf.nLength, &n);
            if (r == 0) return 0;
            if (r == 1) {
                f.nAscent = static_cast<int32_t>(n);
                r = PDFGetIntValue(ctx, "/Descent", descriptor.buf.pData, descriptor.buf.nLength, &n);
                if (r == 0) return 0;
                if (r == 1) f.nHeight = static_cast<int32_t>(f.nAscent - n);
            }
            if (f.nAscent == 0 || f.nHeight == 0) CPDFGetBoundingBoxInfo(ctx, &descriptor.buf);
            r = PDFGetIntValue(ctx, "/CapHeight", descriptor.buf.pData, descriptor.buf.nLength, &n);
            if (r == 0) return 0;
            if (r == 1 && n < f.nHeight) f.nHeight = static_cast<int32_t>(n);
        }
        // 15. The embedded-font test.
        if (!fs.bCJKFlag && (!hasMap || !plain || fs.bGlyphMapFlag || fs.bPrivateTargets)) {
            fs.bKnownFamily = known;
            if (CPDFDetectEmbededFont(ctx, fontText, &descriptor.buf) == 0) return 0;
        }
        return 1;
    };
    r = step();
    if (r == 0) return 0;
    // 16. Finish.
    if (f.dAvgWidth == 0) f.dAvgWidth = Trunc(0.001 / f.dScaleX * 400);
    if (f.nCodeKind != PDF_KIND_MAP1 && f.nCodeKind != PDF_KIND_MAP2) {
        if (f.aCodes[32].nUnicode == 0x20 && f.dSpaceWidth == 0 &&
            (fs.nLastChar == 0 || (fs.nLastChar >= 32 && fs.nFirstChar <= 32)))
            f.dSpaceWidth = f.aCodes[32].fWidth;
    } else if (fs.nSpaceCode >= 1 && fs.nSpaceCode <= 255 && fs.nSpaceCode >= fs.nFirstChar &&
               fs.nSpaceCode <= fs.nLastChar) {
        f.dSpaceWidth = f.aCodes[fs.nSpaceCode].fWidth;
    }
    if (f.dSpaceWidth == 0) f.dSpaceWidth = narrowest > f.dAvgWidth * 0.5 ? narrowest : f.dAvgWidth * 0.5;
    CPDFGetBoundingBoxInfo(ctx, &descriptor.buf);
    if (f.nAscent == 0) f.nAscent = static_cast<int32_t>(Trunc(0.7000000000000001 / f.dScaleY));
    if (f.nHeight == 0) f.nHeight = static_cast<int32_t>(Trunc(0.9 / f.dScaleY));
    f.nObjNum = objnum;
    if (!fs.bStandardFont && f.nCodeKind == PDF_KIND_SIMPLE && !PDFStartsWith(f.szFaceName, "Arial") &&
        !PDFStartsWith(f.szFaceName, "Verdana") && !PDFStartsWith(f.szFaceName, "Calibri") && f.dAvgWidth > 0) {
        double ratio = CPDFGetFontAspectVal(ctx);
        if (ratio > 0) {
            PDFCopyName(f.szFaceName, "Times", PDF_NAME_LEN);
            f.dAvgWidth = ratio * 0.4 / f.dScaleX;
        }
    }
    if (t.nRunCharSet != 0 && t.nRunCharSet != f.nFontCharSet) t.bCharsetChanged = 1;
    // Save into the cache.
    int32_t slot = fs.nFontCacheLast > 0 ? fs.nFontCacheLast : 0;
    if (slot >= PDF_MAX_CACHED_FONTS) return 1;
    if (slot >= fs.nFontCacheCap) {
        int64_t cap = static_cast<int64_t>(fs.nFontCacheCap) * 2;
        while (cap <= slot) cap *= 2;
        auto* grown = static_cast<PDFFontRecord*>(PDFRealloc(ctx, fs.pFontCache, PDFCheckedSize(cap, sizeof(PDFFontRecord))));
        if (grown == nullptr) return 0;
        std::memset(grown + fs.nFontCacheCap, 0, sizeof(PDFFontRecord) * (cap - fs.nFontCacheCap));
        fs.pFontCache = grown;
        fs.nFontCacheCap = static_cast<int32_t>(cap);
    }
    PDFFreeFontRecord(ctx, &fs.pFontCache[slot]);
    if (CPDFCpyEncodingFontC2X(ctx, &fs.pFontCache[slot]) == 0) return 0;
    return PDFFontCacheIndexSlot(ctx, slot);
}
