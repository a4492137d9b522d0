/*
 * Rewrites the coordinates of drawing objects in place with the matrix left by the latest matrix
 * object. For each call apply() wraps that matrix in a Mapper and chooses by object kind how the
 * points go through it: one by one, as two corners, or as the box around four mapped corners.
 * Kinds that the matrix may turn into another shape are rebuilt as new objects, so the caller must
 * go on with the returned pointer. The matrix is kept between calls, so objects have to arrive in
 * the order they were sent.
 */
#include "platform/host/object_transform.h"

#include "platform/host/host_state.h"

#include <algorithm>
#include <cmath>

namespace gfhost {
namespace {

// Maps points through the host's own point transformation.
struct Mapper {
    _GFTPgfifServices* t;
    const TransformRecord& m;
    _GFTPpoint operator()(_GFTPpoint p) const {
        t->GFtransformPoint(&p, &m);
        return p;
    }
    // True when axis-parallel boxes stay axis-parallel.
    bool keepsAxes() const {
        // The first half holds for scaling and mirroring, the second for quarter turns. The
        // comparison with zero is exact, so even a tiny residue in the matrix counts as rotation.
        return (m.m[0][1] == 0 && m.m[1][0] == 0) || (m.m[0][0] == 0 && m.m[1][1] == 0);
    }
    void list(_GFTPptsList* l) const {
        if (!l) return;
        for (uint32_t i = 0; i < l->nCount; ++i) l->pts[i] = (*this)(l->pts[i]);
    }
    void box(int32_t* r) const {
        // A box of no size (a text run's start given twice) is mapped once.
        const _GFTPpoint a = (*this)({r[0], r[1]});
        const _GFTPpoint b = r[2] == r[0] && r[3] == r[1] ? a : (*this)({r[2], r[3]});
        // The corners are not sorted again: after a mirroring matrix r[0] may be greater than
        // r[2].
        r[0] = a.x;
        r[1] = a.y;
        r[2] = b.x;
        r[3] = b.y;
    }
    // The axis-parallel box around a mapped box.
    void boundingBox(int32_t* r) const {
        // All four corners are needed once the matrix turns. With x' = -y and y' = x the box
        // 0,10,20,0 becomes -10,20,0,0, stored as smallest x, largest y, largest x, smallest y.
        _GFTPpoint c[4] = {(*this)({r[0], r[1]}), (*this)({r[2], r[1]}), (*this)({r[2], r[3]}), (*this)({r[0], r[3]})};
        int32_t x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
        for (const auto& p : c) {
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
        r[0] = x0;
        r[1] = y1;
        r[2] = x1;
        r[3] = y0;
    }
    double scale() const {
        // Square root of the determinant's size, one factor for both directions: scaling by 2 and
        // 8 gives 4.
        return std::sqrt(std::fabs(m.m[0][0] * m.m[1][1] - m.m[0][1] * m.m[1][0]));
    }
};

}  // namespace

ObjectTransformer::ObjectTransformer(_GFTPgfifServices* t) : t_(t) { t_->GFmatrixIdentity(&m_); }

_GFTPobject* ObjectTransformer::apply(_GFTPobject* o) {
    if (!o) return o;
    Mapper map{t_, m_};
    GFobjectPayload& u = o->u;
    switch (o->objectID) {
    // The new matrix replaces the old one; the two are not multiplied.
    case matrixAttObjID: m_ = u.matrix; break;
    case polylineObjID: map.list(u.polyline.pPoints); break;
    case polygonObjID: map.list(u.polygon.pPoints); break;
    case polyMarkerObjID: map.list(u.marker.pPoints); break;
    case textObjID: map.box(u.text.rcBox); break;
    case regionObjID: map.boundingBox(u.region.rcBox); break;
    case rasterObjID:
        map.boundingBox(u.raster.rcFrame);
        u.raster.ptTopLeft = map(u.raster.ptTopLeft);
        break;
    case rectangleObjID:
    case roundRectObjID: {
        int32_t* r = o->objectID == rectangleObjID ? u.rect.rcBox : u.roundRect.rcBox;
        if (map.keepsAxes()) {
            map.box(r);
            if (o->objectID == roundRectObjID) {
                u.roundRect.nCornerWidth = clampRound(u.roundRect.nCornerWidth * map.scale());
                u.roundRect.nCornerHeight = clampRound(u.roundRect.nCornerHeight * map.scale());
            }
            break;
        }
        // Under rotation or skew a rectangle is a four-sided polygon.
        _GFTPobject* p = t_->GFcreateObject(t_, polygonObjID);
        _GFTPptsList* l = p ? t_->GFcreatePtsList(t_, 5) : nullptr;
        if (!l) {
            if (p) t_->GFdestroyObject(t_, p);
            t_->GFdestroyObject(t_, o);
            return nullptr;
        }
        const _GFTPpoint c[5] = {{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}, {r[0], r[1]}};
        // r points into o, so the corners are read before o is destroyed. The fifth point repeats
        // the first to close the outline.
        for (int i = 0; i < 5; ++i) l->pts[i] = map(c[i]);
        p->u.polygon.pPoints = l;
        t_->GFdestroyObject(t_, o);
        return p;
    }
    case circleObjID: {
        // A circle may become an ellipse: give it as centre and axis ends.
        _GFTPpoint c = u.circle.ptCenter;
        int32_t r = u.circle.nRadius;
        _GFTPobject* e = t_->GFcreateObject(t_, ellipseObjID);
        if (!e) {
            t_->GFdestroyObject(t_, o);
            return nullptr;
        }
        // Centre (5,5) and radius 10 give the axis ends (15,5) and (5,15); doubling x makes them
        // (30,5) and (10,15) around (10,5).
        e->u.ellipse = {map(c), map({c.x + r, c.y}), map({c.x, c.y + r})};
        t_->GFdestroyObject(t_, o);
        return e;
    }
    case ellipseObjID:
        u.ellipse = {map(u.ellipse.ptCenter), map(u.ellipse.ptAxis1), map(u.ellipse.ptAxis2)};
        break;
    case ellArcObjID:
        u.ellArc = {map(u.ellArc.ptCenter), map(u.ellArc.ptAxis1), map(u.ellArc.ptAxis2), map(u.ellArc.ptStart),
                    map(u.ellArc.ptEnd)};
        break;
    case ellArcCloseObjID:
        u.ellArcClose = {u.ellArcClose.bChord,        map(u.ellArcClose.ptCenter), map(u.ellArcClose.ptAxis1),
                         map(u.ellArcClose.ptAxis2), map(u.ellArcClose.ptStart),  map(u.ellArcClose.ptEnd)};
        break;
    case bezierObjID:
    case bezierCloseObjID:
        if (u.bezier.pBezier)
            for (uint32_t i = 0; i < u.bezier.pBezier->nSegments; ++i) {
                _GFTPbezierSeg& s = u.bezier.pBezier->seg[i];
                s = {map(s.ptStart), map(s.ptCtrl1), map(s.ptCtrl2), map(s.ptEnd)};
            }
        break;
    case clipAreaObjID:
        // The writer clips to rectangles: a clip shape keeps its box.
        if (u.clip.pShape && u.clip.pShape->objectID == rectangleObjID) map.boundingBox(u.clip.pShape->u.rect.rcBox);
        break;
    default: break;
    }
    return o;
}

}  // namespace gfhost
