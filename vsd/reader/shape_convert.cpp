// A shape by its kind: geometry sections as point lists, arcs and ellipses;
// a foreign object's picture; the shadow; the bounding rectangle fall-back.
#include "vsd/reader/shape_convert.h"

#include <cmath>
#include <cstring>

#include "common/saturate.h"
#include "vsd/reader/objects.h"
#include "vsd/reader/page_builder.h"
#include "vsd/reader/text_frame.h"

namespace plancraft {

namespace {

double Dpi(VsdContext* g) {
    const VSDPage* p = CurrentPage(g);
    return p ? p->dpi : 0.0;
}
int32_t T(VsdContext* g, double v) { return Logical(Dpi(g), v); }

// The open point list of a section.
struct PointList {
    _GFTPptsList* list = nullptr;
    uint32_t capacity = 0;
    uint32_t count = 0;
    bool unfilled = false;  // a closed list of a section without fill stays a polyline
};

// Closes the list: a polyline when its ends differ, else a polygon; fewer
// than two points make nothing.
int vsdPolygonObj(VsdContext* g, PointList* pl) {
    _GFTPptsList* list = pl->list;
    const uint32_t count = pl->count;
    const bool unfilled = pl->unfilled;
    *pl = PointList{};
    pl->unfilled = unfilled;
    if (!list) return kVsdOk;
    list->nCount = count;
    if (count < 2) {
        g->gfif->GFfreePtsList(g->gfif, list);
        return kVsdOk;
    }
    const bool closed = !unfilled && list->pts[0].x == list->pts[count - 1].x && list->pts[0].y == list->pts[count - 1].y;
    _GFTPobject* o = NewObject(g, closed ? polygonObjID : polylineObjID);
    if (!o) {
        g->gfif->GFfreePtsList(g->gfif, list);
        return kVsdMemory;
    }
    if (closed) {
        Put<_GFTPptsList*>(o, 24, list);
    } else {
        Put<uint32_t>(o, 24, 0);
        Put<_GFTPptsList*>(o, 32, list);
    }
    return AddObject(g, &g->shapeList, o);
}

// A straight line between two points: a flat arc is its chord.
int AddChord(VsdContext* g, _GFTPpoint s, _GFTPpoint e) {
    _GFTPptsList* list = g->gfif->GFcreatePtsList(g->gfif, 2);
    if (!list) return kVsdMemory;
    list->pts[0] = s;
    list->pts[1] = e;
    PointList pl{list, 2, 2};
    return vsdPolygonObj(g, &pl);
}

// A circular arc from the current point to the row's end point, whose middle
// lies `bulge` inches from the chord's: to the right of start -> end when
// positive (the arc runs anticlockwise from start to end), to the left when
// negative. The circle is found in the shape's inches and its centre and
// ends mirror with the shape and its groups as its lines' points do; a
// mirror turns the way round. In the host's circular-arc form: centre,
// radius, angles in degrees anticlockwise from start to end.
int AddCircularArc(VsdContext* g, const tagPOSSIZE* box, const tagPOSSIZE* parent, bool closed,
                   std::pair<double, double> from, std::pair<double, double> to, double bulge) {
    const _GFTPpoint s = vsdMapPoint(g, box, parent, from.first, from.second);
    const _GFTPpoint e = vsdMapPoint(g, box, parent, to.first, to.second);
    const double dx = to.first - from.first, dy = to.second - from.second, chord = std::hypot(dx, dy);
    if (!(chord > 0) || !std::isfinite(chord) || !std::isfinite(bulge) || !(std::fabs(bulge * Dpi(g)) > 0.5))
        return AddChord(g, s, e);
    const double h = std::fabs(bulge), r = (chord * chord / 4 + h * h) / (2 * h);
    // The centre lies on the other side of the chord from the bulge.
    const double nx = dy / chord, ny = -dx / chord, side = bulge > 0 ? 1.0 : -1.0;
    const double cx = (from.first + to.first) / 2 - side * nx * (r - h);
    const double cy = (from.second + to.second) / 2 - side * ny * (r - h);
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r)) return AddChord(g, s, e);
    GFcirArcPayload arc{};
    arc.ptCenter = vsdMapPoint(g, box, parent, cx, cy);
    arc.nRadius = T(g, r);
    double a0 = std::atan2(double(s.y) - arc.ptCenter.y, double(s.x) - arc.ptCenter.x) * 180 / M_PI;
    double a1 = std::atan2(double(e.y) - arc.ptCenter.y, double(e.x) - arc.ptCenter.x) * 180 / M_PI;
    // An arc that runs clockwise runs anticlockwise from its end to its start.
    if ((bulge > 0) == vsdMirrored(g, box)) std::swap(a0, a1);
    arc.dStartAngle = a0;
    arc.dEndAngle = a1;
    arc.bChord = closed ? 1 : 0;
    _GFTPobject* o = NewObject(g, closed ? cirArcCloseObjID : cirArcObjID);
    if (!o) return kVsdMemory;
    Put<GFcirArcPayload>(o, 24, arc);
    return AddObject(g, &g->shapeList, o);
}

// The ellipse of an elliptical arc row: through the current point, the
// row's control point (a, b) and its end point (x, y), its major axis at
// the angle c and d times as long as its minor axis. In the shape's inches:
// the centre, the major and the minor half axis (a quarter turn
// anticlockwise from the major one), and whether the arc runs
// anticlockwise from the current point through the control point to the end.
struct EllipseArc {
    double cx = 0, cy = 0, ux = 0, uy = 0, vx = 0, vy = 0;
    bool anticlockwise = true;
};

bool EllipseThrough(std::pair<double, double> from, const VISGEOROW& row, EllipseArc* out) {
    const double angle = row.value[4], ratio = std::fabs(row.value[5]);
    if (!std::isfinite(angle) || !std::isfinite(ratio) || !(ratio > 1e-9) || !(ratio < 1e9)) return false;
    const double c = std::cos(angle), s = std::sin(angle);
    // Turned back by the angle and shrunk along its major axis, the ellipse
    // is the circle through the three points.
    auto circle = [&](double x, double y) { return std::pair<double, double>{(x * c + y * s) / ratio, y * c - x * s}; };
    const auto [ax, ay] = circle(from.first, from.second);
    const auto [bx, by] = circle(row.value[2], row.value[3]);
    const auto [ex, ey] = circle(row.value[0], row.value[1]);
    const double px = bx - ax, py = by - ay, qx = ex - ax, qy = ey - ay;
    const double cross = px * qy - py * qx;
    // Points in a line (or two of them the same) lie on no ellipse.
    if (!(std::fabs(cross) > 1e-9 * std::hypot(px, py) * std::hypot(qx, qy))) return false;
    const double p2 = px * px + py * py, q2 = qx * qx + qy * qy;
    const double ox = (qy * p2 - py * q2) / (2 * cross), oy = (px * q2 - qx * p2) / (2 * cross);
    const double radius = std::hypot(ox, oy);
    const double mx = (ax + ox) * ratio, my = ay + oy;
    // Half axes along the angle and a quarter turn from it; a part below
    // a billionth of the axis is taken for none, so that an ellipse turned
    // by a quarter turn keeps its axes upright.
    auto clean = [](double v, double length) { return std::fabs(v) < 1e-9 * length ? 0.0 : v; };
    const double major = radius * ratio;
    EllipseArc e;
    e.cx = mx * c - my * s;
    e.cy = mx * s + my * c;
    e.ux = clean(major * c, major), e.uy = clean(major * s, major);
    e.vx = clean(-radius * s, radius), e.vy = clean(radius * c, radius);
    e.anticlockwise = cross > 0;
    for (double v : {e.cx, e.cy, e.ux, e.uy, e.vx, e.vy})
        if (!std::isfinite(v)) return false;
    *out = e;
    return true;
}

// The angle and axis ratio of an elliptical arc row's ellipse stretched by
// the scale: the principal axes of the stretched half axes.
void StretchEllipse(GeometryScale scale, double* angle, double* ratio) {
    const double c = std::cos(*angle), s = std::sin(*angle), d = std::fabs(*ratio);
    // The stretched half axes as the columns of [a b; e f].
    const double a = scale.x * d * c, b = -scale.x * s, e = scale.y * d * s, f = scale.y * c;
    const double p = a * a + b * b, q = a * e + b * f, r = e * e + f * f;
    const double mid = (p + r) / 2, spread = std::hypot((p - r) / 2, q);
    const double big = mid + spread, small = mid - spread;
    *angle = 0.5 * std::atan2(2 * q, p - r);
    *ratio = small > 0 ? std::sqrt(big / small) : 0.0;
}

// An elliptical arc from the current point to the row's end point. Its
// centre, axis ends and ends mirror with the shape and its groups as its
// lines' points do; the host draws the arc anticlockwise from its start to
// its end about axes that turn anticlockwise from the first to the second,
// and a mirror turns both: the axes swap, and an arc that then runs
// clockwise swaps its ends. Points in a line draw the chord.
int AddEllipticalArc(VsdContext* g, const tagPOSSIZE* box, const tagPOSSIZE* parent, bool closed,
                     std::pair<double, double> from, const VISGEOROW& row) {
    _GFTPpoint start = vsdMapPoint(g, box, parent, from.first, from.second);
    _GFTPpoint end = vsdMapPoint(g, box, parent, row.value[0], row.value[1]);
    EllipseArc e;
    if (!EllipseThrough(from, row, &e)) return AddChord(g, start, end);
    GFellArcPayload arc{};
    arc.ptCenter = vsdMapPoint(g, box, parent, e.cx, e.cy);
    arc.ptAxis1 = vsdMapPoint(g, box, parent, e.cx + e.ux, e.cy + e.uy);
    arc.ptAxis2 = vsdMapPoint(g, box, parent, e.cx + e.vx, e.cy + e.vy);
    const bool mirrored = vsdMirrored(g, box);
    if (mirrored) std::swap(arc.ptAxis1, arc.ptAxis2);
    if (e.anticlockwise == mirrored) std::swap(start, end);
    arc.ptStart = start;
    arc.ptEnd = end;
    _GFTPobject* o = NewObject(g, closed ? ellArcCloseObjID : ellArcObjID);
    if (!o) return kVsdMemory;
    if (closed) {
        Put<uint32_t>(o, 24, 1);
        Put<GFellArcPayload>(o, 28, arc);
    } else {
        Put<GFellArcPayload>(o, 24, arc);
    }
    return AddObject(g, &g->shapeList, o);
}

}  // namespace

_GFTPpoint vsdMapPoint(VsdContext* g, const tagPOSSIZE* box, const tagPOSSIZE* parent, double px, double py) {
    double x = box->flipX ? box->x + box->width - px : box->x + px;
    double y = box->flipY ? box->y + box->height - py : box->y + py;
    if (vsdShapeTurned(g) || vsdGroupFlipped(g, 2)) {
        // Flipped inside its own box, turned about its pin, flipped inside
        // the parent's box, then turned with the parent and flipped and
        // turned with each of its parents.
        vsdTurnInches(g, &x, &y, parent);
        return {T(g, x), T(g, y)};
    }
    int32_t X = T(g, x), Y = T(g, y);
    if (parent && parent->flipX) X = docsuite::SaturateCast<int32_t>(double(T(g, 2 * parent->x + parent->width)) - X);
    if (parent && parent->flipY) Y = docsuite::SaturateCast<int32_t>(double(T(g, 2 * parent->y + parent->height)) - Y);
    return {X, Y};
}

int vsdGetShapeGeometry(VsdContext* g, const CVisObj* shape, const tagPOSSIZE* box, const tagPOSSIZE* parent,
                        GeometryScale scale, bool* none) {
    VsdDocument* doc = g->doc;
    if (none) *none = false;
    const uint32_t sections = doc->cShapeGeometryObjs(shape);
    if (sections == 0) {
        if (none) *none = true;
        return kVsdInternal;
    }
    bool drew = false;
    for (uint32_t s = 0; s < sections; ++s) {
        VISGEOMETRY geo;
        if (!doc->GetShapeGeometry(shape, int(s), &geo) || geo.count <= 0) continue;
        uint32_t flags = 0;
        for (const VISGEOROW& r : geo.rows)
            if (r.type == kGeometryStartRow) flags = docsuite::SaturateCast<uint32_t>(r.value[0]);
        // A section that is not shown draws nothing.
        if (flags & kGeometryNoShow) continue;
        drew = true;
        if (scale.x != 1 || scale.y != 1) {
            const double bulge = std::sqrt(std::fabs(scale.x * scale.y));
            for (VISGEOROW& r : geo.rows) {
                r.value[0] *= scale.x, r.value[1] *= scale.y;
                if (r.type == 140) {
                    r.value[2] *= bulge;
                    continue;
                }
                if (r.type == 143 || r.type == 144) r.value[2] *= scale.x, r.value[3] *= scale.y;
                if (r.type == 144) {
                    // The ellipse's angle and axis ratio, of the stretched ellipse.
                    StretchEllipse(scale, &r.value[4], &r.value[5]);
                    continue;
                }
                r.value[4] *= scale.x, r.value[5] *= scale.y;
            }
        }
        // The section's start (last MoveTo) and end (last point row).
        double sx = 0, sy = 0, ex = 0, ey = 0;
        for (const VISGEOROW& r : geo.rows) {
            if (r.type == 138) sx = r.value[0], sy = r.value[1];
            if (r.type == 138 || r.type == 139 || r.type == 140 || r.type == 143 || r.type == 144)
                ex = r.value[0], ey = r.value[1];
        }
        // A section without fill is drawn open, its arcs too.
        const bool closed = sx == ex && sy == ey && !(flags & kGeometryNoFill);
        double cx = ex, cy = ey;
        PointList pl;
        pl.unfilled = (flags & kGeometryNoFill) != 0;
        for (const VISGEOROW& r : geo.rows) {
            const double x = r.value[0], y = r.value[1];
            switch (r.type) {
                case 138:
                    // A MoveTo starts a new sub-path: the open list ends here.
                    if (pl.list) vsdPolygonObj(g, &pl);
                    cx = x, cy = y;
                    break;
                case 139: {
                    if (!pl.list) {
                        const uint32_t cap = uint32_t(geo.count) + 1;
                        pl.list = g->gfif->GFcreatePtsList(g->gfif, int32_t(cap));
                        if (!pl.list) return kVsdMemory;
                        pl.capacity = cap;
                        pl.list->pts[pl.count++] = vsdMapPoint(g, box, parent, cx, cy);
                    }
                    if (pl.count < pl.capacity) pl.list->pts[pl.count++] = vsdMapPoint(g, box, parent, x, y);
                    cx = x, cy = y;
                    break;
                }
                case 140: {
                    if (pl.list) vsdPolygonObj(g, &pl);
                    if (int rc = AddCircularArc(g, box, parent, closed, {cx, cy}, {x, y}, r.value[2])) return rc;
                    cx = x, cy = y;
                    break;
                }
                case 143: {
                    _GFTPobject* o = NewObject(g, ellipseObjID);
                    if (!o) return kVsdMemory;
                    // Its centre and two points mirror with the shape and its groups.
                    Put<_GFTPpoint>(o, 24, vsdMapPoint(g, box, parent, x, y));
                    Put<_GFTPpoint>(o, 32, vsdMapPoint(g, box, parent, r.value[2], r.value[3]));
                    Put<_GFTPpoint>(o, 40, vsdMapPoint(g, box, parent, r.value[4], r.value[5]));
                    if (int rc = AddObject(g, &g->shapeList, o)) return rc;
                    break;
                }
                case 144: {
                    if (pl.list) vsdPolygonObj(g, &pl);
                    if (int rc = AddEllipticalArc(g, box, parent, closed, {cx, cy}, r)) return rc;
                    cx = x, cy = y;
                    break;
                }
                default: break;
            }
        }
        vsdPolygonObj(g, &pl);
    }
    if (!drew && none) *none = true;
    return drew ? kVsdOk : kVsdInternal;
}

namespace {

int BoundingRectangle(VsdContext* g, const tagPOSSIZE* shapeBox) {
    // A line's box (no height or no width) is drawn as the square about
    // its start that the line's length spans each way. Only the rectangle
    // widens: geometry and text keep the shape's own box, which a widened
    // one would shift by the line's length.
    tagPOSSIZE wide = *shapeBox;
    if (wide.height == 0) {
        wide.x -= wide.width;
        wide.y -= wide.width;
        wide.height = wide.width = 2 * wide.width;
    } else if (wide.width == 0) {
        wide.x -= wide.height;
        wide.y -= wide.height;
        wide.width = wide.height = 2 * wide.height;
    }
    const tagPOSSIZE* box = &wide;
    _GFTPobject* fa = NewObject(g, filledAreaAttObjID);
    if (!fa) return kVsdMemory;
    fa->u.fillAtt = GFfillAttPayload{};
    fa->u.fillAtt.nEdgeStyle = 1;
    fa->u.fillAtt.bEdge = 1;
    if (int r = AddObject(g, &g->shapeList, fa)) return r;
    if (vsdShapeTurned(g)) {
        // A turned box is a four-sided polygon.
        _GFTPptsList* list = g->gfif->GFcreatePtsList(g->gfif, 5);
        if (!list) return kVsdMemory;
        const double xs[5] = {0, box->width, box->width, 0, 0}, ys[5] = {0, 0, box->height, box->height, 0};
        for (int i = 0; i < 5; ++i) list->pts[i] = vsdTurnPoint(g, box->x + xs[i], box->y + ys[i]);
        PointList pl{list, 5, 5};
        return vsdPolygonObj(g, &pl);
    }
    _GFTPobject* rect = NewObject(g, rectangleObjID);
    if (!rect) return kVsdMemory;
    const int32_t x = T(g, box->x), y = T(g, box->y);
    Put<int32_t>(rect, 24, x);
    Put<int32_t>(rect, 28, y);
    Put<int32_t>(rect, 32, docsuite::SaturateCast<int32_t>(double(T(g, box->width)) + x));
    Put<int32_t>(rect, 36, docsuite::SaturateCast<int32_t>(double(T(g, box->height)) + y));
    return AddObject(g, &g->shapeList, rect);
}

int vsdGetShapePicture(VsdContext* g, const CVisObj* shape, const tagPOSSIZE* box) {
    const CVisList* l = g->doc->list();
    VISIMAGEINFO info{};
    if (!_GetShapeImageInfo(l, shape, &info)) return kVsdInternal;
    if (info.kind != 0 && info.kind != 1 && info.kind != 4) return kVsdInternal;
    VISFOREIGNOBJECT fo{};
    fo.kind = info.kind;
    if (!_GetShapeForeignObject(l, shape, &fo) || fo.size < 1 || !fo.data) return kVsdInternal;
    void* block = g->gfif->GFmalloc(g->gfif, int64_t(fo.size));
    if (!block) return kVsdMemory;
    std::memcpy(block, fo.data, size_t(fo.size));
    _GFTPIOobj* stream = g->gfif->GFcreateMemIOobject(g->zapi, block, int64_t(fo.size));
    if (!stream) {
        g->gfif->GFfree(g->gfif, block);
        return kVsdInternal;
    }
    _GFTPobject* tex = NewObject(g, textureObjID);
    if (!tex) {
        if (stream->qnReleaseFunc) stream->qnReleaseFunc(stream);
        return kVsdMemory;
    }
    const uint64_t picture = ++g->doc->fields.pictures;
    const double unit = info.kind == 1 ? Dpi(g) : double(info.h);
    auto Tp = [&](double v) { return docsuite::SaturateCast<int32_t>(v * unit); };
    Put<uint32_t>(tex, 24, 2);
    Put<uint64_t>(tex, 32, picture);
    Put<uint32_t>(tex, 40, 0);
    Put<_GFTPIOobj*>(tex, 48, stream);
    const int32_t ox = Tp(info.value[0]), oy = Tp(info.value[1]);
    Put<int32_t>(tex, 56, ox);
    Put<int32_t>(tex, 60, oy);
    Put<int32_t>(tex, 64, docsuite::SaturateCast<int32_t>(double(Tp(info.value[2])) + ox));
    Put<int32_t>(tex, 68, docsuite::SaturateCast<int32_t>(double(Tp(info.value[3])) + oy));
    Put<uint64_t>(tex, 80, 0);
    if (int r = AddObject(g, &g->shapeList, tex)) return r;
    _GFTPobject* fa = NewObject(g, filledAreaAttObjID);
    if (!fa) return kVsdMemory;
    // A picture fill: the picture's number and the mode 4 of a picture over its box.
    GFfillAttPayload& pf = fa->u.fillAtt;
    pf = GFfillAttPayload{};
    pf.nEdgeStyle = 1;
    pf.bEdge = 1;
    pf.nFillKind = 4;
    pf.fillColor = Rgb(0xFFFFFF);
    pf.nPatternValue = docsuite::SaturateCast<int32_t>(double(picture));
    pf.nPictureMode = 4;
    if (int r = AddObject(g, &g->shapeList, fa)) return r;
    _GFTPobject* frame = NewObject(g, roundRectObjID);
    if (!frame) return kVsdMemory;
    Put<int32_t>(frame, 24, T(g, box->x));
    Put<int32_t>(frame, 28, T(g, box->y));
    Put<int32_t>(frame, 32, T(g, box->x + box->width));
    Put<int32_t>(frame, 36, T(g, box->y + box->height));
    Put<uint32_t>(frame, 40, 1);
    Put<uint32_t>(frame, 44, 1);
    return AddObject(g, &g->shapeList, frame);
}

int vsdGetShapeShadow(VsdContext* g, const tagPOSSIZE* box) {
    const ReaderFields& f = g->doc->fields;
    if (f.shadowKind >= 3) {
        FreeList(g, &g->shadowList);
        return kVsdOk;
    }
    if (f.shadow[0] == 0 && f.shadow[1] == 0 && f.shadow[2] == 0 && f.shadow[3] == 0)
        return SpliceList(g, &g->shapeList, &g->shadowList, 0);
    for (_GFTPobjList* n = g->shapeList; n; n = n->pNext) {
        _GFTPobject* o = n->pObject;
        if (!o || o->objectID == polylineAttObjID || o->objectID == filledAreaAttObjID || !o->fpCopy) continue;
        _GFTPobject* copy = o->fpCopy(g->gfif, o);
        if (!copy || AddObject(g, &g->shadowList, copy)) ErrorLog("vsdGetShapeShadow(): copy failed");
    }
    const double ox = f.shadow[0], oy = f.shadow[1], angle = f.shadow[2], scale = f.shadow[3];
    if (scale != 0) {
        _GFTPobject* m = NewObject(g, matrixAttObjID);
        _GFTPobject* id = NewObject(g, matrixAttObjID);
        if (!m || !id) {
            if (m) g->gfif->GFdestroyObject(g->gfif, m);
            if (id) g->gfif->GFdestroyObject(g->gfif, id);
            FreeList(g, &g->shadowList);
            return kVsdOk;
        }
        auto* mr = reinterpret_cast<TransformRecord*>(reinterpret_cast<uint8_t*>(m) + 24);
        g->gfif->GFmatrixIdentity(mr);
        if (angle > 0) Put<double>(m, 136, angle * 180 / kPi);
        const _GFTPpoint back{docsuite::SaturateCast<int32_t>(-double(T(g, box->x))),
                              docsuite::SaturateCast<int32_t>(-double(T(g, box->y)))};
        g->gfif->GFmatrixTranslate(&back, mr);
        g->gfif->GFmatrixScale(mr, scale, scale);
        const _GFTPpoint to{
            docsuite::SaturateCast<int32_t>(double(T(g, box->x + ox)) - T(g, box->width * (scale - 1) * 0.5)),
            docsuite::SaturateCast<int32_t>(double(T(g, box->y + oy)) - T(g, (scale - 1) * box->height * 0.5))};
        g->gfif->GFmatrixTranslate(&to, mr);
        g->gfif->GFmatrixIdentity(reinterpret_cast<TransformRecord*>(reinterpret_cast<uint8_t*>(id) + 24));
        if (AddObject(g, &g->shadowList, m, 0) || AddObject(g, &g->shadowList, id)) {
            FreeList(g, &g->shadowList);
            return kVsdOk;
        }
    }
    return SpliceList(g, &g->shapeList, &g->shadowList, 0);
}

// A master's geometry is stored for the master shape's width and height; an
// instance of another size stretches it (a size of 0 keeps the rows as they are).
GeometryScale MasterScale(VsdContext* g, const CVisObj* shape, const CVisObj* master) {
    tagPOSSIZE own{}, ms{};
    GeometryScale s;
    if (!g->doc->GetShapePosSize(shape, 1, &own) || !g->doc->GetShapePosSize(master, 1, &ms)) return s;
    auto ratio = [](double a, double b) {
        if (b == 0) return 1.0;
        const double r = a / b;
        return std::isfinite(r) ? r : 1.0;
    };
    s.x = ratio(own.width, ms.width);
    s.y = ratio(own.height, ms.height);
    return s;
}

}  // namespace

int vsdGetShape(VsdContext* g, const CVisObj* shape, eVisObjType kind, const tagPOSSIZE* box,
                const tagPOSSIZE* parent, _GFTPobjList** heldText) {
    if (kind == kVisOther) return BoundingRectangle(g, box);
    if (kind == kVisForeign) {
        if (int r = vsdGetShapePicture(g, shape, box)) return r;
    } else {
        if (int r = vsdGetShapeAttributes(g, shape)) return r;
        // A shape or group with no geometry of its own and none from its
        // master (a text label, a group's frame) draws no box: only geometry
        // that fails to convert falls back to the bounding rectangle.
        bool none = false;
        if (vsdGetShapeGeometry(g, shape, box, parent, {}, &none) != kVsdOk) {
            const CVisObj* master = g->doc->GetShapeFromMasterEx(shape);
            bool masterNone = true;
            const bool fromMaster =
                master && vsdGetShapeGeometry(g, master, box, parent, MasterScale(g, shape, master), &masterNone) == kVsdOk;
            if (!fromMaster && !(none && masterNone)) {
                if (int r = BoundingRectangle(g, box)) return r;
            }
        }
        if (vsdGetShapeShadow(g, box)) ErrorLog("vsdGetShape(): shadow failed");
    }
    FreeList(g, &g->shadowList);
    if (vsdGetShapeText(g, shape, box) != kVsdOk) {
        FreeList(g, &g->textList);
        return kVsdOk;
    }
    return SpliceList(g, heldText ? heldText : &g->shapeList, &g->textList);
}

}  // namespace plancraft
