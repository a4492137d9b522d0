// The basic preset shapes: ellipse, stars and seals, triangles, diamond,
// parallelogram, trapezoid, hexagon, octagon, plus, chevron, home plate,
// corner, regular polygons and the dodecagon.
#include <cmath>
#include <cstring>

#include "shapes/base/units.h"
#include "shapes/presets/preset_frame.h"

namespace shapeforge {
namespace {

// Turns the basic presets into objects appended to the frame's pending list. A converter reads its
// guides, scales them by the smaller side ss, and places vertices through the frame's X, Xr, Y and
// Yb, or on the raw sides where a flip would change nothing. T lies above B, so y grows upward.
// Stars and seals take another path: starOf sends a row of kStars to the host and passes the
// points it returns on to the list. Converters that test empty() first report kDone for an anchor
// without width or height and append nothing.
struct StarRow {
    uint32_t type;
    uint32_t kind;
    uint32_t points;
    double ratio;
};
// The host draws stars and seals; 0 lets it choose the count or the ratio.
constexpr StarRow kStars[] = {
    {12, 0, 0, 0.0}, {57, 3, 4, 0.8}, {58, 3, 8, 0.0}, {59, 3, 16, 0.0},
    {60, 3, 24, 0.0}, {61, 3, 32, 0.0}, {72, 2, 12, 0.0}, {73, 2, 12, 0.0},
};

// The record is freed right after the host call, before the result is looked at, so no return path
// below has to release it. The box is the raw anchor, so flips do not mirror a star.
int starOf(PresetFrame& f, const StarRow& row) {
    _GFTPgfifServices* t = f.out.gfif();
    auto* rec = static_cast<GFstarParams*>(t->GFmalloc(t, sizeof(GFstarParams)));
    if (!rec) return kNoObject;
    // Fields not set below reach the host as zero, whatever the allocation held.
    memset(rec, 0, sizeof *rec);
    rec->rcBox[0] = clamp32(f.L);
    rec->rcBox[1] = clamp32(f.B);
    rec->rcBox[2] = clamp32(f.R);
    rec->rcBox[3] = clamp32(f.T);
    rec->nKind = row.kind;
    rec->nPoints = row.points;
    rec->dRatio = row.ratio;
    // The service is optional: a host table without it leaves the list null, which ends in
    // kNoObject.
    _GFTPptsList* list = t->GFstarToPtsList ? t->GFstarToPtsList(t, rec) : nullptr;
    t->GFfree(t, rec);
    // A list without points still has to be given back to the host here, as it never reaches the
    // pending list.
    if (!list || list->nCount == 0) {
        if (list) t->GFfreePtsList(t, list);
        return kNoObject;
    }
    return f.out.polygon(list) == kDone ? kDone : kNoObject;
}

// Positions of a polygon converter as doubles rounded into points.
int64_t at(double v) { return rnd(v); }

}  // namespace

// Only exactly equal sides give a circle: 1000 x 1000 has centre 500, 500 and radius 500, while
// 1001 x 1000 is already an ellipse.
int convertEllipse(PresetFrame& f) {
    if (f.W == f.H) {
        _GFTPobject* o = f.out.create(circleObjID);
        if (!o) return kNoObject;
        o->u.circle.ptCenter = {clamp32(f.cx), clamp32(f.cy)};
        o->u.circle.nRadius = clamp32(f.W / 2);
        return f.out.append(o) ? kDone : kNoObject;
    }
    _GFTPobject* o = f.out.create(ellipseObjID);
    if (!o) return kNoObject;
    o->u.ellipse.ptCenter = {clamp32(f.cx), clamp32(f.cy)};
    // Axis ends are absolute points on the outline, not lengths: for 1001 x 1000 they are 500,
    // 1000 and 1000, 500, the half width being truncated.
    o->u.ellipse.ptAxis1 = {clamp32(f.cx), clamp32(f.cy + f.H / 2)};
    o->u.ellipse.ptAxis2 = {clamp32(f.cx + f.W / 2), clamp32(f.cy)};
    return f.out.append(o) ? kDone : kNoObject;
}

// Relies on the row for type 12 staying first in kStars.
int convertStar(PresetFrame& f) { return starOf(f, kStars[0]); }

int convertSeal(PresetFrame& f, uint32_t type) {
    for (const StarRow& row : kStars)
        if (row.type == type) return starOf(f, row);
    return kNoObject;
}

// Type 5 has its apex over the middle, type 6 over the left side, or the right side when flipped.
// With 1000 x 500 and an inset of 8, type 5 gives 500, 492, then 8, 8 and 992, 8.
int convertTriangle(PresetFrame& f, uint32_t type) {
    int64_t o = type == 5 ? f.W / 2 : 0, t = f.t;
    Pt pts[] = {{f.X(o), f.Y(t)}, {f.X(t), f.Yb(t)}, {f.Xr(t), f.Yb(t)}, {f.X(o), f.Y(t)}};
    return f.polygon(pts);
}

// Side midpoints of the anchor, without inset; both flips map the figure onto itself, so they are
// not consulted.
int convertDiamond(PresetFrame& f) {
    Pt pts[] = {{f.L, f.cy}, {f.cx, f.T}, {f.R, f.cy}, {f.cx, f.B}, {f.L, f.cy}};
    return f.polygon(pts);
}

int convertParallelogram(PresetFrame& f) {
    if (f.empty()) return kDone;
    // The guide counts in 1/100000 of the smaller side, and its limit lets the slant reach the
    // full width. For 3000 x 1000 the limit is 300000, and the default 25000 gives a slant of 250.
    int64_t a = pin(f.g(0, 25000), div(f.W * 100000, f.ss)), t = f.t;
    // The slant takes at most the width inside the insets: a larger one would
    // carry its corners out of the anchor by the inset.
    int64_t o = std::min(div(a * f.ss, 100000), f.W - 2 * t);
    Pt pts[] = {{f.X(t), f.Yb(t)}, {f.Xr(t + o), f.Yb(t)}, {f.Xr(t), f.Y(t)}, {f.X(t + o), f.Y(t)}, {f.X(t), f.Yb(t)}};
    return f.polygon(pts);
}

int convertTrapezoid(PresetFrame& f) {
    if (f.empty()) return kDone;
    // Half the parallelogram's limit, because both sides slant: at the limit o is half the width
    // and the top edge shrinks to a point instead of crossing over.
    int64_t a = pin(f.g(0, 25000), div(f.W * 50000, f.ss)), o = div(a * f.ss, 100000), t = f.t;
    Pt pts[] = {{f.X(o), f.Y(t)}, {f.X(t), f.Yb(t)}, {f.Xr(t), f.Yb(t)}, {f.Xr(o), f.Y(t)}, {f.X(o), f.Y(t)}};
    return f.polygon(pts);
}

int convertHexagon(PresetFrame& f) {
    // The cut is fixed at a quarter of the smaller side, as no guide is read: 250 for 2000 x 1000.
    int64_t c = std::min(f.H / 4, f.W / 4), t = f.t;
    Pt pts[] = {{f.X(c), f.Y(t)},      {f.X(t), f.cy},  {f.X(c), f.Yb(t)}, {f.Xr(c), f.Yb(t)},
                {f.Xr(t), f.cy}, {f.Xr(c), f.Y(t)}, {f.X(c), f.Y(t)}};
    return f.polygon(pts);
}

int convertOctagon(PresetFrame& f) {
    // One cut serves both directions, so the corners are cut at 45 degrees apart from the inset;
    // for 900 x 600 it is 200.
    int64_t c = std::min(f.W / 3, f.H / 3), t = f.t;
    int64_t L = f.L, R = f.R, T = f.T, B = f.B;
    Pt pts[] = {{L + c, T - t}, {L + t, T - c}, {L + t, B + c}, {L + c, B + t}, {R - c, B + t},
                {R - t, B + c}, {R - t, T - c}, {R - c, T - t}, {L + c, T - t}};
    return f.polygon(pts);
}

int convertPlus(PresetFrame& f) {
    if (f.empty()) return kDone;
    // A fixed margin, whatever the line; at most half the smaller side, as the inset.
    const int64_t m = std::min<int64_t>(8, f.ss / 2);
    // The guide is held to 0..50000. A guide of 70000 on 1000 x 1000 becomes 50000, o is 500, and
    // the arms are reduced to lines through the centre.
    int64_t a = f.has(0) ? std::clamp<int64_t>(f.g(0, 0), 0, 50000) : 25000, o = div(f.ss * a, 100000);
    int64_t L = f.L, R = f.R, T = f.T, B = f.B;
    Pt pts[] = {{L + o, T - m}, {L + o, T - o}, {L + m, T - o}, {L + m, B + o}, {L + o, B + o},
                {L + o, B + m}, {R - o, B + m}, {R - o, B + o}, {R - m, B + o}, {R - m, T - o},
                {R - o, T - o}, {R - o, T - m}, {L + o, T - m}};
    return f.polygon(pts);
}

int convertChevron(PresetFrame& f) {
    if (f.empty()) return kDone;
    // x1 is both the depth of the notch and the length of the point: 500 for 2000 x 1000 by
    // default, with the notch at 500 and the shoulders at 1500.
    int64_t a = pin(f.g(1, 50000), div(f.W * 100000, f.ss)), x1 = div(a * f.ss, 100000), t = f.t;
    Pt pts[] = {{f.X(t), f.T - t}, {f.Xr(x1), f.T - t}, {f.Xr(t), f.cy},
                {f.Xr(x1), f.B + t}, {f.X(t), f.B + t}, {f.X(x1), f.cy}};
    return f.polygon(pts);
}

int convertHomePlate(PresetFrame& f) {
    if (f.empty()) return kDone;
    // o is the length of the point. Unlike the chevron, the vertices sit on the anchor itself
    // without inset: 2000 x 1000 has shoulders at 1500 and its tip at 2000, 500.
    int64_t a = pin(f.g(0, 50000), div(f.W * 100000, f.ss)), o = div(a * f.ss, 100000);
    Pt pts[] = {{f.X(0), f.Yb(0)}, {f.X(0), f.Y(0)}, {f.Xr(o), f.Y(0)}, {f.Xr(0), f.cy}, {f.Xr(o), f.Yb(0)}, {f.X(0), f.Yb(0)}};
    return f.polygon(pts);
}

int convertCorner(PresetFrame& f) {
    if (f.empty()) return kDone;
    // Guide 1 is the height of the leg along the bottom, limited by the anchor's height; guide 2
    // is the width of the leg at the left, limited by its width. Both default to half the smaller
    // side.
    int64_t a1 = pin(f.g(1, 50000), div(f.H * 100000, f.ss)), a2 = pin(f.g(2, 50000), div(f.W * 100000, f.ss));
    int64_t dy = rnd(double(a1) * double(f.ss) / 100000.0), dx = rnd(double(a2) * double(f.ss) / 100000.0), t = f.t;
    Pt pts[] = {{f.X(t), f.Y(t)}, {f.X(dx), f.Y(t)}, {f.X(dx), f.Yb(dy)}, {f.Xr(t), f.Yb(dy)}, {f.Xr(t), f.Yb(t)}, {f.X(t), f.Yb(t)}};
    return f.polygon(pts);
}

// Walks a circle of radius W / 2 and scales its heights by the aspect k. Five and seven corners
// start at the top centre, ten at the right end: a pentagon on 1000 x 1000 begins at 500, 1000.
// The empty test must come first, since k divides by the width.
int convertRegularPolygon(PresetFrame& f, int corners) {
    if (f.empty()) return kDone;
    constexpr double kQuarterTurn = 1.5707963267950003;
    constexpr double kTurn = 6.28318530718;
    double r = double(f.W) * 0.5, k = double(f.H) / double(f.W);
    double angle = corners == 10 ? 0.0 : kQuarterTurn;
    // Room for ten corners and the closing point; a larger count would write past the end.
    Pt pts[11];
    for (int i = 0; i < corners; ++i, angle += kTurn / corners)
        pts[i] = {at(std::cos(angle) * r + double(f.cx)), at(std::sin(angle) * r * k + double(f.cy))};
    // Copied rather than computed, so that the summed angle's rounding cannot leave the outline
    // open.
    pts[corners] = pts[0];
    return f.out.polygon(pts, size_t(corners) + 1);
}

// Has no empty test: an anchor without width still yields 13 points, all on one vertical line. For
// a height of 1000 the upper ones lie at 634, 866 and 1000.
int convertDodecagon(PresetFrame& f) {
    constexpr double kNear = 0.267949, kFar = 0.732051;
    double r = double(f.W) * 0.5, k = double(f.H) / double(f.W), a = kNear * r, b = kFar * r;
    // The vertical offsets k a, k b and k r; on an anchor without width the
    // aspect is infinite and they are taken from the height alone.
    double ry = double(f.H) * 0.5;
    double ka = f.W ? k * a : kNear * ry, kb = f.W ? k * b : kFar * ry, kr = f.W ? k * r : ry;
    double cx = double(f.cx), cy = double(f.cy);
    const double xy[12][2] = {{cx + r, cy + ka}, {cx + b, cy + kb}, {cx + a, cy + kr}, {cx - a, cy + kr},
                              {cx - b, cy + kb}, {cx - r, cy + ka}, {cx - r, cy - ka}, {cx - b, cy - kb},
                              {cx - a, cy - kr}, {cx + a, cy - kr}, {cx + b, cy - kb}, {cx + r, cy - ka}};
    Pt pts[13];
    for (int i = 0; i < 12; ++i) pts[i] = {at(xy[i][0]), at(xy[i][1])};
    pts[12] = pts[0];
    return f.polygon(pts);
}

}  // namespace shapeforge
