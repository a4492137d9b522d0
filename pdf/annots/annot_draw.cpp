#include "pdf/annots/annot_draw.h"

#include <cstring>

#include "pdf/content/operators.h"
#include "pdf/content/resources.h"
#include "pdf/context.h"
#include "pdf/file/objects.h"
#include "pdf/fonts/fonts.h"
#include "pdf/syntax/dict_access.h"
#include "pdf/syntax/lexer.h"

PDFAnnotScope::PDFAnnotScope(PDFContext* ctx)
    : ctx_(ctx), savedInline_(ctx->content.bInlineImage), savedScope_(ctx->content.nResScope) {}

int PDFAnnotScope::BeginRect(int32_t rect[4]) {
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
    int r = XPDFGetRect(ctx_, rect);
    // The rectangle reader saves the graphics state once its numbers are read.
    stateSaved_ = r == 1;
    return r;
}

int PDFAnnotScope::Finish(int result) {
    if (stateSaved_) XPDFQ(ctx_);
    stateSaved_ = false;
    ctx_->content.bInlineImage = savedInline_;
    ctx_->content.nResScope = savedScope_;
    if (result == 0 || result == PDF_MALFORMED) {
        ctx_->textRun.dTextX = ctx_->gstate.tmCTM.nRoundE;
        ctx_->textRun.dTextY = ctx_->gstate.tmCTM.nRoundF;
    }
    return result;
}

int PDFAnnotAppearanceText(PDFContext* ctx, const PDFStringBuffer& annot, PDFMissingAppearance missing,
                           PDFStringBuffer* out) {
    PDFTagValue v;
    int r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/AP", annot));
    if (r == 0) return 0;
    if (r == PDF_MALFORMED) return PDF_MALFORMED;
    if (r == PDF_NOT_FOUND) {
        if (missing == PDFMissingAppearance::kMalformed) return PDF_MALFORMED;
        return PDFStringAssign(ctx, out, annot.pData, annot.nLength) ? 1 : 0;
    }
    if (v.szToken[0] == '<') {
        r = CPDFGetDictContent(ctx, out, PDFMakeRequest("", v.pText, v.nLength));
        return r == 1 ? 1 : r == 0 ? 0 : PDF_MALFORMED;
    }
    if (v.bIsRef && CPDFIsNumericString(v.szToken)) {
        int64_t n = PDFTokenToInt(v.szToken);
        if (n < 1 || n > INT32_MAX) return PDF_MALFORMED;
        r = CPDFGetObjInfo(ctx, int32_t(n));
        if (r != 1) return PDF_MALFORMED;
        return PDFStringAssign(ctx, out, ctx->objs.strObject.pData, ctx->objs.strObject.nLength) ? 1 : 0;
    }
    return PDFStringAssign(ctx, out, annot.pData, annot.nLength) ? 1 : 0;
}

int PDFAnnotNormalAppearance(PDFContext* ctx, const PDFStringBuffer& appearance, int32_t* objnum) {
    PDFTagValue v;
    // The lookup matches whole keys only, so /N is not taken from longer
    // names that begin with N.
    int r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/N", appearance));
    if (r != 1) return r;
    if (!v.bIsRef || !CPDFIsNumericString(v.szToken)) return 2;
    int64_t n = PDFTokenToInt(v.szToken);
    if (n < 1 || n > INT32_MAX) return PDF_MALFORMED;
    *objnum = int32_t(n);
    return 1;
}

int PDFAnnotDrawAppearance(PDFContext* ctx, int32_t objnum, bool subtypeRequired) {
    int r = CPDFGetObjInfo(ctx, objnum);
    if (r != 1) return r;
    PDFTagValue v;
    r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/Subtype", ctx->objs.strObject));
    if (r == 0 || r == PDF_MALFORMED) return r;
    if (r == 1 ? strcmp(v.szToken, "/Form") != 0 : subtypeRequired) return PDF_MALFORMED;
    ctx->textRun.dTextScaleX = 1.0;
    ctx->textRun.dTextScaleY = 1.0;
    r = CPDFProFormXObject(ctx, objnum);
    if (r == 0 || r == PDF_MALFORMED) return r;
    if (XPDFRefreshState(ctx) == 0) return 0;
    return 1;
}
