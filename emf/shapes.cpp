// Closed shapes filled with the brush of the fill attributes: polygons,
// rectangles, rounded rectangles and ellipses.
#include <climits>
#include <cstdlib>

#include "emf/writer.h"

namespace {
constexpr uint32_t EMR_POLYGON = 3;
constexpr uint32_t EMR_ELLIPSE = 42;
constexpr uint32_t EMR_RECTANGLE = 43;
constexpr uint32_t EMR_ROUNDRECT = 44;

// Subtracts in 64 bits, because a - b can overflow int32_t when the signs differ.
int32_t absDiff(int32_t a, int32_t b) { return int32_t(std::llabs(int64_t(a) - b)); }

// The four adapters give the typed writers the one signature that EMFtShapeWriter needs. This one
// expects the address of a list pointer, not the list itself.
int32_t polygonShape(EMFtTarget* t, const void* shape) {
    return EMFtPolygonOut(t, static_cast<const _GFTPptsList* const*>(shape));
}
int32_t rectShape(EMFtTarget* t, const void* shape) { return EMFtRectOut(t, static_cast<const int32_t*>(shape)); }
int32_t roundRectShape(EMFtTarget* t, const void* shape) {
    return EMFtRoundRectOut(t, static_cast<const int32_t*>(shape));
}
int32_t ellipseShape(EMFtTarget* t, const void* shape) {
    return EMFtEllipseOut(t, static_cast<const _GFTPpoint*>(shape));
}

// Writes the fill attributes when pending, then the shape under the two-pass rule.
int32_t filledShape(EMFtTarget* t, EMFtShapeWriter writer, const void* shape) {
    if (t->fill.bPending && !EMFtOutFillAtt(t)) return 0;
    return EMFtClosedShapeOut(t, writer, shape);
}
}  // namespace

// A missing or empty list writes no record and still returns 1.
int32_t EMFtPolygonOut(EMFtTarget* t, const _GFTPptsList* const* list) {
    const _GFTPptsList* l = list ? *list : nullptr;
    if (!l || l->nCount == 0) return 1;
    if (l->nCount > uint32_t((INT32_MAX - 20) / 8)) return 0;
    // The size leaves out the record's type and size fields: 16 bytes of bounds, 4 of count and 8
    // per point. Three points give 44 here and a record of 52 bytes.
    if (!EMFtOutHeader(t, EMR_POLYGON, int32_t(8 * l->nCount + 20))) return 0;
    return EMFtOutPts(t, l);
}

int32_t EMFtRectOut(EMFtTarget* t, const int32_t* box) {
    int32_t r[4];
    EMFtBoxToRect(t, box, r);
    if (!EMFtOutHeader(t, EMR_RECTANGLE, 16)) return 0;
    for (int32_t v : r) EMFtPutI32(t, v);
    return t->bStreamFailed ? 0 : 1;
}

// Takes six values: the box's four, then corner width and height. The last two are lengths, so
// they are written without a flip.
int32_t EMFtRoundRectOut(EMFtTarget* t, const int32_t* boxAndCorners) {
    int32_t r[4];
    EMFtBoxToRect(t, boxAndCorners, r);
    if (!EMFtOutHeader(t, EMR_ROUNDRECT, 24)) return 0;
    for (int32_t v : r) EMFtPutI32(t, v);
    EMFtPutI32(t, boxAndCorners[4]);
    EMFtPutI32(t, boxAndCorners[5]);
    return t->bStreamFailed ? 0 : 1;
}

// Expects an unrotated ellipse. The axis end that differs from the centre in x supplies rx and the
// other one ry, so the ends may come in either order: centre (100,100) with (130,100) and
// (100,120) gives 30 and 20 both ways.
void EMFtEllipseRadii(_GFTPpoint c, _GFTPpoint a1, _GFTPpoint a2, int32_t* rx, int32_t* ry) {
    if (a1.x != c.x) {
        *rx = absDiff(a1.x, c.x);
        *ry = absDiff(a2.y, c.y);
    } else {
        *rx = absDiff(a2.x, c.x);
        *ry = absDiff(a1.y, c.y);
    }
}

int32_t EMFtEllipseOut(EMFtTarget* t, const _GFTPpoint* p) {
    int32_t rx, ry;
    EMFtEllipseRadii(p[0], p[1], p[2], &rx, &ry);
    // Flipping the centre first and then adding and subtracting ry keeps top above bottom without
    // sorting: y 100 with ry 20 on a 15840 page gives 15720 and 15760.
    int32_t cy = EMFtFlipY(t, p[0].y);
    if (!EMFtOutHeader(t, EMR_ELLIPSE, 16)) return 0;
    EMFtPutI32(t, int32_t(int64_t(p[0].x) - rx));
    EMFtPutI32(t, int32_t(int64_t(cy) - ry));
    EMFtPutI32(t, int32_t(int64_t(p[0].x) + rx));
    EMFtPutI32(t, int32_t(int64_t(cy) + ry));
    return t->bStreamFailed ? 0 : 1;
}

// An axis end that differs from the centre in both x and y lies on a slanted axis, such as
// (130,130) around (100,100).
int32_t EMFtIsEllipseRotated(_GFTPpoint c, _GFTPpoint a1, _GFTPpoint a2) {
    bool first = a1.x != c.x && a1.y != c.y;
    bool second = a2.x != c.x && a2.y != c.y;
    return first || second ? 1 : 0;
}

int32_t EMFtPolygon(EMFtTarget* t, _GFTPobject* o) {
    const _GFTPptsList* list = o->u.polygon.pPoints;
    return filledShape(t, polygonShape, &list);
}

int32_t EMFtRect(EMFtTarget* t, _GFTPobject* o) { return filledShape(t, rectShape, o->u.rect.rcBox); }

int32_t EMFtRoundRect(EMFtTarget* t, _GFTPobject* o) {
    const GFroundRectPayload& r = o->u.roundRect;
    // The order must match what EMFtRoundRectOut reads: indexes 0 to 3 are the box, 4 and 5 the
    // corner size.
    const int32_t v[6] = {r.rcBox[0], r.rcBox[1], r.rcBox[2], r.rcBox[3], r.nCornerWidth, r.nCornerHeight};
    return filledShape(t, roundRectShape, v);
}

int32_t EMFtEllipse(EMFtTarget* t, _GFTPobject* o) {
    const GFellipsePayload& e = o->u.ellipse;
    if (!EMFtIsEllipseRotated(e.ptCenter, e.ptAxis1, e.ptAxis2)) {
        const _GFTPpoint p[3] = {e.ptCenter, e.ptAxis1, e.ptAxis2};
        return filledShape(t, ellipseShape, p);
    }
    // The ellipse record holds just an upright box, so a rotated ellipse is turned into a polygon
    // by the host and written by EMFtPolygon.
    return EMFtConvertedOut(t, o, t->pObjServices->GFellipseToPolygon, EMFtPolygon);
}

// Works on a copy, so o stays with the caller. After a successful conversion just the result is
// destroyed, which means convert must reuse or consume the copy; when it returns null, the copy is
// still owned here and is destroyed.
int32_t EMFtConvertedOut(EMFtTarget* t, _GFTPobject* o, _GFTPobject* (*convert)(GFdrawContext, _GFTPobject*),
                         EMFtEntry write) {
    _GFTPgfifServices* T = t->pObjServices;
    _GFTPobject* copy = o->fpCopy ? o->fpCopy(T, o) : nullptr;
    if (!copy) return 0;
    _GFTPobject* converted = convert ? convert(t->pDrawContext, copy) : nullptr;
    if (!converted) {
        T->GFdestroyObject(T, copy);
        return 0;
    }
    int32_t r = write(t, converted);
    T->GFdestroyObject(T, converted);
    return r;
}
