// Axis labels and titles: the text list of one label, its measured box placed
// beside the axis point, the label extent it widens, and the axis titles
// placed from that extent.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/saturate.h"
#include "plotsmith.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

int32_t sat(double v) { return docsuite::SaturateCast<int32_t>(v); }

// The axis angle folded into -pi/2..pi/2.
double foldHalfTurn(double x) {
    if (x > kPi / 2) x -= kPi;
    if (x < -kPi / 2) x += kPi;
    return x;
}

int32_t rotationFor(uint32_t labelPosition, int32_t current) {
    switch (labelPosition) {
    case 0:
    case 2: return 0;
    case 3: return 450;
    case 4:
    case 5: return 900;
    case 6: return -900;
    default: return current;
    }
}

// Keeps a placed text box inside the view as the host draws it: turned by
// its rotation about the centre of the box. A box moves in by as much as it
// stands out; one larger than the view is not drawn (false).
bool keepInView(GraphPlot* p, GFtextStartPayload& t, int w, int h) {
    const GraphViewRect& v = p->chart->viewRect;
    double a = t.nRotation * kPi / 1800;
    double ex = (std::fabs(w * std::cos(a)) + std::fabs(h * std::sin(a))) / 2 + 1;
    double ey = (std::fabs(w * std::sin(a)) + std::fabs(h * std::cos(a))) / 2 + 1;
    double cx = (double(t.rcBox[0]) + t.rcBox[2]) / 2, cy = (double(t.rcBox[1]) + t.rcBox[3]) / 2;
    double left = double(v.x) + ex, right = double(v.x) + v.width - ex;
    double bottom = double(v.y) + ey, top = double(v.y) + v.height - ey;
    if (left > right || bottom > top) return false;
    double dx = std::trunc(std::clamp(cx, left, right) - cx), dy = std::trunc(std::clamp(cy, bottom, top) - cy);
    if (std::clamp(cx + dx, left, right) != cx + dx) dx += cx + dx < left ? 1 : -1;
    if (std::clamp(cy + dy, bottom, top) != cy + dy) dy += cy + dy < bottom ? 1 : -1;
    t.rcBox[0] = sat(t.rcBox[0] + dx);
    t.rcBox[2] = sat(t.rcBox[2] + dx);
    t.rcBox[1] = sat(t.rcBox[1] + dy);
    t.rcBox[3] = sat(t.rcBox[3] + dy);
    // The box as stored, before it is turned, must keep the text's size: a
    // turned text near the ends of the 32-bit range whose box would reach
    // past them cannot be stored whole (a narrowed box breaks its line).
    return std::fabs(double(t.rcBox[2]) - t.rcBox[0]) == std::fabs(double(w)) &&
           std::fabs(double(t.rcBox[1]) - t.rcBox[3]) == std::fabs(double(h));
}

// Hands a placed label or title to the plot list when it fits the view;
// one that cannot fit is freed, and the axis goes on without it.
int placeInView(GraphPlot* p, _GFTPobjList** list, int w, int h) {
    if (!keepInView(p, (*list)->pObject->u.textStart, w, h)) {
        freeList(p, list);
        return 1;
    }
    return moveToPlotList(p, list) ? 1 : 0;
}

}  // namespace

int64_t labelStep(const GraphAxisRecord& ax) { return int64_t(std::max(ax.labelSkip, -1)) + 1; }

int GetAdjustment(GraphPlot*, int w, int h, int* dx, int* dy, double angle) {
    double x = foldHalfTurn(angle);
    *dx = *dy = 0;
    if (w != 0 && x > std::atan(double(h) / w)) {
        *dx = sat(w / 2 + std::trunc(2.0 * h / std::tan(x)));
        *dy = sat(h * std::sin(x) * 0.5);
    }
    if (x < 0) *dx = -*dx;
    return *dy;
}

int PositionLabel(GraphPlot* p, _GFTPobject* start, const GraphPoint* pos, int side, GraphPoint* low,
                  GraphPoint* high, int w, int h, int axis, int secondRow, double angle) {
    double px = pos->x, py = pos->y;
    int hw = w / 2, hh = h / 2;
    double x1 = px, y1 = py;
    switch (side) {
    case 0: x1 = px - hh, y1 = py - hh; break;
    case 1: x1 = px + hw, y1 = py - (3 * int64_t(h)) / 2; break;
    case 2: x1 = px + w + hh, y1 = py - hh; break;
    case 3: x1 = px + hw, y1 = py + hh; break;
    default: break;
    }
    double x0 = x1 - w, y0 = y1 + h;
    if (side == 1) {
        if (std::fabs(angle) > 0.1) {
            double x = foldHalfTurn(angle);
            double dx = 0, dy = 0;
            if (hw != 0 && x > std::atan(double(hh) / hw)) {
                dx = w / 4 + std::trunc(2.0 * hh / std::tan(x));
                dy = std::trunc(hh * std::sin(x) * 0.5);
            }
            if (x < 0) dx = -dx;
            x0 += dx, x1 += dx, y0 += dy, y1 += dy;
        }
        if (secondRow) y0 -= h, y1 -= h;
    }
    GFtextStartPayload& t = start->u.textStart;
    t.nRotation = rotationFor(p->chart->axes[axis].labelPosition, t.nRotation);
    if (t.nRotation == 0) {
        low->x = std::min(low->x, sat(x0));
        low->y = std::min(low->y, sat(y1));
        high->x = std::max(high->x, sat(x1));
        high->y = std::max(high->y, sat(y0));
    } else {
        double r = (900.0 - t.nRotation) * kPi / 1800;
        double sx = std::trunc(std::sin(r) * w * 0.5);
        if (side == 1) {
            double down = std::trunc(std::cos(r) * w * 0.5);
            x0 -= sx, x1 -= sx, y0 -= down, y1 -= down;
        }
        low->x = std::min(low->x, sat(x0 - sx));
        low->y = std::min(low->y, sat(y1 - std::trunc(w * std::cos(r) * 0.5)));
    }
    t.rcBox[0] = sat(x0);
    t.rcBox[1] = sat(y0);
    t.rcBox[2] = sat(x1);
    t.rcBox[3] = sat(y1);
    return 1;
}

int CreateLabel(GraphPlot* p, int kind, const GraphPoint* position, int axis, int index, int side, GraphPoint* low,
                GraphPoint* high, int secondRow, double angle) {
    const GraphChartRecord* c = p->chart;
    if (axis < 0 || axis > 3) return 0;
    int fontAxis = kind == 3 ? 3 : axis;
    int64_t j64 = labelStep(c->axes[fontAxis]) * int64_t(index);
    int32_t j = int32_t(std::clamp<int64_t>(j64, INT32_MIN / 2, INT32_MAX / 2));
    _GFTPobjList* list = nullptr;
    if (kind == 1 && c->categories && j >= 0 && j < c->categoryCount && c->categories[j].nameList) {
        list = copyNameList(p, c->categories[j].nameList);
        if (!list) return 0;
    } else if (kind == 2 && j >= 0 && j < c->seriesCount && c->series[j].nameList) {
        list = copyNameList(p, c->series[j].nameList);
        if (!list) return 0;
    } else {
        char text[128];
        switch (kind) {
        case 0: GetFormatValue(p, axis, text, j); break;
        case 3: GetFormatValue(p, 3, text, j); break;
        case 1: snprintf(text, sizeof text, side == 0 ? "%d " : "%d", j + 1); break;
        case 2: snprintf(text, sizeof text, "S%d", j + 1); break;
        default: return 0;
        }
        list = newLabelList(p, fontAxis, text);
        if (!list) return 0;
    }
    int w, h;
    if (!measureList(p, list, &w, &h)) {
        freeList(p, &list);
        return 0;
    }
    PositionLabel(p, list->pObject, position, side, low, high, w, h, axis, secondRow, angle);
    return placeInView(p, &list, w, h);
}

int CreateAxisTitle(GraphPlot* p, int axis, const GraphPoint* m, const GraphPoint* k) {
    if (axis < 0 || axis > 3) return 0;
    _GFTPobjList* list = copyNameList(p, p->chart->axes[axis].title);
    if (!list) return 0;
    int w, h;
    if (!measureList(p, list, &w, &h)) {
        freeList(p, &list);
        return 0;
    }
    double hw = w / 2, hh = h / 2;
    int32_t rotation = 0;
    double x0, y0;
    if (axis == 0) {
        x0 = m->x - hw, y0 = k->y;
    } else if (axis == 1) {
        rotation = 900, x0 = double(k->x) - h - hw, y0 = m->y + hh;
    } else if (!horizontalBars(p)) {
        // Axis 3 stands at the right of the plot beside upright value
        // labels (the title of a top axis 3 lies flat above its labels).
        // Upright titles follow that layout rather than the count of axis 1
        // series: a chart whose series are all on axis 3 has none.
        rotation = 900, x0 = double(k->x) + h - hw, y0 = m->y + hh;
    } else {
        x0 = m->x - hw, y0 = double(k->y) + h;
    }
    // The box hangs from its top edge y0 (y grows upward): the title lies
    // beyond the labels, not over them.
    GFtextStartPayload& t = list->pObject->u.textStart;
    t.nRotation = rotation;
    t.rcBox[0] = sat(x0);
    t.rcBox[1] = sat(y0);
    t.rcBox[2] = sat(x0 + w);
    t.rcBox[3] = sat(y0 - h);
    return placeInView(p, &list, w, h);
}
