/*
 * Both calls read the table from ctx->text.loader each time, so an entry that is filled later
 * takes effect at once.
 */
#include "pdf/syntax/object_loader.h"

#include "pdf/context.h"

int PDFLoaderLoadObject(PDFContext* ctx, int32_t objnum) {
    const PDFObjectLoader& l = ctx->text.loader;
    return l.fnLoadObject != nullptr ? l.fnLoadObject(ctx, objnum) : PDF_MALFORMED;
}

int32_t PDFLoaderGeneration(PDFContext* ctx, int32_t objnum) {
    const PDFObjectLoader& l = ctx->text.loader;
    return l.fnGeneration != nullptr ? l.fnGeneration(ctx, objnum) : 0;
}
