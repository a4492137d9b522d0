// depthmill: a stand-in for the outside 3-D world library. It keeps the
// shapes it is given as flat drawing objects made with the host's services,
// projected as they arrive (projection.h), hands them back in order, and logs
// every call it receives, one line each.
//
// Shapes: a prism is its front face, with a side face per edge when it has
// depth; a polyline is a line, or a band per segment when swept through a
// depth; pyramids and cones are their faces; a bubble is a circle. Every
// filled shape is preceded by a fill attribute from its format, every line by
// a line attribute. Square markers become small filled squares.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "common/gf_services.h"
#include "common/graph_records.h"
#include "common/saturate.h"
#include "platform/depthmill/projection.h"

#define DEPTHMILL_API extern "C" __attribute__((visibility("default")))

namespace {

// The table comes first because self() turns the pointer the host holds back into the world with a
// plain cast. Objects in pending belong to the world until getNextObject hands them out;
// destroyWorld destroys what is left.
struct World {
    Graph3DWorld ops;  // first: the engine calls through it
    _GFTPgfifServices* t = nullptr;
    depthmill::Projection projection;
    std::deque<_GFTPobject*> pending;
    std::string log;
    size_t refusals = 0;  // calls refused for their arguments
};

World* self(Graph3DWorld* w) { return reinterpret_cast<World*>(w); }

// Text beyond 511 characters is cut by vsnprintf. When the log cannot grow the failure is
// swallowed here: losing log text must not stop a drawing call.
void logf(World* w, const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    try {
        w->log += line;
        w->log += '\n';
    } catch (...) {
    }
}

std::string pointsText(const Graph3DPointList* l) {
    std::string s;
    if (!l) return "null";
    char b[96];
    for (uint32_t i = 0; i < l->nCount && i < 8; ++i) {
        snprintf(b, sizeof b, "%s(%g,%g,%g)", i ? " " : "", l->pts[i].x, l->pts[i].y, l->pts[i].z);
        s += b;
    }
    if (l->nCount > 8) s += " ...";
    return s;
}

// A failed service call: logged, and the shape given up.
bool failed(World* w, const char* what) {
    logf(w, "  failed: %s", what);
    return false;
}

// The world takes the object over here, whatever the outcome: one that cannot be stored is
// destroyed at once, so a caller must not touch it after a false.
bool queue(World* w, _GFTPobject* o) {
    try {
        w->pending.push_back(o);
        return true;
    } catch (...) {
        w->t->GFdestroyObject(w->t, o);
        return failed(w, "queue");
    }
}

bool lineAttribute(World* w, const GraphPointFormat* f) {
    _GFTPobject* o = w->t->GFcreateObject(w->t, polylineAttObjID);
    if (!o) return failed(w, "GFcreateObject");
    o->u.lineAtt.nStyle = f ? f->fill.nEdgeStyle : 1;
    o->u.lineAtt.nWidth = f ? f->fill.nEdgeWidth : 1;
    if (f) o->u.lineAtt.color = f->fill.edgeColor;
    return queue(w, o);
}

bool fillAttribute(World* w, const GraphPointFormat* f) {
    _GFTPobject* o = w->t->GFcreateObject(w->t, filledAreaAttObjID);
    if (!o) return failed(w, "GFcreateObject");
    if (f) o->u.fillAtt = f->fill;
    return queue(w, o);
}

struct P2 {
    int32_t x, y;
};

P2 project(World* w, double x, double y, double z) {
    int32_t out[2];
    w->projection.project(x, y, z, out);
    return P2{out[0], out[1]};
}

// A polygon or polyline object over projected points.
bool shape(World* w, uint32_t id, const std::vector<P2>& pts) {
    // An empty or oversized outline counts as done, so the caller goes on with its next shape. The
    // limit of 16777216 points also keeps the count well inside the int32_t that GFcreatePtsList
    // is given.
    if (pts.empty() || pts.size() > (1u << 24)) return true;
    _GFTPptsList* l = w->t->GFcreatePtsList(w->t, int32_t(pts.size()));
    if (!l) return failed(w, "GFcreatePtsList");
    for (size_t i = 0; i < pts.size(); ++i) l->pts[i] = _GFTPpoint{pts[i].x, pts[i].y};
    _GFTPobject* o = w->t->GFcreateObject(w->t, id);
    if (!o) {
        // No object has taken the list yet, so it has to be freed here.
        w->t->GFfreePtsList(w->t, l);
        return failed(w, "GFcreateObject");
    }
    if (id == polygonObjID)
        o->u.polygon.pPoints = l;
    else
        o->u.polyline.pPoints = l;
    return queue(w, o);
}

bool polygon(World* w, const GraphPointFormat* f, const std::vector<P2>& pts) {
    return fillAttribute(w, f) && shape(w, polygonObjID, pts);
}

// dz is added to each point's own z, so one list gives the front face with 0 and the far face with
// the depth. A null list gives no points.
std::vector<P2> projected(World* w, const Graph3DPointList* l, double dz) {
    std::vector<P2> v;
    for (uint32_t i = 0; l && i < l->nCount; ++i) v.push_back(project(w, l->pts[i].x, l->pts[i].y, l->pts[i].z + dz));
    return v;
}

// A face and its sides swept through a depth.
bool prism(World* w, const GraphPointFormat* front, const GraphPointFormat* side, const Graph3DPointList* l,
           double depth) {
    if (!l || l->nCount == 0) return true;
    std::vector<P2> near = projected(w, l, 0);
    // Zero, negative, NaN and infinite depths all leave a flat face.
    if (depth > 0 && std::isfinite(depth)) {
        std::vector<P2> far = projected(w, l, depth);
        for (size_t i = 0; i < near.size(); ++i) {
            // The last point joins the first again: with four points, i = 3 gives j = 0. Such a
            // face yields four sides and a front, ten queued objects with their fill attributes.
            size_t j = (i + 1) % near.size();
            if (!polygon(w, side ? side : front, {near[i], near[j], far[j], far[i]})) return false;
        }
    }
    // The front goes last, so that drawing the queue in order puts it over the sides.
    return polygon(w, front, near);
}

bool markers(World* w, const GraphMarkerFormat* m, const std::vector<P2>& pts) {
    if (!m || m->nKind != 1 || m->nSize == 0) return true;
    GraphPointFormat f{};
    f.fill.nEdgeStyle = 1;
    f.fill.nEdgeWidth = 1;
    f.fill.bEdge = 1;
    f.fill.edgeColor = m->edgeColor;
    f.fill.nFillKind = 1;
    f.fill.fillColor = m->fillColor;
    // Half the size each way from the point: size 7 gives h = 3 and a square 6 wide. Capping the
    // size first keeps h at 524288 or less.
    int32_t h = int32_t(std::min<uint32_t>(m->nSize, 1u << 20) / 2);
    for (const P2& p : pts) {
        // Projected points may sit at the 32-bit limits, where taking off or adding h would
        // overflow; the sums are made in 64 bits and clamped back.
        auto c = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        std::vector<P2> sq{{c(int64_t(p.x) - h), c(int64_t(p.y) - h)}, {c(int64_t(p.x) - h), c(int64_t(p.y) + h)},
                           {c(int64_t(p.x) + h), c(int64_t(p.y) + h)}, {c(int64_t(p.x) + h), c(int64_t(p.y) - h)}};
        if (!polygon(w, &f, sq)) return false;
    }
    return true;
}

// The two flags are logged and have no effect on the shape. A null or empty list returns 1, as
// prism() counts it as done.
int addPrism(Graph3DWorld* ww, const GraphPointFormat* front, const GraphPointFormat* side,
             const Graph3DPointList* l, int32_t flagA, int32_t flagB, double depth) {
    World* w = self(ww);
    logf(w, "AddPrism n=%u flags=%d,%d depth=%g %s", l ? l->nCount : 0, flagA, flagB, depth, pointsText(l).c_str());
    return prism(w, front, side, l, depth) ? 1 : 0;
}

int addPolyline(Graph3DWorld* ww, const GraphPointFormat* f, const GraphMarkerFormat* m, const Graph3DPointList* l,
                double depth) {
    World* w = self(ww);
    logf(w, "AddPolyline n=%u depth=%g marker=%u %s", l ? l->nCount : 0, depth, m ? m->nKind : 0,
         pointsText(l).c_str());
    if (!l) return 0;
    std::vector<P2> near = projected(w, l, 0);
    bool ok = true;
    if (depth > 0 && std::isfinite(depth)) {
        std::vector<P2> far = projected(w, l, depth);
        if (near.size() == 1) {
            ok = lineAttribute(w, f) && shape(w, polylineObjID, {near[0], far[0]});
        } else {
            // Bands stay open at the ends, without the wrap a prism has: three points give two
            // bands.
            for (size_t i = 0; ok && i + 1 < near.size(); ++i)
                ok = polygon(w, f, {near[i], near[i + 1], far[i + 1], far[i]});
        }
    } else if (near.size() >= 2) {
        ok = lineAttribute(w, f) && shape(w, polylineObjID, near);
    }
    // Markers sit on the front points and come after the line, so they lie over it; they are
    // skipped when the line failed.
    return ok && markers(w, m, near) ? 1 : 0;
}

_GFTPobject* getNextObject(Graph3DWorld* ww, uint32_t mode) {
    World* w = self(ww);
    if (w->pending.empty()) {
        logf(w, "GetNextObject mode=%u -> none", mode);
        return nullptr;
    }
    // From here the object is the caller's: the world forgets it and will not destroy it.
    _GFTPobject* o = w->pending.front();
    w->pending.pop_front();
    logf(w, "GetNextObject mode=%u -> %u", mode, o->objectID);
    return o;
}

int setView(Graph3DWorld* ww, const Graph3DView* v) {
    World* w = self(ww);
    if (!v) return 0;
    logf(w, "SetView rotation=%d elevation=%d distance=%d options=%d,%d,%d plot=%d,%d,%d,%d extents=%g,%g,%g",
         v->rotation, v->elevation, v->distance, v->option1, v->option2, v->option3, v->plotX, v->plotY,
         v->plotWidth, v->plotHeight, v->depth, v->height, v->width);
    // A new view acts on later shapes only; those already queued hold plot points and stay where
    // they are.
    w->projection.setView(*v);
    return 1;
}

int projectPoint(Graph3DWorld* ww, const double p[3], int32_t out[2]) {
    World* w = self(ww);
    if (!p || !out) return 0;
    // The shapes go through the same projection, so the answer is where a shape's corner at this
    // point lands. Before any view, (10,20,5) gives (10,20).
    w->projection.project(p[0], p[1], p[2], out);
    logf(w, "ProjectPoint (%g,%g,%g) -> (%d,%d)", p[0], p[1], p[2], out[0], out[1]);
    return 1;
}

void destroyWorld(Graph3DWorld* ww) {
    World* w = self(ww);
    logf(w, "DestroyWorld pending=%zu", w->pending.size());
    for (_GFTPobject* o : w->pending) w->t->GFdestroyObject(w->t, o);
    delete w;
}

// New point lists start at the origin.
Graph3DPointList* createPointList(Graph3DWorld* ww, int32_t n) {
    World* w = self(ww);
    logf(w, "CreatePointList n=%d", n);
    if (n < 0 || n > (1 << 24)) {
        ++w->refusals;
        logf(w, "  refused: CreatePointList");
        return nullptr;
    }
    size_t bytes = sizeof(Graph3DPointList) + size_t(n) * sizeof(Graph3DPoint);
    auto* l = static_cast<Graph3DPointList*>(w->t->GFcalloc(w->t, 1, int64_t(bytes)));
    if (!l) {
        failed(w, "CreatePointList");
        return nullptr;
    }
    l->nCount = uint32_t(n);
    return l;
}

// The world keeps no record of its lists and destroyWorld does not release them, so a caller has
// to hand each one back here.
int freePointList(Graph3DWorld* ww, Graph3DPointList* l) {
    World* w = self(ww);
    logf(w, "FreePointList n=%u", l ? l->nCount : 0);
    if (!l) return 0;
    w->t->GFfree(w->t, l);
    return 1;
}

int addCylinder(Graph3DWorld* ww, const GraphPointFormat* front, const GraphPointFormat* side,
                const Graph3DPointList* face, int32_t horizontal, int32_t notLast, double depth) {
    World* w = self(ww);
    logf(w, "AddCylinder n=%u horizontal=%d notLast=%d depth=%g %s", face ? face->nCount : 0, horizontal, notLast,
         depth, pointsText(face).c_str());
    // Drawn as a prism from the face outline; horizontal and notLast are only logged.
    return prism(w, front, side, face, depth) ? 1 : 0;
}

// A pyramid or cone: five points (apex, four base corners) or a slice of
// eight (two sections of four).
bool solid(World* w, const GraphPointFormat* f, const Graph3DPointList* l) {
    if (!l) return false;
    std::vector<P2> p = projected(w, l, 0);
    if (p.size() == 5) {
        // Each side joins the apex p[0] with two neighbouring corners. i % 4 + 1 wraps the last: i
        // = 4 pairs corner 4 with corner 1. The base is not drawn.
        for (size_t i = 1; i <= 4; ++i)
            if (!polygon(w, f, {p[0], p[i], p[i % 4 + 1]})) return false;
        return true;
    }
    if (p.size() == 8) {
        // Corner i of one section is joined to corner i of the other: i = 3 gives p[3], p[0],
        // p[4], p[7].
        for (size_t i = 0; i < 4; ++i)
            if (!polygon(w, f, {p[i], p[(i + 1) % 4], p[4 + (i + 1) % 4], p[4 + i]})) return false;
        return polygon(w, f, {p[4], p[5], p[6], p[7]});
    }
    return polygon(w, f, p);
}

int addPyramid(Graph3DWorld* ww, const GraphPointFormat* f, const Graph3DPointList* l) {
    World* w = self(ww);
    logf(w, "AddPyramid n=%u %s", l ? l->nCount : 0, pointsText(l).c_str());
    return solid(w, f, l) ? 1 : 0;
}

int addCone(Graph3DWorld* ww, const GraphPointFormat* f, const Graph3DPointList* l, int32_t horizontal) {
    World* w = self(ww);
    logf(w, "AddCone n=%u horizontal=%d %s", l ? l->nCount : 0, horizontal, pointsText(l).c_str());
    return solid(w, f, l) ? 1 : 0;
}

int addBubble(Graph3DWorld* ww, const GraphPointFormat* f, const Graph3DPointList* l, int32_t radius) {
    World* w = self(ww);
    logf(w, "AddBubble n=%u radius=%d %s", l ? l->nCount : 0, radius, pointsText(l).c_str());
    if (!l || l->nCount < 1) return 0;
    P2 c = project(w, l->pts[0].x, l->pts[0].y, l->pts[0].z);
    if (!fillAttribute(w, f)) return 0;
    _GFTPobject* o = w->t->GFcreateObject(w->t, circleObjID);
    if (!o) return failed(w, "GFcreateObject");
    o->u.circle.ptCenter = {c.x, c.y};
    // The value axis scale is used for the radius, as a circle has just one: radius 10 at scale
    // 2.5 gives 25. fabs keeps a negative radius positive.
    o->u.circle.nRadius = docsuite::SaturateCast<int32_t>(std::fabs(radius * w->projection.scaleY()));
    return queue(w, o) ? 1 : 0;
}

}  // namespace

DEPTHMILL_API Graph3DWorld* create3Dworld(_GFTPgfifServices* t, int* ok) {
    if (!t || !t->GFcreateObject || !t->GFcalloc) {
        if (ok) *ok = 0;
        return nullptr;
    }
    World* w = new (std::nothrow) World;
    if (!w) {
        if (ok) *ok = 0;
        return nullptr;
    }
    w->t = t;
    // The entries are filled by position, so their order must match the fields of Graph3DWorld.
    w->ops = Graph3DWorld{addPrism,     addPolyline,   getNextObject, setView,    projectPoint, destroyWorld,
                          createPointList, freePointList, addCylinder, addPyramid, addCone,     addBubble};
    if (ok) *ok = 1;
    // The caller gets the address of the table inside the world; destroyWorld in that table is
    // what releases it.
    return &w->ops;
}

// The world's call log, one line per call, and the number of calls it refused
// for their arguments. The text belongs to the world.
DEPTHMILL_API const char* depthmillCallLog(Graph3DWorld* world, size_t* refusals) {
    if (!world) return "";
    World* w = self(world);
    if (refusals) *refusals = w->refusals;
    // The pointer can go stale when a later call adds to the log, and does when the world is
    // destroyed.
    return w->log.c_str();
}
