// Bezier curves, circular and elliptical arcs and circles. Open curves use the
// line attributes, closed ones the fill attributes; rotated elliptical arcs are
// turned into polylines and polygons by the host's drawing context.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "emf/writer.h"

namespace {
constexpr uint32_t EMR_POLYBEZIER = 2;
constexpr uint32_t EMR_ELLIPSE = 42;
constexpr uint32_t EMR_ARC = 45;
constexpr uint32_t EMR_CHORD = 46;
constexpr uint32_t EMR_PIE = 47;
constexpr uint32_t EMR_BEGINPATH = 59;
constexpr uint32_t EMR_ENDPATH = 60;
constexpr uint32_t EMR_FILLPATH = 62;
constexpr uint32_t EMR_STROKEANDFILLPATH = 63;
constexpr uint32_t EMR_STROKEPATH = 64;
constexpr double kRadiansPerDegree = 0.017453292;

// Sums are formed in 64 bits and limited here, so a shape beyond the coordinate range ends at its
// edge instead of wrapping round.
int32_t clampI32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Rounds to the nearest integer, halves upwards, for negative values too.
int32_t roundI32(double v) { return int32_t(std::clamp(std::floor(v + 0.5), -2147483648.0, 2147483647.0)); }

bool samePoint(const _GFTPpoint& a, const _GFTPpoint& b) { return a.x == b.x && a.y == b.y; }

void putPoint(EMFtTarget* t, const _GFTPpoint& p) {
    EMFtPutI32(t, p.x);
    EMFtPutI32(t, EMFtFlipY(t, p.y));
}

// The object's bounds, from the host, or from the curve's points when the
// object offers no bounds operation.
void bezierBounds(_GFTPobject* o, _GFTPpoint* mx, _GFTPpoint* mn) {
    const _GFTPbezier* b = o->u.bezier.pBezier;
    if (o->fpGetBounds) {
        o->fpGetBounds(o, mx, mn);
        return;
    }
    *mx = {INT32_MIN, INT32_MIN};
    *mn = {INT32_MAX, INT32_MAX};
    // The inner loop steps through the four points of a segment by pointer and relies on their
    // lying next to each other from ptStart to ptEnd. Control points count too, so the box
    // encloses the curve but may be larger than it.
    for (uint32_t i = 0; b && i < b->nSegments; ++i)
        for (const _GFTPpoint* p = &b->seg[i].ptStart; p <= &b->seg[i].ptEnd; ++p) {
            mx->x = std::max(mx->x, p->x);
            mx->y = std::max(mx->y, p->y);
            mn->x = std::min(mn->x, p->x);
            mn->y = std::min(mn->y, p->y);
        }
    // Without any point the maximum is still below the minimum, and both become zero.
    if (mx->x < mn->x) *mx = *mn = {0, 0};
}

// Written as left, top, right, bottom. Flipping turns the largest y into the top edge, which is
// why mx supplies the second value.
void boundsOut(EMFtTarget* t, const _GFTPpoint* mx, const _GFTPpoint* mn) {
    EMFtPutI32(t, mn->x);
    EMFtPutI32(t, EMFtFlipY(t, mx->y));
    EMFtPutI32(t, mx->x);
    EMFtPutI32(t, EMFtFlipY(t, mn->y));
}

int32_t bareOut(EMFtTarget* t, uint32_t type) { return EMFtOutHeader(t, type, 0); }

// A path record whose payload is the bounds.
int32_t EMFtStrokeAndFillPathOut(EMFtTarget* t, uint32_t type, const _GFTPpoint* mx, const _GFTPpoint* mn) {
    if (!EMFtOutHeader(t, type, 16)) return 0;
    boundsOut(t, mx, mn);
    return t->bStreamFailed ? 0 : 1;
}

// Writes the header and the 16 bytes of the box. The payload is the size of the whole record body,
// so with 32 the caller must add two points straight afterwards. The centre is flipped before the
// radius is applied, so cy - ry is the top.
int32_t boxRecordOut(EMFtTarget* t, uint32_t type, _GFTPpoint c, int32_t rx, int32_t ry, int32_t payload) {
    int32_t cy = EMFtFlipY(t, c.y);
    if (!EMFtOutHeader(t, type, payload)) return 0;
    EMFtPutI32(t, clampI32(int64_t(c.x) - rx));
    EMFtPutI32(t, clampI32(int64_t(cy) - ry));
    EMFtPutI32(t, clampI32(int64_t(c.x) + rx));
    EMFtPutI32(t, clampI32(int64_t(cy) + ry));
    return t->bStreamFailed ? 0 : 1;
}

// An arc record from the host's arc form: box, then the points at the start
// and end angles.
int32_t EMFtArcOut(EMFtTarget* t, uint32_t type, const GFellArcParams* a) {
    // Checked before the header goes out, so a refused arc leaves no half-written record.
    if (!std::isfinite(a->dStartAngle) || !std::isfinite(a->dEndAngle)) return 0;
    // The absolute value is taken in 64 bits: a radius of INT32_MIN would have no positive 32-bit
    // counterpart and becomes INT32_MAX.
    int32_t rx = int32_t(std::min<int64_t>(std::llabs(a->nRadiusX), INT32_MAX));
    int32_t ry = int32_t(std::min<int64_t>(std::llabs(a->nRadiusY), INT32_MAX));
    const _GFTPpoint c = a->ptCenter;
    if (!boxRecordOut(t, type, c, rx, ry, 32)) return 0;
    const double angles[2] = {a->dStartAngle * kRadiansPerDegree, a->dEndAngle * kRadiansPerDegree};
    int32_t cy = EMFtFlipY(t, c.y);
    // Angles run counter-clockwise from the positive x axis. The sine is subtracted because cy is
    // already flipped: with centre (100, 200), radius 50 and 90 degrees the point is (100, 150),
    // above the centre.
    for (double r : angles) {
        EMFtPutI32(t, clampI32(int64_t(c.x) + roundI32(rx * std::cos(r))));
        EMFtPutI32(t, clampI32(int64_t(cy) - roundI32(ry * std::sin(r))));
    }
    return t->bStreamFailed ? 0 : 1;
}

// An arc record from the points of an elliptical arc.
int32_t EMFtEllArcOut(EMFtTarget* t, uint32_t type, _GFTPpoint c, int32_t rx, int32_t ry, _GFTPpoint start,
                      _GFTPpoint end) {
    // The two points only give the directions from the centre at which the arc starts and ends, so
    // they need not lie exactly on the ellipse.
    if (!boxRecordOut(t, type, c, rx, ry, 32)) return 0;
    putPoint(t, start);
    putPoint(t, end);
    return t->bStreamFailed ? 0 : 1;
}

int32_t EMFtCircleOut(EMFtTarget* t, const GFcirclePayload* c) {
    int32_t r = int32_t(std::min<int64_t>(std::llabs(c->nRadius), INT32_MAX));
    return boxRecordOut(t, EMR_ELLIPSE, c->ptCenter, r, r, 16);
}

// Carries the record type and the arc through the untyped pointer that EMFtClosedShapeOut hands to
// arcShape. It only refers to the caller's parameters, which must stay alive during that call.
struct ArcShape {
    uint32_t type;
    const GFellArcParams* params;
};
int32_t arcShape(EMFtTarget* t, const void* s) {
    const auto* a = static_cast<const ArcShape*>(s);
    return EMFtArcOut(t, a->type, a->params);
}

struct EllArcShape {
    uint32_t type;
    const GFellArcClosePayload* arc;
};
int32_t ellArcShape(EMFtTarget* t, const void* s) {
    const auto* a = static_cast<const EllArcShape*>(s);
    int32_t rx, ry;
    // The payload holds axis end points rather than radii, so the radii are worked out here before
    // the box can be written.
    EMFtEllipseRadii(a->arc->ptCenter, a->arc->ptAxis1, a->arc->ptAxis2, &rx, &ry);
    return EMFtEllArcOut(t, a->type, a->arc->ptCenter, rx, ry, a->arc->ptStart, a->arc->ptEnd);
}

int32_t circleShape(EMFtTarget* t, const void* s) { return EMFtCircleOut(t, static_cast<const GFcirclePayload*>(s)); }

bool rotated(const _GFTPpoint& c, const _GFTPpoint& a1, const _GFTPpoint& a2) { return EMFtIsEllipseRotated(c, a1, a2) != 0; }

// Between the two bracket records the curve is collected as a path and not drawn; a later fill or
// stroke record makes it visible.
int32_t bezierPathOut(EMFtTarget* t, const _GFTPbezier* b, const _GFTPpoint* mx, const _GFTPpoint* mn) {
    return bareOut(t, EMR_BEGINPATH) && EMFtPolyBezierOut(t, mx, mn, b) && bareOut(t, EMR_ENDPATH);
}
}  // namespace

int32_t EMFtPolyBezierOut(EMFtTarget* t, const _GFTPpoint* mx, const _GFTPpoint* mn, const _GFTPbezier* b) {
    // A curve without segments is a success that writes nothing.
    if (!b || b->nSegments == 0) return 1;
    int64_t points = 4;
    // The first segment takes 4 points, a joined one 3 more, and one that starts elsewhere 6, as a
    // straight piece must lead to it. Three segments with a gap before the last give 4 + 3 + 6 =
    // 13 points and 8 x 13 + 20 = 124 bytes, the 20 being bounds and count.
    for (uint32_t i = 1; i < b->nSegments; ++i) points += samePoint(b->seg[i].ptStart, b->seg[i - 1].ptEnd) ? 3 : 6;
    // Keeps the payload size within a signed 32-bit value.
    if (points > (INT32_MAX - 20) / 8) return 0;
    if (!EMFtOutHeader(t, EMR_POLYBEZIER, int32_t(8 * points + 20))) return 0;
    boundsOut(t, mx, mn);
    EMFtPutU32(t, uint32_t(points));
    const _GFTPbezierSeg& first = b->seg[0];
    putPoint(t, first.ptStart);
    putPoint(t, first.ptCtrl1);
    putPoint(t, first.ptCtrl2);
    putPoint(t, first.ptEnd);
    for (uint32_t i = 1; i < b->nSegments && !t->bStreamFailed; ++i) {
        const _GFTPbezierSeg& s = b->seg[i];
        // This test must agree with the one in the counting loop above, or the record would hold a
        // different number of points than its header states.
        bool continues = samePoint(s.ptStart, b->seg[i - 1].ptEnd);
        // Makes room for the whole segment, 3 or 6 points of 8 bytes, before any of it is written.
        if (t->nFill + (continues ? 24 : 48) >= EMFT_BUF_USABLE + 1 && !EMFtFlushBuf(t)) return 0;
        if (!continues)
            for (int k = 0; k < 3; ++k) putPoint(t, s.ptStart);  // a straight piece to the new start
        putPoint(t, s.ptCtrl1);
        putPoint(t, s.ptCtrl2);
        putPoint(t, s.ptEnd);
    }
    return t->bStreamFailed ? 0 : 1;
}

int32_t EMFtBezier(EMFtTarget* t, _GFTPobject* o) {
    // Changed line attributes have to precede the curve, since a record is drawn with the pen
    // selected at that moment.
    if (t->line.bPending && !EMFtOutLineAtt(t)) return 0;
    _GFTPpoint mx, mn;
    bezierBounds(o, &mx, &mn);
    return EMFtPolyBezierOut(t, &mx, &mn, o->u.bezier.pBezier);
}

// Builds the path first and selects the fill attributes after it, because they matter only when
// the path is filled or stroked. If one pass is enough, a single record does both.
int32_t EMFtClsBezier(EMFtTarget* t, _GFTPobject* o) {
    const _GFTPbezier* b = o->u.bezier.pBezier;
    if (!b || b->nSegments == 0) return 1;
    _GFTPpoint mx, mn;
    bezierBounds(o, &mx, &mn);
    if (!bezierPathOut(t, b, &mx, &mn)) return 0;
    if (t->fill.bPending && !EMFtOutFillAtt(t)) return 0;
    if (!EMFtNeedsTwoPasses(t)) return EMFtStrokeAndFillPathOut(t, EMR_STROKEANDFILLPATH, &mx, &mn);
    // Filling a path uses it up: the outline needs the path a second time.
    if (!EMFtPenOut(t, &EMFtNullPen) || !EMFtStrokeAndFillPathOut(t, EMR_FILLPATH, &mx, &mn)) return 0;
    // The edge pen replaces the null pen used for filling, and the path is then built again for
    // the stroke.
    if (!EMFtPenOut(t, &t->fill.edgePen) || !EMFtBkGrndOut(t, &t->fill.edgeBkGrnd)) return 0;
    if (!bezierPathOut(t, b, &mx, &mn) || !EMFtStrokeAndFillPathOut(t, EMR_STROKEPATH, &mx, &mn)) return 0;
    // The pen was changed behind the fill attributes, so they are marked for output again before
    // the next closed shape.
    t->fill.bPending = 1;
    return 1;
}

int32_t EMFtCirArc(EMFtTarget* t, _GFTPobject* o) {
    _GFTPgfifServices* T = t->pObjServices;
    if (t->line.bPending && !EMFtOutLineAtt(t)) return 0;
    // The conversion is an optional host operation; without it the arc cannot be written and the
    // call fails.
    if (!T->GFcirArcToEllArc) return 0;
    GFellArcParams p{};
    T->GFcirArcToEllArc(&o->u.cirArc, &p);
    return EMFtArcOut(t, EMR_ARC, &p);
}

int32_t EMFtClsCirArc(EMFtTarget* t, _GFTPobject* o) {
    _GFTPgfifServices* T = t->pObjServices;
    if (t->fill.bPending && !EMFtOutFillAtt(t)) return 0;
    if (!T->GFclsCirArcToEllArc) return 0;
    GFellArcParams p{};
    T->GFclsCirArcToEllArc(&o->u.cirArc, &p);
    // A chord closes the arc with a straight line between its ends, a pie with two lines to the
    // centre.
    const ArcShape shape = {p.bChord ? EMR_CHORD : EMR_PIE, &p};
    return EMFtClosedShapeOut(t, arcShape, &shape);
}

int32_t EMFtEllArc(EMFtTarget* t, _GFTPobject* o) {
    const GFellArcPayload& a = o->u.ellArc;
    // The arc record describes its ellipse by an upright box and cannot express a tilt, so a
    // rotated arc goes through the host's conversion to a polyline.
    if (rotated(a.ptCenter, a.ptAxis1, a.ptAxis2))
        return EMFtConvertedOut(t, o, t->pObjServices->GFellArcToPolyline, EMFtPolyline);
    int32_t rx, ry;
    EMFtEllipseRadii(a.ptCenter, a.ptAxis1, a.ptAxis2, &rx, &ry);
    if (t->line.bPending && !EMFtOutLineAtt(t)) return 0;
    return EMFtEllArcOut(t, EMR_ARC, a.ptCenter, rx, ry, a.ptStart, a.ptEnd);
}

int32_t EMFtClsEllArc(EMFtTarget* t, _GFTPobject* o) {
    const GFellArcClosePayload& a = o->u.ellArcClose;
    // Same split as for the open arc, but the result must be closed and fillable, hence a polygon.
    if (rotated(a.ptCenter, a.ptAxis1, a.ptAxis2))
        return EMFtConvertedOut(t, o, t->pObjServices->GFclsEllArcToPolygon, EMFtPolygon);
    if (t->fill.bPending && !EMFtOutFillAtt(t)) return 0;
    const EllArcShape shape = {a.bChord ? EMR_CHORD : EMR_PIE, &a};
    return EMFtClosedShapeOut(t, ellArcShape, &shape);
}

// Only a rotated arc needs converting before it can serve as a clip shape; an upright one is
// passed on as it is.
int32_t EMFtClipClsEllArc(EMFtTarget* t, _GFTPobject* o) {
    const GFellArcClosePayload& a = o->u.ellArcClose;
    if (rotated(a.ptCenter, a.ptAxis1, a.ptAxis2))
        return EMFtConvertedOut(t, o, t->pObjServices->GFclsEllArcToPolygon, EMFtDrawClipObject);
    return EMFtDrawClipObject(t, o);
}

// A circle looks the same at any rotation, so there is no conversion branch here.
int32_t EMFtCircle(EMFtTarget* t, _GFTPobject* o) {
    if (t->fill.bPending && !EMFtOutFillAtt(t)) return 0;
    return EMFtClosedShapeOut(t, circleShape, &o->u.circle);
}
