// The graphics-state operators q, Q, cm, w, d and gs, and the stack of saved
// states.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "pdf/content/matrix.h"
#include "pdf/content/object_queue.h"
#include "pdf/content/operators.h"
#include "pdf/content/paths.h"
#include "pdf/content/resources.h"
#include "pdf/context.h"
#include "pdf/fonts/fonts.h"
#include "pdf/syntax/dict_access.h"
#include "pdf/syntax/lexer.h"

namespace {

const char* Slot(PDFContext* ctx, int i) { return ctx->content.aOperands[i]; }

// Emits text waiting to be queued, as a change of the CTM ends the run.
int FlushText(PDFContext* ctx) {
    // No pending text is reported as PDF_NOT_FOUND, apart from 0 for a failed output, so that
    // callers testing for 0 carry on and XPDFQ can tell whether the flush has a result to pass on.
    if (ctx->textRun.strPendingText.nLength <= 0) return PDF_NOT_FOUND;
    int r = GFPDFOutputTextObj(ctx);
    if (r == 0) return 0;
    // The run position is reset only after the output succeeded; on failure it stays as it was.
    ctx->textRun.dRunX = -1.0;
    ctx->textRun.dRunY = -1.0;
    return r;
}

}  // namespace

// Sets both matrices to identity, no current subpath, and the width and line style 1; style 1 is
// also what GFPDFd picks for all-zero operands. The stack of saved states and its depth are not
// touched here: CPDFCleanGraphicStateStack empties them.
void PDFGraphicsStateInit(PDFContext* ctx) {
    PDFGraphicsState& g = ctx->gstate;
    PDFIdentity(ctx, &g.tmCTM);
    PDFIdentity(ctx, &g.tmText);
    g.nSubpathCur = -1;
    g.dLineWidth = 1.0;
    g.nLineStyle = 1;
    g.nGStateOverflow = 0;
}

// Builds a record from three places: the graphics state, the text run and the current font. The
// record is not yet on the stack: XPDFq links it and counts it. Null means the allocation failed
// and nothing has changed.
PDFGState* XPDFGraphStateC2X(PDFContext* ctx) {
    auto* s = static_cast<PDFGState*>(PDFCalloc(ctx, 1, sizeof(PDFGState)));
    if (s == nullptr) return nullptr;
    const PDFGraphicsState& g = ctx->gstate;
    const PDFTextRunState& t = ctx->textRun;
    s->dFontSize = t.dFontSize;
    s->clrStroke = g.clrStroke;
    s->clrFill = g.clrFill;
    s->dLeading = t.dLeading;
    s->dRise = t.dRise;
    s->dCharSpacing = t.dCharSpacing;
    s->dWordSpacing = t.dWordSpacing;
    s->dHorizScale = t.dHorizScale;
    s->tmText = g.tmText;
    s->tmCTM = g.tmCTM;
    s->dLineWidth = g.dLineWidth;
    s->nLineStyle = g.nLineStyle;
    memcpy(s->rcClip, g.rcClip, sizeof(s->rcClip));
    s->dTextScaleX = t.dTextScaleX;
    s->dTextScaleY = t.dTextScaleY;
    s->nRenderMode = t.nRenderMode;
    s->bSizeFlipped = t.bSizeFlipped;
    // Only the key of the font is kept, not the font record, so RestoreFont has to look the font
    // up again.
    s->nFontObjNum = ctx->fonts.curFont.nObjNum;
    memcpy(s->szFontResName, ctx->fonts.curFont.szResName, sizeof s->szFontResName);
    return s;
}

// Copies back what XPDFGraphStateC2X saved, except the clip rectangle and the font. XPDFQ handles
// those two itself, since it compares the saved clip with the current one and the font may have to
// be read again. A field added to the record must be added in both functions.
int XPDFGraphStateX2C(PDFContext* ctx, const PDFGState* s) {
    PDFGraphicsState& g = ctx->gstate;
    PDFTextRunState& t = ctx->textRun;
    t.dFontSize = s->dFontSize;
    g.clrStroke = s->clrStroke;
    g.clrFill = s->clrFill;
    t.dLeading = s->dLeading;
    t.dRise = s->dRise;
    t.dCharSpacing = s->dCharSpacing;
    t.dWordSpacing = s->dWordSpacing;
    t.dHorizScale = s->dHorizScale;
    g.tmText = s->tmText;
    g.tmCTM = s->tmCTM;
    g.dLineWidth = s->dLineWidth;
    g.nLineStyle = s->nLineStyle;
    t.dTextScaleX = s->dTextScaleX;
    t.dTextScaleY = s->dTextScaleY;
    t.nRenderMode = s->nRenderMode;
    t.bSizeFlipped = s->bSizeFlipped;
    return 1;
}

namespace {

// Makes the font saved in s current again when another one was selected
// since; 1, -4 when it can no longer be read, 0 on a host failure.
int RestoreFont(PDFContext* ctx, const PDFGState* s) {
    const PDFFontRecord& f = ctx->fonts.curFont;
    // Both parts of the key must match: fonts written in place share object number 0 and differ
    // only by resource name.
    if (f.nObjNum == s->nFontObjNum && strncmp(f.szResName, s->szFontResName, sizeof s->szFontResName) == 0) return 1;
    if (s->nFontObjNum <= 0 && s->szFontResName[0] == '\0') {
        PDFMakeDefaultFont(ctx);
        return 1;
    }
    char name[PDF_NAME_LEN];
    // The name is cut to fit and terminated in a local copy, as the saved record is const.
    memcpy(name, s->szFontResName, sizeof name);
    name[PDF_NAME_LEN - 1] = '\0';
    return CPDFGetFontInfo(ctx, s->nFontObjNum, name);
}

}  // namespace

void CPDFFreeGraphState(PDFContext* ctx, PDFGState* record) { PDFFree(ctx, record); }

int CPDFCleanGraphicStateStack(PDFContext* ctx) {
    PDFGraphicsState& g = ctx->gstate;
    while (g.pGStateTop != nullptr) {
        PDFGState* s = g.pGStateTop;
        // The next record is taken before this one is freed, since the link lives inside it.
        g.pGStateTop = s->pNextSaved;
        CPDFFreeGraphState(ctx, s);
    }
    g.nGStateDepth = 0;
    g.nGStateOverflow = 0;
    g.nGStateFloor = 0;
    return 1;
}

// Pushes the current state. With 30000 nested q, the first 4096 are saved and the other 25904 only
// counted; the first 25904 Q then just lower that count, and the next 4096 restore the saved
// states in reverse order.
int XPDFq(PDFContext* ctx) {
    PDFGraphicsState& g = ctx->gstate;
    if (g.nGStateDepth >= PDF_MAX_GSTATE_DEPTH) {
        // Too deep: counted so that the matching Q restores nothing.
        ++g.nGStateOverflow;
        return PDF_MALFORMED;
    }
    PDFGState* s = XPDFGraphStateC2X(ctx);
    if (s == nullptr) return 0;
    s->pNextSaved = g.pGStateTop;
    g.pGStateTop = s;
    ++g.nGStateDepth;
    return 1;
}

int XPDFQ(PDFContext* ctx) {
    PDFGraphicsState& g = ctx->gstate;
    // Counted saves are the innermost ones, so they are matched before any real record is popped.
    if (g.nGStateOverflow > 0) {
        --g.nGStateOverflow;
        return 1;
    }
    PDFGState* s = g.pGStateTop;
    // A surplus Q is ignored, not treated as an error. The floor keeps a form from popping states
    // saved before it began.
    if (s == nullptr || g.nGStateDepth <= g.nGStateFloor) return 1;
    int r = XPDFGraphStateX2C(ctx, s);
    if (r == 0) return 0;
    int t = FlushText(ctx);
    if (t == 0) return 0;
    if (t != PDF_NOT_FOUND) r = t;
    // Only a host failure stops the operator; a font that can no longer be read (-4) still lets
    // the rest of the state be restored.
    if (RestoreFont(ctx, s) == 0) return 0;
    if (PDFQueueCTM(ctx) == 0) return 0;
    // The record stays linked until every step above has succeeded, so after a failure it is still
    // on the stack for CPDFCleanGraphicStateStack to free.
    g.pGStateTop = s->pNextSaved;
    --g.nGStateDepth;
    if (memcmp(s->rcClip, g.rcClip, sizeof(g.rcClip)) != 0) {
        // The clip is copied out before the record is freed, and the host gets a reset before the
        // restored rectangle. An unchanged clip queues neither.
        memcpy(g.rcClip, s->rcClip, sizeof(g.rcClip));
        CPDFFreeGraphState(ctx, s);
        if (PDFQueueClipReset(ctx) == 0) return 0;
        if (PDFQueueClipRect(ctx, g.rcClip) == 0) return 0;
        return PDF_QUEUED;
    }
    CPDFFreeGraphState(ctx, s);
    return r;
}

int XPDFcm(PDFContext* ctx) {
    if (FlushText(ctx) == 0) return 0;
    // All six operands are checked before any is used, so a malformed cm leaves the CTM as it was,
    // though pending text has already been flushed.
    for (int i = 0; i < 6; ++i)
        if (!PDFOperandOk(Slot(ctx, i))) return PDF_MALFORMED;
    double v[6];
    for (int i = 0; i < 6; ++i) v[i] = PDFParseReal(Slot(ctx, i));
    // The old CTM is copied because the combined matrix is written straight into the current one.
    TransformRecord m, old = ctx->gstate.tmCTM;
    PDFHostMatrix(ctx, &m, v[0], v[1], v[2], v[3], v[4], v[5]);
    GFPDFExtractTransformInfo(ctx, &ctx->gstate.tmCTM, &m, &old);
    PDFTextRunState& t = ctx->textRun;
    t.dPrevTextX = t.dTextX;
    t.dPrevTextY = t.dTextY;
    t.dTextX = ctx->gstate.tmCTM.m[2][0];
    t.dTextY = ctx->gstate.tmCTM.m[2][1];
    if (PDFQueueCTM(ctx) == 0) return 0;
    // The text is placed anew: the next Tj or TJ makes no implicit advance.
    t.bTextPositioned = 1;
    return PDF_QUEUED;
}

int GFPDFw(PDFContext* ctx) {
    if (!PDFOperandOk(Slot(ctx, 0))) return PDF_MALFORMED;
    // The scale is applied when w runs, so a later cm does not change a width already set. With a
    // vertical scale of 20, 5 w stores 100.
    ctx->gstate.dLineWidth = PDFParseReal(Slot(ctx, 0)) * ctx->gstate.tmCTM.dScaleY;
    return 1;
}

int GFPDFd(PDFContext* ctx) {
    for (int i = 0; i < 3; ++i)
        if (!PDFOperandOk(Slot(ctx, i))) return PDF_MALFORMED;
    int64_t d1 = PDFTokenToInt(Slot(ctx, 0)), d2 = PDFTokenToInt(Slot(ctx, 1)), ph = PDFTokenToInt(Slot(ctx, 2));
    int32_t style;
    // Only the first two dashes and the phase count. For example, 0 0 0 gives style 1, 3 5 0 gives
    // 4, 3 0 0 and 3 3 0 give 2, and 1 0 0 gives 3.
    if (d1 == 0 && d2 == 0 && ph == 0) style = 1;
    else if (d2 != 0 && d1 != d2) style = 4;
    else if (d1 != 1) style = 2;
    else style = 3;
    ctx->gstate.nLineStyle = style;
    return 1;
}

int GFPDFgs(PDFContext* ctx) {
    const char* name = Slot(ctx, 0);
    if (strlen(name) < 2) return PDF_MALFORMED;
    const PDFResEntry* entry = nullptr;
    if (PDFFindResource(ctx, PDF_RES_EXTGSTATE, name, &entry) != 1) return PDF_MALFORMED;
    int r = GFPDFGetGSInfo(ctx, static_cast<int32_t>(entry->nObj));
    return r;
}

namespace {

// /Font [font-reference size] of a graphics-state dictionary: the font made
// current and the size taken, as Tf does. 1 when there is none or it is done,
// -4 for a malformed value, 0 on a host failure.
int GraphicsStateFont(PDFContext* ctx, const PDFStringBuffer& obj, bool* loaded) {
    *loaded = false;
    PDFTagValue v;
    int r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/Font", obj));
    if (r == 0) return 0;
    if (r != 1 || v.szToken[0] != '[') return r == PDF_MALFORMED ? PDF_MALFORMED : 1;
    const char* end = v.pText + v.nLength;
    const char* next = v.pText;
    char font[PDF_TOKEN_BUF], gen[PDF_TOKEN_BUF], ref[PDF_TOKEN_BUF], size[PDF_TOKEN_BUF];
    char open[PDF_TOKEN_BUF];
    // For [11 0 R 20] the tokens are the bracket, 11, 0, R and 20. Each is copied to a local
    // buffer, so the size is still at hand once reading the font has reused the object buffer.
    if (CPDFGetNextToken(next, &next, open, static_cast<int32_t>(end - next)) != 1 || open[0] != '[') return PDF_MALFORMED;
    if (CPDFGetNextToken(next, &next, font, static_cast<int32_t>(end - next)) != 1 || !PDFOperandOk(font)) return PDF_MALFORMED;
    if (CPDFGetNextToken(next, &next, gen, static_cast<int32_t>(end - next)) != 1 ||
        CPDFGetNextToken(next, &next, ref, static_cast<int32_t>(end - next)) != 1 || strcmp(ref, "R") != 0) {
        return 1;  // not an indirect reference: not read
    }
    if (CPDFGetNextToken(next, &next, size, static_cast<int32_t>(end - next)) != 1 || !PDFOperandOk(size)) return PDF_MALFORMED;
    const int64_t num = PDFTokenToInt(font);
    // A number outside 1 to INT32_MAX is passed as 0. On -4 the size is still taken below; only 0
    // stops here.
    r = CPDFGetFontInfo(ctx, num > 0 && num <= INT32_MAX ? static_cast<int32_t>(num) : 0, "");
    *loaded = true;
    if (r == 0) return 0;
    PDFTextRunState& t = ctx->textRun;
    const double newSize = PDFParseReal(size);
    t.dPrevFontSize = t.dFontSize;
    // Going from size 10 to 20 sets the flag; a previous size of 0 does not.
    if (t.dFontSize != 0 && newSize != t.dFontSize) t.bFontChanged = 1;
    t.dFontSize = newSize;
    return 1;
}

}  // namespace

int GFPDFGetGSInfo(PDFContext* ctx, int32_t objnum) {
    int r = CPDFGetObjInfo(ctx, objnum);
    if (r == PDF_MALFORMED || r == 0) return r;
    if (r != 1) return r;
    // This is a reference to the shared buffer, so after the second read below it shows the
    // dictionary again without being rebound.
    const PDFStringBuffer& obj = ctx->objs.strObject;
    bool fontRead = false;
    r = GraphicsStateFont(ctx, obj, &fontRead);
    // A malformed /Font array ends gs here, before /LW and /D are read; a /Font that is not an
    // array is passed over.
    if (r != 1) return r;
    // Reading the font used the object buffer: the dictionary is read again.
    if (fontRead && (r = CPDFGetObjInfo(ctx, objnum)) != 1) return r;
    PDFTagValue v;
    r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/LW", obj));
    if (r == 0) return 0;
    if (r == 1 && PDFOperandOk(v.szToken)) ctx->gstate.dLineWidth = (PDFParseReal(v.szToken) + 1.0) * ctx->gstate.tmCTM.dScaleY;
    r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/D", obj));
    if (r != 1) return r;
    if (v.szToken[0] != '[') return 1;
    // [dash1 dash2 ...] phase, read as the operands of d.
    auto& ops = ctx->content.aOperands;
    const char* end = v.pText + v.nLength;
    const char* next = v.pText;
    char tok[PDF_TOKEN_BUF];
    if (CPDFGetNextToken(next, &next, tok, static_cast<int32_t>(end - next)) != 1) return PDF_MALFORMED;  // outer [
    const char* inner = next;
    // Looks one token ahead for a second bracket. If there is none, next has not moved and the
    // loop reads that token as the first dash.
    if (CPDFGetNextToken(inner, &inner, tok, static_cast<int32_t>(end - inner)) == 1 && tok[0] == '[') next = inner;
    // Missing dashes count as 0: an empty array with phase 0 gives style 1, and [3] with phase 0
    // gives style 2.
    strcpy(ops[0], "0");
    strcpy(ops[1], "0");
    ops[2][0] = '\0';
    for (int n = 0;; ++n) {
        if (CPDFGetNextToken(next, &next, tok, static_cast<int32_t>(end - next)) != 1) return PDF_MALFORMED;
        if (tok[0] == ']') break;
        if (!PDFOperandOk(tok)) return PDF_MALFORMED;
        // Later dashes are checked but dropped: [3 5 2] with phase 1 reaches GFPDFd as 3, 5 and 1,
        // which is style 4.
        if (n < 2) strcpy(ops[n], tok);
    }
    if (CPDFGetNextToken(next, &next, tok, static_cast<int32_t>(end - next)) != 1) return PDF_MALFORMED;
    if (!PDFOperandOk(tok)) return PDF_MALFORMED;
    strcpy(ops[2], tok);
    return GFPDFd(ctx);
}
