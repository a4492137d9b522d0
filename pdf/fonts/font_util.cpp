/*
 * Fetches dictionary values, objects and sub-dictionaries as text for the font readers, and stores
 * the characters of a font's codes. Text travels in buffers the callers supply. A glyph that
 * stands for several characters goes through PDFSetCodeChars into the current font, which takes a
 * row from PDFReserveMultiRow, fills it and only then counts it.
 */
#include "pdf/fonts/font_util.h"

#include <cstring>

#include "pdf/context.h"
#include "pdf/file/objects.h"
#include "pdf/fonts/fonts.h"

int PDFFontTag(PDFContext* ctx, const char* key, const PDFStringBuffer* text, PDFTagValue* value) {
    if (text == nullptr || text->pData == nullptr || text->nLength < 1) return PDF_NOT_FOUND;
    return CPDFGetTagContent(ctx, value, PDFMakeRequest(key, *text));
}

int PDFLoadObjText(PDFContext* ctx, int32_t objnum, PDFStringBuffer* out) {
    if (objnum < 1) return PDF_MALFORMED;
    int r = CPDFGetObjInfo(ctx, objnum);
    if (r != 1) return r;
    const PDFStringBuffer& obj = ctx->objs.strObject;
    return PDFStringAssign(ctx, out, obj.pData, obj.nLength);
}

int PDFDictOf(PDFContext* ctx, const PDFStringBuffer* obj, PDFStringBuffer* out) {
    if (obj->pData == nullptr || obj->nLength < 2) return PDF_NOT_FOUND;
    return CPDFGetDictContent(ctx, out, PDFMakeRequest("", *obj));
}

PDFWorkBuffer::PDFWorkBuffer(PDFContext* c) : ctx(c) {
    // A failed allocation leaves pBase null, so ok() is false and the destructor frees nothing.
    if (CPDFStringMemAlloc(ctx, &buf, 1024) == 0) buf = PDFStringBuffer{};
    else buf.nLength = 0;
}
PDFWorkBuffer::~PDFWorkBuffer() {
    if (buf.pBase != nullptr) CPDFStringMemFree(ctx, &buf);
}

int PDFReserveMultiRow(PDFContext* ctx, PDFFontRecord* font) {
    constexpr int64_t kMaxRows = 1 << 20;
    PDFFontRecord& f = *font;
    if (f.pMultiMap == nullptr) {
        f.pMultiMap = static_cast<PDFMultiRow*>(PDFCalloc(ctx, 25, sizeof(PDFMultiRow)));
        if (f.pMultiMap == nullptr) return 0;
        f.nMultiCap = 25;
        f.nMultiCount = 1;
    } else if (f.nMultiCount == 0) {
        // Counting starts at 1 because a code's nMultiRow of 0 means it has no row.
        f.nMultiCount = 1;
        std::memset(f.pMultiMap, 0, sizeof(PDFMultiRow) * (f.nMultiCap < 25 ? f.nMultiCap : 25));
    }
    if (f.nMultiCount >= f.nMultiCap) {
        // Doubling from 25 ends at 819,200 rows, as the next step would pass 1,048,576.
        int64_t cap = static_cast<int64_t>(f.nMultiCap) * 2;
        if (cap > kMaxRows) return 0;
        auto* grown = static_cast<PDFMultiRow*>(PDFRealloc(ctx, f.pMultiMap, cap * sizeof(PDFMultiRow)));
        if (grown == nullptr) return 0;
        std::memset(grown + f.nMultiCap, 0, sizeof(PDFMultiRow) * (cap - f.nMultiCap));
        f.pMultiMap = grown;
        f.nMultiCap = static_cast<int32_t>(cap);
    }
    std::memset(&f.pMultiMap[f.nMultiCount], 0, sizeof(PDFMultiRow));
    return 1;
}

int PDFSetCodeChars(PDFContext* ctx, int32_t code, const uint32_t* chars, int count) {
    PDFFontRecord& f = ctx->fonts.curFont;
    PDFCodeEntry& e = f.aCodes[code];
    e.nMultiRow = 0;
    e.nUnicode = count > 0 ? PDFLigatureOf(chars, count) : PDF_NO_CHAR;
    // The letters f and i become U+FB01, which needs no row; T and h stay T, so h goes into a row.
    if (count < 2 || e.nUnicode != chars[0]) return 1;
    if (PDFReserveMultiRow(ctx, &f) == 0) return 0;
    PDFMultiRow& row = f.pMultiMap[f.nMultiCount];
    // At most 99 characters are copied, which keeps the last slot as the ending 0.
    for (int k = 1; k < count && k < PDF_MULTI_ROW; ++k) row.aChars[k - 1] = chars[k];
    e.nMultiRow = static_cast<uint32_t>(f.nMultiCount++);
    return 1;
}
