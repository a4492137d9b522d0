// The catalog and the root of the page tree: the page count and the root's kids.
#include <cstring>

#include "pdf/context.h"
#include "pdf/file/objects.h"
#include "pdf/file/xref.h"
#include "pdf/page/page_tree.h"
#include "pdf/syntax/dict_access.h"
#include "pdf/syntax/lexer.h"

int CPDFInitPagesInfo(PDFContext* ctx) {
    PDFXrefState& x = ctx->xref;
    PDFStringBuffer& obj = ctx->objs.strObject;
    if (x.nRootObj <= 0) return PDF_MALFORMED;
    int r = CPDFGetObjInfo(ctx, x.nRootObj);
    if (r == 0) return 0;
    if (r != 1) return PDF_MALFORMED;
    PDFTagValue v;
    r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/Pages", obj));
    if (r == 0) return 0;
    if (r != 1 || !v.szToken[0] || !CPDFIsNumericString(v.szToken)) return PDF_MALFORMED;
    int64_t pagesObj = PDFTokenToInt(v.szToken);
    if (pagesObj < 1 || pagesObj > INT32_MAX) return PDF_MALFORMED;
    r = CPDFGetObjInfo(ctx, static_cast<int32_t>(pagesObj));
    if (r == 0) return 0;
    if (r != 1) return PDF_MALFORMED;
    int64_t parent = 0;
    if (CPDFStrStr("/Parent", 0, &obj) != nullptr) {
        r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/Parent", obj));
        if (r == 0) return 0;
        if (r == 1) {
            if (!v.szToken[0] || !CPDFIsNumericString(v.szToken)) return PDF_MALFORMED;
            parent = PDFTokenToInt(v.szToken);
        } else if (r == PDF_MALFORMED) {
            return PDF_MALFORMED;
        }
    }
    int32_t holder = static_cast<int32_t>(pagesObj);
    if (CPDFStrStr("/Kids", 0, &obj) == nullptr && parent >= 1 && parent <= INT32_MAX) {
        r = CPDFGetObjInfo(ctx, static_cast<int32_t>(parent));
        if (r == 0) return 0;
        if (r != 1) return PDF_MALFORMED;
        holder = static_cast<int32_t>(parent);
    }
    char* kids = CPDFStrStr("/Kids", 0, &obj);
    if (kids == nullptr) return PDF_MALFORMED;
    r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/Count", obj));
    if (r == 0) return 0;
    if (r != 1) return PDF_MALFORMED;
    int64_t countRef = 0;
    if (!v.bIsRef) {
        if (!v.szToken[0] || !CPDFIsNumericString(v.szToken)) return PDF_MALFORMED;
        int64_t count = PDFTokenToInt(v.szToken);
        ctx->xref.nPageCount = count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
    } else {
        countRef = CPDFIsNumericString(v.szToken) ? PDFTokenToInt(v.szToken) : 0;
    }
    int64_t kidsOffset = kids - obj.pData;
    ctx->aTreeLevels[0].nNodeObj = static_cast<uint32_t>(holder);
    ctx->nTreeDepth = 0;
    // The kids text is copied: the walk loads further objects into strObject.
    PDFStringBuffer text{};
    if (PDFStringAssign(ctx, &text, obj.pData + kidsOffset, obj.nLength - kidsOffset) == 0) return 0;
    r = XPDFPagesProcess(ctx, text.pData, text.nLength);
    CPDFStringMemFree(ctx, &text);
    if (r == 0) return 0;
    if (r != 1) return PDF_MALFORMED;
    if (countRef >= 1) {
        if (countRef > INT32_MAX) return PDF_MALFORMED;
        r = CPDFGetObjInfo(ctx, static_cast<int32_t>(countRef));
        if (r == 0) return 0;
        if (r != 1) return PDF_MALFORMED;
        char token[PDF_TOKEN_BUF];
        const char* next = obj.pData;
        const char* end = obj.pData + obj.nLength;
        int tokens = ctx->objs.bObjHasHeader ? 4 : 1;
        for (int i = 0; i < tokens; ++i) {
            if (CPDFGetNextToken(next, &next, token, static_cast<int32_t>(end - next)) != 1) return PDF_MALFORMED;
        }
        if (!token[0] || !CPDFIsNumericString(token)) return PDF_MALFORMED;
        int64_t count = PDFTokenToInt(token);
        ctx->xref.nPageCount = count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
    } else if (v.bIsRef) {
        return PDF_MALFORMED;
    }
    return 1;
}
