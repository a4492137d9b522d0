// The annotation list of a page and the dispatch on each annotation's subtype.
#include <cstring>

#include "pdf/annots/annots.h"
#include "pdf/context.h"
#include "pdf/file/objects.h"
#include "pdf/heap.h"
#include "pdf/syntax/dict_access.h"
#include "pdf/syntax/lexer.h"

namespace {

// Annotation dictionaries written directly in the /Annots array.
int ProcessDirect(PDFContext* ctx, const char* text, int32_t length, int32_t pageObj) {
    PDFStringBuffer copy{};
    if (PDFStringAssign(ctx, &copy, text, length) == 0) return 0;
    PDFStringBuffer& obj = ctx->objs.strObject;
    if (PDFStringReserve(ctx, &obj, int64_t(length) + 1) == 0) {
        CPDFStringMemFree(ctx, &copy);
        return 0;
    }
    int result = 1;
    const char* pos = copy.pData;
    const char* end = copy.pData + copy.nLength;
    while (pos < end) {
        const char* open = PDFStrStrText("<<", 0, pos, end - pos);
        if (open == nullptr) break;  // what is left holds no annotation
        PDFStringBuffer view{copy.pBase, const_cast<char*>(open), int32_t(end - open), copy.nCapacity};
        const char* close = nullptr;
        int r = CPDFGetDictEnd(ctx, &close, &view);
        if (r == 0) {
            result = 0;
            break;
        }
        if (r != 1) break;  // an unclosed dictionary ends the list
        const char* after = close + 2;
        if (PDFStringAssign(ctx, &obj, pos, after - pos) == 0 || XPDFAnnotsObjParsing(ctx, pageObj) == 0) {
            result = 0;
            break;
        }
        pos = after;
    }
    CPDFStringMemFree(ctx, &copy);
    return result;
}

// A list of references "n g R".
int ProcessReferences(PDFContext* ctx, const char* text, int32_t length) {
    int32_t numbers[PDF_MAX_ANNOTS];
    int32_t count = 0;
    const char* pos = text;
    const char* end = text + length;
    char token[PDF_TOKEN_BUF];
    for (;;) {
        while (pos < end && PDFIsWhite(static_cast<unsigned char>(*pos))) ++pos;
        if (pos >= end) break;
        const char* next = nullptr;
        if (CPDFGetNextToken(pos, &next, token, int32_t(end - pos)) != 1) break;
        if (!CPDFIsNumericString(token) || token[0] == '\0') return PDF_MALFORMED;
        int64_t n = PDFTokenToInt(token);
        if (count < PDF_MAX_ANNOTS) numbers[count++] = n > 0 && n <= INT32_MAX ? int32_t(n) : 0;
        for (int k = 0; k < 2; ++k) {
            if (next >= end || CPDFGetNextToken(next, &next, token, int32_t(end - next)) != 1) return PDF_MALFORMED;
        }
        pos = next;
    }
    int result = PDF_NOT_FOUND;
    for (int32_t i = 0; i < count; ++i) {
        int r = numbers[i] > 0 ? CPDFGetObjInfo(ctx, numbers[i]) : PDF_MALFORMED;
        if (r == 0) return 0;
        if (r == 1) {
            if (XPDFAnnotsObjParsing(ctx, numbers[i]) == 0) return 0;
            result = 1;
        } else {
            result = r;
        }
    }
    return result;
}

}  // namespace

int XPDFAnnotsProcess(PDFContext* ctx, const char* annotsText, int32_t length, int32_t pageObj) {
    if (length <= 0 || annotsText == nullptr) return PDF_NOT_FOUND;
    const char* p = annotsText;
    const char* end = annotsText + length;
    while (p < end && PDFIsWhite(static_cast<unsigned char>(*p))) ++p;
    if (end - p >= 2 && p[0] == '<' && p[1] == '<') return ProcessDirect(ctx, annotsText, length, pageObj);
    return ProcessReferences(ctx, annotsText, length);
}

int XPDFAnnotsObjParsing(PDFContext* ctx, int32_t objnum) {
    PDFTagValue v;
    int r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/Subtype", ctx->objs.strObject));
    if (r == 0) return 0;
    if (r != 1) return 1;
    int handled = 1;
    if (strcmp(v.szToken, "/FreeText") == 0 || strcmp(v.szToken, "/Stamp") == 0) {
        handled = XPDFAnnotFreetextProc(ctx);
    } else if (strcmp(v.szToken, "/Widget") == 0) {
        handled = XPDFAnnotWidgetProc(ctx, objnum);
    }
    // Nothing of one appearance stream may run on into the next.
    ctx->content.strCarry.nLength = 0;
    ctx->content.bCarryPending = 0;
    return handled == 0 ? 0 : 1;
}

int XPDFAnnotStampProc(PDFContext* ctx) { return XPDFAnnotFreetextProc(ctx); }
int XPDFAnnotLinkProc(PDFContext*) { return 1; }
int XPDFAnnotTextProc(PDFContext*) { return 1; }
int XPDFAnnotTextMarkupProc(PDFContext*) { return 1; }
