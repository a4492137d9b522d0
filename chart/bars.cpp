// The plot dispatcher and the bar series: columns and horizontal bars, flat
// and 3-D, clustered, stacked and percent, as boxes, cylinders, pyramids and
// cones, and the slices of stacked pyramids and cones.
#include <algorithm>
#include <cmath>
#include <limits>

#include "plotsmith.h"

namespace {

constexpr int64_t kMostBars = 1000;

bool onAxis3(const GraphPlot* p, int s) { return p->chart->series[s].valueAxis == 3; }

// A width P / denominator; false when the denominator leaves no room.
bool widthOf(double P, double denominator, double* W) {
    if (!(denominator > 1e-12)) return false;
    *W = P / denominator;
    return std::isfinite(*W);
}

// The series of a list in the walking order: last to first, unless the
// chart's series-order flag is 1.
template <class F>
void walk(const GraphPlot* p, const int32_t* list, int32_t count, F f) {
    bool forward = p->chart->seriesOrder == 1;
    for (int32_t i = 0; i < count; ++i) f(list[forward ? i : count - 1 - i], i);
}

void frontFace(Graph3DPointList* q, bool horizontal, double L, double W, double low, double len, double Z) {
    if (!horizontal) {
        q->pts[0] = {L, low, Z};
        q->pts[1] = {L, low + len, Z};
        q->pts[2] = {L + W, low + len, Z};
        q->pts[3] = {L + W, low, Z};
    } else {
        q->pts[0] = {low, L, Z};
        q->pts[1] = {low, L + W, Z};
        q->pts[2] = {low + len, L + W, Z};
        q->pts[3] = {low + len, L, Z};
    }
}

void wholePyramid(Graph3DPointList* q, bool horizontal, double x0, double y0, double z0, double dx, double dy,
                  double dz) {
    if (!horizontal) {
        q->pts[0] = {x0 + dx / 2, y0 + dy, z0 + dz / 2};
        q->pts[1] = {x0, y0, z0};
        q->pts[2] = {x0, y0, z0 + dz};
        q->pts[3] = {x0 + dx, y0, z0 + dz};
        q->pts[4] = {x0 + dx, y0, z0};
    } else {
        q->pts[0] = {x0 + dx, y0 + dy / 2, z0 + dz / 2};
        q->pts[1] = {x0, y0, z0};
        q->pts[2] = {x0, y0, z0 + dz};
        q->pts[3] = {x0, y0 + dy, z0 + dz};
        q->pts[4] = {x0, y0 + dy, z0};
    }
}

// A box shape handed to the world by bar shape (cylinder or prism).
int boxShape(GraphPlot* p, GraphPointFormat* fmt, bool horizontal, bool cylinder, int notLast, double L, double W,
             double low, double len, double Z, double D) {
    Graph3DPointList* face = newPoints(p, 4);
    if (!face || face->nCount < 4) {
        freePoints(p, face);
        return 0;
    }
    frontFace(face, horizontal, L, W, low, len, Z);
    D = heldDepth(p, D);
    holdToWorld(p, face, D);
    int r = cylinder ? p->world->AddCylinder(p->world, fmt, fmt, face, horizontal, notLast, D)
                     : p->world->AddPrism(p->world, fmt, fmt, face, 0, 0, D);
    freePoints(p, face);
    return r;
}

// The stack records of a category hold a recorded slice level.
bool stackReady(const GraphPlot* p, int c) {
    return p->stackBottoms && p->stackTops && p->stackLevels && c >= 0 && c < p->chart->categoryCount &&
           p->stackBottoms[c] && std::isfinite(p->stackLevels[c]);
}

int pyramidOrCone(GraphPlot* p, bool cone, GraphPointFormat* fmt, int horizontal, int stacked, int s, int c, double x0,
                  double y0, double z0, double dx, double dy, double dz) {
    int32_t N = p->chart->seriesCount;
    bool last = s >= N - 1;
    // A slice needs the stack's records; without them the bar is a whole shape.
    bool slice = stacked && stackReady(p, c);
    if (slice && last) slice = p->stackTops->nCount > uint32_t(c);
    Graph3DPointList* q = newPoints(p, slice && !last ? 8 : 5);
    if (!q) return 0;
    bool drawn = true;
    if (!slice) {
        wholePyramid(q, horizontal, x0, y0, z0, dx, dy, dz);
    } else {
        int vi = horizontal ? 0 : 1;  // the value coordinate
        double u = horizontal ? x0 : y0;
        const Graph3DPoint& T = p->stackTops->pts[c];
        const Graph3DPointList* bottom = p->stackBottoms[c];
        auto section = [&](double v, uint32_t at) {
            for (uint32_t i = 0; i < 4; ++i) {
                const Graph3DPoint& B = bottom->pts[i];
                double vB = (&B.x)[vi], vT = (&T.x)[vi];
                if (!(std::fabs(vT - vB) > 1e-12)) return false;  // a flat stack has no slices
                double t = (v - vB) / (vT - vB);
                Graph3DPoint pt{B.x + t * (T.x - B.x), B.y + t * (T.y - B.y), B.z + t * (T.z - B.z)};
                (&pt.x)[vi] = v;
                q->pts[at + i] = pt;
            }
            return true;
        };
        if (last) {
            q->pts[0] = T;
            drawn = section(u, 1);
        } else {
            drawn = section(u, 0) && section(p->stackLevels[c], 4);
        }
        if (drawn) p->stackLevels[c] = u;
    }
    int r = 1;
    holdToWorld(p, q, 0);
    if (drawn) r = cone ? p->world->AddCone(p->world, fmt, q, horizontal) : p->world->AddPyramid(p->world, fmt, q);
    freePoints(p, q);
    return r;
}

// Records the bottom and the apex of the whole stack at a category, from the
// chart's last series; false when a record cannot be made.
bool recordStack(GraphPlot* p, int c, bool horizontal, double depthOffset, double L, double W, double low,
                 double len, double Z, double D) {
    if (!getStackedChartBottomPts(p, 0, c, horizontal, depthOffset)) return false;
    int32_t K = p->chart->categoryCount;
    if (!p->stackLevels) {
        p->stackLevels = static_cast<double*>(p->gfif->GFmalloc(p->gfif, int64_t(K) * int64_t(sizeof(double))));
        if (p->stackLevels) std::fill(p->stackLevels, p->stackLevels + K, std::numeric_limits<double>::quiet_NaN());
    }
    if (!p->stackTops) p->stackTops = newPoints(p, K);
    if (!p->stackTops || !p->stackLevels || p->stackTops->nCount < uint32_t(K)) return false;
    p->stackTops->pts[c] = horizontal ? Graph3DPoint{low + len, L + W / 2, Z + D / 2}
                                      : Graph3DPoint{L + W / 2, low + len, Z + D / 2};
    // The top slice starts the stack: its level is set when it is drawn.
    p->stackLevels[c] = low + len;
    return true;
}

// The bars of 3-D charts, drawn by the dispatcher.
void bar3D(GraphPlot* p, int s, int c, int n, int k, double depthOffset) {
    const GraphChartRecord* ch = p->chart;
    if (ch->barGrouping == 0 && notFinite(ch, s, c)) return;  // left out, as for flat bars
    GraphPointFormat fmt;
    pointFormat(p, s, c, &fmt);
    double g = ch->gapWidth / 100.0, o = ch->overlap / 100.0;
    double P = p->categoryWidth, S = p->depthStep, N = ch->seriesCount;
    double W, L, D, Z;
    uint32_t grouping = ch->barGrouping;
    if (grouping == 1 || grouping == 2) {
        if (!p->secondCount) {
            if (!widthOf(P, 1 + g, &W)) return;
            L = c * P + g * W / 2;
            D = W;
            Z = depthOffset + (g / 2) * (S / (1 + g) + W);
        } else {
            if (!widthOf(P, (N - 1) * o + g + 2, &W) || !(1 + g > 1e-12)) return;
            L = c * P + g * W / 2 + (onAxis3(p, s) ? (1 + o) * W : 0);
            D = S / (1 + g);
            Z = depthOffset + g * D / 2;
        }
    } else if (grouping == 0) {
        if (!ch->clustered3D) {
            if (!widthOf(P, 1 + g, &W) || !(1 + o > 1e-12)) return;
            L = c * P + g * W / 2;
            D = S / (1 + o);
            Z = depthOffset + o * D / 2;
        } else {
            if (!widthOf(P, (N - 1) * o + n + g, &W) || !(1 + g > 1e-12)) return;
            L = c * P + g * W / 2 + k * W * (1 + o);
            D = S / (1 + g);
            Z = depthOffset + g * D / 2;
        }
    } else {
        return;
    }
    double base = 0;
    double value = GetDataValue(p, s, c, grouping == 0 ? 0 : int(grouping), &base);
    double low = std::min(value, base), len = std::fabs(value - base);
    bool horizontal = horizontalBars(p);
    int notLast = (grouping == 1 || grouping == 2) && s != ch->seriesCount - 1;
    if (!horizontal && (ch->barShape == 4 || ch->barShape == 2)) {
        Graph3DPointList* q = newPoints(p, 5);
        if (!q) return;
        wholePyramid(q, false, L, low, Z, W, len, D);
        holdToWorld(p, q, 0);
        if (ch->barShape == 4)
            p->world->AddPyramid(p->world, &fmt, q);
        else
            p->world->AddCone(p->world, &fmt, q, 0);
        freePoints(p, q);
        return;
    }
    boxShape(p, &fmt, horizontal, !horizontal && ch->barShape == 1, notLast, L, W, low, len, Z, D);
}

}  // namespace

bool stackedBarBox(GraphPlot* p, int s, int c, double depthOffset, double* L, double* W, double* Z, double* D) {
    const GraphChartRecord* ch = p->chart;
    double g = std::max(ch->gapWidth, 0) / 100.0, o = ch->overlap / 100.0;
    double P = p->categoryWidth, N = ch->seriesCount;
    if (!p->secondCount) {
        if (!widthOf(P, 1 + g, W)) return false;
        *L = c * P + g * *W / 2;
    } else {
        if (!widthOf(P, (N - 1) * o + g + 2, W)) return false;
        *L = c * P + g * *W / 2 + (onAxis3(p, s) ? (1 + o) * *W : 0);
    }
    if (ch->chartType == 3) {
        *Z = depthOffset + g * *W / 2;
        *D = p->depthStep - g * *W;
    } else {
        *Z = depthOffset;
        *D = 0;
    }
    return true;
}

int GetNumOfCategoryStep(GraphPlot* p) {
    int64_t bars = int64_t(std::max(p->chart->categoryCount, 0)) * int64_t(std::max(p->chart->seriesCount, 0));
    if (bars <= kMostBars) return 1;
    return int(std::min<int64_t>(bars / (kMostBars + 1) + 1, INT32_MAX));
}

int ProcessBarPyramid(GraphPlot* p, GraphPointFormat* fmt, int horizontal, int stacked, int s, int c, double x0,
                      double y0, double z0, double dx, double dy, double dz) {
    return pyramidOrCone(p, false, fmt, horizontal, stacked, s, c, x0, y0, z0, dx, dy, dz);
}

int ProcessBarCone(GraphPlot* p, GraphPointFormat* fmt, int horizontal, int stacked, int s, int c, double x0,
                   double y0, double z0, double dx, double dy, double dz) {
    return pyramidOrCone(p, true, fmt, horizontal, stacked, s, c, x0, y0, z0, dx, dy, dz);
}

int ProcessBarXYSeries(GraphPlot* p, int s, int c, int n, int k, double depthOffset) {
    const GraphChartRecord* ch = p->chart;
    if (s < 0 || s >= ch->seriesCount) return 0;
    GraphPointFormat fmt;
    pointFormat(p, s, c, &fmt);
    double g = std::max(ch->gapWidth, 0) / 100.0, o = ch->overlap / 100.0;
    double P = p->categoryWidth, N = ch->seriesCount;
    double L, W, Z, D;
    bool stacked;
    int notLast;
    uint32_t grouping = ch->barGrouping;
    if (grouping == 1 || grouping == 2) {
        if (!stackedBarBox(p, s, c, depthOffset, &L, &W, &Z, &D)) return 1;
        stacked = true;
        notLast = s != ch->seriesCount - 1;
    } else if (grouping == 0) {
        if (!widthOf(P, (N - 1) * o + n + g, &W)) return 1;
        L = c * P + g * W / 2 + k * W * (1 + o);
        if (ch->axes[horizontalBars(p) ? 1 : 0].reversed) L += p->categoryLength - (2.0 * c + 1) * P;
        stacked = false;
        notLast = 0;
        if (ch->chartType == 3) {
            Z = depthOffset + g * W / 2;
            D = p->depthStep - g * W;
        } else {
            Z = depthOffset;
            D = 0;
        }
    } else {
        return 0;
    }
    // A bar of its own whose value is not a number is left out; in a stack
    // it adds nothing.
    if (grouping == 0 && notFinite(ch, s, c)) return 1;
    double base = 0;
    double value = GetDataValue(p, s, c, int(grouping), &base);
    double low = std::min(value, base), len = std::fabs(value - base);
    bool horizontal = horizontalBars(p);
    if (!horizontal && std::fabs(low) < 1e-7 && std::fabs(len) < 1e-7 && std::fabs(Z) < 1e-7 && std::fabs(D) < 1e-7)
        return 1;
    if (ch->barShape == 4 || ch->barShape == 2) {
        int sliced = stacked;
        if (stacked && s == ch->seriesCount - 1 &&
            !recordStack(p, c, horizontal, depthOffset, L, W, low, len, Z, D))
            sliced = 0;
        double x0 = horizontal ? low : L, y0 = horizontal ? L : low;
        double dx = horizontal ? len : W, dy = horizontal ? W : len;
        return ch->barShape == 4 ? ProcessBarPyramid(p, &fmt, horizontal, sliced, s, c, x0, y0, Z, dx, dy, D)
                                 : ProcessBarCone(p, &fmt, horizontal, sliced, s, c, x0, y0, Z, dx, dy, D);
    }
    return boxShape(p, &fmt, horizontal, ch->barShape == 1, notLast, L, W, low, len, Z, D);
}

double dispatchedDepth(const GraphPlot* p) {
    const GraphChartRecord* ch = p->chart;
    double S = p->depthStep, depth = 0;
    if (p->areaCount > 0) {
        if (ch->areaGrouping == 1 || ch->areaGrouping == 2) {
            bool primary = false, second = false;
            for (int32_t i = 0; i < p->areaCount; ++i) {
                uint32_t a = ch->series[p->areaSeries[i]].valueAxis;
                primary = primary || a == 0 || a == 1;
                second = second || a == 3;
            }
            depth = primary && second ? 2 * S : S;
        } else {
            depth = p->areaCount * S;
        }
    }
    if (p->barCount > 0) {
        bool rows = ch->chartType == 4 && p->seriesInDepth && ch->barGrouping == 0 && !ch->clustered3D;
        depth += rows ? p->barCount * S : S;
    }
    if (p->lineCount > 0) depth += p->seriesInDepth ? p->lineCount * S : S;  // a line's ribbon is S deep
    return depth;
}

int rqgProcessPlot(GraphPlot* p) {
    const GraphChartRecord* ch = p->chart;
    if (ch->seriesCount <= 0 || !ch->series || ch->chartType == 2 || ch->chartType == 6) return 1;
    p->plotted = 1;
    p->worldModeAfterPlot = ch->chartType == 0 ? 0 : 1;
    double depth = 0, S = p->depthStep;
    _GFTPgfifServices* t = p->gfif;
    if (p->areaCount > 0) {
        int32_t count = p->areaCount;
        if (ch->areaGrouping == 1 || ch->areaGrouping == 2) {
            auto* primary = static_cast<int32_t*>(t->GFcalloc(t, count, sizeof(int32_t)));
            auto* second = static_cast<int32_t*>(t->GFcalloc(t, count, sizeof(int32_t)));
            if (!primary || !second) {
                if (primary) t->GFfree(t, primary);
                if (second) t->GFfree(t, second);
                return 0;
            }
            int32_t np = 0, ns = 0;
            for (int32_t i = 0; i < count; ++i) {
                int32_t s = p->areaSeries[i];
                uint32_t a = ch->series[s].valueAxis;
                if (a == 0 || a == 1) primary[np++] = s;
                if (a == 3) second[ns++] = s;
            }
            if (np && ns) {
                for (int32_t i = 0; i < ns; ++i) ProcessAreaSeries(p, second[i], ns, i, 0.0);
                for (int32_t i = 0; i < np; ++i) ProcessAreaSeries(p, primary[i], np, i, S);
                depth = 2 * S;
            } else {
                walk(p, p->areaSeries, count, [&](int32_t s, int32_t i) { ProcessAreaSeries(p, s, count, count - 1 - i, 0.0); });
                depth = S;
            }
            t->GFfree(t, primary);
            t->GFfree(t, second);
        } else {
            walk(p, p->areaSeries, count, [&](int32_t s, int32_t i) { ProcessAreaSeries(p, s, count, count - 1 - i, i * S); });
            depth = count * S;
        }
    }
    if (p->barCount > 0) {
        int32_t n = p->barCount;
        int step = GetNumOfCategoryStep(p);
        if (horizontalBars(p)) p->worldModeAfterPlot = 2;
        bool rows = ch->chartType == 4 && p->seriesInDepth && ch->barGrouping == 0 && !ch->clustered3D;
        walk(p, p->barSeries, n, [&](int32_t s, int32_t i) {
            int k = n - 1 - i;
            for (int64_t c = 0; c < ch->categoryCount; c += step) {
                if (ch->chartType == 0 || ch->chartType == 3)
                    ProcessBarXYSeries(p, s, int(c), n, k, depth);
                else if (ch->chartType == 4)
                    bar3D(p, s, int(c), n, k, depth);
            }
            if (rows) depth += S;
        });
        if (!rows) depth += S;
        if ((ch->barShape == 2 || ch->barShape == 4) && (ch->barGrouping == 1 || ch->barGrouping == 2))
            freeStackedChartData(p);
    }
    walk(p, p->lineSeries, p->lineCount, [&](int32_t s, int32_t) {
        ProcessLineSeries(p, s, depth);
        if (p->seriesInDepth) depth += S;
    });
    if (ch->chartType == 8)
        ProcessStockChart(p);
    else if (p->hasBubbles)
        ProcessBubbleChart(p);
    else if (ch->chartType == 10)
        ProcessNewBubbleChart(p);
    else if (p->xyChart)
        ProcessScatterChart(p);
    return 1;
}
