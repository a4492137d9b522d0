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
#include "pdf/syntax/dict_access.h"
#include "pdf/syntax/lexer.h"

// The longest /Parent chain followed when a page inherits its resources.
static constexpr int kMaxParentSteps = PDF_TREE_LEVELS;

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
    PDFIdentity(ctx, &m1);
    PDFIdentity(ctx, &m2);
    // A zero height would divide by zero: such a page keeps its size.
    double ratio = H != 0 ? W / H : 1.0;
    switch (ctx->nRotation) {
    case 90:
        PDFHostMatrix(ctx, &m1, c, s, -s, c, W * 1000, (H - W * ratio) * 1000);
        PDFHostMatrix(ctx, &m2, ratio, 0, 0, ratio, 0, 0);
        break;
    case 180:
        PDFHostMatrix(ctx, &m1, CPDFRound2(-1), s, -s, c, W * 1000, H * 1000);
        PDFHostMatrix(ctx, &m2, 1, 0, 0, 1, 0, 0);
        break;
    case 270:
        PDFHostMatrix(ctx, &m1, c, s, -s, c, 0, H * 1000);
        PDFHostMatrix(ctx, &m2, ratio, 0, 0, ratio, 0, 0);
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
    PDFIdentity(ctx, &ctx->mtxPageRotation);
    ctx->nRotation = 0;
    PDFTagValue v;
    PDFStringBuffer& obj = ctx->objs.strObject;
    r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/Rotate", obj));
    if (r == 0) return 0;
    if (r == 1 && v.szToken[0] && CPDFIsNumericString(v.szToken)) SetRotation(ctx, atof(v.szToken));
    // Contents.
    memset(ctx->content.pContentObjs, 0, ctx->content.nContentCap * sizeof(int32_t));
    ctx->content.nContentIndex = 0;
    ctx->content.nFormRuns = 0;  // the bound on form runs holds for each page
    ctx->content.nUnclosedDicts = 0;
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
    if (r == PDF_QUEUED) {
        // The content hands out what it drew so far; the annotations follow
        // when it ends.
        ctx->nAnnotsPageObj = pageObj;
        return r;
    }
    return XPDFPageAnnotations(ctx, pageObj);
}

int XPDFPageAnnotations(PDFContext* ctx, int32_t pageObj) {
    PDFStringBuffer& obj = ctx->objs.strObject;
    int r = CPDFGetObjInfo(ctx, pageObj);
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
