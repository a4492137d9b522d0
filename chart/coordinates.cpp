// The coordinate pass: walls and floor, grid lines and intercept lines go to
// the 3-D world in world units, and each axis is drawn (axes.cpp).
#include <algorithm>
#include <cmath>

#include "plotsmith.h"

namespace {

// Builds the fixed scenery of a chart in the 3-D world. rqgProcessCoordinates derives a frame of
// view direction and box size from the laid-out plot, adds the walls, then works through the
// value, category and depth axes, drawing grid lines before the axis itself. Grid and crossing
// lines share one path: ProcessGridLine turns an interval into a world step, count and starting
// shape, and CreateGridLine moves that shape along and adds it. Scales, lengths and series counts
// must already be set by the layout pass. Functions that return int give 0 for failure, which
// stops the pass, and 1 also when there was nothing to draw.
constexpr double kDegree = 0.017453292519943295;
constexpr int64_t kMostLines = 1 << 16;  // grid lines or tick positions of one axis

void setPoint(Graph3DPointList* l, uint32_t i, double x, double y, double z) {
    if (l && i < l->nCount) l->pts[i] = Graph3DPoint{x, y, z};
}

// A wall's format: the axis's wall format with the edge's fourth word 1.
GraphPointFormat wallFormat(const GraphPlot* p, int axis) {
    // Works on a copy, so forcing the edge on leaves the chart's own record unchanged.
    GraphPointFormat f = p->chart->axes[axis].wallFormat;
    f.fill.bEdge = 1;
    return f;
}

// The view through which ProcessGridLine reads its untyped line argument. Grid records and the
// lineAtt payload are both passed there, so both must begin with style, width and colour in this
// order.
struct LineWords {
    uint32_t style, width;
    _GFTPcolor colour;
};

}  // namespace

GraphFrame makeFrame(const GraphPlot* p) {
    // The angles are in degrees. Rotation 0 with elevation 0 gives the direction (0, 0, 1), and
    // rotation 90 gives (1, 0, 0). The signs of these components later decide which sides of the
    // box carry the walls.
    double r = p->rotation * kDegree, e = p->elevation * kDegree;
    GraphFrame f{};
    f.dirX = std::cos(e) * std::sin(r);
    f.dirY = std::sin(e);
    f.dirZ = std::cos(e) * std::cos(r);
    // Horizontal bars run their values along x, so the two lengths change places; code that uses
    // the frame need not ask again.
    if (horizontalBars(p)) {
        f.sizeX = p->valueLength;
        f.sizeY = p->categoryLength;
    } else {
        f.sizeX = p->categoryLength;
        f.sizeY = p->valueLength;
    }
    f.sizeZ = p->depthLength;
    return f;
}

bool isFlat(const GraphFrame& f) { return f.sizeZ == 0; }

// Relies on horzCount, which SetPlotFlags fills, so the answer holds only after that has run.
bool horizontalBars(const GraphPlot* p) { return p->horzCount != 0 && !p->xyChart; }

bool stockWithVolume(const GraphPlot* p) { return p->chart->chartType == 8 && p->chart->volume != 0; }

GraphPointFormat lineFormat(uint32_t style, uint32_t width, _GFTPcolor colour) {
    GraphPointFormat f{};
    f.fill.nEdgeStyle = style;
    f.fill.nEdgeWidth = width;
    f.fill.edgeColor = colour;
    f.fill.bEdge = 1;
    return f;
}

int32_t lineCount(const GraphPlot* p, double length, double step, bool minusOne, bool whole) {
    // Written as a negated comparison so that a not-a-number step is turned away along with zero
    // and tiny ones, before the division.
    if (!(std::fabs(step) > 1e-7)) return 0;
    double steps = length / step;
    // With minusOne the line that would fall on the far edge is left out: length 100 and step 25
    // give 4 - 1 = 3 lines, at 25, 50 and 75. The 1e-6 keeps a quotient just under a whole number
    // from losing a line to rounding.
    int64_t n = int64_t(whole ? truncInt(std::floor(steps + 1e-6)) : nearestInt(steps)) - (minusOne ? 1 : 0);
    // No axis gets more lines than it has plot units of length, and none more
    // than kMostLines, whatever the view's size.
    int64_t cap = std::clamp<int64_t>(std::max(p->plotRect.width, p->plotRect.height), 1, kMostLines);
    // The clamp comes before the narrowing to 32 bits, and a count of -1 becomes 0.
    return int32_t(std::clamp<int64_t>(n, 0, cap));
}

void SetPtsList(Graph3DPointList* shape, int d, double delta) {
    if (!shape || d < 0 || d > 2) return;
    for (uint32_t i = 0; i < shape->nCount; ++i) (&shape->pts[i].x)[d] += delta;
}

// Moves the caller's shape in place, adding a copy of the line after each move, so the shape ends
// at the last line's position and must be set again before another use. Kinds 1 and 2 start with
// half a step, which puts lines in the middle of the slots: s = 10 and n = 3 give 5, 15 and 25.
int CreateGridLine(GraphPlot* p, int n, int d, Graph3DPointList* shape, GraphPointFormat* format, int kind,
                   double s, double depth) {
    if (n <= 0) return 1;
    for (int i = 0; i < n; ++i) {
        SetPtsList(shape, d, i == 0 && (kind == 1 || kind == 2) ? s / 2 : s);
        if (!p->world->AddPolyline(p->world, format, nullptr, shape, depth)) return 0;
    }
    return 1;
}

int ProcessGridLine(GraphPlot* p, const GraphFrame* f, int a, int k, const void* line, double I) {
    if (a < 0 || a > 2) return 0;
    bool xyX = p->xyChart && a == 0;
    double s = I, L = 0;
    bool minusOne = false;
    switch (k) {
    case 0:
        s = I * (xyX ? p->secondScale : p->primaryScale);
        // Stock charts with volume share the height: primary values get two thirds of it and
        // second values one third, so each count is taken over its own part.
        L = xyX ? p->categoryLength : stockWithVolume(p) ? p->valueLength * 2 / 3 : p->valueLength;
        minusOne = true;
        break;
    case 3:
        s = I * p->secondScale;
        L = stockWithVolume(p) ? p->valueLength / 3 : p->valueLength;
        minusOne = true;
        break;
    case 1: L = p->categoryLength; break;
    case 2: L = p->depthLength; break;
    case 4: break;
    default: return 0;
    }
    int32_t n;
    if (!(I >= 5e-20))
        n = 4, s = I;
    else if (k == 4)
        n = 1;
    else
        n = lineCount(p, L, s, minusOne, false);
    // A count of 0 makes CreateGridLine succeed without drawing. An intercept at position 0
    // therefore adds no world line here, yet is not an error.
    if (!(std::fabs(s) > 1e-7)) n = 0;  // not-a-number too
    const auto* words = static_cast<const LineWords*>(line);
    GraphPointFormat fmt = lineFormat(words->style, words->width, words->colour);
    Graph3DPointList* two = newPoints(p, 2);
    Graph3DPointList* one = newPoints(p, 1);
    int ok = two && one;
    double sX = f->sizeX, sY = f->sizeY, sZ = f->sizeZ;
    if (ok && isFlat(*f)) {
        if (a == 0) {
            setPoint(two, 0, 0, 0, 0), setPoint(two, 1, 0, sY, 0);
        } else {
            // Primary lines of a stock chart with volume start from the divider: with sY = 300 the
            // first one lies one step above 100.
            double y = k == 0 && stockWithVolume(p) ? sY / 3 : 0;
            setPoint(two, 0, 0, y, 0), setPoint(two, 1, sX, y, 0);
        }
        ok = CreateGridLine(p, n, a, two, &fmt, k, s, 0);
    } else if (ok) {
        // Must pick the same plane as the back wall in CreateCoord, or the grid would float off
        // the wall.
        double Z = f->dirZ < 0 ? sZ : 0;
        if (a == 2) {
            double X = f->dirX < 0 ? sX : 0;
            setPoint(two, 0, X, 0, 0), setPoint(two, 1, X, sY, 0);
            ok = CreateGridLine(p, n, 2, two, &fmt, k, s, 0);
            if (ok && f->dirY > 0) {
                // The side wall's run has moved these points along z, so they are set afresh for
                // the floor.
                setPoint(two, 0, 0, 0, 0), setPoint(two, 1, sX, 0, 0);
                ok = CreateGridLine(p, n, 2, two, &fmt, k, s, 0);
            }
        } else if (a == 1) {
            setPoint(two, 0, 0, 0, Z), setPoint(two, 1, sX, 0, Z);
            ok = CreateGridLine(p, n, 1, two, &fmt, k, s, 0);
            if (ok) {
                if (k != 3) setPoint(one, 0, f->dirX < 0 ? sX : 0, 0, 0);
                // A single point with depth sZ continues the line along the side wall, from z = 0
                // through the depth of the box.
                ok = CreateGridLine(p, n, 1, one, &fmt, k, s, sZ);
            }
        } else {
            setPoint(two, 0, 0, 0, Z), setPoint(two, 1, 0, sY, Z);
            ok = CreateGridLine(p, n, 0, two, &fmt, k, s, 0);
            if (ok && k != 3 && f->dirY > 0) {
                setPoint(one, 0, 0, 0, 0);
                ok = CreateGridLine(p, n, 0, one, &fmt, k, s, sZ);
            }
        }
    }
    freePoints(p, two);
    freePoints(p, one);
    return ok;
}

// Adds the back wall, then for a box with depth the side wall and the floor, each an edge given
// the depth sZ. The floor is left out when the view comes from below (dirY < 0).
int CreateCoord(GraphPlot* p, const GraphFrame* f) {
    double sX = f->sizeX, sY = f->sizeY, sZ = f->sizeZ;
    Graph3DPointList* wall = newPoints(p, 4);
    if (!wall) return 0;
    double z = f->dirZ >= 0 ? 0 : sZ;
    setPoint(wall, 0, 0, 0, z), setPoint(wall, 1, 0, sY, z), setPoint(wall, 2, sX, sY, z), setPoint(wall, 3, sX, 0, z);
    // The format index is not the direction of the wall: the back takes the format of axis 2, the
    // side that of axis 0 and the floor that of axis 1.
    GraphPointFormat back = wallFormat(p, 2);
    int ok = p->world->AddPrism(p->world, &back, nullptr, wall, 0, 0, 0.0);
    freePoints(p, wall);
    if (!ok) return 0;
    if (sZ > 0) {
        Graph3DPointList* edge = newPoints(p, 2);
        if (!edge) return 0;
        double x = f->dirX < 0 ? sX : 0;
        setPoint(edge, 0, x, 0, 0), setPoint(edge, 1, x, sY, 0);
        GraphPointFormat side = wallFormat(p, 0);
        ok = p->world->AddPolyline(p->world, &side, nullptr, edge, sZ);
        if (ok && f->dirY >= 0) {
            setPoint(edge, 0, 0, 0, 0), setPoint(edge, 1, sX, 0, 0);
            GraphPointFormat floor = wallFormat(p, 1);
            ok = p->world->AddPolyline(p->world, &floor, nullptr, edge, sZ);
        }
        freePoints(p, edge);
        if (!ok) return 0;
    }
    if (stockWithVolume(p)) {
        Graph3DPointList* divider = newPoints(p, 2);
        if (!divider) return 0;
        setPoint(divider, 0, 0, sY / 3, 0), setPoint(divider, 1, sX, sY / 3, 0);
        GraphPointFormat fmt = wallFormat(p, 2);
        fmt.fill.nEdgeStyle = 1;
        ok = p->world->AddPolyline(p->world, &fmt, nullptr, divider, sZ);
        freePoints(p, divider);
        if (!ok) return 0;
    }
    return 1;
}

// Draws the line where another axis crosses at a set value or at zero. ProcessGridLine puts it on
// the walls, and in a box with depth two projected segments carry it round the remaining sides.
int CreateInterceptAxis(GraphPlot* p, const GraphFrame* f, int a, int k) {
    if (a < 0 || a > 3) return 0;
    _GFTPgfifServices* t = p->gfif;
    const GraphAxisRecord& ax = p->chart->axes[a];
    _GFTPobject* att = t->GFcreateObject(t, polylineAttObjID);
    if (!att) return 0;
    att->u.lineAtt.nStyle = 1;
    att->u.lineAtt.nWidth = ax.wallFormat.fill.nEdgeWidth;
    att->u.lineAtt.color = ax.wallFormat.fill.edgeColor;
    double d = 0;
    if (ax.crossSet) {
        double v = ax.reversed ? p->primaryMax - ax.crossValue : ax.crossValue - p->primaryMin;
        if (ax.scaleType == 1) v = std::log10(v > 0 ? v : 0.001);
        d = v * p->primaryScale;
    } else if (k == 0 && p->primaryMin < 0) {
        // Distance of zero from the axis's start: with bounds -20 to 80 and scale 3 it is 60, or
        // 240 when reversed, since the axis then starts at its maximum.
        d = ax.reversed ? p->primaryMax * p->primaryScale : -p->primaryMin * p->primaryScale;
    } else if (k == 3 && p->secondMin < 0) {
        d = ax.reversed ? p->secondMax * p->secondScale : -p->secondMin * p->secondScale;
    }
    if (!std::isfinite(d)) d = 0;
    // A crossing beyond the axis's ends is not on the plot: no line.
    double length = a == 0 ? f->sizeX : a == 1 ? f->sizeY : f->sizeZ;
    // The margin of a millionth of the length keeps a crossing that rounding has pushed just past
    // an end.
    if (d < -1e-6 * length || d > length * (1 + 1e-6)) {
        t->GFdestroyObject(t, att);
        return 1;
    }
    // Until AddToCoordObjList succeeds the attribute object belongs to this function, so either
    // failure destroys it; after that, later failures leave it to the list.
    if (!ProcessGridLine(p, f, std::min(a, 2), 4, &att->u.lineAtt, d) || !AddToCoordObjList(p, att)) {
        t->GFdestroyObject(t, att);
        return 0;
    }
    if (isFlat(*f)) return 1;
    double sX = f->sizeX, sY = f->sizeY, sZ = f->sizeZ;
    Graph3DPoint P[3];
    // Three corners make two segments that meet at P[1]. For a level line the path follows the
    // sides opposite the walls: with dirX and dirZ both positive the walls stand at x = 0 and z =
    // 0, and the path runs along z = sZ and then x = sX.
    if (a != 1) {
        P[0] = {d, sY, 0}, P[1] = {d, sY, sZ}, P[2] = {d, 0, sZ};
    } else if (f->dirX > 0) {
        if (f->dirZ > 0)
            P[0] = {0, d, sZ}, P[1] = {sX, d, sZ}, P[2] = {sX, d, 0};
        else
            P[0] = {sX, d, sZ}, P[1] = {sX, d, 0}, P[2] = {0, d, 0};
    } else {
        if (f->dirZ > 0)
            P[0] = {0, d, 0}, P[1] = {0, d, sZ}, P[2] = {sX, d, sZ};
        else
            P[0] = {sX, d, 0}, P[1] = {0, d, 0}, P[2] = {0, d, sZ};
    }
    for (int i = 0; i < 2; ++i) {
        _GFTPptsList* pts = t->GFcreatePtsList(t, 2);
        if (!pts) return 0;
        int32_t a2[2], b2[2];
        if (!p->world->ProjectPoint(p->world, &P[i].x, a2) || !p->world->ProjectPoint(p->world, &P[i + 1].x, b2)) {
            t->GFfreePtsList(t, pts);
            return 0;
        }
        pts->pts[0] = {a2[0], a2[1]};
        pts->pts[1] = {b2[0], b2[1]};
        _GFTPobject* line = t->GFcreateObject(t, polylineObjID);
        if (!line) {
            t->GFfreePtsList(t, pts);
            return 0;
        }
        // From here the point list goes with the line object, so a failure below destroys the line
        // alone.
        line->u.polyline.pPoints = pts;
        if (!AddToCoordObjList(p, line)) {
            t->GFdestroyObject(t, line);
            return 0;
        }
    }
    return 1;
}

int rqgProcessCoordinates(GraphPlot* p) {
    const GraphChartRecord* c = p->chart;
    if (c->seriesCount <= 0 || !c->series || c->chartType == 2 || c->chartType == 6) return 1;
    GraphFrame frame = makeFrame(p);
    const GraphFrame* f = &frame;
    p->worldModeBefore = 0;
    if (!CreateCoord(p, f)) return 0;
    int v = horizontalBars(p) ? 0 : 1;
    const GraphAxisRecord& va = c->axes[v];
    if (va.minorGrid.nStyle && !ProcessGridLine(p, f, v, 0, &va.minorGrid, p->primaryMinor)) return 0;
    if (va.majorGrid.nStyle && !ProcessGridLine(p, f, v, 0, &va.majorGrid, p->primaryMajor)) return 0;
    if (!ProcessAxis(p, f, v, 0)) return 0;
    if (va.crossSet && p->primaryMin < va.crossValue && va.crossValue < p->primaryMax &&
        !CreateInterceptAxis(p, f, v, 0))
        return 0;
    // The zero line is for ranges that reach below 0; scale type 1 is logarithmic and has no zero
    // to mark.
    if (p->primaryMin < 0 && va.scaleType != 1 && !CreateInterceptAxis(p, f, v, 0)) return 0;
    if (p->secondMin < 0 && va.scaleType != 1 && !CreateInterceptAxis(p, f, v, 3)) return 0;
    // XY charts are kept out because their second scale, minor and major values serve the X axis,
    // which is handled further down.
    if (p->secondCount && c->axisCount >= 3 && !p->xyChart) {
        const GraphAxisRecord& sa = c->axes[3];
        if (sa.minorGrid.nStyle && !ProcessGridLine(p, f, v, 3, &sa.minorGrid, p->secondMinor)) return 0;
        if (sa.majorGrid.nStyle && !ProcessGridLine(p, f, v, 3, &sa.majorGrid, p->secondMajor)) return 0;
        if (!ProcessAxis(p, f, v, 3)) return 0;
    }
    // One grid per category or depth axis: its minor grid if it has one, else its major grid.
    auto oneGrid = [&](int axis, int kind, double interval) {
        const GraphAxisRecord& ax = c->axes[axis];
        if (ax.minorGrid.nStyle) return ProcessGridLine(p, f, axis, kind, &ax.minorGrid, interval);
        if (ax.majorGrid.nStyle) return ProcessGridLine(p, f, axis, kind, &ax.majorGrid, interval);
        return 1;
    };
    if (p->xyChart) {
        const GraphAxisRecord& xa = c->axes[0];
        if (xa.minorGrid.nStyle && !ProcessGridLine(p, f, 0, 0, &xa.minorGrid, p->secondMinor)) return 0;
        if (xa.majorGrid.nStyle && !ProcessGridLine(p, f, 0, 0, &xa.majorGrid, p->secondMajor)) return 0;
        if (!ProcessAxis(p, f, 0, 0)) return 0;
    } else {
        int cat = 1 - v;
        // The category axis is whichever of x and y the values do not use. oneGrid returns 1 when
        // neither grid has a style, so the axis is still drawn.
        if (!oneGrid(cat, 1, p->categoryWidth) || !ProcessAxis(p, f, cat, 1)) return 0;
    }
    // The depth axis appears only when SetPlotFlags has placed the series in rows one behind
    // another.
    if (p->seriesInDepth) {
        if (!oneGrid(2, 2, p->depthStep) || !ProcessAxis(p, f, 2, 2)) return 0;
    }
    return 1;
}
