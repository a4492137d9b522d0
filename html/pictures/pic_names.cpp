// Names of picture and temporary files, the picture directory and the
// external-file callback of the conversion library.
#include <cstring>
#include <string>

#include "common/markup/picture_steps.h"
#include "common/objbridge.h"
#include "html/pictures/pictures.h"
#include "html/writer.h"

void HTMLGetPicName(TAG_HTMLCnv* ctx, char* out, int size) {
    // The counter goes by address and is the same one GetTempPicFileName() passes, so both name
    // makers advance one shared count.
    mkPicName(ctx->pServices, ctx->pStreamState ? ctx->pStreamState->pszOutputPath : nullptr, &ctx->nPicCounter, out, size);
}

std::string GetPicFilePath(TAG_HTMLCnv* ctx) { return mkPicFilePath(ctx->pOptions); }

int GetTempPicFileName(TAG_HTMLCnv* ctx, char* out, int kind) {
    return mkTempPicName(ctx->pServices, ctx->pOptions, &ctx->nPicCounter, out, kind);
}

// convert() hands this to the conversion library with the context as pContext, and also calls it
// directly with null buffers. It clears szFirstExtFile beforehand and reads the file name from
// there afterwards.
extern "C" _GFTPIOobj* HTML_GetExtIO(void* vctx, uint32_t type, char* urlPrefix, int urlSize, char* fileName,
                                     int nameSize) {
    auto* ctx = static_cast<TAG_HTMLCnv*>(vctx);
    if (!ctx) return nullptr;
    return mkGetExtIO(ctx->pServices, ctx->fpCallback, ctx->pHost, ctx->pOptions, ctx->szFirstExtFile, type, urlPrefix,
                      urlSize, fileName, nameSize);
}
