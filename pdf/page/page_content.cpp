// Running a page's content streams through the interpreter.
#include <cmath>
#include <cstring>

#include "common/saturate.h"
#include "pdf/content/interpreter.h"
#include "pdf/context.h"
#include "pdf/file/stream_decode.h"
#include "pdf/content/object_queue.h"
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
    if (t.strPendingText.nLength > 0) {
        _GFTPobject* o = PDFNewObject(ctx, textObjID);
        if (o == nullptr) return 0;
        GFtextPayload& p = o->u.text;
        p.nKind = 1;
        int32_t x = docsuite::SaturateFloor<int32_t>(t.dRunX * 1000);
        int32_t y = docsuite::SaturateFloor<int32_t>(1000 * t.dRunY);
        p.rcBox[0] = p.rcBox[2] = x;
        p.rcBox[1] = p.rcBox[3] = y;
        _GFTPgfifServices* s = ctx->pObjServices;
        p.pText = static_cast<uint8_t*>(s->GFmalloc(s, t.strPendingText.nLength));
        if (p.pText == nullptr) {
            s->GFdestroyObject(s, o);
            return 0;
        }
        memcpy(p.pText, t.strPendingText.pData, t.strPendingText.nLength);
        p.llLength = t.strPendingText.nLength;
        p.nCharSet = t.nRunCharSet;
        PDFStringClear(&t.strPendingText);
        if (PDFQueueObject(ctx, o) == 0) return 0;
    }
    return PDF_FINISHED;
}
