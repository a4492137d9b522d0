// Running a page's content streams through the interpreter. Each stream is
// read in pieces of its decoded bytes (a stream may inflate to far more than
// a buffer should hold): each piece is appended to what the last one left
// unread, and runs through the operation loop.
#include <cstring>

#include "pdf/base/char_class.h"
#include "pdf/content/interpreter.h"
#include "pdf/content/object_queue.h"
#include "pdf/content/operators.h"
#include "pdf/context.h"
#include "pdf/page/page_setup.h"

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

// Appends the next piece of the open stream to what strRead holds unread.
// 1, or 0 when the heap fails. Clears bMorePieces when the stream is used up.
int NextPiece(PDFContext* ctx) {
    PDFContentState& c = ctx->content;
    PDFStringBuffer& rd = ctx->text.strRead;
    PDFStringBuffer& tail = c.strPieceTail;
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
        int32_t n = PDFStreamPiecesRead(&ctx->filt, &c.pieces, rd.pBase + rd.nLength + got,
                                        static_cast<int32_t>(want - got));
        if (n <= 0) {
            c.bMorePieces = 0;
            break;
        }
        got += n;
    }
    if (c.bMorePieces) {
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

void CloseStream(PDFContext* ctx) {
    PDFContentState& c = ctx->content;
    PDFStreamPiecesClose(&ctx->filt, &c.pieces);
    PDFStringClear(&c.strPieceTail);
    c.bMorePieces = 0;
    ctx->bStreamOpen = 0;
}

}  // namespace

void PDFCloseContentStream(PDFContext* ctx) { CloseStream(ctx); }

int XPDFProcessContent(PDFContext* ctx) {
    PDFContentState& c = ctx->content;
    while (c.nContentIndex < c.nContentCap && c.pContentObjs[c.nContentIndex] > 0) {
        if (ctx->bStreamOpen == 0) {
            ctx->bStreamOpen = 1;
            PDFStringBuffer& rd = ctx->text.strRead;
            rd.pData = rd.pBase;
            rd.nLength = 0;
            int r = PDFStreamPiecesOpen(&ctx->filt, static_cast<uint32_t>(c.pContentObjs[c.nContentIndex]), &c.pieces);
            if (r == 0) {
                CloseStream(ctx);
                return 0;
            }
            if (r != 1) {
                CloseStream(ctx);
                c.nContentIndex += 1;
                continue;
            }
            c.bMorePieces = 1;
        }
        if (c.bMorePieces && NextPiece(ctx) == 0) {
            CloseStream(ctx);
            return 0;
        }
        int r = XPDFProcessOutput(ctx);
        if (r == 0) {
            CloseStream(ctx);
            return 0;
        }
        if (r == PDF_FINISHED && !c.bMorePieces) {
            CloseStream(ctx);
            c.nContentIndex += 1;
        }
    }
    memset(c.pContentObjs, 0, c.nContentCap * sizeof(int32_t));
    c.nContentIndex = 0;
    PDFTextRunState& t = ctx->textRun;
    if (PDFQueuePendingRun(ctx) == 0) return 0;
    PDFStringClear(&t.strPendingText);
    return PDF_FINISHED;
}
