// Calls to the 3-D world and the host that every series processor makes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "plotsmith.h"

// Optional world and host calls are checked for presence before use, and shapes are held to the
// box that makeFrame reports. A list from newPoints may be null, which holdToWorld and freePoints
// both accept.
Graph3DPointList* newPoints(GraphPlot* p, int32_t n) {
    if (!p->world || !p->world->CreatePointList || n < 0) return nullptr;
    return p->world->CreatePointList(p->world, n);
}

void freePoints(GraphPlot* p, Graph3DPointList* list) {
    if (list && p->world && p->world->FreePointList) p->world->FreePointList(p->world, list);
}

bool pointFormat(GraphPlot* p, int series, int category, GraphPointFormat* out) {
    // Cleared first, so the caller reads zeros when the host offers no such call.
    memset(out, 0, sizeof *out);
    if (!p->host->GetPointFormat) return false;
    return p->host->GetPointFormat(p->host, p->chart, series, category, out) != 0;
}

void holdToWorld(const GraphPlot* p, Graph3DPointList* list, double depth) {
    if (!list) return;
    GraphFrame f = makeFrame(p);
    bool flat = isFlat(f);  // depth then only orders the shapes
    // Leaves room for the shape's own depth: with sizeZ 100 and depth 30, z stops at 70; a depth
    // of 130 gives 0.
    double zMax = std::max(0.0, f.sizeZ - std::max(depth, 0.0));
    for (uint32_t i = 0; i < list->nCount; ++i) {
        Graph3DPoint& q = list->pts[i];
        // NaN is tested first because clamp would pass it through.
        q.x = std::isnan(q.x) ? 0 : std::clamp(q.x, 0.0, std::max(f.sizeX, 0.0));
        q.y = std::isnan(q.y) ? 0 : std::clamp(q.y, 0.0, std::max(f.sizeY, 0.0));
        if (!flat) q.z = std::isnan(q.z) ? 0 : std::clamp(q.z, 0.0, zMax);
    }
}

double heldDepth(const GraphPlot* p, double depth) {
    GraphFrame f = makeFrame(p);
    // In a flat frame the depth goes back unchanged, even NaN.
    if (isFlat(f) || std::isnan(depth)) return isFlat(f) ? depth : 0;
    return std::clamp(depth, 0.0, std::max(f.sizeZ, 0.0));
}
