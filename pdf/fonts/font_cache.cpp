// The font cache: copying fonts between the current font and cached records,
// making a font current by object number, and the default font.
#include <cstring>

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
    PDFFree(ctx, fs.pSlotIndex);
    fs.pSlotIndex = nullptr;
    fs.nSlotIndexCap = fs.nSlotIndexUsed = 0;
    PDFFreeFontRecord(ctx, &fs.curFont);
    PDFFree(ctx, fs.pCMapPages);
    fs.pCMapPages = nullptr;
    fs.nCMapPagesCap = 0;
    fs.bCMapLoaded = 0;
    PDFFree(ctx, fs.pCMapCidPages);
    fs.pCMapCidPages = nullptr;
    fs.nCMapCidPageCount = fs.nCMapCidPagesCap = 0;
}

namespace {

uint32_t SlotHash(int32_t objnum) { return static_cast<uint32_t>(objnum) * 2654435761u; }

// The first slot (of 0 to nFontCacheLast) read from objnum, or -1. An index
// entry whose slot was since given to another font is passed over.
int32_t FindSlot(const PDFFontState& fs, int32_t objnum) {
    if (fs.pSlotIndex == nullptr || objnum <= 0) return PDF_NONE;
    const uint32_t mask = static_cast<uint32_t>(fs.nSlotIndexCap) - 1;
    for (uint32_t i = SlotHash(objnum) & mask;; i = (i + 1) & mask) {
        const int32_t e = fs.pSlotIndex[i];
        if (e == 0) return PDF_NONE;
        const int32_t slot = e - 1;
        if (slot <= fs.nFontCacheLast && slot < fs.nFontCacheCap && fs.pFontCache[slot].nObjNum == objnum) return slot;
    }
}

// Adds slot under its font's object number unless an earlier slot holds the
// same font. The index stays at most half full.
void InsertSlot(PDFFontState& fs, int32_t slot) {
    const int32_t objnum = fs.pFontCache[slot].nObjNum;
    const uint32_t mask = static_cast<uint32_t>(fs.nSlotIndexCap) - 1;
    for (uint32_t i = SlotHash(objnum) & mask;; i = (i + 1) & mask) {
        const int32_t e = fs.pSlotIndex[i];
        if (e == 0) {
            fs.pSlotIndex[i] = slot + 1;
            fs.nSlotIndexUsed += 1;
            return;
        }
        const int32_t held = e - 1;
        if (held <= fs.nFontCacheLast && held < fs.nFontCacheCap && fs.pFontCache[held].nObjNum == objnum) return;
    }
}

// Rebuilds the index over slots 0 to nFontCacheLast, sized for twice the
// slots in use; 1 or 0.
int RebuildSlotIndex(PDFContext* ctx) {
    PDFFontState& fs = ctx->fonts;
    int64_t cap = 64;
    while (cap < 2 * (static_cast<int64_t>(fs.nFontCacheLast) + 2)) cap *= 2;
    if (cap != fs.nSlotIndexCap) {
        PDFFree(ctx, fs.pSlotIndex);
        fs.nSlotIndexCap = 0;
        fs.pSlotIndex = static_cast<int32_t*>(PDFMalloc(ctx, PDFCheckedSize(cap, sizeof(int32_t))));
        if (fs.pSlotIndex == nullptr) return 0;
        fs.nSlotIndexCap = static_cast<int32_t>(cap);
    }
    std::memset(fs.pSlotIndex, 0, sizeof(int32_t) * cap);
    fs.nSlotIndexUsed = 0;
    for (int32_t i = 0; i <= fs.nFontCacheLast && i < fs.nFontCacheCap; ++i)
        if (fs.pFontCache[i].nObjNum > 0) InsertSlot(fs, i);
    return 1;
}

}  // namespace

int PDFFontCacheIndexSlot(PDFContext* ctx, int32_t slot) {
    PDFFontState& fs = ctx->fonts;
    if (slot < 0 || slot >= fs.nFontCacheCap) return 1;
    PDFFontRecord& r = fs.pFontCache[slot];
    r.nUsedSerial = fs.nPageSerial;
    if (r.nObjNum <= 0) return 1;
    // Entries are never removed one by one (a stale one is passed over), so
    // the index is rebuilt once it is half full.
    if (fs.pSlotIndex == nullptr || 2 * (fs.nSlotIndexUsed + 1) > fs.nSlotIndexCap) return RebuildSlotIndex(ctx);
    InsertSlot(fs, slot);
    return 1;
}

void PDFFontCachePageStart(PDFContext* ctx) {
    PDFFontState& fs = ctx->fonts;
    fs.nPageSerial += 1;
    if (fs.pFontCache == nullptr || fs.nFontCacheLast + 1 <= PDF_KEPT_FONTS) return;
    // Kept: fonts read by object number that the previous page made current,
    // in their order. Fonts written in place belong to their page alone.
    int32_t kept = 0;
    for (int32_t i = 0; i <= fs.nFontCacheLast && i < fs.nFontCacheCap; ++i) {
        PDFFontRecord& r = fs.pFontCache[i];
        if (r.nObjNum <= 0 || r.nUsedSerial < fs.nPageSerial - 1) {
            PDFFreeFontRecord(ctx, &r);
            std::memset(&r, 0, sizeof r);
            continue;
        }
        if (kept != i) {
            fs.pFontCache[kept] = r;
            std::memset(&r, 0, sizeof r);
        }
        ++kept;
    }
    fs.nFontCacheLast = kept - 1;
    // The slot array goes back to twice what is kept (at least its first 30).
    int64_t cap = kept * 2 > 30 ? kept * 2 : 30;
    if (cap < fs.nFontCacheCap) {
        auto* shrunk = static_cast<PDFFontRecord*>(PDFRealloc(ctx, fs.pFontCache, PDFCheckedSize(cap, sizeof(PDFFontRecord))));
        if (shrunk != nullptr) {
            fs.pFontCache = shrunk;
            fs.nFontCacheCap = static_cast<int32_t>(cap);
        }
    }
    if (RebuildSlotIndex(ctx) == 0) {
        // Without an index every lookup is a miss until the next rebuild.
        fs.nSlotIndexCap = fs.nSlotIndexUsed = 0;
    }
}

namespace {

// The fields of src into dst, dst keeping its own map, row and width buffers,
// into which src's entries are copied (grown as PDFCopyEntries grows them).
int CopyRecord(PDFContext* ctx, PDFFontRecord* dst, const PDFFontRecord& src, bool exactFirst) {
    PDFUniMapEntry* map = dst->pUniMap;
    PDFMultiRow* rows = dst->pMultiMap;
    PDFCidWidth* widths = dst->pCidWidths;
    int32_t mapCap = dst->nUniMapCap, rowCap = dst->nMultiCap, widthCap = dst->nCidWidthCap;
    *dst = src;
    dst->pUniMap = map;
    dst->pMultiMap = rows;
    dst->pCidWidths = widths;
    dst->nUniMapCap = mapCap;
    dst->nMultiCap = rowCap;
    dst->nCidWidthCap = widthCap;
    if (PDFCopyEntries(ctx, &dst->pUniMap, &dst->nUniMapCap, src.pUniMap, src.nUniMapCount, exactFirst) == 0) return 0;
    if (PDFCopyEntries(ctx, &dst->pMultiMap, &dst->nMultiCap, src.pMultiMap, src.nMultiCount, exactFirst) == 0) return 0;
    return PDFCopyEntries(ctx, &dst->pCidWidths, &dst->nCidWidthCap, src.pCidWidths, src.nCidWidthCount, exactFirst);
}

}  // namespace

int CPDFCpyEncodingFontC2X(PDFContext* ctx, PDFFontRecord* record) {
    if (CopyRecord(ctx, record, ctx->fonts.curFont, true) == 0) {
        PDFFreeFontRecord(ctx, record);
        return 0;
    }
    return 1;
}

int XPDFRefreshState(PDFContext* ctx) {
    PDFTextRunState& t = ctx->textRun;
    const PDFFontRecord& f = ctx->fonts.curFont;
    const PDFGraphicsState& g = ctx->gstate;
    t.aPrevFill[0] = g.clrFill.nRed, t.aPrevFill[1] = g.clrFill.nGreen, t.aPrevFill[2] = g.clrFill.nBlue;
    t.aPrevStroke[0] = g.clrStroke.nRed, t.aPrevStroke[1] = g.clrStroke.nGreen, t.aPrevStroke[2] = g.clrStroke.nBlue;
    t.nPrevFontObj = f.nObjNum;
    t.dPrevSpaceWidth = f.dSpaceWidth;
    t.dPrevScaleX = f.dScaleX;
    t.nRunCharSet = f.nFontCharSet;
    t.dPrevFontSize = t.dFontSize;
    PDFCopyName(t.szPrevFaceName, f.szFaceName, PDF_NAME_LEN);
    PDFCopyName(t.szPrevBaseFont, f.szBaseFont, PDF_NAME_LEN);
    std::memcpy(t.aPrevCodes, f.aCodes, sizeof t.aPrevCodes);
    t.bPrevFilled = 1;
    return 1;
}

int CPDFCpyEncodingFontX2C(PDFContext* ctx, const PDFFontRecord* record) {
    XPDFRefreshState(ctx);
    PDFFontRecord& c = ctx->fonts.curFont;
    // The current font's buffers grow as needed rather than refusing a larger font.
    if (CopyRecord(ctx, &c, *record, false) == 0) {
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
    for (int c = 0; c < 256; ++c) f.aCodes[c] = PDFCodeEntry{kBaseEncodings[c][0], 400, 0};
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
// read into a new slot. Fonts read by object number are found through the
// slot index, so the cost of a Tf does not grow with the fonts cached.
__attribute__((weak)) int CPDFGetFontInfo(PDFContext* ctx, int32_t objnum, const char* name) {
    PDFFontState& fs = ctx->fonts;
    if (fs.pFontCache == nullptr && PDFFontStateInit(ctx) == 0) return 0;
    int32_t hit = -1;
    if (objnum > 0) {
        hit = FindSlot(fs, objnum);
    } else if (name != nullptr) {
        for (int32_t i = 0; i <= fs.nFontCacheLast && i < fs.nFontCacheCap; ++i) {
            const PDFFontRecord& r = fs.pFontCache[i];
            if (r.nObjNum == 0 && std::strcmp(r.szResName, name) == 0 && r.nPageNum == ctx->nCurPage) {
                hit = i;
                break;
            }
        }
    }
    if (hit >= 0) {
        PDFFontRecord& r = fs.pFontCache[hit];
        r.nUsedSerial = fs.nPageSerial;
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
