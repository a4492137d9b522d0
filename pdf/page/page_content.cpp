// Running a page's content streams through the interpreter. Each stream is
// read in pieces of its decoded bytes, each appended to what the last one
// left unread and run through the operation loop.
#include <cstring>

#include "pdf/content/interpreter.h"
#include "pdf/content/object_queue.h"
#include "pdf/content/operators.h"
#include "pdf/context.h"
#include "pdf/page/page_setup.h"

namespace {

void CloseStream(PDFContext* ctx) {
    PDFCloseContentPieces(ctx, &ctx->content.pagePieces);
    ctx->content.pRunning = nullptr;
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
            int r = PDFOpenContentPieces(ctx, c.pContentObjs[c.nContentIndex], &c.pagePieces);
            if (r == 0) {
                CloseStream(ctx);
                return 0;
            }
            if (r != 1) {
                CloseStream(ctx);
                c.nContentIndex += 1;
                continue;
            }
        }
        c.pRunning = &c.pagePieces;
        if (c.pagePieces.bMore && PDFReadContentPiece(ctx, &c.pagePieces) == 0) {
            CloseStream(ctx);
            return 0;
        }
        int r = XPDFProcessOutput(ctx);
        if (r == 0) {
            CloseStream(ctx);
            return 0;
        }
        if (r == PDF_FINISHED && !c.pagePieces.bMore) {
            CloseStream(ctx);
            c.nContentIndex += 1;
        }
        const bool more = ctx->bStreamOpen != 0 ||
                          (c.nContentIndex < c.nContentCap && c.pContentObjs[c.nContentIndex] > 0);
        if (ctx->pPending != nullptr && more) return PDF_QUEUED;
    }
    memset(c.pContentObjs, 0, c.nContentCap * sizeof(int32_t));
    c.nContentIndex = 0;
    PDFTextRunState& t = ctx->textRun;
    if (PDFQueuePendingRun(ctx) == 0) return 0;
    PDFStringClear(&t.strPendingText);
    return PDF_FINISHED;
}
