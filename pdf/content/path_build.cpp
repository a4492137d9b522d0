// Path construction: m, l, c, v, y, h, re and n, with curves flattened by the
// host when they are appended.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/saturate.h"
#include "pdf/content/object_queue.h"
#include "pdf/content/operators.h"
#include "pdf/content/paths.h"
#include "pdf/context.h"
#include "pdf/syntax/lexer.h"

namespace {

// PDFPathInit gives these first ten subpaths 100 points each; a subpath added later has no buffer
// until Reserve allocates one for it.
constexpr int32_t kFirstSubpaths = 10;
constexpr int32_t kFirstPoints = 100;
constexpr int32_t kLaterPoints = 16;  // subpaths beyond the first ten start small

const char* Slot(PDFContext* ctx, int i) { return ctx->content.aOperands[i]; }

bool OperandsOk(PDFContext* ctx, int n) {
    for (int i = 0; i < n; ++i)
        if (!PDFOperandOk(Slot(ctx, i))) return false;
    return true;
}

int32_t MilliSlot(PDFContext* ctx, int i) { return PDFMilli(PDFParseReal(Slot(ctx, i))); }

// Room for `more` further points in subpath sp. 1, -4 (path too large), 0.
int Reserve(PDFContext* ctx, PDFSubpath* sp, int64_t more) {
    // The limit applies to the points of the whole path, not of this subpath. Capacity counts
    // points of two int32 each and doubles until it suffices: a full subpath of 100 that needs 101
    // grows to 200, one without a buffer starts at 16. Nothing is appended here, and a failure
    // leaves the subpath as it was.
    PDFGraphicsState& g = ctx->gstate;
    if (g.nPathPoints + more > PDF_MAX_PATH_POINTS) return PDF_MALFORMED;
    int64_t need = int64_t(sp->nLast) + 1 + more;
    if (need <= sp->nCap && sp->pPoints != nullptr) return 1;
    int64_t cap = sp->nCap > 0 ? sp->nCap : kLaterPoints;
    while (cap < need) cap *= 2;
    auto* grown = static_cast<int32_t*>(PDFRealloc(ctx, sp->pPoints, cap * 2 * int64_t(sizeof(int32_t))));
    if (grown == nullptr) return 0;
    sp->pPoints = grown;
    sp->nCap = static_cast<int32_t>(cap);
    return 1;
}

// Has no bounds check, so Reserve must have succeeded for the point first. nLast is the index of
// the last point, -1 when empty, which is why it is raised before the write.
void Append(PDFContext* ctx, PDFSubpath* sp, int32_t x, int32_t y) {
    ++sp->nLast;
    sp->pPoints[2 * sp->nLast] = x;
    sp->pPoints[2 * sp->nLast + 1] = y;
    ++ctx->gstate.nPathPoints;
}

// Makes subpath index usable (the array grows by doubling). 1, -4, 0.
int EnsureSubpath(PDFContext* ctx, int32_t index) {
    PDFGraphicsState& g = ctx->gstate;
    if (index >= PDF_MAX_SUBPATHS) return PDF_MALFORMED;
    if (index < g.nSubpathCap) return 1;
    int64_t cap = g.nSubpathCap > 0 ? int64_t(g.nSubpathCap) * 2 : kFirstSubpaths;
    while (cap <= index) cap *= 2;
    auto* grown = static_cast<PDFSubpath*>(PDFRealloc(ctx, g.pSubpaths, cap * int64_t(sizeof(PDFSubpath))));
    if (grown == nullptr) return 0;
    for (int64_t i = g.nSubpathCap; i < cap; ++i) grown[i] = PDFSubpath{0, -1, nullptr, PDF_NO_ENCLOSING};
    // The array may have moved, so a PDFSubpath pointer taken before this call must be fetched
    // again through Current or by index.
    g.pSubpaths = grown;
    g.nSubpathCap = static_cast<int32_t>(cap);
    return 1;
}

PDFSubpath* Current(PDFContext* ctx) {
    PDFGraphicsState& g = ctx->gstate;
    if (g.nSubpathCur < 0 || g.nSubpathCur >= g.nSubpathCap) return nullptr;
    return &g.pSubpaths[g.nSubpathCur];
}

int MoveTo(PDFContext* ctx, int32_t x, int32_t y) {
    PDFGraphicsState& g = ctx->gstate;
    PDFSubpath* cur = Current(ctx);
    // Only a subpath of two or more points is kept; an empty one, or one holding a lone starting
    // point, is reused. So "0 0 m 5 5 m" leaves a single subpath that starts at 5 5.
    if (cur == nullptr || cur->nLast > 0) {
        int32_t index = g.nSubpathCur + 1;
        int r = EnsureSubpath(ctx, index);
        if (r != 1) return r;
        if (g.nSubpathCur < 0) g.nPathPoints = 0;
        g.nSubpathCur = index;
        cur = &g.pSubpaths[index];
        // Clears the length left by an earlier path, so that the subtraction below takes nothing
        // off the count for a newly entered subpath.
        cur->nLast = -1;
    }
    g.nPathPoints -= cur->nLast + 1;  // a reused subpath gives its points back
    cur->nLast = -1;
    int r = Reserve(ctx, cur, 1);
    if (r != 1) return r;
    Append(ctx, cur, x, y);
    return 1;
}

int Curve(PDFContext* ctx, int kind) {
    if (!OperandsOk(ctx, kind == 'c' ? 6 : 4)) return PDF_MALFORMED;
    PDFSubpath* cur = Current(ctx);
    if (cur == nullptr) return PDF_MALFORMED;
    // After h the current subpath is empty and has no start point; going on would read before its
    // buffer. The curve is dropped and success returned.
    if (cur->nLast < 0) return 1;
    int32_t x0 = cur->pPoints[2 * cur->nLast], y0 = cur->pPoints[2 * cur->nLast + 1];
    int32_t p[6];
    if (kind == 'c') {
        for (int i = 0; i < 6; ++i) p[i] = MilliSlot(ctx, i);
    } else if (kind == 'v') {
        // v gives no first control point: the current point serves as one. For y, below, the
        // second control point coincides with the end point.
        p[0] = x0; p[1] = y0;
        for (int i = 0; i < 4; ++i) p[2 + i] = MilliSlot(ctx, i);
    } else {
        p[0] = MilliSlot(ctx, 0); p[1] = MilliSlot(ctx, 1);
        p[2] = p[4] = MilliSlot(ctx, 2);
        p[3] = p[5] = MilliSlot(ctx, 3);
    }
    return GFPDFBezierConvert(ctx, x0, y0, p[0], p[1], p[2], p[3], p[4], p[5]);
}

}  // namespace

// Looks at the first character only, so empty text and "+5" are refused.
bool PDFOperandOk(const char* text) {
    char c = text[0];
    return (c >= '0' && c <= '9') || c == '-' || c == '.';
}

int32_t PDFMilli(double v) { return docsuite::SaturateFloor<int32_t>(v * 1000.0); }

int PDFPathInit(PDFContext* ctx) {
    PDFGraphicsState& g = ctx->gstate;
    g.nSubpathCur = -1;
    g.nPathPoints = 0;
    // On a later call the buffers already exist, and emptying the path above is all that is
    // needed.
    if (g.pSubpaths != nullptr) return 1;
    if (EnsureSubpath(ctx, 0) != 1) return 0;
    for (int32_t i = 0; i < g.nSubpathCap; ++i) {
        g.pSubpaths[i].pPoints = static_cast<int32_t*>(PDFMalloc(ctx, kFirstPoints * 2 * sizeof(int32_t)));
        if (g.pSubpaths[i].pPoints == nullptr) return 0;
        g.pSubpaths[i].nCap = kFirstPoints;
    }
    return 1;
}

void PDFPathFree(PDFContext* ctx) {
    PDFGraphicsState& g = ctx->gstate;
    // The point buffers go first, since their addresses are held in the array freed next. The null
    // array and zero capacity let PDFPathInit allocate afresh.
    for (int32_t i = 0; i < g.nSubpathCap; ++i) PDFFree(ctx, g.pSubpaths[i].pPoints);
    PDFFree(ctx, g.pSubpaths);
    g.pSubpaths = nullptr;
    g.nSubpathCap = 0;
    g.nSubpathCur = -1;
}

int GFPDFBezierConvert(PDFContext* ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       int32_t x3, int32_t y3) {
    _GFTPgfifServices* t = ctx->pObjServices;
    PDFSubpath* cur = Current(ctx);
    if (cur == nullptr) return PDF_MALFORMED;
    // A Bezier object of the host's only for flattening: it is never queued.
    _GFTPobject* o = PDFNewObject(ctx, bezierObjID);
    if (o == nullptr) return 0;
    _GFTPbezier* b = t->GFcreateBezier(t, 1);
    if (b == nullptr) {
        t->GFdestroyObject(t, o);
        return 0;
    }
    b->nSegments = 1;
    b->seg[0] = {{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}};
    o->u.bezier.pBezier = b;
    _GFTPptsList* list = t->GFbezierToPtsList(t, &o->u.bezier, 0);
    if (list == nullptr) {
        t->GFdestroyObject(t, o);
        return 0;
    }
    int r = 1;
    // The list begins with the curve's start, which the subpath already holds, so copying starts
    // at 1 and room is needed for one point fewer than the list has.
    if (list->nCount > 1) {
        r = Reserve(ctx, cur, int64_t(list->nCount) - 1);
        if (r == 1)
            for (uint32_t i = 1; i < list->nCount; ++i) Append(ctx, cur, list->pts[i].x, list->pts[i].y);
    }
    // Reached also when Reserve fails, so the list and the object are released before its result
    // is passed on.
    t->GFfreePtsList(t, list);
    t->GFdestroyObject(t, o);
    return r;
}

int GFPDFm(PDFContext* ctx) {
    if (!OperandsOk(ctx, 2)) return PDF_MALFORMED;
    return MoveTo(ctx, MilliSlot(ctx, 0), MilliSlot(ctx, 1));
}

int GFPDFl(PDFContext* ctx) {
    if (!OperandsOk(ctx, 2)) return PDF_MALFORMED;
    PDFSubpath* cur = Current(ctx);
    if (cur == nullptr) return PDF_MALFORMED;
    int r = Reserve(ctx, cur, 1);
    if (r != 1) return r;
    Append(ctx, cur, MilliSlot(ctx, 0), MilliSlot(ctx, 1));
    return 1;
}

int GFPDFc(PDFContext* ctx) { return Curve(ctx, 'c'); }
int GFPDFv(PDFContext* ctx) { return Curve(ctx, 'v'); }
int GFPDFy(PDFContext* ctx) { return Curve(ctx, 'y'); }

int GFPDFh(PDFContext* ctx) {
    PDFGraphicsState& g = ctx->gstate;
    PDFSubpath* cur = Current(ctx);
    if (cur == nullptr) return PDF_MALFORMED;
    // Returning early keeps a repeated h from opening one empty subpath after another.
    if (cur->nLast < 0) return 1;
    int32_t fx = cur->pPoints[0], fy = cur->pPoints[1];
    // A subpath that already ends at its start gets no duplicate point.
    if (cur->pPoints[2 * cur->nLast] != fx || cur->pPoints[2 * cur->nLast + 1] != fy) {
        int r = Reserve(ctx, cur, 1);
        if (r != 1) return r;
        Append(ctx, cur, fx, fy);
    }
    // Closing always moves on to a fresh, empty subpath, so what follows cannot extend the closed
    // one. Painting steps back over it if nothing was added.
    int32_t index = g.nSubpathCur + 1;
    int r = EnsureSubpath(ctx, index);
    if (r != 1) return r;
    g.nSubpathCur = index;
    g.pSubpaths[index].nLast = -1;
    return 1;
}

int GFPDFre(PDFContext* ctx) {
    if (!OperandsOk(ctx, 4)) return PDF_MALFORMED;
    double x = PDFParseReal(Slot(ctx, 0)), y = PDFParseReal(Slot(ctx, 1)), w = PDFParseReal(Slot(ctx, 2)), h = PDFParseReal(Slot(ctx, 3));
    int r = MoveTo(ctx, PDFMilli(x), PDFMilli(y));
    if (r != 1) return r;
    PDFSubpath* cur = Current(ctx);
    r = Reserve(ctx, cur, 3);
    if (r != 1) return r;
    // Corners are added as reals before conversion, so the width is not rounded by itself: x and w
    // of 0.0006 give 1, where converting each first would give 0 + 0.
    Append(ctx, cur, PDFMilli(x + w), PDFMilli(y));
    Append(ctx, cur, PDFMilli(x + w), PDFMilli(y + h));
    Append(ctx, cur, PDFMilli(x), PDFMilli(y + h));
    // h adds the fifth point that closes the rectangle and opens the next subpath, which is how
    // successive rectangles stay separate.
    return GFPDFh(ctx);
}

int GFPDFn(PDFContext* ctx) {
    ctx->gstate.nSubpathCur = -1;
    ctx->gstate.nPathPoints = 0;
    return 1;
}
