// The picture stream: a host stream object over one image entry's picture.
// An image XObject's picture is produced when its stream is opened, and only
// the picture opened last is kept.
#include <cstdio>
#include <cstring>

#include "pdf/context.h"
#include "pdf/images/image_entries.h"
#include "pdf/images/images.h"

namespace {

// What the position and read callbacks give without a context.
constexpr int kNoContext = -1;

PDFContext* ContextOf(_GFTPIOobj* io) { return io ? static_cast<PDFContext*>(io->pUserData) : nullptr; }

// The entry a stream is made for: its index is in its name.
int32_t IndexOf(_GFTPIOobj* io) {
    int index = 0;
    if (io->pszName == nullptr || sscanf(io->pszName, "Picture%d", &index) != 1) return 0;
    return index;
}

PDFImageEntry* EntryOf(_GFTPIOobj* io) {
    PDFContext* ctx = ContextOf(io);
    return ctx ? PDFImageEntryAt(ctx, IndexOf(io)) : nullptr;
}

// Producing a picture runs the image's colour space through the colour code;
// the interpreter's colour results are kept as they were.
struct ColourResults {
    PDFColour stroke;
    int32_t photometric;
    int32_t paletteEntries;
};

}  // namespace

int CPDFOpen(_GFTPIOobj* io) {
    PDFContext* ctx = ContextOf(io);
    if (ctx == nullptr) return 0;
    PDFImageState& s = ctx->images;
    const int32_t index = IndexOf(io);
    PDFImageEntry* current = PDFImageEntryAt(ctx, s.nCurImage);
    if (index != s.nCurImage && current != nullptr && current->nImageObj > 0) {
        CPDFStringMemFree(ctx, &current->strPicture);
        current->llPictureSize = 0;
    }
    PDFImageEntry* e = PDFImageEntryAt(ctx, index);
    if (e == nullptr) return 0;  // a stream of no entry of this document
    s.nCurImage = index;
    if (!s.bCTMSaved) {
        s.tmSavedCTM = ctx->gstate.tmCTM;
        s.bCTMSaved = 1;
    }
    ctx->gstate.tmCTM = e->tmPaint;
    if (e->nImageObj > 0 && e->llPictureSize == 0) {
        ColourResults saved{ctx->gstate.clrStroke, ctx->gstate.nPhotometric, ctx->gstate.nPaletteEntries};
        s.nPictureRotation = e->nPageRotation;
        int r = CPDFProImageXObject(ctx);
        ctx->gstate.clrStroke = saved.stroke;
        ctx->gstate.nPhotometric = saved.photometric;
        ctx->gstate.nPaletteEntries = saved.paletteEntries;
        if (r == 0) {
            ctx->gstate.tmCTM = s.tmSavedCTM;
            s.bCTMSaved = 0;
            return 0;
        }
        if (r != 1) {
            CPDFStringMemFree(ctx, &e->strPicture);
            e->llPictureSize = 0;
        }
    }
    e->llReadPos = 0;
    io->llSize = e->llPictureSize;
    return 1;
}

int CPDFRead(_GFTPIOobj* io, void* buffer, int count) {
    PDFContext* ctx = ContextOf(io);
    if (ctx == nullptr) return kNoContext;
    PDFImageEntry* e = EntryOf(io);
    if (e == nullptr || buffer == nullptr || count <= 0) return 0;
    int64_t left = e->llPictureSize - e->llReadPos;
    if (left <= 0 || e->strPicture.pData == nullptr) return 0;
    int64_t n = count < left ? count : left;
    memcpy(buffer, e->strPicture.pData + e->llReadPos, size_t(n));
    e->llReadPos += n;
    return int(n);
}

int CPDFSeek(_GFTPIOobj* io, int64_t offset, int whence) {
    PDFImageEntry* e = EntryOf(io);
    if (e == nullptr) return 0;
    int64_t pos;
    switch (whence) {
        case 0: pos = offset; break;
        case 1: pos = e->llReadPos + offset; break;
        case 2: pos = e->llPictureSize - offset; break;
        default: return 0;
    }
    if (pos < 0 || pos > e->llPictureSize) return 0;
    e->llReadPos = pos;
    return 1;
}

int64_t CPDFTell(_GFTPIOobj* io) {
    if (ContextOf(io) == nullptr) return kNoContext;
    PDFImageEntry* e = EntryOf(io);
    return e ? e->llReadPos : 0;
}

int CPDFClose(_GFTPIOobj* io) {
    PDFContext* ctx = ContextOf(io);
    if (ctx == nullptr) return 0;
    PDFImageState& s = ctx->images;
    if (s.bCTMSaved) {
        ctx->gstate.tmCTM = s.tmSavedCTM;
        s.bCTMSaved = 0;
    }
    return 1;
}
