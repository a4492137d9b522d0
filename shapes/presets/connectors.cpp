// Connectors: a straight line, one curve or two curves across the anchor,
// drawn only when the shape has an outline.
#include "shapes/base/units.h"
#include "shapes/presets/preset_frame.h"

namespace shapeforge {
namespace {

// Draws connectors as a two-point polyline or as Bezier segments between opposite corners of the
// anchor. convertConnector chooses the form and computes flip-aware points, which line and curves
// store through this clamp. Both reserve the host's point storage before the object, free it if no
// object can be created, and otherwise attach it before the append.
_GFTPpoint point(int64_t x, int64_t y) { return {clamp32(x), clamp32(y)}; }

int line(PresetFrame& f) {
    _GFTPgfifServices* t = f.out.gfif();
    _GFTPptsList* list = t->GFcreatePtsList(t, 2);
    if (!list) return kNoObject;
    _GFTPobject* o = f.out.create(polylineObjID);
    if (!o) {
        t->GFfreePtsList(t, list);
        return kNoObject;
    }
    list->pts[0] = point(f.X(0), f.Y(0));
    list->pts[1] = point(f.Xr(0), f.Yb(0));
    o->u.polyline.nMode = 0;
    o->u.polyline.pPoints = list;
    return f.out.append(o) ? kDone : kNoObject;
}

// A Bezier object over the given control points, four per segment.
int curves(PresetFrame& f, const Pt* pts, int segments) {
    _GFTPgfifServices* t = f.out.gfif();
    _GFTPbezier* bz = t->GFcreateBezier(t, segments);
    if (!bz) return kNoObject;
    _GFTPobject* o = f.out.create(bezierObjID);
    if (!o) {
        t->GFfreeBezier(t, bz);
        return kNoObject;
    }
    for (int s = 0; s < segments; ++s) {
        // Segments share no storage, so the caller repeats the joining point as the end of one and
        // the start of the next.
        const Pt* p = pts + 4 * s;
        bz->seg[s] = {point(p[0].x, p[0].y), point(p[1].x, p[1].y), point(p[2].x, p[2].y), point(p[3].x, p[3].y)};
    }
    o->u.bezier.pBezier = bz;
    return f.out.append(o) ? kDone : kNoObject;
}

}  // namespace

int convertConnector(PresetFrame& f, uint32_t type) {
    if (f.p.outline.nKind == kFillNone) return kDone;
    switch (type) {
    case 19:
    case 31: return line(f);
    case 36: {
        // Leaves the start horizontally and reaches the end vertically: 2000 x 1000 gives 0, 1000,
        // then 1000, 1000, then 2000, 500 and 2000, 0.
        Pt pts[] = {{f.X(0), f.Y(0)}, {f.cx, f.Y(0)}, {f.Xr(0), f.cy}, {f.Xr(0), f.Yb(0)}};
        return curves(f, pts, 1);
    }
    case 37: {
        // The guide is not pinned, so a value outside 0..100000 puts the middle of the curve
        // outside the anchor. For 25000 on a width of 2000, xm is 500, m1 is 250 and m2 is 1250.
        int64_t xm = f.X(div(f.g(1, 50000) * f.W, 100000)), x0 = f.X(0), x3 = f.Xr(0);
        int64_t m1 = (x0 + xm) / 2, m2 = (x3 + xm) / 2;
        Pt pts[] = {{x0, f.Y(0)}, {m1, f.Y(0)}, {xm, f.Y(f.H / 4)},           {xm, f.cy},
                    {xm, f.cy},   {xm, f.Y(div(3 * f.H, 4))}, {m2, f.Yb(0)}, {x3, f.Yb(0)}};
        return curves(f, pts, 2);
    }
    default: return kNotAppended;  // 38 and 39 keep no geometry
    }
}

}  // namespace shapeforge
