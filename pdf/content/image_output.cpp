// Emitting a painted image: the texture object with its picture stream, the
// fill attributes that fill with that picture, and the unit square.
#include <cstdio>

#include "pdf/content/image_paint.h"
#include "pdf/content/object_queue.h"
#include "pdf/context.h"
#include "pdf/heap.h"
#include "pdf/images/image_entries.h"
#include "pdf/images/images.h"

namespace {

constexpr uint32_t kTextureKindPicture = 2;
constexpr uint32_t kFormatTiff = 19;
constexpr uint32_t kFormatJpeg2000 = 60;
constexpr uint32_t kFillPicture = 4;
constexpr uint32_t kPictureModeStretch = 4;

// A stream object whose operations read entry index's picture.
_GFTPIOobj* MakePictureStream(PDFContext* ctx, int32_t index, char** nameOut) {
    _GFTPgfifServices* t = ctx->pObjServices;
    _GFTPIOobj* io = t->GFcreateIOobject(ctx->pGenServices, 0, "ab+");
    if (io == nullptr) return nullptr;
    auto* name = static_cast<char*>(PDFCalloc(ctx, 1, PDF_PICTURE_NAME_SIZE));
    if (name == nullptr) {
        if (io->qnReleaseFunc) io->qnReleaseFunc(io);
        return nullptr;
    }
    snprintf(name, PDF_PICTURE_NAME_SIZE, "Picture%d", index);
    io->pszName = name;
    io->pUserData = ctx;
    io->qnOpenFunc = CPDFOpen;
    io->qnReadFunc = CPDFRead;
    io->qnSeekFunc = CPDFSeek;
    io->qnTellFunc = CPDFTell;
    io->qnCloseFunc = CPDFClose;
    *nameOut = name;
    return io;
}

}  // namespace

int GFPDFOutputImg(PDFContext* ctx, int isJpx) {
    PDFImageState& s = ctx->images;
    PDFImageEntry* e = s.pImages != nullptr && s.nImageCount < s.nImageCap ? &s.pImages[s.nImageCount] : nullptr;
    if (e == nullptr) return 0;
    char* name = nullptr;
    _GFTPIOobj* io = MakePictureStream(ctx, s.nImageCount, &name);
    if (io == nullptr) return 0;
    // The entry keeps the name buffer: the stream object may be released by
    // the host at any time, and the name is freed with the document.
    PDFFree(ctx, e->pszName);
    e->pszName = name;

    s.nPictureCount += 1;
    GFtexturePayload texture{};
    texture.nKind = kTextureKindPicture;
    texture.nPicture = uint64_t(s.nPictureCount);
    texture.nFormat = isJpx ? kFormatJpeg2000 : kFormatTiff;
    texture.pStream = io;
    if (PDFQueueTexture(ctx, texture) == 0) return 0;  // the failed object took the stream with it

    GFfillAttPayload fill{};
    fill.nEdgeStyle = 0;
    fill.bEdge = 0;
    fill.nFillKind = kFillPicture;
    fill.bOpaqueBack = 1;
    fill.nPatternValue = s.nPictureCount;
    fill.nPictureMode = kPictureModeStretch;
    if (PDFQueueFillAtt(ctx, fill) == 0) return 0;

    const int32_t unitSquare[4] = {0, 0, 1000, 1000};
    if (PDFQueueRect(ctx, unitSquare) == 0) return 0;
    return PDF_QUEUED;
}
