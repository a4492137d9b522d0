// Reading a font dictionary into the current font and saving it into the
// font cache.
#include <cmath>
#include <cstdlib>
#include <cstring>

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

// What one reading of a font dictionary gathers on its way: the four work
// buffers and the facts one step leaves for a later one.
struct FontReading {
    PDFContext* ctx;
    PDFStringBuffer* fontText;
    int32_t objnum;
    PDFWorkBuffer encoding, descendant, descriptor, work;
    double narrowest = 1000;
    int32_t widthsObj = 0;  // a /Widths array given by reference, read in step 13
    int32_t descObj = 0;    // a descriptor given by reference, read in step 14
    int32_t descendantObj = 0;
    int32_t plain = 0, known = 1, hasMap = 0, usecmap = 0;

    FontReading(PDFContext* c, PDFStringBuffer* text, int32_t num)
        : ctx(c), fontText(text), objnum(num), encoding(c), descendant(c), descriptor(c), work(c) {}
    bool ok() const { return encoding.ok() && descendant.ok() && descriptor.ok() && work.ok(); }
};

// Step 2: the previous font's fields, filled once, then taken from the
// current font.
void TakePreviousFont(PDFContext* ctx) {
    PDFTextRunState& t = ctx->textRun;
    if (!t.bPrevFilled) {
        for (int c = 0; c < 256; ++c) t.aPrevCodes[c] = PDFCodeEntry{kBaseEncodings[c][0], 400, 0};
        t.bPrevFilled = 1;
    } else {
        XPDFRefreshState(ctx);
    }
}

// Step 3.
void ResetFont(PDFContext* ctx, const char* resName) {
    PDFFontState& fs = ctx->fonts;
    PDFFontRecord& f = fs.curFont;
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
}

// The reading steps 4 to 15 that follow. Each gives 1 to go on, 0 to fail,
// and any other result to finish the font with what is known (step 16).

// Step 4: the dictionary, loaded when given by number.
int LoadDictionary(FontReading& rd) {
    if (rd.objnum > 0) {
        int r = PDFLoadObjText(rd.ctx, rd.objnum, rd.fontText);
        if (r == 0) return 0;
        if (r != 1) return PDF_MALFORMED;
    }
    const PDFStringBuffer* text = rd.fontText;
    if (text == nullptr || text->nLength < 2 || PDFStrStrText("<<", 0, text->pData, text->nLength) == nullptr)
        return PDF_MALFORMED;  // not a dictionary
    return 1;
}

// Step 5: /Subtype must be readable; its value is not used.
int ReadSubtype(FontReading& rd) {
    PDFTagValue v;
    int r = PDFFontTag(rd.ctx, "/Subtype", rd.fontText, &v);
    if (r == 0 || r == PDF_MALFORMED) return r;
    return 1;
}

// Step 6: /FirstChar and /LastChar.
int ReadCharRange(FontReading& rd) {
    PDFFontState& fs = rd.ctx->fonts;
    PDFTagValue v;
    for (int which = 0; which < 2; ++which) {
        int r = PDFFontTag(rd.ctx, which == 0 ? "/FirstChar" : "/LastChar", rd.fontText, &v);
        if (r == 0 || r == PDF_MALFORMED) return r;
        if (r == 1) {
            if (!CPDFIsNumericString(v.szToken) || v.szToken[0] == 0) return PDF_MALFORMED;
            int64_t n = PDFTokenToInt(v.szToken);
            (which == 0 ? fs.nFirstChar : fs.nLastChar) = (n < 256 && n >= 0) ? static_cast<int32_t>(n) : -1;
        }
    }
    return 1;
}

// Steps 7 and 8: encoding, base font and differences; /FontMatrix.
int ReadEncodingAndMatrix(FontReading& rd) {
    int r = CPDFProcEncoding(rd.ctx, &rd.encoding.buf, rd.objnum, &rd.plain, rd.fontText, &rd.known);
    if (r != 1) return r;
    return ReadFontMatrix(rd.ctx, rd.fontText);
}

// Step 9: /Widths in place; a reference is kept for step 13.
int ReadWidthsEntry(FontReading& rd) {
    PDFFontState& fs = rd.ctx->fonts;
    PDFTagValue v;
    int r = PDFFontTag(rd.ctx, "/Widths", rd.fontText, &v);
    if (r == 0 || r == PDF_MALFORMED) return r;
    if (r != 1 || fs.nFirstChar < 0) return 1;
    fs.curFont.bHasWidths = 1;
    if (v.szToken[0] == '[') return ReadWidths(rd.ctx, v.pText, v.pText + v.nLength, true, &rd.narrowest);
    if (!v.bIsRef) return PDF_MALFORMED;
    int64_t n = PDFTokenToInt(v.szToken);
    if (n < 1 || n > INT32_MAX) return PDF_MALFORMED;
    rd.widthsObj = static_cast<int32_t>(n);
    return 1;
}

// Step 10: /CIDToGIDMap of the font.
int ReadGlyphMapFlag(FontReading& rd) {
    PDFTagValue v;
    int r = PDFFontTag(rd.ctx, "/CIDToGIDMap", rd.fontText, &v);
    if (r == 0) return 0;
    if (r == 1 && !PDFStartsWith(v.szToken, "/Identity")) rd.ctx->fonts.bGlyphMapFlag = 1;
    return 1;
}

// Step 11: the descendant font, its widths and its shared maps.
int ReadDescendant(FontReading& rd) {
    PDFFontState& fs = rd.ctx->fonts;
    int r = CPDFGetDescendant(rd.ctx, &rd.descendant.buf, &rd.descendantObj, rd.fontText);
    if (r == 0) return 0;
    if (r != 1) return 1;
    if (CPDFAssignDescendantWidth(rd.ctx, 0, &rd.descendant.buf) == 0) return 0;
    if (fs.nFirstChar == -1) fs.nFirstChar = 0;
    if (fs.nLastChar == -1) fs.nLastChar = 255;
    int32_t gid = 0;
    return CPDFCheckDecendantEmbeddedFont(rd.ctx, &gid, &rd.descendant.buf) == 0 ? 0 : 1;
}

// Step 12: /ToUnicode and the composite-font encoding, then the default
// vertical metrics.
int ReadCharacterMaps(FontReading& rd) {
    PDFFontState& fs = rd.ctx->fonts;
    PDFFontRecord& f = fs.curFont;
    int r = CPDFToUnicodeMapping(rd.ctx, &rd.hasMap, &fs.bPrivateTargets, &rd.usecmap, rd.fontText);
    if (r == 0) return 0;
    if (r == PDF_NOT_FOUND && rd.hasMap == 1 && f.nUniMapCount == 0) rd.hasMap = 0;
    if (!(rd.hasMap && !rd.usecmap)) {
        r = CPDFCidCMap(rd.ctx, rd.descendantObj, &rd.encoding.buf, rd.objnum, rd.fontText, &rd.descendant.buf);
        if (r == 0) return 0;
        if (r == PDF_NOT_FOUND && f.nSharedMapFrom >= 0 && (f.nCodeKind == PDF_KIND_MAP1 || f.nCodeKind == PDF_KIND_MAP2))
            rd.hasMap = 1;
    }
    if (PDFEmbeddedGlyphChars(rd.ctx, rd.fontText, &rd.descendant.buf) == 0) return 0;
    f.nAscent = static_cast<int32_t>(Trunc(0.7000000000000001 / f.dScaleY));
    f.nHeight = static_cast<int32_t>(Trunc(0.9 / f.dScaleY));
    return 1;
}

// Step 13: the font descriptor (of the font, else of the descendant) and a
// /Widths array given by reference.
int ReadDescriptorAndWidths(FontReading& rd) {
    PDFTagValue v;
    int r = PDFFontTag(rd.ctx, "/FontDescriptor", rd.fontText, &v);
    if (r == 0 || r == PDF_MALFORMED) return r;
    if (r == PDF_NOT_FOUND && rd.descendant.buf.nLength == 0 && rd.descendantObj > 0) {
        r = PDFLoadObjText(rd.ctx, rd.descendantObj, &rd.descendant.buf);
        if (r == 0) return 0;
        if (r != 1) return PDF_MALFORMED;
    }
    if (r == PDF_NOT_FOUND && rd.descendant.buf.nLength > 0) {
        r = PDFFontTag(rd.ctx, "/FontDescriptor", &rd.descendant.buf, &v);
        if (r == 0 || r == PDF_MALFORMED) return r;
    }
    rd.descObj = (r == 1 && v.bIsRef) ? static_cast<int32_t>(PDFTokenToInt(v.szToken)) : 0;
    if (r == 1 && !v.bIsRef && std::strcmp(v.szToken, "<<") == 0) {
        r = CPDFGetDictContent(rd.ctx, &rd.descriptor.buf, PDFMakeRequest("", v.pText, v.nLength));
        if (r == 0) return 0;
    }
    if (rd.widthsObj <= 0) return 1;
    PDFStringBuffer& w = rd.work.buf;
    r = PDFLoadObjText(rd.ctx, rd.widthsObj, &w);
    if (r == 0) return 0;
    if (r != 1) return PDF_MALFORMED;
    const char* open = PDFStrStrText("[", 0, w.pData, w.nLength);
    if (open == nullptr) return 1;
    return ReadWidths(rd.ctx, open, w.pData + w.nLength, false, &rd.narrowest);
}

// Step 14: the descriptor's vertical metrics.
int ReadVerticalMetrics(FontReading& rd) {
    PDFFontRecord& f = rd.ctx->fonts.curFont;
    PDFStringBuffer& d = rd.descriptor.buf;
    int r;
    if (rd.descObj > 0) {
        r = PDFLoadObjText(rd.ctx, rd.descObj, &rd.work.buf);
        if (r == 0) return 0;
        if (r != 1) return PDF_MALFORMED;
        r = PDFDictOf(rd.ctx, &rd.work.buf, &d);
        if (r == 0) return 0;
        if (r != 1) return PDF_MALFORMED;
    }
    if (d.nLength <= 0) return 1;
    int64_t n = 0;
    r = PDFGetIntValue(rd.ctx, "/Ascent", d.pData, d.nLength, &n);
    if (r == 0) return 0;
    if (r == 1) {
        f.nAscent = static_cast<int32_t>(n);
        r = PDFGetIntValue(rd.ctx, "/Descent", d.pData, d.nLength, &n);
        if (r == 0) return 0;
        if (r == 1) f.nHeight = static_cast<int32_t>(f.nAscent - n);
    }
    if (f.nAscent == 0 || f.nHeight == 0) CPDFGetBoundingBoxInfo(rd.ctx, &d);
    r = PDFGetIntValue(rd.ctx, "/CapHeight", d.pData, d.nLength, &n);
    if (r == 0) return 0;
    if (r == 1 && n < f.nHeight) f.nHeight = static_cast<int32_t>(n);
    return 1;
}

// Step 15: the embedded-font test.
int TestEmbedded(FontReading& rd) {
    PDFFontState& fs = rd.ctx->fonts;
    if (fs.bCJKFlag) return 1;
    // A plain encoding with a map of its own: the map's characters stand and
    // the codes are not tested, but the codes the map leaves out still take
    // the glyphs of an embedded program's encoding (a map of some glyphs
    // only, as Ghostscript writes for TeX fonts).
    if (rd.hasMap && rd.plain && !fs.bGlyphMapFlag && !fs.bPrivateTargets)
        return PDFBuiltinEncoding(rd.ctx, rd.fontText, &rd.descriptor.buf, true) == 0 ? 0 : 1;
    fs.bKnownFamily = rd.known;
    if (CPDFDetectEmbededFont(rd.ctx, rd.fontText, &rd.descriptor.buf) == 0) return 0;
    return PDFBuiltinEncoding(rd.ctx, rd.fontText, &rd.descriptor.buf) == 0 ? 0 : 1;
}

// Step 16: widths, space width and metrics completed from what is known.
void FinishFont(FontReading& rd) {
    PDFContext* ctx = rd.ctx;
    PDFFontState& fs = ctx->fonts;
    PDFFontRecord& f = fs.curFont;
    PDFTextRunState& t = ctx->textRun;
    if (f.dAvgWidth == 0) f.dAvgWidth = Trunc(0.001 / f.dScaleX * 400);
    if (f.nCodeKind != PDF_KIND_MAP1 && f.nCodeKind != PDF_KIND_MAP2) {
        if (f.aCodes[32].nUnicode == 0x20 && f.dSpaceWidth == 0 &&
            (fs.nLastChar == 0 || (fs.nLastChar >= 32 && fs.nFirstChar <= 32)))
            f.dSpaceWidth = f.aCodes[32].fWidth;
    } else if (fs.nSpaceCode >= 1 && fs.nSpaceCode <= 255 && fs.nSpaceCode >= fs.nFirstChar &&
               fs.nSpaceCode <= fs.nLastChar) {
        f.dSpaceWidth = f.aCodes[fs.nSpaceCode].fWidth;
    }
    if (f.dSpaceWidth == 0) f.dSpaceWidth = rd.narrowest > f.dAvgWidth * 0.5 ? rd.narrowest : f.dAvgWidth * 0.5;
    CPDFGetBoundingBoxInfo(ctx, &rd.descriptor.buf);
    if (f.nAscent == 0) f.nAscent = static_cast<int32_t>(Trunc(0.7000000000000001 / f.dScaleY));
    if (f.nHeight == 0) f.nHeight = static_cast<int32_t>(Trunc(0.9 / f.dScaleY));
    f.nObjNum = rd.objnum;
    if (!fs.bStandardFont && f.nCodeKind == PDF_KIND_SIMPLE && !PDFStartsWith(f.szFaceName, "Arial") &&
        !PDFStartsWith(f.szFaceName, "Verdana") && !PDFStartsWith(f.szFaceName, "Calibri") && f.dAvgWidth > 0) {
        double ratio = CPDFGetFontAspectVal(ctx);
        if (ratio > 0) {
            PDFCopyName(f.szFaceName, "Times", PDF_NAME_LEN);
            f.dAvgWidth = ratio * 0.4 / f.dScaleX;
        }
    }
    if (t.nRunCharSet != 0 && t.nRunCharSet != f.nFontCharSet) t.bCharsetChanged = 1;
}

// The current font into cache slot max(nFontCacheLast, 0), the cache grown
// when the slot lies beyond it.
int SaveIntoCache(PDFContext* ctx) {
    PDFFontState& fs = ctx->fonts;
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

}  // namespace

int CPDFProcEncodingFont(PDFContext* ctx, PDFStringBuffer* fontText, int32_t objnum, const char* resName) {
    if (ctx->fonts.pFontCache == nullptr && PDFFontStateInit(ctx) == 0) return 0;
    FontReading rd(ctx, fontText, objnum);  // step 1
    if (!rd.ok()) return 0;
    TakePreviousFont(ctx);
    ResetFont(ctx, resName);
    using Step = int (*)(FontReading&);
    static constexpr Step kSteps[] = {
        LoadDictionary, ReadSubtype,       ReadCharRange,           ReadEncodingAndMatrix, ReadWidthsEntry, ReadGlyphMapFlag,
        ReadDescendant, ReadCharacterMaps, ReadDescriptorAndWidths, ReadVerticalMetrics,   TestEmbedded,
    };
    for (Step step : kSteps) {
        int r = step(rd);
        if (r == 0) return 0;
        if (r != 1) break;  // finish with what is known
    }
    FinishFont(rd);
    return SaveIntoCache(ctx);
}
