// Painting an image: an image XObject named by Do (its picture is produced
// when the host opens the stream) or an inline image (its picture is produced
// at once, since its data live only in the content being interpreted).
#include <cstring>

#include "pdf/content/image_paint.h"
#include "pdf/content/image_placement.h"
#include "pdf/context.h"
#include "pdf/images/image_entries.h"
#include "pdf/images/images.h"
#include "pdf/syntax/lexer.h"

namespace {

// Whether the dictionary part of an image's text names JPXDecode.
bool NamesJpx(const char* text, int32_t length) {
    const char* end = PDFStrStrText("stream", 0, text, length);
    int64_t dictLength = end ? end - text : length;
    return PDFStrStrText("JPXDecode", 0, text, dictLength) != nullptr;
}

}  // namespace

int PDFDrawImageXObject(PDFContext* ctx, int32_t objnum) {
    if (objnum < 1) return PDF_MALFORMED;
    const PDFStringBuffer& obj = ctx->objs.strObject;
    const bool isJpx = obj.pData != nullptr && NamesJpx(obj.pData, obj.nLength);
    const bool rotated = ctx->nRotation != 0;
    TransformRecord saved{};
    if (rotated && PDFPlaceRotatedImage(ctx, true, &saved) == 0) return 0;

    PDFImageEntry* e = PDFNextImageEntry(ctx);
    if (e == nullptr) return 0;
    e->nImageObj = objnum;
    e->nPaintColor = PDFPackedFillColour(ctx);
    e->tmPaint = ctx->gstate.tmCTM;
    e->nPageRotation = ctx->nRotation;
    if (GFPDFOutputImg(ctx, isJpx ? 1 : 0) == 0) return 0;
    ctx->images.nImageCount += 1;

    if (rotated && PDFEndRotatedImage(ctx, saved) == 0) return 0;
    return PDF_QUEUED;
}

int XPDFProInLineImg(PDFContext* ctx) {
    PDFContentState& c = ctx->content;
    const PDFStringBuffer& op = c.strOperand;
    auto done = [&](int result) {
        c.bInlineImage = 0;
        return result;
    };
    const char* id = op.pData ? PDFStrStrText("ID", 1, op.pData, op.nLength) : nullptr;
    if (id == nullptr) return done(PDF_MALFORMED);

    int r = CPDFGetImageInfo(ctx, op.pData, int32_t(id - op.pData + 2), PDFPackedFillColour(ctx));
    if (r == 0) return done(0);
    if (r != 1) return done(PDF_MALFORMED);
    PDFImageState& s = ctx->images;
    if (s.nImgHeight < ctx->nMinImageHeight || s.nImgWidth < ctx->nMinImageWidth) return done(1);

    PDFImageEntry* e = PDFNextImageEntry(ctx);
    if (e == nullptr) return done(0);
    s.nPictureRotation = ctx->nRotation;
    r = PDFDecodePicture(ctx, 0, op.pData, op.nLength);
    if (r == 1) r = PDFFinishPicture(ctx, &e->strPicture);
    const bool isJpx = ctx->filt.bPictureDone != 0;
    PDFEndPicture(ctx);
    if (r != 1) {
        CPDFStringMemFree(ctx, &e->strPicture);
        return done(r == 0 ? 0 : PDF_MALFORMED);
    }
    e->nImageObj = 0;
    e->nPaintColor = PDFPackedFillColour(ctx);
    e->tmPaint = ctx->gstate.tmCTM;
    e->nPageRotation = ctx->nRotation;
    e->llPictureSize = e->strPicture.nLength;

    const bool rotated = ctx->nRotation != 0;
    TransformRecord saved{};
    if (rotated && PDFPlaceRotatedImage(ctx, false, &saved) == 0) return done(0);
    if (GFPDFOutputImg(ctx, isJpx ? 1 : 0) == 0) return done(0);
    s.nImageCount += 1;
    if (rotated && PDFEndRotatedImage(ctx, saved) == 0) return done(0);
    return done(PDF_QUEUED);
}
