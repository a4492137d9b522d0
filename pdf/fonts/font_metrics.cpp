// Widths and metrics of the current font: the width of a code, composite
// fonts' /DW and /W, the bounding-box rule and the width ratios against
// Times-Roman used to substitute a face.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/saturate.h"
#include "pdf/context.h"
#include "pdf/fonts/font_util.h"
#include "pdf/fonts/fonts.h"

namespace {
// CIDs a /W array may give widths to; a range such as [0 2000000000 500]
// is cut off at the largest CID (two-byte codes).
constexpr int64_t kMaxCid = 0xFFFF;
}  // namespace

// Orders by CID alone, and compares instead of subtracting so that far-apart values cannot
// overflow. The sort in CPDFAssignDescendantWidth and the search in PDFCidWidthOf must share this
// order.
int CPDFCmpDescendantWidth(const void* a, const void* b) {
    int32_t x = static_cast<const PDFCidWidth*>(a)->nCid, y = static_cast<const PDFCidWidth*>(b)->nCid;
    return x > y ? 1 : x < y ? -1 : 0;
}

int32_t CPDFGetWidth(PDFContext* ctx, int32_t code, uint32_t unicode) {
    return PDFCodeWidth(ctx->fonts.curFont, code, unicode);
}

// Binary search, so the table must already be sorted by CID. On a result of 0, *width is left as
// the caller set it.
int PDFCidWidthOf(const PDFFontRecord& f, int32_t code, int32_t* width) {
    PDFCidWidth key{code, 0};
    const auto* e = static_cast<const PDFCidWidth*>(
        std::bsearch(&key, f.pCidWidths, f.nCidWidthCount, sizeof(PDFCidWidth), CPDFCmpDescendantWidth));
    // A stored width of -1 counts as no width at all.
    if (e == nullptr || e->nWidth == -1) return 0;
    *width = e->nWidth;
    return 1;
}

// The lowest code holding the character wins. A result of 0 can mean either that no code holds it
// or that its width is 0.
int32_t PDFSameCharWidth(const PDFFontRecord& f, uint32_t unicode) {
    for (int c = 0; c < 256; ++c)
        if (f.aCodes[c].nUnicode == unicode) return docsuite::SaturateCast<int32_t>(f.aCodes[c].fWidth);
    return 0;
}

int CPDFGetBoundingBoxInfo(PDFContext* ctx, const PDFStringBuffer* text) {
    if (text == nullptr || text->nLength <= 0) return PDF_NOT_FOUND;
    const char* end = text->pData + text->nLength;
    const char* at = PDFStrStrText("/FontBBox", 1, text->pData, text->nLength);
    if (at == nullptr) at = PDFStrStrText("/FontBBox", 0, text->pData, text->nLength);
    if (at == nullptr) return PDF_NOT_FOUND;
    char token[PDF_TOKEN_BUF];
    // Steps over the nine characters of "/FontBBox".
    const char* next = at + 9;
    if (CPDFGetNextToken(next, &next, token, static_cast<int32_t>(end - next)) != 1 || token[0] != '[') return PDF_MALFORMED;
    int64_t n[4];
    for (int64_t& x : n) {
        if (CPDFGetNextToken(next, &next, token, static_cast<int32_t>(end - next)) != 1 || !CPDFIsNumericString(token) ||
            token[0] == 0)
            return PDF_MALFORMED;
        x = PDFTokenToInt(token);
    }
    // The font is touched only after all four numbers have been read, so a malformed box leaves
    // its metrics as they were.
    PDFFontRecord& f = ctx->fonts.curFont;
    int64_t h = n[3] - n[1];
    // Only the vertical extent counts: a box [-100 -200 1000 800] has h = 1000, which gives a =
    // 670 and b = 800.
    int32_t a = docsuite::SaturateCast<int32_t>(0.67 * static_cast<double>(h));
    int32_t b = docsuite::SaturateCast<int32_t>(0.8 * static_cast<double>(h));
    // With a = 670, an ascent of 600 is kept, while one of 750 or 0 becomes 670. The height is
    // only ever lowered here unless a is 0, so a height still at 0 stays 0 for a positive box and
    // FinishFont fills it in.
    if (f.nAscent != 0 && a > f.nAscent) {
        if (b < f.nHeight) f.nHeight = b;
    } else {
        f.nAscent = a;
        f.nHeight = (a == 0) ? b : (b < f.nHeight ? b : f.nHeight);
    }
    return 1;
}

// With direct set, widths go into aCodes by code; otherwise they go into the growing pCidWidths
// table. ReadDescendant treats only 0 as failure, so a missing or malformed array does not stop
// the font.
int CPDFAssignDescendantWidth(PDFContext* ctx, int direct, const PDFStringBuffer* text) {
    if (text == nullptr || text->nLength <= 0) return PDF_NOT_FOUND;
    PDFFontState& fs = ctx->fonts;
    PDFFontRecord& f = fs.curFont;
    int64_t dw = 0;
    int r = PDFGetIntValue(ctx, "/DW", text->pData, text->nLength, &dw);
    if (r == 0 || r == PDF_MALFORMED) return r;
    // A /DW that is absent or does not fit 32 bits keeps the earlier default, which ResetFont sets
    // to 1000.
    if (r == 1 && dw >= INT32_MIN && dw <= INT32_MAX) f.nDefaultWidth = static_cast<int32_t>(dw);
    PDFTagValue v;
    r = PDFFontTag(ctx, "/W", text, &v);
    if (r == 0) return 0;
    if (r != 1) return 1;
    // Declared at function level because p and end may point into this buffer until parsing ends.
    PDFWorkBuffer obj(ctx);
    if (!obj.ok()) return 0;
    const char* p;
    const char* end;
    if (v.szToken[0] == '[') {
        p = v.pText;
        end = v.pText + v.nLength;
    } else if (v.bIsRef) {
        r = PDFLoadObjText(ctx, static_cast<int32_t>(PDFTokenToInt(v.szToken)), &obj.buf);
        if (r == 0) return 0;
        if (r != 1) return 1;
        p = PDFStrStrText("[", 0, obj.buf.pData, obj.buf.nLength);
        if (p == nullptr) return 1;
        end = obj.buf.pData + obj.buf.nLength;
    } else {
        return 1;
    }
    if (!direct && f.pCidWidths == nullptr) {
        f.pCidWidths = static_cast<PDFCidWidth*>(PDFMalloc(ctx, 1024 * sizeof(PDFCidWidth)));
        if (f.pCidWidths == nullptr) return 0;
        f.nCidWidthCap = 1024;
    }
    // The table's memory is reused from an earlier reading; only the count starts over.
    f.nCidWidthCount = 0;
    int64_t lowest = INT64_MAX, highest = -1, sum = 0, count = 0;
    double narrowest = 0;
    // Gives 1 to go on; the loops below return any other result at once. There is no lower bound
    // test on cid here, so the loops' rejection of a leading '-' matters: cid indexes aCodes
    // directly.
    auto store = [&](int64_t cid, int64_t w) -> int {
        if (direct) {
            if (cid > 255) return PDF_MALFORMED;
            f.aCodes[cid].fWidth = static_cast<float>(w);
        } else {
            if (f.nCidWidthCount >= f.nCidWidthCap) {
                int64_t cap = static_cast<int64_t>(f.nCidWidthCap) * 2;
                auto* g = static_cast<PDFCidWidth*>(PDFRealloc(ctx, f.pCidWidths, PDFCheckedSize(cap, sizeof(PDFCidWidth))));
                if (g == nullptr) return 0;
                // Replaced only after the call succeeds, so the record never holds a null table
                // with an old count.
                f.pCidWidths = g;
                f.nCidWidthCap = static_cast<int32_t>(cap);
            }
            int64_t w32 = std::clamp<int64_t>(w, INT32_MIN, INT32_MAX);
            f.pCidWidths[f.nCidWidthCount++] = PDFCidWidth{static_cast<int32_t>(cid), static_cast<int32_t>(w32)};
            if (cid < lowest) lowest = cid;
            if (cid > highest) highest = cid;
        }
        // Zero and negative widths are stored but kept out of the mean and the narrowest width.
        if (w > 0) {
            // A width too large for 64 bits reads as the largest value; the
            // sum saturates there rather than wrap.
            sum = w > INT64_MAX - sum ? INT64_MAX : sum + w;
            ++count;
            if (narrowest == 0 || w < narrowest) narrowest = static_cast<double>(w);
        }
        return 1;
    };
    char token[PDF_TOKEN_BUF];
    const char* next = nullptr;
    CPDFGetNextToken(p, &next, token, static_cast<int32_t>(end - p));  // "["
    bool closed = false;
    for (;;) {
        if (CPDFGetNextToken(next, &next, token, static_cast<int32_t>(end - next)) != 1) break;
        if (token[0] == ']') {
            closed = true;
            break;
        }
        if (!CPDFIsNumericString(token) || token[0] == 0 || token[0] == '-') return PDF_MALFORMED;
        int64_t c = PDFTokenToInt(token);
        if (CPDFGetNextToken(next, &next, token, static_cast<int32_t>(end - next)) != 1) break;
        // Two forms can be mixed: [10 [500 600] 20 22 700] gives CID 10 width 500, CID 11 width
        // 600 and CIDs 20 to 22 width 700.
        if (token[0] == '[') {
            // The CID stops counting past the largest one: a first CID at the
            // 64-bit limit must not overflow while its widths are skipped.
            for (int64_t cid = c;; cid += cid <= kMaxCid ? 1 : 0) {
                if (CPDFGetNextToken(next, &next, token, static_cast<int32_t>(end - next)) != 1) return PDF_MALFORMED;
                if (token[0] == ']') break;
                if (!CPDFIsNumericString(token) || token[0] == 0) return PDF_MALFORMED;
                // Widths past the largest CID are still read, so that parsing stays in step up to
                // the inner ']'.
                if (cid > kMaxCid) continue;
                if ((r = store(cid, PDFTokenToInt(token))) != 1) return r;
            }
        } else {
            if (!CPDFIsNumericString(token) || token[0] == 0 || token[0] == '-') return PDF_MALFORMED;
            int64_t c2 = PDFTokenToInt(token);
            if (CPDFGetNextToken(next, &next, token, static_cast<int32_t>(end - next)) != 1) break;
            if (!CPDFIsNumericString(token) || token[0] == 0 || token[0] == '-') return PDF_MALFORMED;
            int64_t w = PDFTokenToInt(token);
            if (c2 > kMaxCid) c2 = kMaxCid;
            // A range whose end lies below its start stores nothing.
            for (int64_t cid = c; cid <= c2; ++cid)
                if ((r = store(cid, w)) != 1) return r;
        }
    }
    if (!closed) return 1;
    // A bound already read from the dictionary stands. If no CID was tracked, the range becomes
    // 256 to 0, which is empty; direct mode tracks none.
    if (fs.nFirstChar == -1) fs.nFirstChar = lowest == INT64_MAX ? 256 : static_cast<int32_t>(lowest);
    if (fs.nLastChar == -1) fs.nLastChar = highest < 0 ? 0 : static_cast<int32_t>(highest);
    // Integer division drops the fraction. The widths 500, 600 and three times 700 sum to 3200 and
    // give 640.
    if (count > 0) f.dAvgWidth = static_cast<double>(sum / count);
    // The narrowest width stands in for the space, but never less than half the mean: with 500 and
    // 640 it is 500, with 200 and 640 it is 320.
    if (narrowest > 0) f.dSpaceWidth = narrowest > f.dAvgWidth * 0.5 ? narrowest : f.dAvgWidth * 0.5;
    // The array may list CIDs in any order, while PDFCidWidthOf needs them ascending.
    if (!direct) std::qsort(f.pCidWidths, f.nCidWidthCount, sizeof(PDFCidWidth), CPDFCmpDescendantWidth);
    return 1;
}

double CPDFGetCharAspectVal(PDFContext* ctx, int32_t code, uint32_t unicode, double referenceWidth) {
    PDFFontState& fs = ctx->fonts;
    const PDFFontRecord& f = fs.curFont;
    int32_t first = fs.nFirstChar < 0 ? 0 : fs.nFirstChar;
    int32_t last = fs.nLastChar <= 0 ? 255 : fs.nLastChar;
    double w;
    if ((fs.nLastChar == 0 || (fs.nFirstChar < code && code < fs.nLastChar)) && f.aCodes[code].nUnicode == unicode &&
        f.aCodes[code].fWidth != 0) {
        w = f.aCodes[code].fWidth;
    } else {
        int32_t index = first;
        if (first <= last) {
            // One past the range marks "not found"; it always exceeds nLastChar, so the test below
            // turns it into -1.
            index = last + 1;
            for (int32_t c = first; c <= last && c < 256; ++c)
                if (f.aCodes[c].nUnicode == unicode) {
                    index = c;
                    break;
                }
        }
        if (index > fs.nLastChar || index > 255) return -1.0;
        w = f.aCodes[index].fWidth;
    }
    float scaled = static_cast<float>(w * f.dScaleX);
    return scaled > 0 ? scaled / (referenceWidth * 0.001) : 1.0;
}

// The Times-Roman width of the first Times-Roman code holding a character; -1 none.
static double TimesWidthOf(uint32_t unicode) {
    for (int c = 0; c < 256; ++c)
        if (kTimesRomanSet.pCodes[c].nUnicode == unicode) return kTimesRomanSet.pCodes[c].nWidth;
    return PDF_NONE;
}

// FinishFont renames the face to Times when this is positive and derives the mean width from it;
// 0.0 means nothing could be compared and leaves the face alone.
double CPDFGetFontAspectVal(PDFContext* ctx) {
    PDFFontState& fs = ctx->fonts;
    const PDFFontRecord& f = fs.curFont;
    int32_t first = fs.nFirstChar < 0 ? 0 : fs.nFirstChar;
    int32_t last = fs.nLastChar <= 0 ? 255 : fs.nLastChar;
    // An empty /W range leaves nFirstChar at 256, which would index past aCodes.
    if (first > 255) first = 255;
    bool same = true;
    // Codes with width 0 are ignored, so a fixed-pitch font with gaps still counts as having one
    // width and returns 1.0.
    for (int32_t c = first + 1; c <= last && c < 256; ++c)
        if (f.aCodes[c].fWidth != 0 && f.aCodes[c].fWidth != f.aCodes[first].fWidth) same = false;
    if (first == last || same) return 1.0;
    // 444 and 778 are the Times-Roman widths of "a" and "m", one middling and one wide letter.
    double ra = CPDFGetCharAspectVal(ctx, 97, 0x61, 444.0), rm = CPDFGetCharAspectVal(ctx, 109, 0x6D, 778.0);
    double r;
    if (ra != PDF_NONE && rm != PDF_NONE) r = (ra + rm) * 0.5;
    else if (ra != PDF_NONE || rm != PDF_NONE) r = ra != PDF_NONE ? ra : rm;
    else {
        // With neither letter present, the two ends of the code range are used instead, and an end
        // without a positive ratio is left out of the mean.
        double t1 = TimesWidthOf(f.aCodes[first].nUnicode);
        double r1 = t1 < 0 ? 0 : (t1 == 0 ? 1.0 : 400.0 / t1);
        double t2 = TimesWidthOf(f.aCodes[last].nUnicode);
        if (t2 < 0) {
            if (r1 > 0) r = r1;
            else return 0.0;
        } else {
            double r2 = t2 == 0 ? 1.0 : f.aCodes[last].fWidth / t2;
            if (r1 > 0 && r2 > 0) r = (r1 + r2) * 0.5;
            else if (r1 > 0 || r2 > 0) r = r1 > 0 ? r1 : r2;
            else return 0.0;
        }
    }
    // Wide ratios shrink by 15 percent but not below 1: 1.3 becomes 1.105, 1.126 becomes 1.0, and
    // 0.9 is returned unchanged.
    if (r > 1.0) return r * 0.85 > 1.0 ? r * 0.85 : 1.0;
    return r;
}
