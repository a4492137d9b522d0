#include "pdf/fonts/font_util.h"

#include "pdf/context.h"
#include "pdf/file/objects.h"

int PDFFontTag(PDFContext* ctx, const char* key, const PDFStringBuffer* text, PDFTagValue* value) {
    if (text == nullptr || text->pData == nullptr || text->nLength < 1) return PDF_NOT_FOUND;
    return CPDFGetTagContent(ctx, value, PDFMakeRequest(key, *text));
}

int PDFLoadObjText(PDFContext* ctx, int32_t objnum, PDFStringBuffer* out) {
    if (objnum < 1) return PDF_MALFORMED;
    int r = CPDFGetObjInfo(ctx, objnum);
    if (r != 1) return r;
    const PDFStringBuffer& obj = ctx->objs.strObject;
    return PDFStringAssign(ctx, out, obj.pData, obj.nLength);
}

int PDFDictOf(PDFContext* ctx, const PDFStringBuffer* obj, PDFStringBuffer* out) {
    if (obj->pData == nullptr || obj->nLength < 2) return PDF_NOT_FOUND;
    return CPDFGetDictContent(ctx, out, PDFMakeRequest("", *obj));
}

PDFWorkBuffer::PDFWorkBuffer(PDFContext* c) : ctx(c) {
    if (CPDFStringMemAlloc(ctx, &buf, 1024) == 0) buf = PDFStringBuffer{};
    else buf.nLength = 0;
}
PDFWorkBuffer::~PDFWorkBuffer() {
    if (buf.pBase != nullptr) CPDFStringMemFree(ctx, &buf);
}
