// Series data access: values to world coordinates with stacking, percent,
// logarithmic and reversed axes and the stock volume area, and the
// stacked-solid records of pyramid and cone stacks.
//
// Stacked values and category sums come from sums kept per category: for
// each series the sums of the earlier series of its kind on its axis, and for
// each axis and kind the sums over a category. They hold the same sums the
// walks over the series give, so a chart of N series costs N x K, not N^2 x K.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "plotsmith.h"

namespace {

constexpr int64_t kMaxCachedValues = int64_t(1) << 25;  // series x categories kept in the sums

struct Sums {
    double pos = 0;  // values >= 0
    double neg = 0;  // values < 0
};

}  // namespace

struct GraphDataCache {
    int32_t series = 0;
    int32_t categories = 0;
    // before[s * K + c]: the sums of the series before s with s's kind and axis.
    std::vector<Sums> before;
    // totals[(axis, kind)][c]: the absolute values at c of the series of that
    // kind in the plot's list of series on that axis, by sign.
    std::vector<Sums> totals[3][13];
    bool totalsBuilt[3][13] = {};
};

namespace {

bool absolute(const GraphChartRecord* c, int kind) {
    return (kind == 0 || kind == 1) && (c->chartType == 3 || c->chartType == 4);
}

bool sameSign(double w, double v) { return (w >= 0) == (v >= 0); }

int axisSlot(int a) { return a == 0 ? 0 : a == 1 ? 1 : a == 3 ? 2 : -1; }

// The plot's list of series on a value axis.
void axisList(const GraphPlot* p, int a, const int32_t** list, int32_t* count) {
    *list = nullptr;
    *count = 0;
    if (a == 0) *list = p->horzSeries, *count = p->horzCount;
    if (a == 1) *list = p->vertSeries, *count = p->vertCount;
    if (a == 3) *list = p->secondSeries, *count = p->secondCount;
    if (!*list) *count = 0;
}

GraphDataCache* cacheOf(GraphPlot* p) {
    const GraphChartRecord* c = p->chart;
    int32_t N = c->seriesCount, K = c->categoryCount;
    if (N <= 0 || K <= 0 || int64_t(N) * K > kMaxCachedValues) return nullptr;
    GraphDataCache* d = p->dataCache;
    if (d && d->series == N && d->categories == K) return d;
    freeDataCache(p);
    d = new (std::nothrow) GraphDataCache;
    if (!d) return nullptr;
    try {
        d->series = N;
        d->categories = K;
        d->before.resize(size_t(N) * size_t(K));
        // Running sums per (axis, kind) group while the series are walked in order.
        std::vector<Sums> running[4][13];
        for (int32_t s = 0; s < N; ++s) {
            uint32_t a = c->series[s].valueAxis, k = c->series[s].kind;
            if (a > 3 || k > 12) continue;
            std::vector<Sums>& run = running[a][k];
            if (run.empty()) run.resize(size_t(K));
            bool abs = absolute(c, int(k));
            for (int32_t cat = 0; cat < K; ++cat) {
                d->before[size_t(s) * K + cat] = run[cat];
                double w = seriesValue(c, s, cat);
                if (abs) w = std::fabs(w);
                (w >= 0 ? run[cat].pos : run[cat].neg) += w;
            }
        }
    } catch (...) {
        delete d;
        return nullptr;
    }
    p->dataCache = d;
    return d;
}

const std::vector<Sums>* categoryTotals(GraphPlot* p, int a, int kind) {
    int slot = axisSlot(a);
    if (slot < 0 || kind < 0 || kind > 12) return nullptr;
    GraphDataCache* d = cacheOf(p);
    if (!d) return nullptr;
    std::vector<Sums>& t = d->totals[slot][kind];
    if (!d->totalsBuilt[slot][kind]) {
        try {
            t.assign(size_t(d->categories), Sums{});
        } catch (...) {
            return nullptr;
        }
        const int32_t* list;
        int32_t count;
        axisList(p, a, &list, &count);
        const GraphChartRecord* c = p->chart;
        for (int32_t i = 0; i < count; ++i) {
            int32_t s = list[i];
            if (s < 0 || s >= c->seriesCount || int(c->series[s].kind) != kind || int(c->series[s].valueAxis) != a)
                continue;
            for (int32_t cat = 0; cat < d->categories; ++cat) {
                double w = seriesValue(c, s, cat);
                (w >= 0 ? t[cat].pos : t[cat].neg) += std::fabs(w);
            }
        }
        d->totalsBuilt[slot][kind] = true;
    }
    return &t;
}

// The category sum: the absolute values at the category of the series of the
// kind in the axis's list, those of v's sign only unless signFree.
double categorySum(GraphPlot* p, int a, int cat, int kind, bool signFree, double v) {
    if (axisSlot(a) < 0) return 0;
    const GraphChartRecord* c = p->chart;
    if (cat >= 0 && cat < c->categoryCount) {
        if (const std::vector<Sums>* t = categoryTotals(p, a, kind)) {
            const Sums& s = (*t)[size_t(cat)];
            return signFree ? s.pos + s.neg : (v >= 0 ? s.pos : s.neg);
        }
    }
    const int32_t* list;
    int32_t count;
    axisList(p, a, &list, &count);
    double q = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t t = list[i];
        if (t < 0 || t >= c->seriesCount || int(c->series[t].kind) != kind || int(c->series[t].valueAxis) != a)
            continue;
        double w = seriesValue(c, t, cat);
        if (signFree || sameSign(w, v)) q += std::fabs(w);
    }
    return q;
}

struct Scale {
    double min, max, scale;
};

Scale scaleOf(const GraphPlot* p, bool primary) {
    return primary ? Scale{p->primaryMin, p->primaryMax, p->primaryScale}
                   : Scale{p->secondMin, p->secondMax, p->secondScale};
}

}  // namespace

double seriesValue(const GraphChartRecord* c, int s, int cat) {
    if (!c || s < 0 || s >= c->seriesCount || !c->series) return 0;
    const GraphSeriesRecord& r = c->series[s];
    if (!r.values || cat < 0 || cat >= r.valueCount) return 0;
    double v = r.values[cat];
    return std::isfinite(v) ? v : 0;
}

bool notFinite(const GraphChartRecord* c, int s, int cat) {
    if (!c || s < 0 || s >= c->seriesCount || !c->series) return false;
    const GraphSeriesRecord& r = c->series[s];
    return r.values && cat >= 0 && cat < r.valueCount && !std::isfinite(r.values[cat]);
}

bool valueOnAxis(GraphPlot* p, int s, int cat) {
    const GraphChartRecord* c = p->chart;
    if (!c || s < 0 || s >= c->seriesCount || !c->series) return false;
    const GraphSeriesRecord& r = c->series[s];
    // A value the series does not hold reads as 0, which the axis may not reach.
    double v = !r.values || cat < 0 || cat >= r.valueCount ? 0 : r.values[cat];
    if (!std::isfinite(v)) return false;
    int a = int(r.valueAxis);
    if (r.kind == 4) a = 0;  // X values of an XY chart
    if (a < 0 || a > 3) return false;
    const GraphAxisRecord& ax = c->axes[a];
    if (ax.scaleType == 2) return true;  // percent of the category: always 0..100
    if (ax.scaleType == 1) {
        if (!(v > 0)) return false;
        v = std::log10(v);
    }
    // Stacked values are held to the axis bounds, which come from their sums.
    bool stacked = (r.kind == 0 && c->lineGrouping != 0) || (r.kind == 1 && c->areaGrouping != 0);
    if (stacked) return true;
    Scale sc = scaleOf(p, p->xyChart ? a != 0 : (a == 0 || a == 1));
    double slack = (sc.max - sc.min) * 1e-9;
    return v >= sc.min - slack && v <= sc.max + slack;
}

double roomInView(const GraphPlot* p, int32_t x, int32_t y) {
    const GraphViewRect& v = p->chart->viewRect;
    double r = std::min({double(x) - v.x, double(v.x) + v.width - x, double(y) - v.y, double(v.y) + v.height - y});
    return std::max(r, 0.0);
}

bool fitMarker(const GraphPlot* p, GraphMarkerFormat* m, bool categoryCentred) {
    const GraphViewRect& r = p->plotRect;
    const GraphViewRect& v = p->chart->viewRect;
    double slot = categoryCentred && p->categoryLength > 0 ? p->categoryWidth / p->categoryLength * r.width / 2 : 0;
    double room = std::min({double(r.x) - v.x + slot, double(v.x) + v.width - (double(r.x) + r.width) + slot,
                            double(r.y) - v.y, double(v.y) + v.height - (double(r.y) + r.height)});
    if (!(room >= 1)) return false;
    m->nSize = uint32_t(std::min(double(m->nSize), 2 * std::floor(room)));
    return true;
}

void freeDataCache(GraphPlot* p) {
    delete p->dataCache;
    p->dataCache = nullptr;
}

double GetStackedData(GraphPlot* p, int s, int cat, int a, int kind) {
    const GraphChartRecord* c = p->chart;
    if (s < 0 || s >= c->seriesCount) return 0;
    bool abs = absolute(c, kind);
    bool withSigns = c->areaGrouping == 1 || c->areaGrouping == 2;
    double v = seriesValue(c, s, cat);
    if (abs) v = std::fabs(v);
    const GraphSeriesRecord& own = c->series[s];
    GraphDataCache* d = (int(own.valueAxis) == a && int(own.kind) == kind && cat >= 0 && cat < c->categoryCount)
                            ? cacheOf(p)
                            : nullptr;
    if (d) {
        const Sums& b = d->before[size_t(s) * size_t(d->categories) + size_t(cat)];
        return v + (withSigns ? b.pos + b.neg : (v >= 0 ? b.pos : b.neg));
    }
    for (int t = 0; t < s; ++t) {
        if (int(c->series[t].valueAxis) != a || int(c->series[t].kind) != kind) continue;
        double w = seriesValue(c, t, cat);
        if (abs) w = std::fabs(w);
        if (withSigns || sameSign(w, v)) v += w;
    }
    return v;
}

double GetDataValue(GraphPlot* p, int s, int cat, int g, double* base) {
    const GraphChartRecord* c = p->chart;
    if (base) *base = 0;
    if (s < 0 || s >= c->seriesCount) return 0;
    const GraphSeriesRecord& sr = c->series[s];
    int k = int(sr.kind);
    int a = int(sr.valueAxis);
    if (a < 0 || a > 3) return 0;
    const GraphAxisRecord& ax = c->axes[a];
    Scale sc = scaleOf(p, a == 0 || a == 1 || (a == 3 && p->xyChart));
    uint32_t sk = ax.scaleType;
    double v = 0, b = 0;
    if (g == 1 || g == 2) {
        v = GetStackedData(p, s, cat, a, k);
        double own = seriesValue(c, s, cat);
        if (absolute(c, k)) own = std::fabs(own);
        bool has = sr.values && cat >= 0 && cat < sr.valueCount;
        b = has ? v - own : v;
        if (g == 2 || sk == 2) {
            bool signFree = c->areaGrouping == 2 || absolute(c, k);
            double q = categorySum(p, a, cat, k, signFree, v);
            v = q != 0 ? v * 100 / q : 0;
            b = q != 0 ? b * 100 / q : 0;
        }
    } else if (g == 0) {
        b = ax.crossValue;
        v = seriesValue(c, s, cat);
        if (sk == 2) {
            double q = categorySum(p, a, cat, k, c->areaGrouping == 2, v);
            v = q != 0 ? v * 100 / q : 0;
        }
    }
    if (k == 1 && (g == 1 || g == 2) && c->chartType == 0 && sc.min < 0 && 0 < sc.max && c->areaGrouping != 1 &&
        c->areaGrouping != 2)
        b = 0;
    if (sk == 1) {
        if (v > 0) v = std::log10(v);
        if (b > 0)
            b = std::log10(b);
        else if (b == 0)
            b = sc.min;
    }
    double pos = v > sc.max ? (sc.max - sc.min) * sc.scale : (v >= sc.min && v <= sc.max) ? (v - sc.min) * sc.scale : 0;
    // The base is held to the axis range like the value: a stacked base above
    // the maximum would otherwise stand outside the plot.
    double basePos = b > sc.max ? (sc.max - sc.min) * sc.scale : b > sc.min ? (b - sc.min) * sc.scale : 0;
    if (ax.reversed) {
        // A stock chart's volume part shares the axis: prices take its upper
        // two thirds (the primary scale) and volume its lowest third (the
        // secondary one), and a reversed scale turns within its own part, or
        // the prices would turn over the whole axis and then be raised past
        // its end.
        bool parts = c->chartType == 8 && c->volume;
        bool primary = a == 0 || a == 1 || (a == 3 && p->xyChart);
        double part = parts ? p->valueLength * (primary ? 2.0 / 3 : 1.0 / 3) : p->valueLength;
        pos = part - pos;
        basePos = part - basePos;
    }
    if (c->chartType == 8 && c->volume && k != 12) {
        pos += p->valueLength / 3;
        basePos += p->valueLength / 3;
    }
    if (base) *base = basePos;
    return pos;
}

double GetCategorySum(GraphPlot* p, int a, int cat, int kind, int signFree, double reference) {
    const GraphChartRecord* c = p->chart;
    bool free = c->areaGrouping == 2 || (absolute(c, kind) && signFree);
    return categorySum(p, a, cat, kind, free, reference);
}

double GetGivenDataValue(GraphPlot* p, int s, double x) {
    const GraphChartRecord* c = p->chart;
    if (s < 0 || s >= c->seriesCount) return 0;
    int a = int(c->series[s].valueAxis);
    if (a < 0 || a > 3) return 0;
    Scale sc = scaleOf(p, a == 0 || a == 1);
    if (c->axes[a].scaleType == 1 && x > 0) x = std::log10(x);
    double pos = (x - sc.min) * sc.scale;
    return c->axes[a].reversed ? p->valueLength - pos : pos;
}

double GetScatterDataValue(GraphPlot* p, int a, int s, int i) {
    const GraphChartRecord* c = p->chart;
    if (a < 0 || a > 3) return 0;
    Scale sc = scaleOf(p, a != 0);
    double x = seriesValue(c, s, i);
    if (c->axes[a].scaleType == 1) x = x > 0 ? std::log10(x) : -3;
    return c->axes[a].reversed ? sc.scale * (sc.max - x) : sc.scale * (x - sc.min);
}

int getStackedChartBottomPts(GraphPlot* p, int s, int cat, int horizontal, double depthOffset) {
    const GraphChartRecord* c = p->chart;
    int32_t K = c->categoryCount;
    if (K <= 0 || cat < 0 || cat >= K) return 0;
    if (!p->stackBottoms) {
        p->stackBottoms = static_cast<Graph3DPointList**>(p->gfif->GFcalloc(p->gfif, K, sizeof(Graph3DPointList*)));
        if (!p->stackBottoms) return 0;
        for (int32_t i = 0; i < K; ++i) {
            p->stackBottoms[i] = newPoints(p, 4);
            if (!p->stackBottoms[i]) return 0;
        }
    }
    Graph3DPointList* b = p->stackBottoms[cat];
    if (!b || b->nCount < 4) return 0;
    double L, W, Z, D;
    if (!stackedBarBox(p, s, cat, depthOffset, &L, &W, &Z, &D)) return 0;
    double base = 0;
    double value = GetDataValue(p, s, cat, int(c->barGrouping), &base);
    double low = std::min(value, base);
    Graph3DPoint* q = b->pts;
    if (!horizontal) {
        q[0] = {L, low, Z};
        q[1] = {L, low, Z + D};
        q[2] = {L + W, low, Z + D};
        q[3] = {L + W, low, Z};
    } else {
        q[0] = {low, L, Z};
        q[1] = {low, L, Z + D};
        q[2] = {low, L + W, Z + D};
        q[3] = {low, L + W, Z};
    }
    return 1;
}

int getStackedChartTopPts(GraphPlot* p, int cat, int horizontal, double x0, double y0, double z0, double dx,
                          double dy, double dz) {
    int32_t K = p->chart->categoryCount;
    if (K <= 0 || cat < 0 || cat >= K) return 0;
    if (!p->stackTops) p->stackTops = newPoints(p, K);
    if (!p->stackLevels) p->stackLevels = static_cast<double*>(p->gfif->GFcalloc(p->gfif, K, sizeof(double)));
    if (!p->stackTops || !p->stackLevels || p->stackTops->nCount < uint32_t(K)) return 0;
    p->stackTops->pts[cat] = horizontal ? Graph3DPoint{x0 + dx, y0 + dy / 2, z0 + dz / 2}
                                        : Graph3DPoint{x0 + dx / 2, y0 + dy, z0 + dz / 2};
    return 1;
}

void freeStackedChartData(GraphPlot* p) {
    if (p->stackLevels) p->gfif->GFfree(p->gfif, p->stackLevels);
    p->stackLevels = nullptr;
    if (p->stackTops) freePoints(p, p->stackTops);
    p->stackTops = nullptr;
    if (p->stackBottoms) {
        for (int32_t i = 0; i < p->chart->categoryCount; ++i)
            if (p->stackBottoms[i]) freePoints(p, p->stackBottoms[i]);
        p->gfif->GFfree(p->gfif, p->stackBottoms);
    }
    p->stackBottoms = nullptr;
}
