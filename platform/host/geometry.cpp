// The host's geometry services: Bezier flattening, arcs and ellipses turned
// into point lists, circular arcs in elliptical form, and matrices.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/host/host_state.h"

namespace gfhost {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Used when the caller asks for no positive step count.
constexpr int kStepsPerCurve = 16;      // points per Bezier segment
constexpr int kStepsPerTurn = 72;       // points per full ellipse

// The list comes from the services table, so it must be released through that table as well. Null
// when the table gives no list.
_GFTPptsList* makeList(_GFTPgfifServices* t, const std::vector<_GFTPpoint>& pts) {
    _GFTPptsList* l = t->GFcreatePtsList(t, int32_t(pts.size()));
    if (l) std::copy(pts.begin(), pts.end(), l->pts);
    return l;
}

// Weights the four points by the cubic Bernstein polynomials. At u = 0.5 the weights are 1/8, 3/8,
// 3/8 and 1/8, so x values 0, 40, 80, 80 give 55. At u = 1 only the end point has weight, so a
// segment finishes exactly on it.
_GFTPpoint bezierAt(const _GFTPbezierSeg& s, double u) {
    double v = 1 - u;
    double a = v * v * v, b = 3 * u * v * v, c = 3 * u * u * v, d = u * u * u;
    return {clampRound(a * s.ptStart.x + b * s.ptCtrl1.x + c * s.ptCtrl2.x + d * s.ptEnd.x),
            clampRound(a * s.ptStart.y + b * s.ptCtrl1.y + c * s.ptCtrl2.y + d * s.ptEnd.y)};
}

_GFTPptsList* bezierToPts(_GFTPgfifServices* t, GFbezierPayload* payload, int32_t nSteps) {
    if (!payload || !payload->pBezier || payload->pBezier->nSegments == 0) return nullptr;
    const _GFTPbezier* b = payload->pBezier;
    // A requested count is capped at 1024 per segment, which bounds the size of the list.
    int steps = nSteps > 0 ? std::min(nSteps, 1024) : kStepsPerCurve;
    std::vector<_GFTPpoint> pts;
    pts.reserve(size_t(b->nSegments) * size_t(steps) + 1);
    pts.push_back(b->seg[0].ptStart);
    for (uint32_t i = 0; i < b->nSegments; ++i) {
        const _GFTPbezierSeg& s = b->seg[i];
        // Joined segments share a point, which is already in the list as the end of the previous
        // one. Only a gap adds the new start: two segments of 16 steps give 33 points when joined
        // and 34 when apart.
        if (i > 0 && (s.ptStart.x != pts.back().x || s.ptStart.y != pts.back().y)) pts.push_back(s.ptStart);
        for (int k = 1; k <= steps; ++k) pts.push_back(bezierAt(s, double(k) / steps));
    }
    return makeList(t, pts);
}

// An ellipse in the frame of its two half-axes u and v around centre c:
// p(θ) = c + cos θ·u + sin θ·v.
struct EllipseFrame {
    double cx, cy, ux, uy, vx, vy;
    _GFTPpoint at(double th) const {
        return {clampRound(cx + std::cos(th) * ux + std::sin(th) * vx), clampRound(cy + std::cos(th) * uy + std::sin(th) * vy)};
    }
    // Parameter of the radial through point p.
    double param(_GFTPpoint p) const {
        // Solves p - c = c·u + s·v by Cramer's rule. The point need not lie on the ellipse, since
        // atan2 uses only the direction of (c, s): with u = (10, 0), v = (0, 5) and p 20 above the
        // centre, det is 50, c is 0, s is 4 and the result is π/2. Parallel or zero half-axes make
        // det 0 and give 0.
        double det = ux * vy - uy * vx;
        if (det == 0) return 0;
        double dx = p.x - cx, dy = p.y - cy;
        double c = (dx * vy - dy * vx) / det;
        double s = (ux * dy - uy * dx) / det;
        return std::atan2(s, c);
    }
    // Sign of the frame's orientation: anticlockwise (y up) is increasing θ
    // when u × v is positive.
    double orientation() const { return (ux * vy - uy * vx) >= 0 ? 1.0 : -1.0; }
};

EllipseFrame frameOf(_GFTPpoint c, _GFTPpoint a1, _GFTPpoint a2) {
    // The differences are taken in double, so distant 32-bit coordinates cannot overflow.
    EllipseFrame f{double(c.x), double(c.y), double(a1.x) - c.x, double(a1.y) - c.y, double(a2.x) - c.x, double(a2.y) - c.y};
    // Axis-aligned ellipses given with one axis end above the centre: the x
    // half-axis is the horizontal one.
    bool aligned = (a1.x == c.x || a1.y == c.y) && (a2.x == c.x || a2.y == c.y);
    if (aligned) {
        // Whichever axis end differs from the centre in x supplies rx. With the centre at 0, a1 =
        // (0, 30) and a2 = (50, 0) give rx = 50 and ry = 30. Both are lengths, so orientation() is
        // then +1.
        double rx = a1.x != c.x ? std::fabs(double(a1.x) - c.x) : std::fabs(double(a2.x) - c.x);
        double ry = a1.x != c.x ? std::fabs(double(a2.y) - c.y) : std::fabs(double(a1.y) - c.y);
        f = {double(c.x), double(c.y), rx, 0, 0, ry};
    }
    return f;
}

// Runs anticlockwise (y up) from start to end, as dir makes up for a mirrored frame. The first and
// last points are taken on the ellipse at the parameters of start and end, not copied from them.
std::vector<_GFTPpoint> arcPoints(const EllipseFrame& f, _GFTPpoint start, _GFTPpoint end) {
    double t0 = f.param(start), t1 = f.param(end);
    double dir = f.orientation();
    // The loop below brings the sweep into the range above 0 up to 2π, so equal start and end give
    // a full turn rather than an empty arc.
    double sweep = (t1 - t0) * dir;
    while (sweep <= 0) sweep += 2 * kPi;
    // A quarter turn gives 0.25 * 72 = 18 steps and so 19 points; very short arcs still get 2
    // steps.
    int n = std::max(2, int(std::ceil(sweep / (2 * kPi) * kStepsPerTurn)));
    std::vector<_GFTPpoint> pts;
    // Holds the n + 1 arc points and leaves room for the centre that clsEllArcToPolygon may
    // append.
    pts.reserve(size_t(n) + 3);
    for (int k = 0; k <= n; ++k) pts.push_back(f.at(t0 + dir * sweep * k / n));
    return pts;
}

// Builds only polylines and polygons: an id other than polylineObjID is filled in as a polygon. If
// the list cannot be made, the new object is destroyed again, so the caller gets either a complete
// object or null.
_GFTPobject* pointsObject(_GFTPgfifServices* t, uint32_t id, const std::vector<_GFTPpoint>& pts) {
    _GFTPobject* o = t->GFcreateObject(t, id);
    if (!o) return nullptr;
    _GFTPptsList* l = makeList(t, pts);
    if (!l) {
        t->GFdestroyObject(t, o);
        return nullptr;
    }
    if (id == polylineObjID) {
        o->u.polyline.nMode = 0;
        o->u.polyline.pPoints = l;
    } else {
        o->u.polygon.pPoints = l;
    }
    return o;
}

// Set by installGeometrySlots, which must run before any conversion. With several tables the one
// installed last is used.
_GFTPgfifServices* g_table = nullptr;  // conversions take the drawing context, not the table

// On null the copy is still the caller's. The payload reference a points into the copy, so the
// points are computed before the copy is destroyed.
_GFTPobject* ellArcToPolyline(GFdrawContext, _GFTPobject* copy) {
    if (!copy || copy->objectID != ellArcObjID) return nullptr;
    const GFellArcPayload& a = copy->u.ellArc;
    auto pts = arcPoints(frameOf(a.ptCenter, a.ptAxis1, a.ptAxis2), a.ptStart, a.ptEnd);
    _GFTPobject* r = pointsObject(g_table, polylineObjID, pts);
    if (r) g_table->GFdestroyObject(g_table, copy);  // the copy is consumed only on success
    return r;
}

// For a chord the arc points suffice, because the polygon's closing edge joins the last one to the
// first.
_GFTPobject* clsEllArcToPolygon(GFdrawContext, _GFTPobject* copy) {
    if (!copy || copy->objectID != ellArcCloseObjID) return nullptr;
    const GFellArcClosePayload& a = copy->u.ellArcClose;
    auto pts = arcPoints(frameOf(a.ptCenter, a.ptAxis1, a.ptAxis2), a.ptStart, a.ptEnd);
    if (!a.bChord) pts.push_back(a.ptCenter);  // a pie closes through the centre
    _GFTPobject* r = pointsObject(g_table, polygonObjID, pts);
    if (r) g_table->GFdestroyObject(g_table, copy);  // the copy is consumed only on success
    return r;
}

_GFTPobject* ellipseToPolygon(GFdrawContext, _GFTPobject* copy) {
    if (!copy || copy->objectID != ellipseObjID) return nullptr;
    const GFellipsePayload& e = copy->u.ellipse;
    EllipseFrame f = frameOf(e.ptCenter, e.ptAxis1, e.ptAxis2);
    std::vector<_GFTPpoint> pts;
    // Stops one step short of the full turn, as the polygon closes itself and the first point
    // would otherwise appear twice.
    for (int k = 0; k < kStepsPerTurn; ++k) pts.push_back(f.at(2 * kPi * k / kStepsPerTurn));
    _GFTPobject* r = pointsObject(g_table, polygonObjID, pts);
    if (r) g_table->GFdestroyObject(g_table, copy);  // the copy is consumed only on success
    return r;
}

void cirArcToEllArc(const GFcirArcPayload* arc, GFellArcParams* out) {
    if (!arc || !out) return;
    out->ptCenter = arc->ptCenter;
    // The sign of the radius is dropped, while the angles pass through unchanged.
    out->nRadiusX = out->nRadiusY = std::abs(arc->nRadius);
    out->dStartAngle = arc->dStartAngle;
    out->dEndAngle = arc->dEndAngle;
    out->bChord = 0;
}
void clsCirArcToEllArc(const GFcirArcPayload* arc, GFellArcParams* out) {
    // Has to come first, since it sets bChord to 0.
    cirArcToEllArc(arc, out);
    if (arc && out) out->bChord = arc->bChord;
}

void matrixIdentity(TransformRecord* m) {
    if (!m) return;
    memset(m, 0, sizeof(*m));
    m->m[0][0] = m->m[1][1] = m->m[2][2] = 1.0;
    m->dScaleX = m->dScaleY = 1.0;
}

void matrixSet(TransformRecord* m, double a, double b, double c, double d, double e, double f) {
    if (!m) return;
    m->m[0][0] = a; m->m[0][1] = b; m->m[0][2] = 0;
    m->m[1][0] = c; m->m[1][1] = d; m->m[1][2] = 0;
    m->m[2][0] = e; m->m[2][1] = f; m->m[2][2] = 1;
    // The rotation is the direction of the first row, brought into 0 to below 360: a = 0, b = -1
    // gives -90 and so 270. A tiny negative angle can round to exactly 360 when 360 is added,
    // which the second test turns into 0.
    double rot = std::atan2(b, a) * 180.0 / kPi;
    if (rot < 0) rot += 360.0;
    if (rot >= 360.0) rot -= 360.0;
    m->dRotation = rot;
    m->nRoundE = clampRound(e);
    m->nRoundF = clampRound(f);
    m->dScaleX = std::hypot(a, b);
    m->dScaleY = std::hypot(c, d);
    // A negative determinant means the axes are mirrored: a = -1, d = 1 gives 1.
    m->nMirror = (a * d - b * c) < 0 ? 1 : 0;
}

// The matrix followed by a further step (row vectors: M' = M * S).
void composeAfter(TransformRecord* m, double a, double b, double c, double d, double e, double f) {
    // x refers to the matrix itself, so all six products must be complete before matrixSet
    // overwrites it. The old offset goes through the step too: a translation by 10 followed by a
    // scale of 2 ends at 20.
    const double (&x)[3][3] = m->m;
    double na = x[0][0] * a + x[0][1] * c, nb = x[0][0] * b + x[0][1] * d;
    double nc = x[1][0] * a + x[1][1] * c, nd = x[1][0] * b + x[1][1] * d;
    double ne = x[2][0] * a + x[2][1] * c + e, nf = x[2][0] * b + x[2][1] * d + f;
    // Read before matrixSet, which works the word out afresh from the determinant.
    uint32_t flip = m->nMirror;
    double oblique = m->dSkewX;
    matrixSet(m, na, nb, nc, nd, ne, nf);
    // The flip word and obliqueness are the reader's: composing keeps them.
    m->nMirror = flip;
    m->dSkewX = oblique;
}

// Anticlockwise with y up.
void matrixRotate(TransformRecord* m, double degrees) {
    if (!m || !std::isfinite(degrees)) return;
    // Whole turns are removed first, so 450 degrees acts as 90 and takes (1, 0) to (0, 1). An
    // angle that is not finite leaves the matrix as it was.
    double r = std::fmod(degrees, 360.0) * kPi / 180.0;
    double c = std::cos(r), s = std::sin(r);
    composeAfter(m, c, s, -s, c, 0, 0);
}
void matrixTranslate(const _GFTPpoint* d, TransformRecord* m) {
    if (!m || !d) return;
    composeAfter(m, 1, 0, 0, 1, double(d->x), double(d->y));
}
void matrixScale(TransformRecord* m, double sx, double sy) {
    if (!m || !std::isfinite(sx) || !std::isfinite(sy)) return;
    composeAfter(m, sx, 0, 0, sy, 0, 0);
}

void transformPoint(_GFTPpoint* p, const TransformRecord* m) {
    if (!p || !m) return;
    // Both coordinates are saved first, because p->x is overwritten before p->y is computed from
    // the old x.
    double x = p->x, y = p->y;
    p->x = clampRound(x * m->m[0][0] + y * m->m[1][0] + m->m[2][0]);
    p->y = clampRound(x * m->m[0][1] + y * m->m[1][1] + m->m[2][1]);
}

}  // namespace

void installGeometrySlots(_GFTPgfifServices* t) {
    // The conversions keep using this table after the call, so it must stay alive as long as they
    // can be called.
    g_table = t;
    t->GFbezierToPtsList = bezierToPts;
    t->GFellArcToPolyline = ellArcToPolyline;
    t->GFclsEllArcToPolygon = clsEllArcToPolygon;
    t->GFellipseToPolygon = ellipseToPolygon;
    t->GFcirArcToEllArc = cirArcToEllArc;
    t->GFclsCirArcToEllArc = clsCirArcToEllArc;
    t->GFmatrixIdentity = matrixIdentity;
    t->GFmatrixSet = matrixSet;
    t->GFmatrixRotate = matrixRotate;
    t->GFmatrixTranslate = matrixTranslate;
    t->GFmatrixScale = matrixScale;
    installShapeGeometrySlots(t);
    t->GFtransformPoint = transformPoint;
}

}  // namespace gfhost
