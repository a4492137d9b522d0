// Classic cross-reference tables: subsections of 20-byte entries.
#include <cstring>

#include "pdf/context.h"
#include "pdf/file/file_io.h"
#include "pdf/file/xref.h"
#include "pdf/syntax/lexer.h"

namespace {

// A 1024-byte window over the file that moves forward as entries are read.
struct TableWindow {
    PDFContext* ctx;
    int64_t offset;  // file offset of the window's first byte
    int32_t pos;     // read position inside the window

    PDFStringBuffer& buf() { return ctx->text.strRead; }
    int32_t remaining() { return buf().nLength - pos; }
    const char* at() { return buf().pData + pos; }
    int load(int64_t where) {
        int64_t got = PDFReadAt(ctx, where, &buf(), 1024);
        if (got == PDF_READ_NO_MEMORY) return 0;
        if (got <= 0) return PDF_MALFORMED;
        offset = where;
        pos = 0;
        return 1;
    }
    int refill() {
        if (remaining() >= 20) return 1;
        if (offset + pos >= ctx->nFileSize) return remaining() > 0 ? 1 : PDF_MALFORMED;
        int r = load(offset + pos);
        if (r != 1) return r;
        CPDFSkipSeperator(buf().pData, &pos, buf().nLength);
        return 1;
    }
    int token(char* out) {
        const char* next = nullptr;
        int r = CPDFGetNextToken(at(), &next, out, remaining());
        pos = static_cast<int32_t>(next - buf().pData);
        return r;
    }
};

// Checks whether the object at `offset` begins "1 0 obj" (the renumbering of
// a table that starts at 1 with a free entry).
bool LooksLikeObjectOne(PDFContext* ctx, int64_t offset) {
    char bytes[10] = {};
    int64_t from = offset - 1;
    if (from <= 0) return false;
    int64_t got = PDFReadRaw(ctx, from, bytes, 10);
    if (got < 8) return false;
    if (bytes[0] >= '0' && bytes[0] <= '9') return false;
    return memcmp(bytes + 1, "1 0 obj", 7) == 0;
}

}  // namespace

int64_t CPDFSetCrossRefTb(PDFContext* ctx, int64_t offset) {
    PDFXrefState& x = ctx->xref;
    if (offset > ctx->nFileSize) offset -= x.nXrefOverrun;
    if (offset < 0) offset = 0;
    TableWindow w{ctx, 0, 0};
    int r = w.load(offset);
    if (r != 1) return r;
    char token[PDF_TOKEN_BUF];
    if (w.token(token) != 1) return PDF_MALFORMED;  // the keyword "xref"
    for (;;) {
        r = w.refill();
        if (r != 1) return r;
        int64_t keywordAt = w.offset + w.pos;
        if (w.token(token) != 1) return PDF_MALFORMED;
        if (strcmp(token, "trailer") == 0) return keywordAt;
        if (token[0] == '\0' || !CPDFIsNumericString(token)) return PDF_MALFORMED;
        int64_t first = PDFTokenToInt(token);
        // A subsection beyond /Size grows the table like one that runs past
        // it: writers that get /Size wrong still list their objects.
        if (first < 0 || first >= PDFMaxObjects(ctx)) return PDF_MALFORMED;
        int check = (first == 1) ? 1 : 0;
        if (w.token(token) != 1 || token[0] == '\0' || !CPDFIsNumericString(token)) return PDF_MALFORMED;
        int64_t count = PDFTokenToInt(token);
        if (count < 0) return PDF_MALFORMED;
        // A subsection can never hold more entries than the file has bytes.
        if (count > PDFMaxObjects(ctx) - first) return PDF_MALFORMED;
        if ((first + count > x.nSize || first + count > x.nXrefRecords) && PDFGrowXrefTable(ctx, first + count) == 0)
            return 0;
        int64_t num = first;
        for (int64_t i = 0; i < count; ++i, ++num) {
            r = w.refill();
            if (r != 1) return r;
            if (w.remaining() < 18) return PDF_MALFORMED;
            const char* e = w.at();
            char kind = e[17];
            PDFXrefRecord& rec = x.pXrefTable[num];
            bool wellFormed = (kind == 'f' || kind == 'n');
            if (rec.nOffset != -1) {
                // Set by a newer section: pass the entry over.
            } else if (kind == 'f') {
                rec.nOffset = 0;
                if (check == 1 && num == 1) check = 2;
            } else if (kind == 'n') {
                char t1[PDF_TOKEN_BUF], t2[PDF_TOKEN_BUF];
                const char* next = nullptr;
                if (CPDFGetNextToken(e, &next, t1, 18) != 1 || !CPDFIsNumericString(t1) || !t1[0]) return PDF_MALFORMED;
                if (CPDFGetNextToken(next, &next, t2, static_cast<int32_t>(e + 18 - next)) != 1 ||
                    !CPDFIsNumericString(t2) || !t2[0])
                    return PDF_MALFORMED;
                int64_t off = PDFTokenToInt(t1);
                int64_t gen = PDFTokenToInt(t2);
                if (check == 2 && num == 2 && LooksLikeObjectOne(ctx, off)) {
                    // The table is numbered one too high: this is object 1.
                    num = 1;
                    x.pXrefTable[1].nOffset = off;
                    x.pXrefTable[1].nGeneration = static_cast<int32_t>(gen);
                } else {
                    rec.nOffset = off;
                    rec.nGeneration = static_cast<int32_t>(gen);
                }
                check = 0;
            } else {
                char t1[PDF_TOKEN_BUF], t2[PDF_TOKEN_BUF];
                const char* next = nullptr;
                int32_t avail = w.remaining();
                if (CPDFGetNextToken(e, &next, t1, avail) == 1 && t1[0] && CPDFIsNumericString(t1)) {
                    rec.nOffset = PDFTokenToInt(t1);
                    if (CPDFGetNextToken(next, &next, t2, static_cast<int32_t>(e + avail - next)) == 1 && t2[0] &&
                        CPDFIsNumericString(t2))
                        rec.nGeneration = static_cast<int32_t>(PDFTokenToInt(t2));
                }
            }
            if (wellFormed || rec.nOffset != -1) {
                if (!wellFormed) {
                    // Resume after the first "n" at or after the entry's start.
                    for (;;) {
                        const char* n = static_cast<const char*>(memchr(w.at(), 'n', w.remaining()));
                        if (n != nullptr) {
                            w.pos = static_cast<int32_t>(n + 1 - w.buf().pData);
                            break;
                        }
                        int64_t nextWin = w.offset + w.buf().nLength;
                        if (nextWin >= ctx->nFileSize) return PDF_MALFORMED;
                        r = w.load(nextWin);
                        if (r != 1) return r;
                    }
                } else {
                    w.pos += 18;
                }
                CPDFSkipSeperator(w.buf().pData, &w.pos, w.buf().nLength);
            }
            if (!wellFormed && rec.nOffset == -1) {
                // Passed over a set record with a malformed line.
                w.pos += 18;
                CPDFSkipSeperator(w.buf().pData, &w.pos, w.buf().nLength);
            }
        }
    }
}
