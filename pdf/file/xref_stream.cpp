// Cross-reference streams: their chain through /Prev and their rows.
#include <cstring>

#include "pdf/context.h"
#include "pdf/file/objects.h"
#include "pdf/file/stream_decode.h"
#include "pdf/file/xref.h"
#include "pdf/syntax/dict_access.h"
#include "pdf/syntax/lexer.h"

// Widest field of a row: 8 bytes hold any 64-bit offset.
static constexpr int32_t kMaxFieldWidth = 8;

// Big-endian: the bytes 01 02 give 1 * 256 + 2 = 258. A width of 0 gives 0. The caller keeps the
// width at 8 or less, so no bits are shifted out, and checks that the whole row lies inside the
// data.
static uint64_t ReadField(const unsigned char* p, int32_t width) {
    uint64_t v = 0;
    for (int32_t i = 0; i < width; ++i) v = (v << 8) | p[i];
    return v;
}

// Doubles the room for stream entries, or starts with 64, up to a ceiling of four times
// PDFMaxObjects. Returns 1, 0 when memory runs out, or PDF_MALFORMED once the ceiling is reached.
static int GrowEntries(PDFContext* ctx) {
    PDFXrefState& x = ctx->xref;
    int64_t cap = x.nStmXrefCap > 0 ? static_cast<int64_t>(x.nStmXrefCap) * 2 : 64;
    // Every object has one entry per section; more than a few times the
    // object bound can only come from a hostile file.
    if (cap > 4 * PDFMaxObjects(ctx)) cap = 4 * PDFMaxObjects(ctx);
    // At the ceiling the clamped size no longer exceeds the present one, and this test is what
    // ends the growth.
    if (cap <= x.nStmXrefCap) return PDF_MALFORMED;
    auto* grown = static_cast<PDFStmXrefRecord*>(PDFRealloc(ctx, x.pStmXref, cap * sizeof(PDFStmXrefRecord)));
    // The state is changed only after this check, so a failed call leaves pStmXref and nStmXrefCap
    // as they were.
    if (grown == nullptr) return 0;
    // Only the added tail is filled with ones, the mark of an unused record; the entries already
    // read stay.
    memset(grown + x.nStmXrefCap, 0xFF, (cap - x.nStmXrefCap) * sizeof(PDFStmXrefRecord));
    x.pStmXref = grown;
    x.nStmXrefCap = static_cast<int32_t>(cap);
    return 1;
}

// Appends the rows held in ctx->text.strRead to pStmXref, with the widths in aXrefW.
// CPDFGetCrossStm must have set both and allocated the array first. An object listed by several
// sections gets several entries here. Data that end early still return 1.
int CPDFSetCrossRefStm(PDFContext* ctx, const PDFIndexPair* pairs, int32_t nPairs) {
    PDFXrefState& x = ctx->xref;
    const int32_t* w = x.aXrefW;
    // The first and third fields may be absent (width 0) and then take defaults, but the second
    // must exist. The -1 that CPDFGetCrossStm stores for an unusable width is refused here.
    if (w[0] < 0 || w[1] < 1 || w[2] < 0 || x.nStmXrefCap < 1) return PDF_MALFORMED;
    if (w[0] > kMaxFieldWidth || w[1] > kMaxFieldWidth || w[2] > kMaxFieldWidth) return PDF_MALFORMED;
    int64_t rowLen = static_cast<int64_t>(w[0]) + w[1] + w[2];
    const auto* data = reinterpret_cast<const unsigned char*>(ctx->text.strRead.pData);
    int64_t total = ctx->text.strRead.nLength;
    int64_t used = 0;
    for (int32_t i = 0; i < nPairs; ++i) {
        int64_t first = pairs[i].nFirst;
        int64_t count = pairs[i].nCount;
        if (first < 0 || count < 1) break;
        if (first > UINT32_MAX - 1 || count > PDFMaxObjects(ctx)) return PDF_MALFORMED;
        for (int64_t k = 0; k < count; ++k) {
            // With widths 1 2 1 a row takes 4 bytes, so 10 bytes give two rows and the last 2
            // bytes are ignored. As `used` then stays put, later pairs stop at this test too.
            if (used + rowLen > total) break;
            if (x.nStmXrefUsed >= x.nStmXrefCap) {
                int r = GrowEntries(ctx);
                if (r != 1) return r;
            }
            PDFStmXrefRecord& e = x.pStmXref[x.nStmXrefUsed];
            const unsigned char* row = data + used;
            e.nObjNum = static_cast<uint32_t>(first + k);
            // nStmXrefUsed runs on across sections, and /Prev leads from newer to older ones, so
            // the index doubles as the reading order.
            e.nSequence = static_cast<uint32_t>(x.nStmXrefUsed);
            // Without a type field the entry counts as type 1. With widths 1 2 1 the row 01 01 00
            // 00 gives type 1, offset 256, generation 0.
            e.nType = w[0] == 0 ? 1 : static_cast<uint32_t>(ReadField(row, w[0]));
            e.nField2 = ReadField(row + w[0], w[1]);
            uint64_t f3 = w[2] == 0 ? 0 : ReadField(row + w[0] + w[1], w[2]);
            // Capped, not cut: the 5-byte value 0x100000000 becomes 0xFFFFFFFF, where a plain cast
            // would turn it into 0.
            e.nField3 = f3 > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(f3);
            used += rowLen;
            ++x.nStmXrefUsed;
        }
    }
    return 1;
}

// Reads the numbers of an array value into out (up to max), stopping at the
// first token that is not a number.
static int32_t ReadNumberArray(const PDFTagValue& v, int64_t* out, int32_t max) {
    const char* end = v.pText + v.nLength;
    char token[PDF_TOKEN_BUF];
    const char* next = nullptr;
    // A value that does not open with a bracket yields no numbers, which callers see as a count of
    // 0.
    if (CPDFGetNextToken(v.pText, &next, token, v.nLength) != 1 || strcmp(token, "[") != 0) return 0;
    int32_t n = 0;
    while (n < max && CPDFGetNextToken(next, &next, token, static_cast<int32_t>(end - next)) == 1) {
        if (token[0] == '\0' || !CPDFIsNumericString(token)) break;
        out[n++] = PDFTokenToInt(token);
    }
    return n;
}

// Each pass loads one stream object into strObject, takes size, widths, index and /Prev from its
// dictionary, then decodes the data into strRead and appends the rows. Returns 0 on failures such
// as lack of memory, PDF_MALFORMED for a bad section, otherwise the result of the last decode.
int CPDFGetCrossStm(PDFContext* ctx, int64_t offset) {
    PDFXrefState& x = ctx->xref;
    PDFStringBuffer& obj = ctx->objs.strObject;
    int64_t streamSize = 0;
    int result = 1;
    constexpr int32_t kMaxPairs = 1024;
    int64_t nums[2 * kMaxPairs];
    PDFIndexPair pairs[kMaxPairs];
    for (int pass = 0; pass < PDF_MAX_XREF_SECTIONS; ++pass) {
        // A /Prev chain of streams that returns to a stream already read ends.
        if (pass > 0 && PDFMarkSectionRead(ctx, offset) == 0) return result;
        // The result is ignored on the first pass, so a start offset that was already recorded is
        // still read.
        if (pass == 0) PDFMarkSectionRead(ctx, offset);
        int64_t at = offset;
        int32_t objnum = 0;
        int r = CPDFGetObjByOffset(ctx, &at, "/XRef", &objnum);
        if (r == 0) return 0;
        if (r != 1) return PDF_MALFORMED;
        PDFTagValue v;
        int64_t size = 0;
        // Only the first stream read while the flag is set supplies trailer values; older ones
        // reached through /Prev must not replace them.
        if (x.bNeedTrailer) {
            if (x.nXrefKind == 2) {
                r = CPDFSetTrailerInfo(ctx, PDFMakeRequest("", obj));
                if (r == 0) return 0;
                if (r != 1) return PDF_MALFORMED;
                x.bNeedTrailer = 0;
            } else {
                r = PDFGetIntValue(ctx, "/Size", obj.pData, obj.nLength, &size);
                if (r == 0) return 0;
                if (r != 1) return PDF_MALFORMED;
                if (size > PDFMaxObjects(ctx)) size = PDFMaxObjects(ctx);
                // The size is only ever raised here: with nSize 7, a /Size of 5 leaves 7.
                if (size > x.nSize) x.nSize = static_cast<int32_t>(size);
                if (x.nSize <= 0) return PDF_MALFORMED;
                x.bNeedTrailer = 0;
            }
            if (x.pStmXref == nullptr) {
                x.nStmXrefCap = 0;
                int64_t cap = x.nSize;
                x.pStmXref = static_cast<PDFStmXrefRecord*>(PDFMalloc(ctx, cap * sizeof(PDFStmXrefRecord)));
                if (x.pStmXref == nullptr) return 0;
                memset(x.pStmXref, 0xFF, cap * sizeof(PDFStmXrefRecord));
                x.nStmXrefCap = static_cast<int32_t>(cap);
            }
            streamSize = x.nSize;
        } else {
            // Here /Size serves only as the default row count. If it is absent, streamSize keeps
            // the value of the previous pass, or 0 on the first.
            r = PDFGetIntValue(ctx, "/Size", obj.pData, obj.nLength, &size);
            if (r == 0) return 0;
            if (r == 1) {
                if (size <= 0) return PDF_MALFORMED;
                streamSize = size > PDFMaxObjects(ctx) ? PDFMaxObjects(ctx) : size;
            } else if (r == PDF_MALFORMED) {
                return PDF_MALFORMED;
            }
        }
        r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/W", obj));
        if (r == 0) return 0;
        if (r == 1) {
            int64_t widths[3];
            // Only the widths actually read are replaced, so a section without /W goes on with
            // those already in aXrefW.
            int32_t n = ReadNumberArray(v, widths, 3);
            for (int32_t i = 0; i < n; ++i)
                x.aXrefW[i] = (widths[i] < 0 || widths[i] > 64) ? -1 : static_cast<int32_t>(widths[i]);
        }
        int32_t nPairs = 0;
        r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/Index", obj));
        if (r == 0) return 0;
        if (r == 1 && v.szToken[0] == '[') {
            int32_t n = ReadNumberArray(v, nums, 2 * kMaxPairs);
            // A last number without a partner is dropped: [0 3 10 2 7] gives the pairs 0,3 and
            // 10,2.
            for (int32_t i = 0; i + 1 < n; i += 2) pairs[nPairs++] = PDFIndexPair{nums[i], nums[i + 1]};
        } else {
            pairs[nPairs++] = PDFIndexPair{0, streamSize};
        }
        int64_t next = 0;
        // For a hybrid file next stays 0, so the loop ends after this one stream and its /Prev is
        // not followed.
        if (x.nXrefKind != 3) {
            int64_t prev = 0;
            if (PDFGetIntValue(ctx, "/Prev", obj.pData, obj.nLength, &prev) == 1 && prev > 0) next = prev;
        }
        r = PDFDecodeStream(ctx, objnum, &ctx->text.strRead, 1);
        if (r == PDF_MALFORMED) return PDF_MALFORMED;
        if (r == 0) return 0;
        result = r;
        if (r == 1) {
            r = CPDFSetCrossRefStm(ctx, pairs, nPairs);
            // Only a 0 stops the chain. After malformed rows the entries appended so far stay and
            // the older sections are still read.
            if (r == 0) return 0;
        }
        x.nXrefOffset = next;
        if (next == 0) return result;
        offset = next;
    }
    return result;
}
