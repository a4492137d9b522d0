// Stock charts: ordinary series through their processors, volume as bars,
// and per category the high-low line, open and close ticks or an up-down bar.
#include <algorithm>
#include <cstring>

#include "plotsmith.h"

namespace {

// The edge tweaks of ticks: style 1, three times the width, fourth word 1.
void tickEdge(GraphPointFormat* f) {
    f->fill.nEdgeStyle = 1;
    // The product is formed in 64 bits and capped, since in 32 bits a width of 2000000000 would
    // wrap round to 1705032704 instead of stopping at the largest value.
    f->fill.nEdgeWidth = uint32_t(std::min<uint64_t>(uint64_t(f->fill.nEdgeWidth) * 3, UINT32_MAX));
    f->fill.bEdge = 1;
}

// A flat two-point tick at the given depth.
void tick(GraphPlot* p, int s, int c, double x0, double x1, double y) {
    Graph3DPointList* q = newPoints(p, 2);
    if (!q || q->nCount < 2) {
        freePoints(p, q);
        return;
    }
    q->pts[0] = {x0, y, 1};
    q->pts[1] = {x1, y, 1};
    GraphPointFormat fmt;
    pointFormat(p, s, c, &fmt);
    // Multiplies the width that pointFormat has just put in, so the two calls cannot change
    // places.
    tickEdge(&fmt);
    holdToWorld(p, q, 0);
    p->world->AddPolyline(p->world, &fmt, nullptr, q, 0.0);
    freePoints(p, q);
}

}  // namespace

// Draws the ordinary series at once and notes the indices of kinds 8 to 11, the last of a kind
// winning. The drawing per category needs all four indices, so it waits for the loop to end.
int ProcessStockChart(GraphPlot* p) {
    const GraphChartRecord* c = p->chart;
    int high = -1, low = -1, open = -1, close = -1;
    for (int s = 0; s < c->seriesCount; ++s) {
        switch (c->series[s].kind) {
        case 0: ProcessLineSeries(p, s, 0.0); break;
        case 1: ProcessAreaSeries(p, s, 1, 0, 0.0); break;
        case 2:
        case 12:
            for (int32_t cat = 0; cat < c->categoryCount; ++cat) ProcessBarXYSeries(p, s, cat, 1, 0, 0.0);
            break;
        case 8: high = s; break;
        case 9: low = s; break;
        case 10: open = s; break;
        case 11: close = s; break;
        default: break;
        }
    }
    double P = p->categoryWidth;
    GraphPointFormat fmt;
    if (high >= 0 && low >= 0) {
        for (int32_t cat = 0; cat < c->categoryCount; ++cat) {
            pointFormat(p, high, cat, &fmt);
            fmt.fill.nEdgeStyle = 1;
            Graph3DPointList* q = newPoints(p, 2);
            if (!q || q->nCount < 2) {
                freePoints(p, q);
                continue;
            }
            double x = (cat + 0.5) * P;
            // Runs from low to high in the high series' format. Depth is 0 here, 1 for ticks and 2
            // for bars.
            q->pts[0] = {x, GetDataValue(p, low, cat, 0, nullptr), 0};
            q->pts[1] = {x, GetDataValue(p, high, cat, 0, nullptr), 0};
            holdToWorld(p, q, 0);
            p->world->AddPolyline(p->world, &fmt, nullptr, q, 0.0);
            freePoints(p, q);
        }
    }
    // Ticks and bars both need a close series; an open series alone draws nothing.
    if (close < 0) return 1;
    for (int32_t cat = 0; cat < c->categoryCount; ++cat) {
        if (!c->stockOption || open < 0) {
            double x = (cat + 0.5) * P;
            Graph3DPointList* probe = newPoints(p, 2);  // a close tick that cannot be made skips both
            if (!probe) continue;
            freePoints(p, probe);
            // Both ticks start at the category's middle: with P 100, category 0 has its close from
            // 50 to 60 and its open from 50 to 40.
            tick(p, close, cat, x, x + 0.1 * P, GetDataValue(p, close, cat, 0, nullptr));
            if (open >= 0) tick(p, open, cat, x, x - 0.1 * P, GetDataValue(p, open, cat, 0, nullptr));
            continue;
        }
        // The bar takes the middle half of the category: with P 100, category 1 spans 125 to 175.
        double x0 = (cat + 0.25) * P, x1 = x0 + 0.5 * P;
        double openY = GetDataValue(p, open, cat, 0, nullptr), closeY = GetDataValue(p, close, cat, 0, nullptr);
        Graph3DPointList* q = newPoints(p, 4);
        if (!q || q->nCount < 4) {
            freePoints(p, q);
            continue;
        }
        q->pts[0] = {x0, openY, 2};
        q->pts[1] = {x0, closeY, 2};
        q->pts[2] = {x1, closeY, 2};
        q->pts[3] = {x1, openY, 2};
        // A fall, such as open 12 and close 9, takes the close series' format; a rise or no change
        // takes the open's.
        pointFormat(p, openY > closeY ? close : open, cat, &fmt);
        fmt.fill.bEdge = 1;
        holdToWorld(p, q, 0);
        p->world->AddPrism(p->world, &fmt, &fmt, q, 0, 0, 0.0);
        freePoints(p, q);
    }
    return 1;
}
