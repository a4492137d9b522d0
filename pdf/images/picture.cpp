// Producing a picture's bytes: the image's data through the stream filters in
// picture mode, then the TIFF writer (JPEG 2000 data are kept as they are).
#include "pdf/context.h"
#include "pdf/file/objects.h"
#include "pdf/file/stream_decode.h"
#include "pdf/images/image_entries.h"
#include "pdf/images/ccitt_check.h"
#include "pdf/images/images.h"
#include "pdf/images/jpeg_info.h"
#include "pdf/images/tiff_writer.h"

namespace {

// After a picture the auxiliary buffer keeps a block of its usual size, so
// that a large image's decoded data is not held twice.
constexpr int32_t kAuxKeep = 4096;

void ReleaseAux(PDFContext* ctx) {
    PDFStringBuffer& aux = ctx->text.strAux;
    if (aux.nCapacity > 4 * kAuxKeep) {
        CPDFStringMemFree(ctx, &aux);
        CPDFStringMemAlloc(ctx, &aux, kAuxKeep);
    }
    PDFStringClear(&aux);
}

// Three-component JPEG data are YCbCr unless an Adobe marker says they are
// RGB; a TIFF reader decodes them only when the file says which, with the
// sampling the frame uses.
void DescribeJpeg(const PDFStringBuffer* data, PDFTiffParams* p) {
    PDFJpegInfo info;
    if (!PDFReadJpegInfo(reinterpret_cast<const uint8_t*>(data->pData), data->nLength, &info)) return;
    if (info.nComponents != 3 || p->nPhotometric != 2 || info.nAdobeTransform == 0) return;
    p->nPhotometric = 6;
    p->nYCbCrSubsampling[0] = info.nHSampling;
    p->nYCbCrSubsampling[1] = info.nVSampling;
}

}  // namespace

int CPDFGenerateTif(PDFContext* ctx, const PDFStringBuffer* data, PDFStringBuffer* out) {
    if (data == nullptr || data->pData == nullptr || data->nLength < 1) return PDF_MALFORMED;
    const PDFGraphicsState& g = ctx->gstate;
    const TransformRecord& ctm = g.tmCTM;
    PDFTiffParams p{};
    p.nWidth = ctx->images.nImgWidth;
    p.nHeight = ctx->images.nImgHeight;
    p.nBits = ctx->images.nImgBits;
    p.nPhotometric = g.nPhotometric;
    p.nCompression = ctx->filt.nPictCompression;
    p.nOrientation = PDFTiffOrientation(ctm.dRotation, ctm.nMirror, ctx->images.nPictureRotation);
    p.bEncodedByteAlign = ctx->filt.parms.bDPEncodedByteAlign;
    p.pPalette = reinterpret_cast<const uint8_t*>(g.strPalette.pData);
    p.nPaletteEntries = g.nPaletteEntries;
    p.nPaletteBytes = g.strPalette.pData ? g.strPalette.nLength : 0;
    if (p.nCompression == kTiffJpeg) DescribeJpeg(data, &p);
    if (p.nCompression == kTiffCcittHuffman || p.nCompression == kTiffCcittG3 || p.nCompression == kTiffCcittG4) {
        // Fax data go into the file undecoded: data that no fax decoder can
        // read give no picture.
        const PDFCcittLayout fax{p.nWidth, p.nHeight, ctx->filt.parms.nDPK, p.bEncodedByteAlign};
        if (PDFCheckCcitt(reinterpret_cast<const uint8_t*>(data->pData), data->nLength, fax) != 1) return PDF_MALFORMED;
    }
    PDFTiffLayout layout{};
    if (PDFTiffPlan(p, data->nLength, &layout) != 1) return PDF_MALFORMED;
    if (PDFStringReserve(ctx, out, layout.nFileBytes + 1) == 0) return 0;
    PDFTiffWrite(p, layout, reinterpret_cast<const uint8_t*>(data->pData), reinterpret_cast<uint8_t*>(out->pBase));
    out->pData = out->pBase;
    out->nLength = int32_t(layout.nFileBytes);
    out->pBase[layout.nFileBytes] = '\0';
    // The photometric value written is the one in force from now on.
    ctx->gstate.nPhotometric = layout.nPhotometric;
    return 1;
}

int PDFFinishPicture(PDFContext* ctx, PDFStringBuffer* picture) {
    PDFStringBuffer& aux = ctx->text.strAux;
    int r;
    if (ctx->filt.bPictureDone) {
        r = aux.nLength > 0 ? PDFStringAssign(ctx, picture, aux.pData, aux.nLength) : PDF_MALFORMED;
    } else {
        r = CPDFGenerateTif(ctx, &aux, picture);
    }
    return r;
}

int PDFDecodePicture(PDFContext* ctx, int32_t objnum, const char* inlineText, int32_t inlineLength) {
    PDFFilterContext& fc = ctx->filt;
    fc.bPictureMode = 1;
    fc.bPictureDone = 0;
    fc.bInlineImage = inlineText != nullptr ? 1 : 0;
    int r = CPDFProcessFilter(&fc, objnum > 0 ? uint32_t(objnum) : 0, PDFAsFilterBuffer(&ctx->text.strAux), 0,
                              inlineText, inlineLength);
    fc.bInlineImage = 0;
    if (r == PDF_NOT_FOUND) r = PDF_MALFORMED;  // no data: no picture
    return r;
}

void PDFEndPicture(PDFContext* ctx) {
    ReleaseAux(ctx);
    ctx->filt.bPictureMode = 0;
}

int CPDFProImageXObject(PDFContext* ctx) {
    PDFImageEntry* e = PDFImageEntryAt(ctx, ctx->images.nCurImage);
    if (e == nullptr || e->nImageObj < 1) return PDF_MALFORMED;
    int r = CPDFGetObjInfo(ctx, e->nImageObj);
    if (r != 1) return r == PDF_MALFORMED ? PDF_MALFORMED : r;
    ctx->content.bInlineImage = 0;
    PDFStringBuffer& obj = ctx->objs.strObject;
    r = CPDFGetImageInfo(ctx, obj.pData, obj.nLength, e->nPaintColor);
    if (r == 0) return 0;
    if (r != 1) return PDF_MALFORMED;
    r = PDFDecodePicture(ctx, e->nImageObj, nullptr, 0);
    if (r == 1) r = PDFFinishPicture(ctx, &e->strPicture);
    e->llPictureSize = r == 1 ? e->strPicture.nLength : 0;
    PDFEndPicture(ctx);
    return r;
}
