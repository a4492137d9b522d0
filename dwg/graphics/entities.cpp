// The geometric entities: LINE, CIRCLE, ARC, LWPOLYLINE, 2D POLYLINE (its
// points from the VERTEX_2D objects it names) and LEADER, drawn through the
// active transform when they pass the window test, read and dropped
// otherwise.
#include "dwg/graphics/entities.h"

#include <vector>

#include "dwg/bits/bitstream.h"
#include "dwg/graphics/draw.h"
#include "dwg/objects/object_record.h"
#include "dwg/objects/page_transform.h"

namespace draftmoor {
namespace {

// Decodes entity records from the bit stream and turns those inside the page window into circles
// and polylines. Fields have to be read in stream order, since each read moves the position, so
// values that are not drawn are still read and dropped. Points go through PagePoints, which
// applies the page transform and frees the list on early returns. Polylines of separate vertex
// objects are gathered by decoding each vertex through dwgGetObject, with dwgVERTEX_2D passing its
// coordinates back in the context.
constexpr int32_t kMaxPoints = 0x7FFF;
constexpr double kDegreesPerRadian = 57.29577951307855;

struct Point3 {
    double x = 0, y = 0, z = 0;
};

int read3(GFTPDWGsGlobal* g, Point3* p) { return dwg3BitDouble(g, &p->x, &p->y, &p->z); }

int polylineOf(GFTPDWGsGlobal* g, const std::vector<Point3>& pts) {
    PagePoints list(g, int32_t(pts.size()));
    if (!list.ok()) return kNoMemory;
    for (uint32_t i = 0; i < pts.size(); ++i) list.set(i, pts[i].x, pts[i].y);
    return list.emitPolyline();
}

}  // namespace

// Gives 0 for an index outside the current object's handles; dwgPOLYLINE_2D takes 0 as no handle.
uint64_t dwgHandleAt(const GFTPDWGsGlobal* g, int64_t i) {
    if (i < 0 || uint64_t(i) >= g->obj.nHandles) return 0;
    return g->obj.pHandles[i];
}

int dwgLINE(GFTPDWGsGlobal* g) {
    Point3 a, b;
    int s;
    if (g->nVersion <= kVerR14) {
        s = read3(g, &a);
        if (s == kOk) s = read3(g, &b);
    } else {
        // Newer layout: a flag for zero heights, then both x values, both y values and, unless the
        // flag is set, both z values. The second value of each pair is coded against the first, so
        // the first must be read before it.
        uint8_t zZero = 0;
        s = dwgBit(g, &zZero);
        if (s == kOk) s = dwgRawDouble(g, &a.x);
        if (s == kOk) s = dwgBitDoubleDefault(g, a.x, &b.x);
        if (s == kOk) s = dwgRawDouble(g, &a.y);
        if (s == kOk) s = dwgBitDoubleDefault(g, a.y, &b.y);
        if (s == kOk && !zZero) {
            s = dwgRawDouble(g, &a.z);
            if (s == kOk) s = dwgBitDoubleDefault(g, a.z, &b.z);
        }
    }
    if (s == kOk) s = dwgBitThickness(g, nullptr);
    if (s == kOk) s = dwgBitExtrusion(g, nullptr, nullptr, nullptr);
    if (s != kOk) {
        ErrorLog("dwgLINE(): dwg3BitDouble() failed (Start pt)");
        return s;
    }
    // Both ends must lie in the window; a line with one end outside is dropped whole, not clipped.
    if (!dwgInPageWindow(g, a.x, a.y) || !dwgInPageWindow(g, b.x, b.y)) return kOk;
    return polylineOf(g, {a, b});
}

int dwgCIRCLE(GFTPDWGsGlobal* g) {
    Point3 c;
    double r = 0;
    int s = read3(g, &c);
    if (s == kOk) s = dwgBitDouble(g, &r);
    if (s == kOk) s = dwgBitThickness(g, nullptr);
    if (s == kOk) s = dwgBitExtrusion(g, nullptr, nullptr, nullptr);
    if (s != kOk) return s;
    // Only the centre is tested, so a circle reaching beyond the window is still drawn in full.
    if (!dwgInPageWindow(g, c.x, c.y)) return kOk;
    _GFTPobject* o = dwgNewObject(g, circleObjID, &s);
    if (o == nullptr) return s;
    o->u.circle.ptCenter = {dwgPageX(g, c.x), dwgPageY(g, c.y)};
    o->u.circle.nRadius = dwgPageLength(g, r);
    return dwgPageObject(g, o, -1);
}

int dwgARC(GFTPDWGsGlobal* g) {
    Point3 c;
    double r = 0, a0 = 0, a1 = 0;
    int s = read3(g, &c);
    if (s == kOk) s = dwgBitDouble(g, &r);
    if (s == kOk) s = dwgBitThickness(g, nullptr);
    if (s == kOk) s = dwgBitExtrusion(g, nullptr, nullptr, nullptr);
    if (s == kOk) s = dwgBitDouble(g, &a0);
    if (s == kOk) s = dwgBitDouble(g, &a1);
    if (s != kOk) return s;
    if (!dwgInPageWindow(g, c.x, c.y)) return kOk;
    GFellAngArcParams arc{};
    arc.nCenterX = dwgPageX(g, c.x);
    arc.nCenterY = dwgPageY(g, c.y);
    arc.nRadiusX = arc.nRadiusY = dwgPageLength(g, r);
    // The stream's angles are in radians and the host gets degrees: 1.5708 becomes about 90.
    arc.dStartAngle = a0 * kDegreesPerRadian;
    arc.dEndAngle = a1 * kDegreesPerRadian;
    _GFTPptsList* pts = g->pObj->GFellAngArcToPtsList(g->pObj, &arc);
    if (pts == nullptr) {
        ErrorLog("dwgARC(): GFellAngArcToPtsList() failed");
        return kNoMemory;
    }
    // The host has already made the point list, so this one starts with no points and adopts it,
    // which frees the placeholder and puts the arc under the same ownership as other polylines.
    PagePoints list(g, 0);
    list.adopt(pts);
    return list.emitPolyline();
}

// Reads a polyline whose vertices sit in its own record. The flags decide which fields and counts
// are present, and the counts precede the arrays they measure. Bulges and widths are read but not
// used, so segments come out straight and thin.
int dwgLWPLINE(GFTPDWGsGlobal* g) {
    uint16_t flags;
    int s = dwgBitShort(g, &flags);
    if (s != kOk) return s;
    if (flags & 4) s = dwgBitDouble(g, nullptr);
    if (s == kOk && (flags & 8)) s = dwgBitDouble(g, nullptr);
    if (s == kOk && (flags & 2)) s = dwgBitDouble(g, nullptr);
    if (s == kOk && (flags & 1)) s = dwg3BitDouble(g, nullptr, nullptr, nullptr);
    uint64_t n = 0, bulges = 0, ids = 0, widths = 0;
    if (s == kOk) s = dwgBitLong(g, &n);
    if (s == kOk && (flags & 0x10)) s = dwgBitLong(g, &bulges);
    if (s == kOk && (flags & 0x400) && g->nVersion >= kVerR2010) s = dwgBitLong(g, &ids);
    // The width count is there in every version.
    if (s == kOk && (flags & 0x20)) s = dwgBitLong(g, &widths);
    if (s != kOk) return s;
    // The count is tested as a signed 32-bit number, so 0x80000000 and above in its low half is
    // refused.
    if (int32_t(uint32_t(n)) < 0) return kMalformed;
    const bool draw = dwgDrawing(g) && n > 0;
    if (draw && n > uint64_t(kMaxPoints)) return kMalformed;
    // When nothing is to be drawn, the list is made for no points and the vertices are only read
    // past.
    PagePoints list(g, draw ? int32_t(n) : 0);
    if (draw && !list.ok()) return kNoMemory;
    bool keep = draw;
    double px = 0, py = 0;
    for (uint64_t i = 0; i < n; ++i) {
        double x, y;
        // The first vertex is stored in full. In versions after R14 the later ones are coded
        // against the vertex before, which is why px and py are updated even when the polyline is
        // not kept.
        if (i == 0 || g->nVersion <= kVerR14) {
            s = dwg2RawDouble(g, &x, &y);
        } else {
            s = dwg2BitDoubleDefault(g, px, py, &x, &y);
        }
        if (s != kOk) return s;
        // The first vertex alone decides whether the polyline is drawn; reading goes on either
        // way.
        if (i == 0 && keep && !dwgInPageWindow(g, x, y)) keep = false;
        if (keep) list.set(uint32_t(i), x, y);
        px = x;
        py = y;
    }
    for (uint64_t i = 0; i < bulges && s == kOk; ++i) s = dwgBitDouble(g, nullptr);
    for (uint64_t i = 0; i < ids && s == kOk; ++i) s = dwgBitLong(g, nullptr);
    for (uint64_t i = 0; i < widths && s == kOk; ++i) s = dwg2BitDouble(g, nullptr, nullptr);
    if (s != kOk) return s;
    return keep ? list.emitPolyline() : kOk;
}

// Draws nothing itself: it leaves the point in the context, where dwgPOLYLINE_2D picks it up after
// dwgGetObject. The flag tells a point just read from one left by an earlier vertex.
int dwgVERTEX_2D(GFTPDWGsGlobal* g) {
    Point3 p;
    int s = dwgRawChar(g, nullptr);
    if (s == kOk) s = read3(g, &p);
    if (s != kOk) return s;
    g->dVertexX = p.x;
    g->dVertexY = p.y;
    g->bVertexRead = 1;
    return kOk;
}

int dwgPOLYLINE_2D(GFTPDWGsGlobal* g) {
    int s = dwgBitShort(g, nullptr);
    if (s == kOk) s = dwgBitShort(g, nullptr);
    if (s == kOk) s = dwgBitDouble(g, nullptr);
    if (s == kOk) s = dwgBitDouble(g, nullptr);
    if (s == kOk) s = dwgBitThickness(g, nullptr);
    if (s == kOk) s = dwgBitDouble(g, nullptr);
    if (s == kOk) s = dwgBitExtrusion(g, nullptr, nullptr, nullptr);
    if (s != kOk) return s;
    const uint32_t v = g->nVersion;
    // Up to R14 the record's fields are read and nothing is drawn from here.
    if (v <= kVerR14) return kOk;
    uint64_t owned = 2;
    if (v >= kVerR2004) {
        s = dwgBitLong(g, &owned);
        if (s != kOk) return s;
        if (int32_t(uint32_t(owned)) < 0) return kMalformed;
        if (owned == 0) return kOk;
    }
    if (!dwgDrawing(g)) return kOk;
    if (owned >= 0x8000) return kMalformed;
    // The vertices are objects of their own, named by the polyline's handles:
    // R2000 the first and the last (the others between them by their links),
    // R2004 every one. Decoding them replaces the current object, which is
    // kept and put back afterwards.
    const int64_t at = g->obj.nEntityHandles;
    std::vector<uint64_t> vertices;
    uint64_t last = 0;
    if (v == kVerR2000) {
        vertices.push_back(dwgHandleAt(g, at));
        last = dwgHandleAt(g, at + 1);
    } else {
        for (uint64_t i = 0; i < owned; ++i)
            if (uint64_t h = dwgHandleAt(g, at + int64_t(i)); h != 0) vertices.push_back(h);
    }
    DwgObject saved = g->obj;
    const double scale = g->dScale;
    const int64_t ox = g->nOffsetX, oy = g->nOffsetY;
    std::vector<Point3> pts;
    uint64_t h = vertices.empty() ? 0 : vertices[0];
    // R2000 follows the next-entity links from the first vertex until the last one's handle; later
    // versions walk the copied list. Counting i against nObjects ends a damaged chain that links
    // back to itself.
    for (size_t i = 0; h != 0 && pts.size() < size_t(kMaxPoints) && i <= g->nObjects;) {
        g->bVertexRead = 0;
        const int r = dwgGetObject(g, h);
        if (r == kOk && g->obj.nType == kTypeVertex2d && g->bVertexRead) pts.push_back({g->dVertexX, g->dVertexY, 0});
        if (v == kVerR2000) {
            // After a failed decode there is no link to follow, so the chain ends and the points
            // gathered so far are drawn. The branch below skips such a vertex and goes on.
            if (h == last || r != kOk) break;
            h = g->obj.hNextEntity;
            ++i;
        } else {
            ++i;
            h = i < vertices.size() ? vertices[i] : 0;
        }
    }
    // The handle array the context has now is kept instead of the saved pointer, since decoding
    // other objects may have replaced it. Its entries need no longer be the polyline's, so the
    // count goes to 0 and dwgHandleAt finds nothing in it.
    saved.pHandles = g->obj.pHandles;
    saved.nHandleCap = g->obj.nHandleCap;
    saved.nHandles = 0;
    g->obj = saved;
    // The window test and the transform below must use the polyline's own scale and offsets.
    g->dScale = scale;
    g->nOffsetX = ox;
    g->nOffsetY = oy;
    if (pts.empty() || !dwgInPageWindow(g, pts[0].x, pts[0].y)) return kOk;
    return polylineOf(g, pts);
}

int dwgLEADER(GFTPDWGsGlobal* g) {
    uint16_t annotation = 0;
    uint64_t n = 0;
    int s = dwgBit(g, nullptr);
    if (s == kOk) s = dwgBitShort(g, &annotation);
    if (s == kOk) s = dwgBitShort(g, nullptr);
    if (s == kOk) s = dwgBitLong(g, &n);
    if (s != kOk) return s;
    if (int32_t(uint32_t(n)) < 0) return kMalformed;
    const bool draw = dwgDrawing(g) && n > 0;
    if (draw && n >= 0x8000) return kMalformed;
    // Annotation 0 adds one point for the stroke at the end: with n = 3 the list holds 4 points,
    // and index 3 is the stroke's end.
    const uint32_t extra = annotation == 0 ? 1 : 0;
    PagePoints list(g, draw ? int32_t(n + extra) : 0);
    if (draw && !list.ok()) return kNoMemory;
    bool keep = draw;
    // Runs to n inclusive, because one more point follows the n vertices in the stream.
    for (uint64_t i = 0; i <= n; ++i) {
        Point3 p;
        s = read3(g, &p);
        if (s != kOk) return s;
        if (i == n) break;  // the end-point projection is not drawn
        if (i == 0 && keep && !dwgInPageWindow(g, p.x, p.y)) keep = false;
        if (keep) list.set(uint32_t(i), p.x, p.y);
    }
    if (keep && extra) {
        // A horizontal stroke toward the last MTEXT's insertion point; before
        // any MTEXT was decoded there is none to go to and the stroke has no
        // length.
        const _GFTPpoint prev = list.at(uint32_t(n - 1));
        list.setPage(uint32_t(n), g->bLastMtext ? dwgPageX(g, g->dLastMtextX) : prev.x, prev.y);
    }
    const uint32_t v = g->nVersion;
    // The tail differs by version: three triples before R14 and four from R14 on, with R14 itself
    // also having the older fields. It is read before drawing, so a record broken here draws
    // nothing.
    for (int i = 0; i < 3 && s == kOk; ++i) s = dwg3BitDouble(g, nullptr, nullptr, nullptr);
    if (s == kOk && v >= kVerR14) s = dwg3BitDouble(g, nullptr, nullptr, nullptr);
    if (s == kOk && v <= kVerR14) s = dwgBitDouble(g, nullptr);
    if (s == kOk) s = dwgBitDouble(g, nullptr);
    if (s == kOk) s = dwgBitDouble(g, nullptr);
    if (s == kOk) s = dwgBit(g, nullptr);
    if (s == kOk) s = dwgBit(g, nullptr);
    if (s == kOk && v <= kVerR14) s = dwgBitShort(g, nullptr);
    if (s != kOk) return s;
    return keep ? list.emitPolyline() : kOk;
}

}  // namespace draftmoor
