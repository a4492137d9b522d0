#include "pdf/page/page_driver.h"

#include <cstdio>
#include <cstring>

#include "pdf/content/object_queue.h"
#include "pdf/context.h"
#include "pdf/page/page_setup.h"

static int QueueDocumentEnd(PDFContext* ctx) {
    if (PDFQueueClipReset(ctx) == 0 || PDFQueueNextPage(ctx) == 0) return 0;
    ctx->bDocumentEnded = 1;
    return 1;
}

// One step of page driving: the next page started or the active one read
// on (its content, then its annotations), and the page end queued when it
// is done. The result is that of the step (0 fatal).
static int DriveStep(PDFContext* ctx) {
    int32_t nPages = ctx->hdr.pProfile->nPages;
    int r;
    if (ctx->nActivePage == ctx->nCurPage && ctx->nCurPage >= 1) {
        r = XPDFProcessContent(ctx);
        if (r == PDF_FINISHED && ctx->nAnnotsPageObj > 0) {
            const int32_t pageObj = ctx->nAnnotsPageObj;
            ctx->nAnnotsPageObj = 0;
            r = XPDFPageAnnotations(ctx, pageObj);
        }
    } else if (nPages <= 0 || ctx->nCurPage < 1) {
        // No usable page: one page end, then nothing.
        r = PDF_FINISHED;
        ctx->nActivePage = -1;
    } else {
        if (ctx->nCurPage > nPages) ctx->nCurPage = nPages;
        while (ctx->pPages[ctx->nCurPage - 1].nPageIndex == 0 && ctx->nCurPage < nPages) ctx->nCurPage += 1;
        ctx->nActivePage = ctx->nCurPage;
        if (ctx->pPages[ctx->nCurPage - 1].nPageIndex == 0) {
            r = PDF_FINISHED;
        } else {
            r = XPDFPageProcess(ctx, static_cast<int32_t>(ctx->pPages[ctx->nCurPage - 1].nPageObj));
        }
    }
    if (r == 0) return 0;
    if (r == PDF_FINISHED) {
        if (GFPDFDrawPageBoundary(ctx) == 0) return 0;
        if (ctx->nActivePage >= 0 && ctx->nActivePage + 1 <= nPages) {
            ctx->nCurPage = ctx->nActivePage + 1;
            ctx->nActivePage = 0;
            if (PDFQueueNextPage(ctx) == 0) return 0;
        } else if (QueueDocumentEnd(ctx) == 0) {
            return 0;
        }
    } else if (r == PDF_MALFORMED) {
        ctx->content.bInTextObject = 0;
        if (GFPDFDrawPageBoundary(ctx) == 0) return 0;
    }
    return r;
}

_GFTPobject* PDFNextObject(PDFContext* ctx) {
    // A step may queue nothing (the annotations of a page whose content
    // was handed out already, where it has none): the page is then read on
    // to its end, which always queues the page end. Three steps reach it.
    for (int step = 0; step < 3 && ctx->pPending == nullptr && !ctx->bDocumentEnded; ++step)
        if (DriveStep(ctx) == 0) break;
    return PDFTakePending(ctx);
}

int PDFGotoPage(PDFContext* ctx, int32_t page) {
    if (page < 1 || page > ctx->hdr.pProfile->nPages) return 0;
    ctx->nCurPage = page;
    ctx->nActivePage = -1;
    ctx->bDocumentEnded = 0;
    ctx->nAnnotsPageObj = 0;
    PDFCloseContentStream(ctx);
    return 1;
}

int PDFGetPageNames(PDFContext* ctx, uint32_t* count, char*** names) {
    int32_t n = ctx->nPagesFound;
    if (n <= 0 || count == nullptr || names == nullptr) return 0;
    // A second call releases the names of the first.
    if (ctx->ppPageNames != nullptr) {
        for (int32_t i = 0; i < ctx->nPageNames; ++i) PDFFree(ctx, ctx->ppPageNames[i]);
        PDFFree(ctx, ctx->ppPageNames);
        ctx->ppPageNames = nullptr;
        ctx->nPageNames = 0;
    }
    auto** list = static_cast<char**>(PDFCalloc(ctx, n, sizeof(char*)));
    if (list == nullptr) return 0;
    ctx->ppPageNames = list;
    ctx->nPageNames = n;
    for (int32_t i = 0; i < n; ++i) {
        char text[100];
        int len = snprintf(text, sizeof text, "%d", i + 1);
        auto* name = static_cast<char*>(PDFCalloc(ctx, len + 1, 1));
        if (name == nullptr) return 0;
        memcpy(name, text, len + 1);
        list[i] = name;
    }
    *count = static_cast<uint32_t>(n);
    *names = list;
    return 1;
}
