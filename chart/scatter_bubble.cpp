// Scatter and bubble series: XY pairs as polylines with markers through the
// world, old-style bubbles as flat circles on the plot list, and the bubbles
// of chart type 10 through the world.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/saturate.h"
#include "plotsmith.h"

namespace {

// A value strictly between 0 and 101 x 2^-1074 marks a missing XY point, and
// so does a value that is not a finite number.
bool missing(const GraphChartRecord* c, int s, int i) {
    const GraphSeriesRecord& r = c->series[s];
    if (!r.values || i >= r.valueCount) return false;
    double v = r.values[i];
    return !std::isfinite(v) || (v > 0 && v < 5e-322);
}

}  // namespace

int ProcessScatterChart(GraphPlot* p) {
    const GraphChartRecord* c = p->chart;
    GraphPointFormat fmt;
    GraphMarkerFormat marker;
    memset(&fmt, 0, sizeof fmt);
    memset(&marker, 0, sizeof marker);
    if (p->xCount == 0 || p->yCount == 0) return 1;
    int32_t K = std::max(c->categoryCount, 0);
    Graph3DPointList* q = newPoints(p, K);
    if (!q || q->nCount < uint32_t(K)) {
        freePoints(p, q);
        return 0;
    }
    // One X series pairs with every Y series; otherwise X and Y pair by list
    // index, as many pairs as both lists have.
    int32_t pairs = p->xCount == 1 ? p->yCount : std::min(p->xCount, p->yCount);
    int status = 1;
    for (int32_t i = pairs; i >= 1; --i) {
        int32_t xs = p->xSeries[p->xCount == 1 ? 0 : i - 1];
        int32_t ys = p->ySeries[i - 1];
        uint32_t n = 0;
        for (int32_t k = 0; k < K; ++k) {
            if (missing(c, xs, k) || missing(c, ys, k) || !valueOnAxis(p, xs, k) || !valueOnAxis(p, ys, k)) continue;
            q->pts[n++] = {GetScatterDataValue(p, 0, xs, k), GetScatterDataValue(p, 1, ys, k), double(i - 1)};
        }
        if (n == 0) continue;
        q->nCount = n;
        if (p->host->GetMarkerFormat) p->host->GetMarkerFormat(p->host, p->chart, ys, 0, &marker);
        bool markers = fitMarker(p, &marker, false);
        pointFormat(p, ys, 0, &fmt);
        holdToWorld(p, q, 0);
        status = p->world->AddPolyline(p->world, &fmt, markers ? &marker : nullptr, q, 0.0);
        q->nCount = uint32_t(K);
    }
    freePoints(p, q);
    return status;
}

int ProcessBubbleChart(GraphPlot* p) {
    const GraphChartRecord* c = p->chart;
    _GFTPgfifServices* t = p->gfif;
    if (p->xCount == 0 || p->yCount == 0 || p->bubbleSeries < 0 || p->bubbleSeries >= c->seriesCount) return 0;
    int B = p->bubbleSeries, X = p->xSeries[0], Y = p->ySeries[0];
    int32_t K = std::max(c->categoryCount, 0);
    double maxSize = 0;
    for (int32_t i = 0; i < K; ++i) maxSize = i == 0 ? seriesValue(c, B, i) : std::max(maxSize, seriesValue(c, B, i));
    // Without a positive bubble there is no size to scale to: nothing is drawn.
    double sizeScale = std::min(p->primaryMajor * p->primaryScale, p->secondMajor * p->secondScale) / maxSize;
    if (!(maxSize > 0) || !std::isfinite(sizeScale)) return 1;
    int result = 1;
    GraphPointFormat fmt;
    for (int32_t i = 0; i < K; ++i) {
        // A bubble whose place or size is missing, not a number or beyond
        // its axis is left out.
        if (missing(c, X, i) || missing(c, Y, i) || !valueOnAxis(p, X, i) || !valueOnAxis(p, Y, i) ||
            !(seriesValue(c, B, i) > 0))
            continue;
        if (!pointFormat(p, Y, i, &fmt)) return 0;
        _GFTPobject* fill = t->GFcreateObject(t, filledAreaAttObjID);
        if (!fill) return 0;
        fill->u.fillAtt = fmt.fill;
        if (!AddToCoordObjList(p, fill)) {
            t->GFdestroyObject(t, fill);
            return 0;
        }
        _GFTPobject* circle = t->GFcreateObject(t, circleObjID);
        if (!circle) return 0;
        double w[3] = {std::trunc(GetScatterDataValue(p, 0, X, i)), std::trunc(GetScatterDataValue(p, 1, Y, i)), 0};
        int32_t centre[2];
        if (!p->world->ProjectPoint(p->world, w, centre)) {
            t->GFdestroyObject(t, circle);
            return 0;
        }
        circle->u.circle.ptCenter = {centre[0], centre[1]};
        // A bubble keeps inside the view: its radius is at most the room
        // around its centre (none for a centre outside it).
        double radius = std::min(seriesValue(c, B, i) * sizeScale, roomInView(p, centre[0], centre[1]));
        circle->u.circle.nRadius = docsuite::SaturateCast<int32_t>(std::max(radius, 0.0));
        result = AddToCoordObjList(p, circle);
        if (!result) {
            t->GFdestroyObject(t, circle);
            return 0;
        }
    }
    return result;
}

int ProcessNewBubbleChart(GraphPlot* p) {
    const GraphChartRecord* c = p->chart;
    int32_t K = std::max(c->categoryCount, 0);
    if (K == 0) return 1;
    // Forty value units of the primary scale, but no more than a quarter of a
    // category's width: on a scale of a few units the former alone makes one
    // bubble cover the plot many times over.
    double wide = std::min(p->primaryScale * 40 + 0.5, 0.25 * p->categoryWidth);
    double min1 = p->primaryMin, max1 = p->primaryMax, s1 = p->primaryScale;
    // World units per plot unit along the value axis (x and y share a scale
    // in the flat layouts).
    double perPlot = p->plotRect.height > 0 ? p->valueLength / p->plotRect.height : 0;
    GraphPointFormat fmt;
    int status = 1;
    for (int32_t cat = 0; cat < K; ++cat) {
        for (int32_t s = 0; s < c->seriesCount; ++s) {
            // A value that is not a number is left out, as a missing one;
            // values beyond the axis stand at its ends.
            if (notFinite(c, s, cat)) continue;
            if (!pointFormat(p, s, cat, &fmt)) return 0;
            double v = seriesValue(c, s, cat);
            double y = v > max1 ? (max1 - min1) * s1 : v >= min1 ? (v - min1) * s1 : 0;
            Graph3DPointList* q = newPoints(p, 1);
            if (!q || q->nCount < 1) {
                freePoints(p, q);
                return 0;
            }
            q->pts[0] = {(cat + 0.5) * p->categoryWidth, y, 0};
            holdToWorld(p, q, 0);
            // The bubble keeps inside the view around its projected centre.
            int32_t centre[2] = {0, 0};
            const double at[3] = {q->pts[0].x, q->pts[0].y, q->pts[0].z};
            double room = p->world->ProjectPoint(p->world, at, centre) ? roomInView(p, centre[0], centre[1]) : 0;
            int32_t radius = docsuite::SaturateCast<int32_t>(std::max(0.0, std::min(wide, room * perPlot)));
            status = p->world->AddBubble(p->world, &fmt, q, radius);
            freePoints(p, q);
            if (!status) return 0;
        }
    }
    return status;
}
