// The start of a page's drawing: the page matrix, the white page and the text
// attributes in force; and the page matrix again at the page's end.
#include <cstring>

#include "pdf/content/matrix.h"
#include "pdf/content/object_queue.h"
#include "pdf/context.h"
#include "pdf/page/page_setup.h"

int GFPDFFillPage(PDFContext* ctx) {
    TransformRecord scale;
    double k = ctx->nUnitsPerPoint * 0.001;
    PDFHostMatrix(ctx, &scale, k, 0, 0, k, 0, 0);
    PDFIdentity(ctx, &ctx->mtxPage);
    GFPDFExtractTransformInfo(ctx, &ctx->mtxPage, &ctx->mtxPageRotation, &scale);
    if (PDFQueueMatrix(ctx, ctx->mtxPage) == 0) return 0;
    GFfillAttPayload f{};
    f.edgeColor = _GFTPcolor{255, 255, 255, 0};
    f.nFillKind = 1;
    f.fillColor = _GFTPcolor{255, 255, 255, 0};
    f.backColor = _GFTPcolor{255, 255, 255, 0};
    f.bOpaqueBack = 1;
    if (PDFQueueFillAtt(ctx, f) == 0) return 0;
    const int32_t* m = ctx->rcMediaCur;
    int32_t box[4] = {m[0] * 1000, m[3] * 1000, m[2] * 1000, m[1] * 1000};
    memcpy(ctx->rcPageMilli, box, sizeof box);
    memcpy(ctx->gstate.rcClip, box, sizeof box);
    if (PDFQueueRect(ctx, box) == 0) return 0;
    // The text attributes in force carry over into the new page.
    const GFtextAttPayload* cache = ctx->textRun.pTextAttrCache;
    if (cache != nullptr && cache->pFont != nullptr && PDFQueueTextAtt(ctx, *cache) == 0) return 0;
    return 1;
}

int GFPDFDrawPageBoundary(PDFContext* ctx) { return PDFQueueMatrix(ctx, ctx->mtxPage); }
