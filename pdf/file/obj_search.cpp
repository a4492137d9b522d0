// Keyword searches upward and downward from a file offset, and the start and
// end of an object around an offset.
#include <cstring>

#include "pdf/context.h"
#include "pdf/file/file_io.h"
#include "pdf/file/objects.h"
#include "pdf/syntax/lexer.h"

static constexpr int64_t kWindow = 4096;

// Gives the offset of the last keyword that starts at or before `from`, 0 when there is none, or
// PDF_MALFORMED when a read fails. Windows step toward the start of the file; each is searched
// forward and its last hit wins. The text passes through strWork, so whatever the caller had there
// is lost.
int64_t CPDFSearchUpTag(PDFContext* ctx, const char* keyword, int64_t from, int mode) {
    int64_t klen = static_cast<int64_t>(strlen(keyword));
    if (klen > from) return 0;
    int64_t low = from - ctx->nSearchRange;
    if (low < 0) low = 0;
    if (low >= ctx->nFileSize) return PDF_MALFORMED;
    int64_t top = from > ctx->nFileSize ? ctx->nFileSize - 1 : from;
    // The first window ends just after a keyword that starts at `top`: from 10000 with a 3-byte
    // keyword, it covers 5907 up to 10003.
    int64_t start = top + klen - kWindow;
    if (start < 0) start = 0;
    int64_t size = from + klen < kWindow ? from + klen : kWindow;
    PDFStringBuffer& w = ctx->text.strWork;
    for (;;) {
        int64_t got = PDFReadAt(ctx, start, &w, size);
        if (got == PDF_READ_NO_MEMORY || got <= 0) return PDF_MALFORMED;
        char* last = nullptr;
        char* from2 = w.pData;
        int64_t remain = w.nLength;
        while (remain > 0) {
            char* hit = PDFStrStrText(keyword, mode, from2, remain);
            if (hit == nullptr) break;
            if (start + (hit - w.pData) > top) break;
            last = hit;
            remain -= (hit + 1 - from2);
            from2 = hit + 1;
        }
        if (last != nullptr) return start + (last - w.pData);
        // The range is tested between windows, so a hit below `low` in a window already read still
        // counts.
        if (start == 0 || start <= low) return 0;
        // Windows overlap by the keyword's length, so a keyword across the boundary is seen whole:
        // after 5907 comes 1814, whose window ends at 5910. A very short read could stall the
        // step, hence the minimum of one byte.
        int64_t next = start - (got - klen);
        if (next >= start) next = start - 1;
        if (next < low) next = low;
        start = next;
    }
}

// Gives the first hit at or after `from`, with the same results for no hit and for a failed read
// as the upward search, and it also overwrites strWork.
int64_t CPDFSearchDownTag(PDFContext* ctx, const char* keyword, int64_t from, int mode) {
    if (from > ctx->nFileSize) return 0;
    if (from < 0) from = 0;
    int64_t klen = static_cast<int64_t>(strlen(keyword));
    int64_t end = from + ctx->nSearchRange;
    if (end > ctx->nFileSize - 1) end = ctx->nFileSize - 1;
    int64_t pos = from;
    PDFStringBuffer& w = ctx->text.strWork;
    for (;;) {
        int64_t got = PDFReadAt(ctx, pos, &w, kWindow);
        if (got == PDF_READ_NO_MEMORY || got <= 0) return PDF_MALFORMED;
        char* hit = PDFStrStrText(keyword, mode, w.pData, w.nLength);
        if (hit != nullptr) return pos + (hit - w.pData);
        if (got <= klen) return 0;
        // Steps back by the keyword's length: after a full window at 0, a 6-byte keyword continues
        // at 4090, so one starting at 4093 is found whole.
        pos += got - klen;
        if (pos >= end) return 0;
    }
}

// Fills strWork with the window at p, through the one-window cache.
static int LoadWindow(PDFContext* ctx, int64_t p) {
    PDFObjectState& o = ctx->objs;
    PDFStringBuffer& w = ctx->text.strWork;
    // The window is kept apart from strWork because the searches overwrite strWork, while lookups
    // often return to the same offset.
    if (p == o.nWindowCacheOffset && o.strWindowCache.nLength > 0) {
        return PDFStringAssign(ctx, &w, o.strWindowCache.pData, o.strWindowCache.nLength) ? 1 : 0;
    }
    int64_t got = PDFReadAt(ctx, p, &w, kWindow);
    if (got == PDF_READ_NO_MEMORY) return 0;
    if (got <= 0) return PDF_MALFORMED;
    if (PDFStringAssign(ctx, &o.strWindowCache, w.pData, w.nLength) == 0) return 0;
    o.nWindowCacheOffset = p;
    return 1;
}

// Checks that the "obj" at cand is preceded by two numbers; gives the offset
// of the first and the object number, or -4.
static int64_t VerifyCandidate(PDFContext* ctx, int64_t cand, int32_t* objnum, int64_t* windowStart) {
    // Fifteen bytes leave room for the two numbers before "obj". With "12 0 obj" at 995, cand is
    // 1000 and the window starts at 985; the first number is found 10 bytes in, which gives 995
    // again.
    int64_t ws = cand - 15;
    if (ws < 0) ws = 0;
    *windowStart = ws;
    PDFStringBuffer& w = ctx->text.strWork;
    int64_t got = PDFReadAt(ctx, ws, &w, 1024);
    if (got == PDF_READ_NO_MEMORY) return PDF_READ_NO_MEMORY;
    if (got <= 0) return PDF_MALFORMED;
    char* obj = CPDFStrStr("obj", 1, &w);
    if (obj == nullptr) return PDF_MALFORMED;
    char gen[PDF_TOKEN_BUF], num[PDF_TOKEN_BUF];
    const char* genStart = nullptr;
    const char* numStart = nullptr;
    if (CPDFGetPreToken(obj, &genStart, gen, w.pData) != 1 || !CPDFIsNumericString(gen)) return PDF_MALFORMED;
    if (CPDFGetPreToken(genStart, &numStart, num, w.pData) != 1 || !CPDFIsNumericString(num)) return PDF_MALFORMED;
    int64_t n = PDFTokenToInt(num);
    if (n < 0 || n > INT32_MAX) return PDF_MALFORMED;
    *objnum = static_cast<int32_t>(n);
    // Trims strWork to begin at the object header, as CPDFFindObjEnd expects. The length is
    // reduced first because the subtraction needs the old pData.
    w.nLength -= static_cast<int32_t>(numStart - w.pData);
    w.pData = const_cast<char*>(numStart);
    return ws + (numStart - w.pBase);
}

int64_t CPDFFindObjStart(PDFContext* ctx, int64_t offset, int32_t* objnum) {
    int64_t p = offset;
    if (offset > ctx->nFileSize) p = ctx->nFileSize - kWindow;
    if (p < 0) p = 0;
    int r = LoadWindow(ctx, p);
    if (r == 0) return 0;
    if (r != 1) return PDF_MALFORMED;
    PDFStringBuffer& w = ctx->text.strWork;
    char t1[PDF_TOKEN_BUF], t2[PDF_TOKEN_BUF], t3[PDF_TOKEN_BUF];
    const char* next = nullptr;
    const char* end = w.pData + w.nLength;
    // The comparison with "obj" further down reads t3 even when an earlier token failed and t3 was
    // not filled.
    t3[0] = '\0';
    bool ok1 = CPDFGetNextToken(w.pData, &next, t1, w.nLength) == 1;
    bool ok2 = ok1 && CPDFGetNextToken(next, &next, t2, static_cast<int32_t>(end - next)) == 1;
    bool ok3 = ok2 && CPDFGetNextToken(next, &next, t3, static_cast<int32_t>(end - next)) == 1;
    if (ok3 && t1[0] && t2[0] && CPDFIsNumericString(t1) && CPDFIsNumericString(t2) && strcmp(t3, "obj") == 0) {
        int64_t n = PDFTokenToInt(t1);
        if (n >= 0 && n <= INT32_MAX) {
            *objnum = static_cast<int32_t>(n);
            return p;
        }
    }
    if (strcmp(t3, "obj") == 0) p = (p + 3 <= ctx->nFileSize) ? p + 3 : p - 3;
    int64_t above = CPDFSearchUpTag(ctx, "obj", p, 1);
    int64_t cand;
    if (above > 0) {
        cand = above;
        int64_t endobj = CPDFSearchUpTag(ctx, "endobj", p, 1);
        // An endobj after the nearest obj means p lies between two objects, so the next one is
        // taken. With obj at 100, endobj at 300 and p at 310, the search goes down from 306.
        if (endobj > above) {
            int64_t below = CPDFSearchDownTag(ctx, "obj", endobj + 6, 1);
            if (below > 0) cand = below;
        }
    } else {
        cand = CPDFSearchDownTag(ctx, "obj", p, 1);
        if (cand <= 0) return PDF_MALFORMED;
    }
    int64_t prevWindow = -1;
    // Each retry moves forward; a bounded number keeps hostile text cheap.
    for (int attempt = 0; attempt < 64; ++attempt) {
        int64_t ws = 0;
        int64_t start = VerifyCandidate(ctx, cand, objnum, &ws);
        if (start == PDF_READ_NO_MEMORY) return 0;
        if (start >= 0) return start;
        // Candidates increase, so two windows can start at the same place only when both were
        // clamped to 0; the same first "obj" would be tested again.
        if (ws == prevWindow) return PDF_MALFORMED;
        prevWindow = ws;
        int64_t nextCand = CPDFSearchDownTag(ctx, "obj", cand + 3, 1);
        if (nextCand <= 0 || nextCand <= cand) return PDF_MALFORMED;
        cand = nextCand;
    }
    return PDF_MALFORMED;
}

int64_t CPDFFindObjEnd(PDFContext* ctx, int64_t start) {
    // Needs strWork to hold the text from `start` on. Returns the offset just past endobj and cuts
    // strWork there. When endobj is not in the buffer, the text is read again from `start` at
    // twice the length, so a keyword split at the old end needs no special care. 0 means no memory
    // or an object too large to buffer.
    PDFStringBuffer& w = ctx->text.strWork;
    for (;;) {
        char* hit = CPDFStrStr("endobj", 1, &w);
        if (hit == nullptr) hit = CPDFStrStr("endobj", 0, &w);
        if (hit != nullptr) {
            w.nLength = static_cast<int32_t>(hit + 6 - w.pData);
            return start + (hit - w.pData) + 6;
        }
        // The buffer already reaches the end of the file, so an object without endobj is taken to
        // end there.
        if (w.nLength >= ctx->nFileSize - start) return w.nLength > 0 ? ctx->nFileSize : PDF_MALFORMED;
        int64_t want = w.nLength > 0 ? static_cast<int64_t>(w.nLength) * 2 : kWindow;
        if (want > INT32_MAX / 2) return 0;
        int64_t got = PDFReadAt(ctx, start, &w, want);
        if (got == PDF_READ_NO_MEMORY) return 0;
        if (got <= 0) return PDF_MALFORMED;
    }
}

int64_t CPDFFindObjEnd2(PDFContext* ctx, int64_t start, int64_t length) {
    if (start < 0 || start >= ctx->nFileSize || length < 1) return PDF_MALFORMED;
    // A length (from a wrong /Length) that runs past the end of the file
    // reads to the end.
    if (length > ctx->nFileSize - start) length = ctx->nFileSize - start;
    if (length > INT32_MAX - 8192) return PDF_MALFORMED;
    int64_t got = PDFReadAt(ctx, start, &ctx->objs.strObject, length);
    if (got == PDF_READ_NO_MEMORY) return 0;
    if (got < 1) return PDF_MALFORMED;
    // Callers take a positive result as success, so an object at offset 0 reports 1.
    return start > 0 ? start : 1;
}
