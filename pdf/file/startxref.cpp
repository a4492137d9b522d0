// Finding the newest cross-reference section: the last startxref of the file,
// and the check and repair of a section offset.
#include <cstring>

#include "pdf/context.h"
#include "pdf/file/file_io.h"
#include "pdf/file/objects.h"
#include "pdf/file/xref.h"
#include "pdf/syntax/lexer.h"

// Finds where the newest cross-reference section starts and corrects offsets that miss their
// target. CPDFFindLatestTrailer stores the number after the last "startxref" in
// ctx->xref.nXrefOffset; CPDFGetPrev then checks that offset, and later those of older sections,
// and moves it to a nearby "xref" if needed. When the kind of file is still open, StreamTest
// decides whether a cross-reference stream is there instead. Corrected offsets go into
// aVisitedXref, which keeps repair from returning to the same places.
int CPDFFindLatestTrailer(PDFContext* ctx) {
    // The newest revision is the one whose "startxref" comes last in the
    // file. Its end marker is not required: a file cut inside "%%EOF" must
    // not make an older revision's startxref win.
    PDFStringBuffer& r = ctx->text.strRead;
    constexpr int64_t kWin = 4096;
    constexpr int64_t kOverlap = 9;  // strlen("startxref")
    int64_t winEnd = ctx->nFileSize;
    int64_t found = -1;
    while (winEnd > 0 && found < 0) {
        int64_t start = winEnd - kWin;
        if (start < 0) start = 0;
        int64_t got = PDFReadAt(ctx, start, &r, winEnd - start);
        if (got == PDF_READ_NO_MEMORY) return 0;
        if (got <= 0) return PDF_MALFORMED;
        char* last = nullptr;
        const char* from = r.pData;
        int64_t remain = r.nLength;
        // Hits are followed one byte further each time until none is left, so last ends up as the
        // final one in this window.
        while (char* hit = PDFStrStrText("startxref", 0, from, remain)) {
            last = hit;
            remain -= hit + 1 - from;
            from = hit + 1;
        }
        if (last != nullptr) found = start + (last - r.pData);
        if (start == 0) break;
        // Windows go back through the file and share nine bytes, so a keyword split at a border is
        // whole in the next one. For 10000 bytes they are 5904 to 10000, 1817 to 5913 and 0 to
        // 1826.
        winEnd = start + kOverlap;
        if (winEnd >= start + kWin) winEnd = start;  // never stall
    }
    if (found < 0) {
        // Without any "startxref" the offset is 0 and the result still 1, so CPDFGetPrev goes on
        // to look for a section from the start of the file.
        ctx->xref.nXrefOffset = 0;
        return 1;
    }
    // Read again from the keyword itself, because the number after it may lie beyond the window
    // that was searched. The first token is the keyword, the second the offset.
    int64_t got = PDFReadAt(ctx, found, &r, 64);
    if (got == PDF_READ_NO_MEMORY) return 0;
    if (got <= 0) return PDF_MALFORMED;
    char token[PDF_TOKEN_BUF];
    const char* next = nullptr;
    const char* end = r.pData + r.nLength;
    if (CPDFGetNextToken(r.pData, &next, token, r.nLength) != 1) return PDF_MALFORMED;
    if (CPDFGetNextToken(next, &next, token, static_cast<int32_t>(end - next)) != 1) return PDF_MALFORMED;
    if (token[0] == '\0' || !CPDFIsNumericString(token)) return PDF_MALFORMED;
    int64_t v = PDFTokenToInt(token);
    ctx->xref.nXrefOffset = v < 0 ? 0 : v;
    return 1;
}

// nVisitedLast is the index of the newest entry, not a count, so the loop includes it; the cap
// keeps it inside the array.
static int VisitedIndex(const PDFXrefState& x, int64_t offset) {
    int last = x.nVisitedLast < PDF_VISITED_XREF_MAX ? x.nVisitedLast : PDF_VISITED_XREF_MAX - 1;
    for (int i = 0; i <= last; ++i)
        if (x.aVisitedXref[i] == offset) return i;
    return PDF_NONE;
}

// Records a repaired offset; -4 once the list is full, so that repair cannot
// go on without end.
static int RecordVisited(PDFXrefState& x, int64_t offset) {
    if (x.nVisitedLast + 1 >= PDF_VISITED_XREF_MAX) return PDF_MALFORMED;
    x.aVisitedXref[++x.nVisitedLast] = offset;
    return 1;
}

// Checks for a cross-reference stream at the offset. In mode 0 one is accepted at once unless
// "%%EOF" comes before its "/XRef", which would mean that the text read runs past the end of a
// revision.
static int StreamTest(PDFContext* ctx, int mode, int64_t offset) {
    PDFXrefState& x = ctx->xref;
    int64_t at = offset;
    int32_t num = 0;
    int r = CPDFGetObjByOffset(ctx, &at, "/XRef", &num);
    if (r == 0) return 0;
    if (r != 1) return PDF_MALFORMED;
    PDFStringBuffer& o = ctx->objs.strObject;
    char* xr = CPDFStrStr("/XRef", 0, &o);
    if (xr == nullptr) return PDF_MALFORMED;
    char* eof = CPDFStrStr("%%EOF", 1, &o);
    if (mode == 0 && (eof == nullptr || eof > xr)) {
        x.nXrefKind = 2;
        x.nXrefOffset = at;
        return 1;
    }
    int idx = VisitedIndex(x, at);
    // An offset that is not among the older repairs is accepted as it stands. One that is would
    // send the chain round in a circle, so another stream is looked for.
    if (!(idx >= 1 && idx <= x.nVisitedLast - 1)) return 1;
    // The search starts at the current offset and goes away from the known stream: upward if that
    // lies behind it, otherwise downward.
    int64_t hit = at > x.nXrefOffset ? CPDFSearchUpTag(ctx, "/XRef", x.nXrefOffset, 1)
                                     : CPDFSearchDownTag(ctx, "/XRef", x.nXrefOffset, 1);
    if (hit <= 0) return PDF_MALFORMED;
    int64_t at2 = hit;
    r = CPDFGetObjByOffset(ctx, &at2, "/XRef", &num);
    if (r == 0) return 0;
    if (r != 1) return PDF_MALFORMED;
    if (VisitedIndex(x, at2) >= 0) return PDF_MALFORMED;
    if (RecordVisited(x, at2) != 1) return PDF_MALFORMED;
    x.nXrefOffset = at2;
    return 1;
}

// Takes nXrefOffset as a claim and leaves in it an offset where a section can be read. The mode is
// the nXrefKind known so far; 0 means undecided.
int CPDFGetPrev(PDFContext* ctx, int mode) {
    PDFXrefState& x = ctx->xref;
    int64_t at = x.nXrefOffset;
    if (at > ctx->nFileSize) {
        // An offset past the end is replaced by a place 50 bytes before it. For a file of 1000
        // bytes and offset 1200, the overrun is 200 and the reading starts at 950.
        x.nXrefOverrun = at - ctx->nFileSize;
        at = ctx->nFileSize - 50;
        if (at < 0) at = 0;
    }
    PDFStringBuffer& r = ctx->text.strRead;
    int64_t got = PDFReadAt(ctx, at, &r, 1024);
    if (got == PDF_READ_NO_MEMORY) return 0;
    if (got <= 0) return PDF_MALFORMED;
    char token[PDF_TOKEN_BUF];
    const char* next = nullptr;
    if (CPDFGetNextToken(r.pData, &next, token, r.nLength) == 1 && strcmp(token, "xref") == 0) return 1;
    int64_t up = CPDFSearchUpTag(ctx, "xref", at, 1);
    int64_t down = CPDFSearchDownTag(ctx, "xref", at, 1);
    int64_t chosen = 0, alt = 0;
    if (up > 0 && down > 0) {
        // The nearer keyword wins and the earlier one on a tie. With the offset at 500 and hits at
        // 460 and 530, 530 is chosen and 460 kept as the alternative.
        if (at - up <= down - at) {
            chosen = up;
            alt = down;
        } else {
            chosen = down;
            alt = up;
        }
    } else if (up > 0) {
        chosen = up;
    } else if (down > 0) {
        chosen = down;
    }
    if (chosen <= 0 || up < 0 || down < 0) {
        if (mode == 0) return StreamTest(ctx, mode, at);
        return PDF_MALFORMED;
    }
    int idx = VisitedIndex(x, chosen);
    // The chosen place was used by an earlier repair, so the other neighbour is taken, provided
    // that it is new.
    if (idx >= 0 && idx < x.nVisitedLast) {
        if (alt <= 0 || VisitedIndex(x, alt) >= 0) return PDF_MALFORMED;
        chosen = alt;
        idx = -1;
    }
    if (idx < 0) {
        if (RecordVisited(x, chosen) != 1) return PDF_MALFORMED;
        x.nXrefOffset = chosen;
        return 1;
    }
    // Reached when the chosen place is the repair recorded last.
    return StreamTest(ctx, mode, chosen);
}
