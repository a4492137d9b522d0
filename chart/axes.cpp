// One axis of the coordinate pass: its line goes to the world, its tick
// marks, labels and title become flat objects at projected positions on the
// plot list. Labels that would overlap are thinned by a step found by division.
#include <algorithm>
#include <cmath>

#include "plotsmith.h"

namespace {

struct Vec {
    double v[3];
};

Vec at(double x, double y, double z) { return Vec{{x, y, z}}; }

struct TickSettings {
    const GraphLineAttr* line;
    uint32_t type;
    double interval;
    double ratio;
};

// Minor steps per major step. Only an interval that gives no quotient counts
// as one step: a small interval in value units (data of 1e-12) still has its
// ratio, or labels would stand at minor positions with major values.
double ratioOf(double major, double interval) {
    double q = major / interval;
    return std::isfinite(q) ? double(nearestInt(q)) : 1;
}

TickSettings axis3Ticks(const GraphPlot* p) {
    const GraphAxisRecord& ax = p->chart->axes[3];
    if (ax.minorTickType) return {&ax.minorTickLine, ax.minorTickType, p->secondMinor, ratioOf(p->secondMajor, p->secondMinor)};
    return {&ax.majorTickLine, ax.majorTickType, p->secondMajor, 1};
}

TickSettings tickSettings(const GraphPlot* p, int a, int k) {
    const GraphAxisRecord& ax = p->chart->axes[a];
    bool xyX = p->xyChart && a == 0;
    if (k == 3) return axis3Ticks(p);
    if (k == 0) {
        double minor = xyX ? p->secondMinor : p->primaryMinor;
        double major = xyX ? p->secondMajor : p->primaryMajor;
        if (ax.minorTickType) return {&ax.minorTickLine, ax.minorTickType, minor, ratioOf(major, minor)};
        if (ax.majorTickType) return {&ax.majorTickLine, ax.majorTickType, major, 1};
    }
    if (xyX) return axis3Ticks(p);
    return {&ax.majorTickLine, ax.majorTickType, p->primaryMajor, 1};
}

const GraphLabelSize& labelSizeOf(const GraphPlot* p, int k) {
    switch (k) {
    case 0: return p->primaryLabelSize;
    case 3: return p->secondLabelSize;
    case 1: return p->categoryLabelSize;
    default: return p->seriesLabelSize;
    }
}

bool project(GraphPlot* p, const Vec& w, int32_t out[2]) { return p->world->ProjectPoint(p->world, w.v, out) != 0; }

}  // namespace

_GFTPobject* CreateTickMarkLine(GraphPlot* p, const GraphPoint* pt, int type, int side) {
    _GFTPgfifServices* t = p->gfif;
    int32_t u = int32_t(2 * int64_t(std::min(p->plotRect.width, p->plotRect.height)) / 100);
    _GFTPptsList* l = t->GFcreatePtsList(t, 2);
    if (!l) return nullptr;
    // End points in 64 bits: a tick at a point near the ends of the 32-bit
    // range reaches past them before the view holds it in.
    int64_t x = pt->x, y = pt->y, ends[2][2] = {{x, y}, {x, y}};
    auto set = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        ends[0][0] = x0, ends[0][1] = y0, ends[1][0] = x1, ends[1][1] = y1;
    };
    if (side >= 0 && side <= 3) {
        bool vertical = side == 0 || side == 2;  // the tick runs along x
        int64_t in = (side == 0 || side == 1) ? u : -int64_t(u);
        if (type == 1) vertical ? set(x + in, y, x, y) : set(x, y + in, x, y);
        if (type == 2) vertical ? set(x - in, y, x, y) : set(x, y - in, x, y);
        if (type == 3) vertical ? set(x + u, y, x - u, y) : set(x, y + u, x, y - u);
    }
    // A tick reaches no further than the view: ticks run along x or y, so
    // holding their ends to the view cuts them at its edge.
    const GraphViewRect& v = p->chart->viewRect;
    for (int i = 0; i < 2; ++i) {
        int64_t right = std::min<int64_t>(int64_t(v.x) + std::max(v.width, 0), INT32_MAX);
        int64_t top = std::min<int64_t>(int64_t(v.y) + std::max(v.height, 0), INT32_MAX);
        l->pts[i].x = int32_t(std::clamp<int64_t>(ends[i][0], v.x, right));
        l->pts[i].y = int32_t(std::clamp<int64_t>(ends[i][1], v.y, top));
    }
    _GFTPobject* o = t->GFcreateObject(t, polylineObjID);
    if (!o) {
        t->GFfreePtsList(t, l);
        return nullptr;
    }
    o->u.polyline.pPoints = l;
    return o;
}

int PositionTickMark(GraphPlot* p, int d, double point[3], int32_t out[2], double delta) {
    if (d < 0 || d > 2) return 0;
    point[d] += delta;
    return p->world->ProjectPoint(p->world, point, out) != 0;
}

int ProcessAxis(GraphPlot* p, const GraphFrame* f, int a, int k) {
    const GraphChartRecord* c = p->chart;
    _GFTPgfifServices* t = p->gfif;
    if (a < 0 || a > 2) return 0;
    double sX = f->sizeX, sY = f->sizeY, sZ = f->sizeZ;
    Vec S = at(0, 0, 0);
    int side = 1;
    if (isFlat(*f)) {
        if (a == 1) side = k == 3 ? (S = at(sX, 0, 0), 2) : 0;
        if (a == 0) side = k == 3 ? (S = at(0, sY, 0), 3) : 1;
    } else if (a == 2) {
        if (f->dirY < 0) return 1;
        S = f->dirX >= 0 ? at(sX, 0, 0) : at(0, 0, 0);
    } else if (a == 0) {
        if (f->dirY < 0) return 1;
        if (k != 3)
            S = f->dirZ > 0 ? at(0, 0, sZ) : at(0, 0, 0);
        else
            S = f->dirZ > 0 ? at(0, sY, 0) : at(0, sY, sZ), side = 3;
    } else {
        bool xNeg = f->dirX < 0, zNeg = f->dirZ < 0;
        if (k != 3) {
            side = 0;
            S = xNeg ? (zNeg ? at(sX, 0, 0) : at(0, 0, 0)) : (zNeg ? at(sX, 0, sZ) : at(0, 0, sZ));
        } else {
            side = 2;
            S = xNeg ? (zNeg ? at(0, 0, sZ) : at(sX, 0, sZ)) : (zNeg ? at(0, 0, 0) : at(sX, 0, 0));
        }
    }
    // Tick marks: the attribute object first.
    TickSettings ts = tickSettings(p, a, k);
    _GFTPobject* att = t->GFcreateObject(t, polylineAttObjID);
    if (!att) return 0;
    att->u.lineAtt = *ts.line;
    if (att->u.lineAtt.nStyle == 0) att->u.lineAtt.nStyle = 1;
    if (att->u.lineAtt.nWidth == 0) att->u.lineAtt.nWidth = 1;
    if (!AddToCoordObjList(p, att)) {
        t->GFdestroyObject(t, att);
        return 0;
    }
    // Tick positions and the world step between them.
    double I = ts.interval, s = I;
    double valueAxisLength = 0;  // the world length a value axis steps along
    int32_t N;
    bool volume = stockWithVolume(p);
    // The fallback for a value interval too small to step by belongs to the
    // value axes: the category and series axes step by their own widths,
    // whatever the value scale (values of 1e-25 keep their category labels).
    if (!(I >= 5e-20) && (k == 0 || k == 3)) {
        N = 4;
    } else if (k == 0 || k == 3) {
        double L;
        if (k == 0 && p->xyChart && a == 0)
            s = I * p->secondScale, L = p->categoryLength;
        else if (k == 0)
            s = I * p->primaryScale, L = volume ? p->valueLength * 2 / 3 : p->valueLength;
        else
            s = I * p->secondScale, L = volume ? p->valueLength / 3 : p->valueLength;
        // Ticks stand at the whole steps from the axis origin to its end:
        // bounds that are not a whole number of intervals apart (the user's)
        // end between two steps, and no tick stands past the end.
        N = lineCount(p, L, s, false, true) + 1;
        valueAxisLength = L;
    } else if (k == 1) {
        s = p->categoryWidth;
        N = lineCount(p, p->categoryLength, s, false, false);
    } else {
        s = p->depthStep;
        N = lineCount(p, p->depthLength, s, false, false);
    }
    if (!(std::fabs(s) > 1e-7)) N = 0;
    // End point and the axis line.
    Vec E = S;
    if (a == 0) E.v[0] += sX;
    if (a == 1) E.v[1] += (k == 3 && volume) ? sY / 3 : sY;
    if (a == 2) E.v[2] += sZ;
    if (k == 0 && volume) S.v[1] += sY / 3;
    if (a != 2) {
        const GraphAxisRecord& la = c->axes[k == 3 ? 3 : a];
        GraphPointFormat fmt = lineFormat(la.lineStyle, la.lineWidth, la.lineColour);
        Graph3DPointList* line = newPoints(p, 2);
        if (!line || line->nCount < 2) {
            freePoints(p, line);
            return 0;
        }
        line->pts[0] = {S.v[0], S.v[1], S.v[2]};
        line->pts[1] = {E.v[0], E.v[1], E.v[2]};
        int ok = p->world->AddPolyline(p->world, &fmt, nullptr, line, 0.0);
        freePoints(p, line);
        if (!ok) return 0;
    }
    if (c->axes[a].reversed || (k == 3 && c->axes[3].reversed) || k == 2) {
        std::swap(S, E);
        s = -s;
    }
    int32_t s2[2], e2[2];
    if (!project(p, S, s2) || !project(p, E, e2)) return 0;
    double angle = std::atan2(double(e2[1]) - s2[1], double(e2[0]) - s2[0]);
    GraphPoint mid{int32_t((int64_t(s2[0]) + e2[0]) / 2), int32_t((int64_t(s2[1]) + e2[1]) / 2)};
    // Labels: how many, and how far apart.
    const GraphAxisRecord& lax = c->axes[k == 3 ? 3 : a];
    int64_t q = labelStep(lax);
    int64_t M = ts.ratio == 0 ? 0 : nearestInt(N / ts.ratio);
    int64_t labels = 0;
    double dx = 0, dy = 0;
    if (q > 0) {
        // An axis without positions has nothing to label, whatever its
        // label step ((M - 1) / q alone would give one label for q above 1).
        labels = M > 0 ? (M - 1) / q + 1 : 0;
        if ((M - 1) / q >= 1) {
            double div = (k == 0 || k == 3) ? double(M - 1) : double(M);
            // Value labels stand a major step apart along the axis, as their
            // values do, also where the axis ends between two steps.
            if ((k == 0 || k == 3) && valueAxisLength > 0 && ts.ratio > 0)
                div = valueAxisLength / (ts.ratio * std::fabs(s));
            dx = double(q) * (double(e2[0]) - s2[0]) / div;
            dy = double(q) * (double(e2[1]) - s2[1]) / div;
        }
    }
    int dir = a;  // the axis runs along world x, y or z
    if (k == 1 || k == 2) S.v[dir] += s / 2;
    int32_t p0[2];
    if (!project(p, S, p0)) return 0;
    // Thinning: labels (and tick marks) at every t-th position.
    const GraphLabelSize& size = labelSizeOf(p, k);
    double spacing = dx;
    double limit = size.width;
    if (side == 0 || side == 2 || (side == 1 && std::fabs(angle) > 0.5)) spacing = dy, limit = size.height;
    if (lax.labelPosition >= 3 && lax.labelPosition <= 6) limit = 0;
    int64_t g = (p->staggered && k == 1) ? 2 : 1;
    int64_t step = 1;
    if (std::fabs(spacing) >= 1e-10) {
        double m = std::ceil(limit / (double(g) * std::fabs(spacing)));
        int64_t mi = std::isfinite(m) && m > 1 ? int64_t(std::min(m, 1e15)) : 1;
        step = 1 + (mi - 1) * g;
    }
    // Tick marks at the positions along the axis.
    uint32_t anyTick = k == 3 ? (c->axes[3].majorTickType | c->axes[3].minorTickType)
                              : (c->axes[a].majorTickType | c->axes[a].minorTickType);
    if (anyTick && N > 0 && ts.type >= 1 && ts.type <= 3) {
        Vec pt = S;
        for (int32_t i = 0; i < N; ++i) {
            if (i > 0) pt.v[dir] += s;
            if (i % step != 0) continue;
            int32_t pp[2];
            if (!project(p, pt, pp)) return 0;
            GraphPoint gp{pp[0], pp[1]};
            _GFTPobject* tick = CreateTickMarkLine(p, &gp, int(ts.type), side);
            if (!tick) return 0;
            if (!AddToCoordObjList(p, tick)) {
                t->GFdestroyObject(t, tick);
                return 0;
            }
        }
    }
    GraphPoint low{p0[0], p0[1]}, high = low;
    if (lax.labelPosition != 1 && labels > 0) {
        bool names = false;
        if (k == 1 && c->categories)
            for (int64_t i = 0; i < labels && !names; ++i) {
                int64_t j = q * i;
                names = j < c->categoryCount && c->categories[j].nameList;
            }
        for (int64_t i = 0; i < labels; ++i) {
            if (names) {
                int64_t j = q * i;
                if (!(j < c->categoryCount && c->categories[j].nameList)) continue;
            } else if (i % step != 0) {
                continue;
            }
            int index = int(k == 2 && c->seriesOrder == 1 ? labels - 1 - i : i);
            int row = (k == 1 && p->staggered) ? int(i % 2) : 0;
            GraphPoint at{truncInt(p0[0] + double(i) * dx), truncInt(p0[1] + double(i) * dy)};
            if (!CreateLabel(p, k, &at, a, index, side, &low, &high, row, angle)) return 0;
        }
    }
    if ((k == 0 || k == 1) && a <= 1 && c->axes[a].title) {
        if (!CreateAxisTitle(p, a, &mid, &low)) return 0;
    } else if (k == 3 && c->axes[3].title) {
        if (!CreateAxisTitle(p, 3, &mid, &high)) return 0;
    } else if (k == 2 && c->axes[2].title) {
        GraphPoint raised{mid.x, int32_t(std::clamp<int64_t>(int64_t(mid.y) + int64_t(truncInt(sY)) / 4, INT32_MIN, INT32_MAX))};
        if (!CreateAxisTitle(p, 2, &raised, &high)) return 0;
    }
    return 1;
}
