// FreeText and Stamp annotations: their normal appearance stream is drawn as
// a form XObject in the annotation's rectangle.
#include "pdf/annots/annot_draw.h"
#include "pdf/annots/annots.h"
#include "pdf/context.h"

namespace {

struct Local {
    PDFContext* ctx;
    PDFStringBuffer b{};
    explicit Local(PDFContext* c) : ctx(c) {}
    ~Local() { CPDFStringMemFree(ctx, &b); }
};

int DrawNormalAppearance(PDFContext* ctx, PDFAnnotScope& scope) {
    int32_t rect[4];
    int r = scope.BeginRect(rect);
    if (r == 0) return 0;
    if (r != 1) return PDF_MALFORMED;

    // The annotation text is kept: loading the appearance replaces strObject.
    Local annot(ctx);
    if (PDFStringAssign(ctx, &annot.b, ctx->objs.strObject.pData, ctx->objs.strObject.nLength) == 0) return 0;
    Local appearance(ctx);
    r = PDFAnnotAppearanceText(ctx, annot.b, PDFMissingAppearance::kMalformed, &appearance.b);
    if (r != 1) return r;

    int32_t form = 0;
    r = PDFAnnotNormalAppearance(ctx, appearance.b, &form);
    if (r == 0) return 0;
    if (r == PDF_NOT_FOUND || r == PDF_MALFORMED) return PDF_MALFORMED;
    if (r != 1) return 1;  // not a stream: nothing to draw

    ctx->textRun.dHorizScale = 1.0;
    r = PDFAnnotDrawAppearance(ctx, form, true);
    return r;
}

}  // namespace

int XPDFAnnotFreetextProc(PDFContext* ctx) {
    PDFAnnotScope scope(ctx);
    return scope.Finish(DrawNormalAppearance(ctx, scope));
}
