// The font cache: copying fonts between the current font and cached records,
// making a font current by object number, and the default font.
#include <cstring>

#include "pdf/content/operators.h"
#include "pdf/context.h"
#include "pdf/fonts/font_util.h"
#include "pdf/fonts/fonts.h"

int PDFFontStateInit(PDFContext* ctx) {
    PDFFontState& fs = ctx->fonts;
    if (fs.pFontCache != nullptr) return 1;
    fs.pFontCache = static_cast<PDFFontRecord*>(PDFCalloc(ctx, 30, sizeof(PDFFontRecord)));
    if (fs.pFontCache == nullptr) return 0;
    fs.nFontCacheCap = 30;
    fs.curFont.nFontCharSet = PDF_CS_UTF16;
    fs.curFont.nCodeKind = PDF_KIND_SIMPLE;
    return 1;
}

void PDFFreeFontRecord(PDFContext* ctx, PDFFontRecord* r) {
    PDFFree(ctx, r->pUniMap);
    PDFFree(ctx, r->pMultiMap);
    PDFFree(ctx, r->pCidWidths);
    r->pUniMap = nullptr;
    r->pMultiMap = nullptr;
    r->pCidWidths = nullptr;
    r->nUniMapCap = r->nMultiCap = r->nCidWidthCap = 0;
    r->nUniMapCount = r->nMultiCount = r->nCidWidthCount = 0;
}

void PDFFontStateFree(PDFContext* ctx) {
    PDFFontState& fs = ctx->fonts;
    if (fs.pFontCache != nullptr) {
        for (int32_t i = 0; i < fs.nFontCacheCap; ++i) PDFFreeFontRecord(ctx, &fs.pFontCache[i]);
        PDFFree(ctx, fs.pFontCache);
        fs.pFontCache = nullptr;
    }
    fs.nFontCacheCap = 0;
    PDFFreeFontRecord(ctx, &fs.curFont);
    PDFFree(ctx, fs.pCMapPages);
    fs.pCMapPages = nullptr;
    fs.nCMapPagesCap = 0;
    fs.bCMapLoaded = 0;
}

namespace {

// Copies count entries of src into *dst, growing it; 1 or 0.
template <typename T>
int CopyBuffer(PDFContext* ctx, T** dst, int32_t* cap, const T* src, int32_t count, bool exactFirst) {
    if (count <= 0) return 1;
    if (*dst == nullptr) {
        int64_t n = exactFirst ? count : static_cast<int64_t>(count) * 2;
        *dst = static_cast<T*>(PDFMalloc(ctx, PDFCheckedSize(n, sizeof(T))));
        if (*dst == nullptr) return 0;
        *cap = static_cast<int32_t>(n);
    } else if (*cap <= count) {
        int64_t n = static_cast<int64_t>(count) * 2;
        T* g = static_cast<T*>(PDFRealloc(ctx, *dst, PDFCheckedSize(n, sizeof(T))));
        if (g == nullptr) return 0;
        *dst = g;
        *cap = static_cast<int32_t>(n);
    }
    std::memcpy(*dst, src, sizeof(T) * count);
    return 1;
}

}  // namespace

int CPDFCpyEncodingFontC2X(PDFContext* ctx, PDFFontRecord* record) {
    const PDFFontRecord& c = ctx->fonts.curFont;
    PDFUniMapEntry* map = record->pUniMap;
    PDFMultiRow* rows = record->pMultiMap;
    PDFCidWidth* widths = record->pCidWidths;
    int32_t mapCap = record->nUniMapCap, rowCap = record->nMultiCap, widthCap = record->nCidWidthCap;
    *record = c;
    record->pUniMap = map;
    record->pMultiMap = rows;
    record->pCidWidths = widths;
    record->nUniMapCap = mapCap;
    record->nMultiCap = rowCap;
    record->nCidWidthCap = widthCap;
    if (CopyBuffer(ctx, &record->pUniMap, &record->nUniMapCap, c.pUniMap, c.nUniMapCount, true) == 0 ||
        CopyBuffer(ctx, &record->pMultiMap, &record->nMultiCap, c.pMultiMap, c.nMultiCount, true) == 0 ||
        CopyBuffer(ctx, &record->pCidWidths, &record->nCidWidthCap, c.pCidWidths, c.nCidWidthCount, true) == 0) {
        PDFFreeFontRecord(ctx, record);
        return 0;
    }
    return 1;
}

int CPDFCpyEncodingFontX2C(PDFContext* ctx, const PDFFontRecord* record) {
    XPDFRefreshState(ctx);
    PDFFontRecord& c = ctx->fonts.curFont;
    PDFUniMapEntry* map = c.pUniMap;
    PDFMultiRow* rows = c.pMultiMap;
    PDFCidWidth* widths = c.pCidWidths;
    int32_t mapCap = c.nUniMapCap, rowCap = c.nMultiCap, widthCap = c.nCidWidthCap;
    c = *record;
    c.pUniMap = map;
    c.pMultiMap = rows;
    c.pCidWidths = widths;
    c.nUniMapCap = mapCap;
    c.nMultiCap = rowCap;
    c.nCidWidthCap = widthCap;
    // The current font's buffers grow as needed rather than refusing a larger font.
    if (CopyBuffer(ctx, &c.pUniMap, &c.nUniMapCap, record->pUniMap, record->nUniMapCount, false) == 0 ||
        CopyBuffer(ctx, &c.pMultiMap, &c.nMultiCap, record->pMultiMap, record->nMultiCount, false) == 0 ||
        CopyBuffer(ctx, &c.pCidWidths, &c.nCidWidthCap, record->pCidWidths, record->nCidWidthCount, false) == 0) {
        c.nUniMapCount = c.nMultiCount = c.nCidWidthCount = 0;
        return 0;
    }
    PDFTextRunState& t = ctx->textRun;
    if (t.dPrevFontSize != 0 && t.dPrevFontSize != t.dFontSize) t.bFontChanged = 1;
    if (t.nRunCharSet != 0 && t.nRunCharSet != c.nFontCharSet) t.bCharsetChanged = 1;
    return 1;
}

void PDFMakeDefaultFont(PDFContext* ctx) {
    PDFFontRecord& f = ctx->fonts.curFont;
    f.nObjNum = 0;
    f.nCodeKind = PDF_KIND_SIMPLE;
    f.nFontCharSet = PDF_CS_UTF16;
    f.dSpaceWidth = 400;
    for (int c = 0; c < 256; ++c) f.aCodes[c] = PDFCodeEntry{kBaseEncodings[c][0], 400};
    f.nUniMapCount = f.nMultiCount = f.nCidWidthCount = 0;
    f.nAscent = 700;
    f.nHeight = 900;
    f.dAvgWidth = 400;
    f.nDefaultWidth = 1000;
    f.dScaleX = f.dScaleY = 0.001;
    f.bEmbedded = 0;
    f.szCMapName[0] = '\0';
    f.szResName[0] = '\0';  // the default font has no resource name
}

// Makes a font current: the cached record of the same font when there is one
// (a font written in place is known by its resource name), else the font is
// read into a new slot. Every cached record is searched, so that the cache
// does not grow on each Tf of a font already read.
__attribute__((weak)) int CPDFGetFontInfo(PDFContext* ctx, int32_t objnum, const char* name) {
    PDFFontState& fs = ctx->fonts;
    if (fs.pFontCache == nullptr && PDFFontStateInit(ctx) == 0) return 0;
    for (int32_t i = 0; i <= fs.nFontCacheLast && i < fs.nFontCacheCap; ++i) {
        const PDFFontRecord& r = fs.pFontCache[i];
        bool same = objnum > 0 ? r.nObjNum == objnum
                               : (r.nObjNum == 0 && name != nullptr && std::strcmp(r.szResName, name) == 0 &&
                                  r.nPageNum == ctx->nCurPage);
        if (!same) continue;
        if (CPDFCpyEncodingFontX2C(ctx, &r) == 0) return 0;
        if (r.szCMapName[0] != '\0' && std::strcmp(r.szCMapName, fs.szLoadedCMap) != 0 &&
            CPDFLoadMapFile(ctx, r.szCMapName + 1) == 1)
            PDFCopyName(fs.szLoadedCMap, r.szCMapName, PDF_NAME_LEN);
        return 1;
    }
    if (objnum <= 0) {
        // A font written in place whose dictionary is not at hand: the default font.
        PDFMakeDefaultFont(ctx);
        return 1;
    }
    PDFWorkBuffer text(ctx);
    if (!text.ok()) return 0;
    if (fs.nFontCacheLast + 1 < PDF_MAX_CACHED_FONTS) ++fs.nFontCacheLast;
    return CPDFProcEncodingFont(ctx, &text.buf, objnum, name);
}
