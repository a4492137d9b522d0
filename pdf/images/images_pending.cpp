// Stand-ins until the image stage is linked in: weak, so that the image
// stage's own definitions take their place; images are passed over.
#include "pdf/context.h"
#include "pdf/images/images.h"

__attribute__((weak)) int XPDFProInLineImg(PDFContext* ctx) {
    ctx->content.bInlineImage = 0;
    return -3;
}

__attribute__((weak)) int XPDFProImageXObject(PDFContext*, int32_t) { return -3; }
