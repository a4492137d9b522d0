// Content streams read in pieces of their decoded bytes (a stream may
// inflate to far more than a buffer should hold): each piece is appended to
// what the interpreter left unread of the last one, in strRead.
#include <cstring>

#include "pdf/base/char_class.h"
#include "pdf/content/interpreter.h"
#include "pdf/context.h"

namespace {

// Where the bytes of a piece that the interpreter takes now end: after their
// last line end, else after their last white space, so that no token (nor a
// comment) is cut; bytes with neither are taken whole.
int32_t PieceCut(const char* bytes, int32_t n) {
    const void* lf = memrchr(bytes, '\n', static_cast<size_t>(n));
    const void* cr = memrchr(bytes, '\r', static_cast<size_t>(n));
    const char* eol = static_cast<const char*>(lf != nullptr && (cr == nullptr || lf > cr) ? lf : cr);
    if (eol != nullptr) return static_cast<int32_t>(eol - bytes) + 1;
    for (int32_t i = n; i > 0; --i) {
        if (PDFIsWhite(static_cast<unsigned char>(bytes[i - 1]))) return i;
    }
    return n;
}

}  // namespace

int PDFOpenContentPieces(PDFContext* ctx, int32_t objnum, PDFContentPieces* p) {
    PDFCloseContentPieces(ctx, p);
    if (objnum < 1) return PDF_MALFORMED;
    int r = PDFStreamPiecesOpen(&ctx->filt, static_cast<uint32_t>(objnum), &p->stream);
    if (r == 1) {
        p->bMore = 1;
    } else {
        PDFCloseContentPieces(ctx, p);
    }
    return r;
}

int PDFReadContentPiece(PDFContext* ctx, PDFContentPieces* p) {
    PDFStringBuffer& rd = ctx->text.strRead;
    PDFStringBuffer& tail = p->strTail;
    if (rd.nLength < 0 || rd.pData == nullptr) rd.nLength = 0;
    if (rd.nLength > PDF_MAX_PIECE_CARRY) rd.nLength = 0;  // an operation without end: dropped
    if (rd.nLength > 0 && rd.pData != rd.pBase) memmove(rd.pBase, rd.pData, static_cast<size_t>(rd.nLength));
    rd.pData = rd.pBase;
    // Room for at least as much as is held, so that an operation that spans
    // many pieces is not read again and again from its start.
    const int64_t want = rd.nLength > PDF_CONTENT_PIECE ? rd.nLength : PDF_CONTENT_PIECE;
    const int64_t held = int64_t(rd.nLength) + tail.nLength;
    if (PDFStringReserve(ctx, &rd, held + want + 1) == 0) return 0;
    if (tail.nLength > 0) memcpy(rd.pBase + rd.nLength, tail.pData, static_cast<size_t>(tail.nLength));
    rd.nLength = static_cast<int32_t>(held);
    PDFStringClear(&tail);
    int64_t got = 0;
    while (got < want) {
        int32_t n = PDFStreamPiecesRead(&ctx->filt, &p->stream, rd.pBase + rd.nLength + got,
                                        static_cast<int32_t>(want - got));
        if (n <= 0) {
            p->bMore = 0;
            break;
        }
        got += n;
    }
    if (p->bMore) {
        const int32_t fresh = static_cast<int32_t>(got);
        const char* bytes = rd.pBase + rd.nLength;
        const int32_t cut = PieceCut(bytes, fresh);
        if (PDFStringAssign(ctx, &tail, bytes + cut, fresh - cut) == 0) return 0;
        got = cut;
    }
    rd.nLength += static_cast<int32_t>(got);
    rd.pBase[rd.nLength] = '\0';
    return 1;
}

void PDFCloseContentPieces(PDFContext* ctx, PDFContentPieces* p) {
    PDFStreamPiecesClose(&ctx->filt, &p->stream);
    CPDFStringMemFree(ctx, &p->strTail);
    p->bMore = 0;
}

bool PDFContentWaits(const PDFContext* ctx) {
    const PDFContentPieces* p = ctx->content.pRunning;
    return p != nullptr && p->bMore != 0;
}
