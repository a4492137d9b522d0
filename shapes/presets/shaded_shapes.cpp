// Shapes that look three-dimensional: cube, bevel, can and folded corner.
// Their faces are shaded by further fill attributes between them, the
// shape's fill shifted in brightness.
#include <cstdlib>

#include "shapes/base/units.h"
#include "shapes/output/attributes.h"
#include "shapes/output/point_lists.h"
#include "shapes/presets/preset_frame.h"

namespace shapeforge {
namespace {

// The size guide of the bevel, can and folded corner: pinned to m when given,
// else the smaller of 25000 and m.
int64_t sizeGuide(const PresetFrame& f, int64_t m) { return f.has(0) ? pin(f.g(0, 0), m) : std::min<int64_t>(25000, m); }

// The bevel's edge and the folded corner's fold are measured on the smaller
// side on both axes: half of it at most, or the edges would pass each other
// (and the fold leave the anchor) on an anchor wider than tall.
constexpr int64_t kHalfSmallerSide = 50000;

_GFTPpoint point(int64_t x, int64_t y) { return {clamp32(x), clamp32(y)}; }

}  // namespace

int convertCube(PresetFrame& f) {
    if (f.empty()) return kDone;
    int64_t a = f.has(0) ? std::clamp<int64_t>(f.g(0, 0), 0, 100000) : 25000, d = div(a * f.ss, 100000), t = f.t;
    Pt front[] = {{f.Xr(d), f.Y(d)}, {f.Xr(d), f.Yb(t)}, {f.X(t), f.Yb(t)}, {f.X(t), f.Y(d)}};
    if (int r = f.polygon(front)) return r;
    if (int r = convertFillAttObj(f.out, f.shape, 20)) return r;
    Pt top[] = {{f.Xr(d), f.Y(d)}, {f.X(t), f.Y(d)}, {f.X(d), f.Y(t)}, {f.Xr(t), f.Y(t)}};
    if (int r = f.polygon(top)) return r;
    if (int r = convertFillAttObj(f.out, f.shape, -30)) return r;
    Pt side[] = {{f.Xr(t), f.Y(t)}, {f.Xr(t), f.Yb(d)}, {f.Xr(d), f.Yb(t)}, {f.Xr(d), f.Y(d)}};
    return f.polygon(side);
}

int convertBevel(PresetFrame& f) {
    if (f.empty()) return kDone;
    int64_t d = div(sizeGuide(f, kHalfSmallerSide) * f.ss, 100000);
    Pt centre[] = {{f.X(d), f.Yb(d)}, {f.Xr(d), f.Yb(d)}, {f.Xr(d), f.Y(d)}, {f.X(d), f.Y(d)}};
    if (int r = f.polygon(centre)) return r;
    struct Face {
        int delta;
        Pt pts[4];
    };
    const Face faces[] = {
        {30, {{f.X(d), f.Yb(d)}, {f.X(d), f.Y(d)}, {f.X(0), f.Y(0)}, {f.X(0), f.Yb(0)}}},       // near side
        {15, {{f.X(d), f.Y(d)}, {f.Xr(d), f.Y(d)}, {f.Xr(0), f.Y(0)}, {f.X(0), f.Y(0)}}},       // top
        {-30, {{f.X(d), f.Yb(d)}, {f.Xr(d), f.Yb(d)}, {f.Xr(0), f.Yb(0)}, {f.X(0), f.Yb(0)}}},  // bottom
        {-60, {{f.Xr(d), f.Yb(d)}, {f.Xr(d), f.Y(d)}, {f.Xr(0), f.Y(0)}, {f.Xr(0), f.Yb(0)}}},  // far side
    };
    for (const Face& face : faces) {
        if (int r = convertFillAttObj(f.out, f.shape, face.delta)) return r;
        if (int r = f.polygon(face.pts)) return r;
    }
    return kDone;
}

int convertCan(PresetFrame& f) {
    if (f.empty()) return kDone;
    _GFTPgfifServices* t = f.out.gfif();
    int64_t r = div(sizeGuide(f, div(f.H * 50000, f.ss)) * f.ss, 200000);  // half the cap's height
    // The lower edge: half an ellipse from the left end to the right end,
    // through the side away from the second axis end.
    GFellArcPayload arc{};
    arc.ptCenter = point(f.cx, f.Yb(r));
    arc.ptAxis1 = point(f.L, f.Yb(r));
    arc.ptAxis2 = point(f.cx, f.Yb(2 * r));
    arc.ptStart = point(f.L - f.cx, 0);
    arc.ptEnd = point(f.cx - f.L, 0);
    _GFTPptsList* edge = r > 0 && t->GFellArcToPtsList ? t->GFellArcToPtsList(t, &arc) : nullptr;
    if (edge && edge->nCount == 0) {
        t->GFfreePtsList(t, edge);
        edge = nullptr;
    }
    if (edge) {
        // The body runs from the arc's right end to the top edge's: the arc
        // goes from left to right, whichever way the host traced it.
        if (std::llabs(int64_t(edge->pts[0].x) - f.R) < std::llabs(int64_t(edge->pts[0].x) - f.L)) reversePtsList(edge);
    } else {
        // A flat cap (or one a point wide) has no arc: the lower edge is straight.
        edge = t->GFcreatePtsList(t, 2);
        if (!edge) return kNoObject;
        edge->pts[0] = point(f.L, f.Yb(r));
        edge->pts[1] = point(f.R, f.Yb(r));
    }
    _GFTPptsList* top = t->GFcreatePtsList(t, 2);
    if (!top) {
        t->GFfreePtsList(t, edge);
        return kNoObject;
    }
    top->pts[0] = point(f.R, f.Y(r));
    top->pts[1] = point(f.L, f.Y(r));
    _GFTPptsList* body = addPtsList(t, edge, top);
    t->GFfreePtsList(t, top);
    if (int res = f.out.polygon(body)) return res;
    if (int res = convertFillAttObj(f.out, f.shape, 20)) return res;
    _GFTPobject* cap = f.out.create(ellipseObjID);
    if (!cap) return kNoObject;
    cap->u.ellipse.ptCenter = point(f.cx, f.Y(r));
    cap->u.ellipse.ptAxis1 = point(f.L, f.Y(r));
    cap->u.ellipse.ptAxis2 = point(f.cx, f.Y(2 * r));
    return f.out.append(cap) ? kDone : kNoObject;
}

int convertFoldedCorner(PresetFrame& f) {
    if (f.empty()) return kDone;
    _GFTPgfifServices* t = f.out.gfif();
    int64_t a = sizeGuide(f, kHalfSmallerSide), d = div(a * f.ss, 100000), q = div(a * f.ss, 400000), m = f.t;
    Pt page[] = {{f.X(m), f.Y(m)}, {f.X(m), f.Yb(m)}, {f.Xr(d), f.Yb(m)}, {f.Xr(m), f.Yb(d)}, {f.Xr(m), f.Y(m)}};
    if (int r = f.polygon(page)) return r;
    if (int r = convertFillAttObj(f.out, f.shape, -30)) return r;
    // The fold: its corner, then the curve of the turned-over edge.
    Pt corner[] = {{f.Xr(d), f.Yb(m)}};
    _GFTPptsList* fold = f.out.points(corner, 1);
    if (!fold) return kNoObject;
    _GFTPbezier* bz = t->GFcreateBezier(t, 1);
    if (!bz) {
        t->GFfreePtsList(t, fold);
        return kNoObject;
    }
    double dd = double(d);
    int64_t e1 = rnd(0.1 * dd), e2 = rnd(0.35 * dd), e3 = rnd(0.18 * dd);
    bz->seg[0] = {point(f.Xr(d - q), f.Yb(d)), point(f.Xr(d - q - e1), f.Yb(d - e3)), point(f.Xr(m + e2), f.Yb(d - e3)),
                  point(f.Xr(m), f.Yb(d))};
    GFbezierPayload holder{bz};
    _GFTPptsList* curve = t->GFbezierToPtsList ? t->GFbezierToPtsList(t, &holder, 0) : nullptr;
    t->GFfreeBezier(t, bz);
    if (!curve) {
        t->GFfreePtsList(t, fold);
        return kNoObject;
    }
    _GFTPptsList* joined = addPtsList(t, fold, curve);
    t->GFfreePtsList(t, curve);
    return f.out.polygon(joined);
}

}  // namespace shapeforge
