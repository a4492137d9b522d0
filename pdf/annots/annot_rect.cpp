// The rectangle of an annotation: /Rect of the annotation in strObject in
// thousandths of a point, and the drawing state its appearance starts from.
#include <cstdlib>
#include <cstring>

#include "pdf/annots/annot_draw.h"
#include "pdf/content/interpreter.h"
#include "pdf/content/matrix.h"
#include "pdf/context.h"
#include "pdf/syntax/dict_access.h"
#include "pdf/syntax/lexer.h"

int XPDFGetRect(PDFContext* ctx, int32_t rect[4]) {
    PDFStringBuffer& obj = ctx->objs.strObject;
    PDFTagValue v;
    char (*ops)[100] = ctx->content.aOperands;
    int r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/Rect", obj));
    if (r == 0) return 0;
    if (r != 1) {
        strcpy(ops[4], "0");
        strcpy(ops[5], "0");
    } else {
        const char* end = v.pText + v.nLength;
        const char* next = nullptr;
        char token[PDF_TOKEN_BUF];
        if (CPDFGetNextToken(v.pText, &next, token, v.nLength) != 1) return PDF_MALFORMED;  // "["
        char nums[4][PDF_TOKEN_BUF];
        for (int i = 0; i < 4; ++i) {
            if (CPDFGetNextToken(next, &next, nums[i], static_cast<int32_t>(end - next)) != 1 || !nums[i][0] ||
                !CPDFIsNumericString(nums[i]))
                return PDF_MALFORMED;
        }
        static const int kPlain[4] = {0, 1, 2, 3};
        static const int kTurned[4] = {1, 0, 3, 2};
        const int* place = ctx->nRotation == 90 ? kTurned : kPlain;
        for (int i = 0; i < 4; ++i) {
            double d = atof(nums[i]) * 1000;
            if (d > INT32_MAX) d = INT32_MAX;
            if (d < INT32_MIN) d = INT32_MIN;
            rect[place[i]] = static_cast<int32_t>(d);
        }
        bool turned = ctx->nRotation == 90;
        memcpy(ops[4], nums[turned ? 1 : 0], PDF_TOKEN_BUF);
        memcpy(ops[5], nums[turned ? 0 : 1], PDF_TOKEN_BUF);
    }
    strcpy(ops[0], "1");
    strcpy(ops[1], "0");
    strcpy(ops[2], "0");
    strcpy(ops[3], "1");
    XPDFq(ctx);
    PDFIdentity(ctx, &ctx->gstate.tmCTM);
    XPDFcm(ctx);
    return 1;
}
