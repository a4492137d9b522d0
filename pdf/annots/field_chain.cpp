// The dictionaries a form field's entries are inherited through: the
// widget, its ancestors by /Parent, and the document's form dictionary.
#include "pdf/annots/field_chain.h"

#include <climits>
#include <cstring>

#include "pdf/context.h"
#include "pdf/file/objects.h"
#include "pdf/syntax/lexer.h"

PDFFieldChain::~PDFFieldChain() {
    for (int32_t i = 0; i < count_; ++i) CPDFStringMemFree(ctx_, &text_[i]);
    CPDFStringMemFree(ctx_, &form_);
}

namespace {

// The object number of a reference value of key in text: 1 (*num), -3 when
// absent or not a reference, 0 fatal.
int ReferenceOf(PDFContext* ctx, const char* key, const PDFStringBuffer& text, int32_t* num) {
    PDFTagValue v;
    int r = CPDFGetTagContent(ctx, &v, PDFMakeRequest(key, text));
    if (r == 0) return 0;
    if (r != 1 || !v.bIsRef || !v.szToken[0] || !CPDFIsNumericString(v.szToken)) return PDF_NOT_FOUND;
    int64_t n = PDFTokenToInt(v.szToken);
    if (n < 1 || n > INT32_MAX) return PDF_NOT_FOUND;
    *num = int32_t(n);
    return 1;
}

// Loads object num and copies its text into out: 1, -3 when it cannot be had, 0 fatal.
int CopyObject(PDFContext* ctx, int32_t num, PDFStringBuffer* out) {
    int r = CPDFGetObjInfo(ctx, num);
    if (r == 0) return 0;
    if (r != 1) return PDF_NOT_FOUND;
    const PDFStringBuffer& obj = ctx->objs.strObject;
    return PDFStringAssign(ctx, out, obj.pData, obj.nLength) ? 1 : 0;
}

}  // namespace

int PDFFieldChain::Load(const char* text, int32_t length, int32_t objnum) {
    if (PDFStringAssign(ctx_, &text_[0], text, length) == 0) return 0;
    obj_[0] = objnum;
    count_ = 1;
    while (count_ < PDF_MAX_FIELD_DEPTH) {
        int32_t parent = 0;
        int r = ReferenceOf(ctx_, "/Parent", text_[count_ - 1], &parent);
        if (r == 0) return 0;
        if (r != 1) break;
        bool seen = false;
        for (int32_t i = 0; i < count_; ++i) seen = seen || obj_[i] == parent;
        if (seen) break;  // a loop of parents: each dictionary is searched once
        r = CopyObject(ctx_, parent, &text_[count_]);
        if (r == 0) return 0;
        if (r != 1) break;
        obj_[count_++] = parent;
    }
    return 1;
}

int PDFFieldChain::Find(const char* key, PDFTagValue* value, int32_t* objnum) const {
    for (int32_t i = 0; i < count_; ++i) {
        int r = CPDFGetTagContent(ctx_, value, PDFMakeRequest(key, text_[i]));
        if (r == PDF_NOT_FOUND) continue;
        if (r == 1) *objnum = obj_[i];
        return r;
    }
    return PDF_NOT_FOUND;
}

int PDFFieldChain::FindInForm(const char* key, PDFTagValue* value, int32_t* objnum) {
    if (formLoaded_ == 0) {
        formLoaded_ = PDF_NOT_FOUND;
        const int32_t root = ctx_->xref.nRootObj;
        if (root <= 0) return PDF_NOT_FOUND;
        PDFStringBuffer catalog{};
        int r = CopyObject(ctx_, root, &catalog);
        if (r != 1) {
            CPDFStringMemFree(ctx_, &catalog);
            return r;
        }
        PDFTagValue v;
        r = CPDFGetTagContent(ctx_, &v, PDFMakeRequest("/AcroForm", catalog));
        if (r == 1 && strcmp(v.szToken, "<<") == 0) {
            r = CPDFGetDictContent(ctx_, &form_, PDFMakeRequest("", v.pText, v.nLength));
            formObj_ = root;
        } else if (r == 1) {
            int32_t num = 0;
            r = ReferenceOf(ctx_, "/AcroForm", catalog, &num);
            if (r == 1) r = CopyObject(ctx_, num, &form_);
            formObj_ = num;
        }
        CPDFStringMemFree(ctx_, &catalog);
        if (r == 0) return 0;
        if (r != 1) return PDF_NOT_FOUND;
        formLoaded_ = 1;
    }
    if (formLoaded_ != 1) return PDF_NOT_FOUND;
    int r = CPDFGetTagContent(ctx_, value, PDFMakeRequest(key, form_));
    if (r == 1) *objnum = formObj_;
    return r;
}
