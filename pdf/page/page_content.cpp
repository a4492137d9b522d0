// Running a page's content streams through the interpreter.
#include <cmath>
#include <cstring>

#include "common/saturate.h"
#include "pdf/content/interpreter.h"
#include "pdf/context.h"
#include "pdf/file/stream_decode.h"
#include "pdf/content/object_queue.h"
#include "pdf/page/page_setup.h"

int XPDFProcessOutput(PDFContext* ctx) {
    PDFContentState& c = ctx->content;
    PDFStringBuffer& rd = ctx->text.strRead;
    if (c.strCarry.nLength > 0 && c.bCarryPending == 1) {
        PDFStringBuffer& w = ctx->text.strWork;
        if (PDFStringAssign(ctx, &w, c.strCarry.pData, c.strCarry.nLength) == 0) return 0;
        if (PDFStringAppend(ctx, &w, " ", 1) == 0) return 0;
        if (PDFStringAppend(ctx, &w, rd.pData, rd.nLength) == 0) return 0;
        if (PDFStringAssign(ctx, &rd, w.pData, w.nLength) == 0) return 0;
        c.bCarryPending = 0;
        PDFStringClear(&c.strCarry);
    } else if (c.strCarry.nLength > 0) {
        PDFStringClear(&c.strCarry);
        c.bInTextObject = 0;
    } else {
        c.bCarryPending = 0;
    }
    int last = 1;
    c.nLastOpResult = 1;
    while (last == 1 || last == PDF_NOT_FOUND || last == PDF_MALFORMED || last == PDF_QUEUED || last == PDF_OP_STEP) {
        if (rd.nLength <= 0) {
            rd.pData = rd.pBase;
            rd.nLength = 0;
            return PDF_FINISHED;
        }
        last = CPDFProcessOperation(ctx);
        c.nLastOpResult = last;
        if (last == 0) return 0;
    }
    if (rd.nLength > 0) {
        if (rd.pData != rd.pBase) {
            memmove(rd.pBase, rd.pData, rd.nLength);
            rd.pData = rd.pBase;
            return last;
        }
        return PDF_FINISHED;
    }
    rd.pData = rd.pBase;
    return PDF_FINISHED;
}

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
