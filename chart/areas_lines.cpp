// Area and line series: an area as filled outlines extruded along depth, cut
// where its values cross the base, and a line through its category centres.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "plotsmith.h"

namespace {

struct AreaPiece {
    uint32_t startsAtCrossing;
    uint32_t endsAtCrossing;
    uint32_t categories;
    uint32_t firstCategory;
    double startX;
    double endX;
};

// The value compared with the base when the area is cut: its own, or in flat
// charts with a percent axis or an unknown grouping the stacked value.
double comparedValue(GraphPlot* p, int s, int cat, bool stackedCompare, bool percentAxis) {
    const GraphChartRecord* c = p->chart;
    double v = seriesValue(c, s, cat);
    if (!stackedCompare) return v;
    uint32_t axis = c->series[s].valueAxis;
    for (int t = 0; t < s; ++t) {
        if (c->series[t].kind != 1 || c->series[t].valueAxis != axis) continue;
        double w = seriesValue(c, t, cat);
        if ((w >= 0) == (seriesValue(c, s, cat) >= 0)) v += w;
    }
    if (percentAxis) {
        double q = GetCategorySum(p, int(axis), cat, 1, 0, v);
        v = q != 0 ? v * 100 / q : 0;
    }
    return v;
}

}  // namespace

int ProcessAreaSeries(GraphPlot* p, int s, int count, int position, double depthOffset) {
    const GraphChartRecord* c = p->chart;
    _GFTPgfifServices* t = p->gfif;
    if (s < 0 || s >= c->seriesCount) return 0;
    int a = int(c->series[s].valueAxis);
    if (a < 0 || a > 3) return 0;
    const GraphAxisRecord& ax = c->axes[a];
    double b0 = ax.crossValue;
    int32_t K = std::max(c->categoryCount, 0);
    uint32_t grouping = c->areaGrouping;
    bool stackedGroup = grouping == 1 || grouping == 2;
    bool onePiece = ax.scaleType == 1 || (grouping != 0 && (c->chartType == 3 || c->chartType == 4)) || K < 2 ||
                    stackedGroup;
    bool stackedCompare = c->chartType == 0 && (ax.scaleType == 2 || grouping > 2);
    auto* pieces = static_cast<AreaPiece*>(t->GFcalloc(t, std::max(K, 1), sizeof(AreaPiece)));
    if (!pieces) return 0;
    int32_t n = 1;
    pieces[0].categories = K > 0 ? 1 : 0;
    double P = p->categoryWidth;
    if (onePiece) {
        pieces[0].categories = uint32_t(K);
    } else {
        double vi = comparedValue(p, s, 0, stackedCompare, ax.scaleType == 2);
        for (int32_t i = 0; i + 1 < K; ++i) {
            double vn = comparedValue(p, s, i + 1, stackedCompare, ax.scaleType == 2);
            if ((vi - b0 >= 0) != (vn - b0 >= 0)) {
                // Where the area crosses the base, held to the segment (a
                // difference of huge values is no measure of it).
                double x = (i + 0.5) * P + std::clamp((b0 - vi) / (vn - vi), 0.0, 1.0) * P;
                if (!std::isfinite(x)) x = (i + 1) * P;
                pieces[n - 1].endsAtCrossing = 1;
                pieces[n - 1].endX = x;
                pieces[n] = AreaPiece{1, 0, 1, uint32_t(i + 1), x, 0};
                ++n;
            } else {
                ++pieces[n - 1].categories;
            }
            vi = vn;
        }
    }
    bool primary = a == 0 || a == 1;
    double min = primary ? p->primaryMin : p->secondMin, scale = primary ? p->primaryScale : p->secondScale;
    double b0v = (ax.scaleType == 1 && b0 > 0) ? std::log10(b0) : b0;
    double crossY = (b0v - min) * scale;
    // In a stock chart with its volume part the crossing stands where the
    // area's own values do: in the upper two thirds for the primary scale,
    // the part it turns within when reversed, raised above the volume.
    bool parts = c->chartType == 8 && c->volume;
    double part = parts ? p->valueLength * (primary ? 2.0 / 3 : 1.0 / 3) : p->valueLength;
    if (ax.reversed) crossY = part - crossY;
    if (parts) crossY += p->valueLength / 3;
    if (!std::isfinite(crossY)) crossY = 0;
    bool catReversed = c->axes[0].reversed != 0;
    double A = p->categoryLength, Lv = p->valueLength;
    double D = (c->chartType == 3 || c->chartType == 4) ? p->depthStep : 0;
    double z = p->seriesInDepth ? depthOffset : double(count - position);
    int32_t flagA = 0, flagB = 0;
    if (stackedGroup && count >= 2) {
        flagA = position != count - 1;
        flagB = position != 0;
    }
    int status = 0;
    GraphPointFormat fmt;
    memset(&fmt, 0, sizeof fmt);
    for (int32_t pi = 0; pi < n; ++pi) {
        const AreaPiece& pc = pieces[pi];
        int32_t T = int32_t(pc.categories + pc.startsAtCrossing + pc.endsAtCrossing);
        if (T <= 0) continue;
        Graph3DPointList* q = newPoints(p, 2 * T);
        if (!q || q->nCount < uint32_t(2 * T)) {
            freePoints(p, q);
            t->GFfree(t, pieces);
            return 0;
        }
        for (int32_t j = 0; j < T; ++j) {
            bool startCross = pc.startsAtCrossing && j == 0;
            bool endCross = pc.endsAtCrossing && j == T - 1;
            int32_t inside = j - int32_t(pc.startsAtCrossing);
            int32_t cat = int32_t(pc.firstCategory) + std::clamp<int32_t>(inside, 0, int32_t(pc.categories) - 1);
            pointFormat(p, s, cat, &fmt);
            double x, top, base;
            if (startCross || endCross) {
                x = startCross ? pc.startX : pc.endX;
                top = base = crossY;
            } else {
                x = (cat + 0.5) * P;
                top = GetDataValue(p, s, cat, int(grouping), &base);
                if (!stackedGroup && top < base) std::swap(top, base);
            }
            if (catReversed) x = A - x;
            if (top > Lv) top = Lv;
            int32_t ti = catReversed ? T - 1 - j : j;
            int32_t bi = catReversed ? T + j : 2 * T - 1 - j;
            q->pts[ti] = {x, top, z};
            q->pts[bi] = {x, base, z};
        }
        holdToWorld(p, q, D);
        status = p->world->AddPrism(p->world, &fmt, &fmt, q, flagA, flagB, D);
        freePoints(p, q);
    }
    t->GFfree(t, pieces);
    return status;
}

int ProcessLineSeries(GraphPlot* p, int s, double depthOffset) {
    const GraphChartRecord* c = p->chart;
    if (s < 0 || s >= c->seriesCount) return 0;
    int32_t K = std::max(c->categoryCount, 0);
    GraphPointFormat fmt;
    GraphMarkerFormat marker;
    memset(&fmt, 0, sizeof fmt);
    memset(&marker, 0, sizeof marker);
    double ribbon = 0;
    bool markers = false;
    if (c->chartType == 3 || c->chartType == 4) {
        ribbon = p->depthStep;
    } else if (c->chartType == 0 || c->chartType == 8) {
        markers = p->host->GetMarkerFormat && p->host->GetMarkerFormat(p->host, p->chart, s, -1, &marker) != 0;
    } else {
        return 0;
    }
    if (markers) markers = fitMarker(p, &marker, true);
    Graph3DPointList* q = newPoints(p, K);
    if (!q || q->nCount < uint32_t(K)) {
        freePoints(p, q);
        return 0;
    }
    pointFormat(p, s, -1, &fmt);
    // A value that is not a number or lies beyond its axis breaks the line:
    // each run of values on the axis is a line of its own.
    int status = 1;
    for (int32_t cat = 0; cat < K;) {
        uint32_t n = 0;
        for (; cat < K && valueOnAxis(p, s, cat); ++cat)
            q->pts[n++] = {(cat + 0.5) * p->categoryWidth, GetDataValue(p, s, cat, int(c->lineGrouping), nullptr),
                           depthOffset};
        for (; cat < K && !valueOnAxis(p, s, cat); ++cat) {
        }
        if (n == 0) continue;
        uint32_t all = q->nCount;
        q->nCount = n;
        holdToWorld(p, q, ribbon);
        status = p->world->AddPolyline(p->world, &fmt, markers ? &marker : nullptr, q, ribbon);
        q->nCount = all;
        if (!status) break;
    }
    freePoints(p, q);
    return status;
}
