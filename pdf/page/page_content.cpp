// Running a page's content streams through the interpreter.
#include <cstring>

#include "pdf/content/interpreter.h"
#include "pdf/content/object_queue.h"
#include "pdf/content/operators.h"
#include "pdf/context.h"
#include "pdf/file/stream_decode.h"
#include "pdf/page/page_setup.h"

int XPDFProcessContent(PDFContext* ctx) {
    PDFContentState& c = ctx->content;
    while (c.nContentIndex < c.nContentCap && c.pContentObjs[c.nContentIndex] > 0) {
        if (ctx->bStreamOpen == 0) {
            ctx->bStreamOpen = 1;
            int r = PDFDecodeStream(ctx, c.pContentObjs[c.nContentIndex], &ctx->text.strRead, 0);
            if (r == 0) return 0;
            if (r != 1) {
                c.nContentIndex += 1;
                ctx->bStreamOpen = 0;
                continue;
            }
        }
        int r = XPDFProcessOutput(ctx);
        if (r == 0) return 0;
        if (r == PDF_FINISHED) {
            ctx->bStreamOpen = 0;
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
