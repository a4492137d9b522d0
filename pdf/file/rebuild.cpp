// Rebuilding the classic cross-reference table by scanning the whole file for
// object headers at the start of lines.
#include <cstring>

#include "pdf/context.h"
#include "pdf/file/file_io.h"
#include "pdf/file/objects.h"
#include "pdf/file/xref.h"
#include "pdf/syntax/lexer.h"

static constexpr int32_t kChunk = 32768;
static constexpr int32_t kLineMax = 128;

// Looks at one line (at most 128 bytes) that starts at file offset lineStart.
static int ScanLine(PDFContext* ctx, const char* line, int32_t len, int64_t lineStart, int64_t cutOff) {
    PDFXrefState& x = ctx->xref;
    char t1[PDF_TOKEN_BUF], t2[PDF_TOKEN_BUF], t3[PDF_TOKEN_BUF];
    const char* next = nullptr;
    const char* end = line + len;
    if (CPDFGetNextToken(line, &next, t1, len) != 1) return 1;
    if (strcmp(t1, "xref") == 0) {
        x.nXrefOffset = lineStart > 0 ? lineStart - 1 : 0;
        return 1;
    }
    if (!t1[0] || !CPDFIsNumericString(t1) || strchr(t1, '.') || strchr(t1, '-')) return 1;
    if (CPDFGetNextToken(next, &next, t2, static_cast<int32_t>(end - next)) != 1) return 1;
    if (!t2[0] || !CPDFIsNumericString(t2) || strchr(t2, '.') || strchr(t2, '-')) return 1;
    if (CPDFGetNextToken(next, &next, t3, static_cast<int32_t>(end - next)) != 1 || strcmp(t3, "obj") != 0) return 1;
    int64_t n = PDFTokenToInt(t1);
    int64_t g = PDFTokenToInt(t2);
    if (n < 0 || g < 0 || g > INT32_MAX) return 1;
    if (n >= PDFMaxObjects(ctx)) return 1;  // beyond what the file can hold
    if (x.pXrefTable == nullptr) {
        int64_t initial = ctx->nFileSize / 175;
        if (initial < 1) initial = 1;
        x.nSize = 0;
        if (PDFGrowXrefTable(ctx, initial) == 0) return 0;
    }
    if (n >= x.nXrefRecords) {
        int64_t want = n + 256;
        if (want > PDFMaxObjects(ctx)) want = PDFMaxObjects(ctx);
        if (PDFGrowXrefTable(ctx, want) == 0) return 0;
    }
    PDFXrefRecord& rec = x.pXrefTable[n];
    // Of several definitions with one generation the last in the file wins:
    // incremental updates append the newer ones.
    (void)cutOff;
    if (rec.nGeneration == -1 || rec.nGeneration <= g) {
        int64_t at = lineStart - 1;
        rec.nOffset = at > 0 ? at : 1;
        rec.nGeneration = static_cast<int32_t>(g);
    }
    return 1;
}

int CPDFCreateCrossRef(PDFContext* ctx) {
    PDFXrefState& x = ctx->xref;
    if (ctx->nFileSize <= 0) return 1;
    char* chunk = static_cast<char*>(PDFMalloc(ctx, kChunk + 129));
    if (chunk == nullptr) return 0;
    // Records made before the scan (from damaged tables) are dropped: the scan
    // is the new truth.
    if (x.pXrefTable != nullptr) {
        for (int32_t i = 0; i < x.nXrefRecords; ++i) x.pXrefTable[i] = PDFXrefRecord{-1, -1, 0};
    }
    int64_t pos = 0;
    char line[kLineMax + 1];
    int32_t lineLen = 0;
    int64_t lineStart = 0;
    int64_t lineCut = 0;   // bytes of the current line beyond the 128 kept
    bool inLine = false;
    int result = 1;
    while (pos < ctx->nFileSize && result == 1) {
        int64_t got = PDFReadRaw(ctx, pos, chunk, kChunk);
        if (got <= 0) {
            result = 0;
            break;
        }
        for (int64_t i = 0; i < got; ++i) {
            unsigned char c = static_cast<unsigned char>(chunk[i]);
            if (c == '\n' || c == '\r' || c == 0xFF) {
                if (inLine && lineLen > 0 && ScanLine(ctx, line, lineLen, lineStart, lineCut) == 0) {
                    result = 0;
                    break;
                }
                inLine = false;
                lineLen = 0;
                lineCut = 0;
                continue;
            }
            if (!inLine) {
                inLine = true;
                lineStart = pos + i;
            }
            if (lineLen < kLineMax) line[lineLen++] = static_cast<char>(c);
            else ++lineCut;
        }
        pos += got;
    }
    if (result == 1 && inLine && lineLen > 0) result = ScanLine(ctx, line, lineLen, lineStart, lineCut);
    PDFFree(ctx, chunk);
    if (result == 1 && x.pXrefTable == nullptr) {
        // Nothing found: an empty table still lets lookups fail cleanly.
        x.nSize = 0;
        result = PDFGrowXrefTable(ctx, 1);
    }
    return result;
}
