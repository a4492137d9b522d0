#include "pdf/page/page_setup.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pdf/annots/annots.h"
#include "pdf/content/interpreter.h"
#include "pdf/content/matrix.h"
#include "pdf/content/page_state.h"
#include "pdf/content/resources.h"
#include "pdf/context.h"
#include "pdf/file/objects.h"
#include "pdf/content/object_queue.h"
#include "pdf/syntax/dict_access.h"
#include "pdf/syntax/lexer.h"

// The longest /Parent chain followed when a page inherits its resources.
static constexpr int kMaxParentSteps = PDF_TREE_LEVELS;

void PDFMatrixIdentity(PDFContext* ctx, TransformRecord* m) {
    *m = TransformRecord{};
    ctx->pObjServices->GFmatrixIdentity(m);
}

static void MatrixSet(PDFContext* ctx, TransformRecord* m, double a, double b, double c, double d, double e, double f) {
    PDFMatrixIdentity(ctx, m);
    ctx->pObjServices->GFmatrixSet(m, a, b, c, d, e, f);
    m->dScaleX = 1.0;
    m->dScaleY = 1.0;
}

int32_t PDFRotationFromValue(double rotate) {
    return static_cast<int32_t>(CPDFNormalizeAngle(360.0 - rotate));
}

static void SetRotation(PDFContext* ctx, double rotate) {
    ctx->nRotation = PDFRotationFromValue(rotate);
    double W = ctx->rcCropCur[2];
    double H = ctx->rcCropCur[3];
    double th = ctx->nRotation * M_PI / 180.0;
    double c = CPDFRound2(std::cos(th)), s = CPDFRound2(std::sin(th));
    TransformRecord m1, m2;
    PDFMatrixIdentity(ctx, &m1);
    PDFMatrixIdentity(ctx, &m2);
    // A zero height would divide by zero: such a page keeps its size.
    double ratio = H != 0 ? W / H : 1.0;
    switch (ctx->nRotation) {
    case 90:
        MatrixSet(ctx, &m1, c, s, -s, c, W * 1000, (H - W * ratio) * 1000);
        MatrixSet(ctx, &m2, ratio, 0, 0, ratio, 0, 0);
        break;
    case 180:
        MatrixSet(ctx, &m1, CPDFRound2(-1), s, -s, c, W * 1000, H * 1000);
        MatrixSet(ctx, &m2, 1, 0, 0, 1, 0, 0);
        break;
    case 270:
        MatrixSet(ctx, &m1, c, s, -s, c, 0, H * 1000);
        MatrixSet(ctx, &m2, ratio, 0, 0, ratio, 0, 0);
        break;
    default:
        return;
    }
    GFPDFExtractTransformInfo(ctx, &ctx->mtxPageRotation, &m2, &m1);
}

// Reads /Contents of the page in strObject into pContentObjs.
static int ReadContents(PDFContext* ctx) {
    PDFStringBuffer& obj = ctx->objs.strObject;
    PDFContentState& c = ctx->content;
    PDFTagValue v;
    int r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/Contents", obj));
    if (r == 0) return 0;
    if (r == PDF_NOT_FOUND) return 1;
    if (r != 1) return PDF_FINISHED;
    if (v.bIsRef) {
        int64_t num = CPDFIsNumericString(v.szToken) ? PDFTokenToInt(v.szToken) : 0;
        if (num < 1 || num > INT32_MAX) return PDF_MALFORMED;
        r = CPDFGetObjInfo(ctx, static_cast<int32_t>(num));
        if (r == PDF_MALFORMED || r == 0) return r;
        if (r != 1) return PDF_MALFORMED;
        if (CPDFStrStr("stream", 0, &obj) != nullptr) {
            c.pContentObjs[0] = static_cast<int32_t>(num);
            c.pContentObjs[1] = 0;
            return 1;
        }
        char* open = CPDFStrStr("[", 0, &obj);
        if (open != nullptr && open < obj.pData + obj.nLength - 1) {
            PDFStringBuffer list{};
            if (PDFStringAssign(ctx, &list, open + 1, obj.pData + obj.nLength - open - 1) == 0) return 0;
            r = CPDFGetContentInfo(ctx, list.pData, list.nLength);
            CPDFStringMemFree(ctx, &list);
            return r;
        }
        return 1;
    }
    if (v.szToken[0] == '[') {
        PDFStringBuffer list{};
        if (PDFStringAssign(ctx, &list, v.pText + 1, v.nLength - 1) == 0) return 0;
        r = CPDFGetContentInfo(ctx, list.pData, list.nLength);
        CPDFStringMemFree(ctx, &list);
        return r;
    }
    return 1;
}

// The page's resources, inherited through /Parent when the page has none.
// A page whose chain of parents holds no /Resources at all has empty
// resources: refusing its set-up would leave it without its start objects
// and under no page matrix. The previous page's tables are emptied first, so
// that such a page does not draw with them.
static int ReadResources(PDFContext* ctx, int32_t pageObj) {
    CPDFResetResource(ctx, &ctx->content.resPage);
    PDFStringBuffer& obj = ctx->objs.strObject;
    PDFTagValue v;
    int32_t current = pageObj;
    for (int step = 0;; ++step) {
        int r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/Resources", obj));
        if (r == 0) return 0;
        if (r == 1) break;
        if (step >= kMaxParentSteps) return 1;  // a /Parent chain without end
        r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/Parent", obj));
        if (r == 0) return 0;
        if (r != 1 || !CPDFIsNumericString(v.szToken)) return 1;
        int64_t parent = PDFTokenToInt(v.szToken);
        if (parent < 1 || parent > INT32_MAX || parent == current) return 1;
        current = static_cast<int32_t>(parent);
        r = CPDFGetObjInfo(ctx, current);
        if (r == 0) return 0;
        if (r != 1) return PDF_MALFORMED;
    }
    PDFStringBuffer res{};
    int result = 1;
    if (v.bIsRef) {
        int64_t num = CPDFIsNumericString(v.szToken) ? PDFTokenToInt(v.szToken) : 0;
        if (num < 1 || num > INT32_MAX) return PDF_MALFORMED;
        int r = CPDFGetObjInfo(ctx, static_cast<int32_t>(num));
        if (r == 0) return 0;
        if (r != 1 || obj.nLength == 0) return PDF_MALFORMED;
        r = CPDFGetDictContent(ctx, &res, PDFMakeRequest("", obj));
        if (r != 1) {
            CPDFStringMemFree(ctx, &res);
            return r == 0 ? 0 : PDF_MALFORMED;
        }
    } else if (strcmp(v.szToken, "<<") == 0) {
        int r = CPDFGetDictContent(ctx, &res, PDFMakeRequest("", v.pText, v.nLength));
        if (r != 1) {
            CPDFStringMemFree(ctx, &res);
            return r == 0 ? 0 : PDF_MALFORMED;
        }
    }
    if (res.nLength > 0 && CPDFResourcePro(ctx, ctx->content.nResScope, res.pData, res.nLength) == 0) result = 0;
    CPDFStringMemFree(ctx, &res);
    return result;
}

int XPDFPageProcess(PDFContext* ctx, int32_t pageObj) {
    int r = CPDFGetObjInfo(ctx, pageObj);
    if (r == PDF_MALFORMED || r == 0) return r;
    if (r != 1) return PDF_MALFORMED;
    const PDFPageRecord& rec = ctx->pPages[ctx->nCurPage - 1];
    memcpy(ctx->rcMediaCur, rec.rcMedia, sizeof ctx->rcMediaCur);
    memcpy(ctx->rcCropCur, rec.rcCrop, sizeof ctx->rcCropCur);
    // Every page starts from the default state, whatever the previous one did.
    PDFResetPageState(ctx);
    PDFFontCachePageStart(ctx);
    // Rotation.
    PDFMatrixIdentity(ctx, &ctx->mtxPageRotation);
    ctx->nRotation = 0;
    PDFTagValue v;
    PDFStringBuffer& obj = ctx->objs.strObject;
    r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/Rotate", obj));
    if (r == 0) return 0;
    if (r == 1 && v.szToken[0] && CPDFIsNumericString(v.szToken)) SetRotation(ctx, atof(v.szToken));
    // Contents.
    memset(ctx->content.pContentObjs, 0, ctx->content.nContentCap * sizeof(int32_t));
    ctx->content.nContentIndex = 0;
    r = ReadContents(ctx);
    if (r == 0 || r == PDF_MALFORMED || r == PDF_FINISHED) return r;
    // Resources (the page is loaded again: the lookups above replaced it).
    r = CPDFGetObjInfo(ctx, pageObj);
    if (r == PDF_MALFORMED || r == 0) return r;
    if (r != 1) return PDF_MALFORMED;
    r = ReadResources(ctx, pageObj);
    if (r == 0 || r == PDF_MALFORMED) return r;
    r = GFPDFFillPage(ctx);
    if (r == 0 || r == PDF_MALFORMED) return r;
    CPDFCleanGraphicStateStack(ctx);
    r = XPDFProcessContent(ctx);
    if (r == 0 || r == PDF_MALFORMED) return r;
    // Annotations.
    r = CPDFGetObjInfo(ctx, pageObj);
    if (r == PDF_MALFORMED || r == 0) return r;
    PDFStringBuffer annots{};
    if (CPDFStringMemAlloc(ctx, &annots, 1024) == 0) return 0;
    annots.nLength = 0;
    r = CPDFStoreTagContent2(ctx, &annots, PDFMakeRequest("/Annots", obj));
    if (r != 1) {
        CPDFStringMemFree(ctx, &annots);
        return r == 0 ? 0 : (r == PDF_MALFORMED ? PDF_MALFORMED : PDF_NOT_FOUND);
    }
    r = XPDFAnnotsProcess(ctx, annots.pData, annots.nLength, pageObj);
    CPDFStringMemFree(ctx, &annots);
    if (r == 0) return 0;
    r = CPDFGetObjInfo(ctx, pageObj);
    return r;
}

int GFPDFFillPage(PDFContext* ctx) {
    TransformRecord scale;
    double k = ctx->nUnitsPerPoint * 0.001;
    MatrixSet(ctx, &scale, k, 0, 0, k, 0, 0);
    PDFMatrixIdentity(ctx, &ctx->mtxPage);
    GFPDFExtractTransformInfo(ctx, &ctx->mtxPage, &ctx->mtxPageRotation, &scale);
    if (PDFQueueMatrix(ctx, ctx->mtxPage) == 0) return 0;
    _GFTPobject* fill = PDFNewObject(ctx, filledAreaAttObjID);
    if (fill == nullptr) return 0;
    GFfillAttPayload& f = fill->u.fillAtt;
    f = GFfillAttPayload{};
    f.edgeColor = _GFTPcolor{255, 255, 255, 0};
    f.nFillKind = 1;
    f.fillColor = _GFTPcolor{255, 255, 255, 0};
    f.backColor = _GFTPcolor{255, 255, 255, 0};
    f.bOpaqueBack = 1;
    if (PDFQueueObject(ctx, fill) == 0) return 0;
    _GFTPobject* rect = PDFNewObject(ctx, rectangleObjID);
    if (rect == nullptr) return 0;
    const int32_t* m = ctx->rcMediaCur;
    int32_t box[4] = {m[0] * 1000, m[3] * 1000, m[2] * 1000, m[1] * 1000};
    memcpy(rect->u.rect.rcBox, box, sizeof box);
    memcpy(ctx->rcPageMilli, box, sizeof box);
    memcpy(ctx->gstate.rcClip, box, sizeof box);
    if (PDFQueueObject(ctx, rect) == 0) return 0;
    GFtextAttPayload* cache = ctx->textRun.pTextAttrCache;
    if (cache != nullptr && cache->pFont != nullptr) {
        _GFTPobject* ta = PDFNewObject(ctx, textAttObjID);
        if (ta == nullptr) return 0;
        ta->u.textAtt = *cache;
        _GFTPgfifServices* t = ctx->pObjServices;
        auto* font = static_cast<TextFontRecord*>(t->GFcalloc(t, 1, sizeof(TextFontRecord)));
        if (font == nullptr) {
            t->GFdestroyObject(t, ta);
            return 0;
        }
        *font = *cache->pFont;
        ta->u.textAtt.pFont = font;
        if (PDFQueueObject(ctx, ta) == 0) return 0;
    }
    return 1;
}

int GFPDFDrawPageBoundary(PDFContext* ctx) { return PDFQueueMatrix(ctx, ctx->mtxPage); }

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
    PDFMatrixIdentity(ctx, &ctx->gstate.tmCTM);
    XPDFcm(ctx);
    return 1;
}
