// The layout pass of the define-view operation: series lists, axis lengths,
// margins from the measured titles and labels, the plot area, value scales,
// view angles, and the view handed to the 3-D world.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/saturate.h"
#include "plotsmith.h"

namespace {

constexpr double kHalfRoot2 = 0.7071067811865476;
constexpr double kNarrowestRange = 1e-110;

// Grows (or first makes) the eight index arrays to hold one entry per series.
bool sizeIndexArrays(GraphPlot* p, int32_t n) {
    _GFTPgfifServices* t = p->gfif;
    int32_t** arrays[] = {&p->lineSeries, &p->barSeries,  &p->areaSeries,  &p->xSeries,
                          &p->ySeries,    &p->horzSeries, &p->vertSeries, &p->secondSeries};
    if (n > p->indexCapacity) {
        for (int32_t** a : arrays) {
            if (*a) t->GFfree(t, *a);
            *a = nullptr;
        }
        p->indexCapacity = 0;
    }
    for (int32_t** a : arrays) {
        if (!*a) *a = static_cast<int32_t*>(t->GFcalloc(t, std::max(n, 1), sizeof(int32_t)));
        if (!*a) return false;
    }
    p->indexCapacity = std::max(p->indexCapacity, n);
    return true;
}

int32_t sum(int64_t a, int64_t b) { return docsuite::SaturateCast<int32_t>(double(a + b)); }

// Title and label sizes: margins of 3h/2 or the rotated forms.
int32_t rotatedSpace(uint32_t position, int32_t w, int32_t h) {
    switch (position) {
    case 0:
    case 2: return 3 * h / 2;
    // Turned labels hang from the axis: their box is moved down by the half
    // of its turned width (below the usual 3h/2 of a label row), and the
    // title hangs below that, so the room reaches at least that deep.
    case 3: return std::max(truncInt(h / 2 + (double(w) + h) * kHalfRoot2), truncInt(3 * h / 2 + w * kHalfRoot2));
    case 4:
    case 5:
    case 6: return sum(w, 3 * int64_t(h) / 2);
    default: return 0;
    }
}

// The size of one title list (0 x 0 when there is none).
void titleSize(GraphPlot* p, int axis, int* w, int* h) {
    _GFTPobjList* list = CreateTitleTextList(p, axis);
    GetTextBoxSize(p, list, w, h);
    freeList(p, &list);
}

bool hasTitle(const GraphPlot* p, int axis) { return p->chart->axes[axis].title != nullptr; }

// The largest of the value labels an axis draws (Parts of the scale already
// set): the label that stands for the axis's widest value may be narrower
// than a bound's label ("-2000" against "8421"), and the room must hold the
// labels as they are drawn.
constexpr int64_t kMeasuredLabels = 256;

void drawnValueLabels(GraphPlot* p, int axis, int* w, int* h) {
    bool second = axis == 3 || (axis == 0 && p->xyChart);
    double major = second ? p->secondMajor : p->primaryMajor;
    double span = (second ? p->secondMax - p->secondMin : p->primaryMax - p->primaryMin) / major;
    if (!(major > 0) || !std::isfinite(span) || span < 0) return;
    int64_t last = std::min<int64_t>(nearestInt(span), kMeasuredLabels);
    int64_t step = std::max<int64_t>(1, labelStep(p->chart->axes[axis]));
    for (int64_t j = 0; j <= last; j += step) {
        char text[128];
        GetFormatValue(p, axis, text, int(j));
        _GFTPobjList* list = newLabelList(p, axis, text);
        int lw = 0, lh = 0;
        GetTextBoxSize(p, list, &lw, &lh);
        freeList(p, &list);
        *w = std::max(*w, lw);
        *h = std::max(*h, lh);
    }
}

void labelSize(GraphPlot* p, int axis, int kind, int* w, int* h) {
    _GFTPobjList* list = CreateLabelTextList(p, axis, kind, 0);
    GetTextBoxSize(p, list, w, h);
    freeList(p, &list);
    drawnValueLabels(p, kind == 3 ? 3 : axis, w, h);
}

// Room beside the plot for the half of the first or last category label
// that stands out past its category slot (labels are centred on the slot).
int32_t overhang(int32_t w, double slot) { return std::max(0, truncInt((w - slot) / 2)) + 5; }

// The text of the widest value label of an axis (kinds 0 and 3).
void widestValueText(GraphPlot* p, int axis, int kind, char* buffer) {
    GraphAxisRecord& ax = p->chart->axes[axis];
    double v = std::fabs(ax.dataMin) < std::fabs(ax.dataMax) ? ax.dataMax : ax.dataMin;
    if (ax.scaleType == 1) v *= kind == 0 ? 100 : 10;
    double s = (ax.dataMax - ax.dataMin) / 5;
    if (!(s > 0)) s = 0.001;
    double e = std::log10(s);
    int n = s < 1 ? (kind == 0 ? nearestInt(e) : docsuite::SaturateFloor<int>(e)) : truncInt(e);
    if (!(ax.userMin > 0)) ax.userMin = 0.001;
    if (ax.scaleType == 1 && std::log10(ax.userMin) < 0) n = nearestInt(std::log10(ax.userMin) - 1);
    uint32_t firstWord;
    memcpy(&firstWord, ax.numberFormat, sizeof firstWord);
    buffer[0] = 0;
    if (firstWord && p->host->FormatAxisValue) {
        p->host->FormatAxisValue(p->host, ax.numberFormat, buffer, 128, v);
        buffer[127] = 0;
    } else {
        FormatValue(buffer, n, v);
    }
}

}  // namespace

int foldAngle(int32_t a) {
    int64_t b = std::llabs(int64_t(a));
    if (b > 360) b = ((b - 1) % 360) + 1;
    if (b <= 90) return int(b);
    if (b < 180) return int(180 - b);
    if (b < 270) return int(b - 180);
    return int(360 - b);
}

int GetRotation(GraphPlot* p) {
    uint32_t type = p->chart->chartType;
    return type == 3 ? foldAngle(p->chart->rotation) : type == 4 ? p->chart->rotation : 0;
}

int GetElevation(GraphPlot* p) {
    uint32_t type = p->chart->chartType;
    return type == 3 ? foldAngle(p->chart->elevation) : type == 4 ? p->chart->elevation : 0;
}

int GetViewAngle(GraphPlot* p, int which) { return which ? GetRotation(p) : GetElevation(p); }

int GetViewDistance(GraphPlot* p) {
    double persp = double(p->chart->perspective) / 100;
    if (persp == 0) return INT_MAX;
    double d = std::sqrt(p->depthLength * p->depthLength + p->categoryLength * p->categoryLength);
    return truncInt(d / persp / persp * 0.5);
}

int SetPlotFlags(GraphPlot* p) {
    GraphChartRecord* c = p->chart;
    int32_t n = std::max(c->seriesCount, 0);
    if (!sizeIndexArrays(p, n)) return 0;
    p->xyChart = p->hasBubbles = 0;
    p->lineCount = p->areaCount = p->barCount = p->xCount = p->yCount = 0;
    for (int32_t s = 0; s < n; ++s) {
        switch (c->series[s].kind) {
        case 0: p->lineSeries[p->lineCount++] = s; break;
        case 1: p->areaSeries[p->areaCount++] = s; break;
        case 2: p->barSeries[p->barCount++] = s; break;
        case 4:
            p->xSeries[p->xCount++] = s;
            p->xyChart = 1;
            break;
        case 5:
            p->ySeries[p->yCount++] = s;
            p->xyChart = 1;
            break;
        case 6:
        case 7:
            p->hasBubbles = 1;
            p->bubbleSeries = s;
            break;
        default: break;
        }
    }
    p->horzCount = p->vertCount = p->secondCount = 0;
    for (int32_t s = 0; s < n; ++s) {
        uint32_t a = c->series[s].valueAxis;
        if (a == 3) p->secondSeries[p->secondCount++] = s;
        if (a == 1) p->vertSeries[p->vertCount++] = s;
        if (a == 0 && !p->xyChart) p->horzSeries[p->horzCount++] = s;
    }
    if (c->chartType == 8) {
        p->lineCount = p->areaCount = p->barCount = 0;
        p->seriesInDepth = 0;
        return 0;
    }
    p->seriesInDepth = 0;
    if (c->chartType == 0) return 1;
    if (c->chartType != 3 && c->chartType != 4) return 0;
    bool secondBeside = p->secondCount != 0 && (p->horzCount != 0 || p->vertCount != 0);
    for (int32_t s = 0; s < n && !p->seriesInDepth; ++s) {
        uint32_t kind = c->series[s].kind;
        if (kind == 2 && c->chartType == 4 && c->barGrouping == 0 && c->clustered3D == 0) p->seriesInDepth = 1;
        if (kind == 1 && (c->areaGrouping == 0 || secondBeside)) p->seriesInDepth = 1;
        if (kind == 0 && (c->lineGrouping == 0 || secondBeside)) p->seriesInDepth = 1;
    }
    return 1;
}

void GetTextBoxSize(GraphPlot* p, _GFTPobjList* list, int* width, int* height) {
    if (!measureList(p, list, width, height)) *width = *height = 0;
}

_GFTPobjList* CreateTitleTextList(GraphPlot* p, int axis) {
    if (axis < 0 || axis > 3) return nullptr;
    return copyNameList(p, p->chart->axes[axis].title);
}

_GFTPobjList* CreateLabelTextList(GraphPlot* p, int axis, int kind, int index) {
    GraphChartRecord* c = p->chart;
    if (axis < 0 || axis > 3) return nullptr;
    if (kind == 1 && c->categories && index >= 0 && index < c->categoryCount && c->categories[index].nameList)
        return copyNameList(p, c->categories[index].nameList);
    if (kind == 2 && index >= 0 && index < c->seriesCount && c->series[index].nameList)
        return copyNameList(p, c->series[index].nameList);
    char text[128];
    switch (kind) {
    case 0: widestValueText(p, axis, 0, text); break;
    case 1: snprintf(text, sizeof text, "%d", c->categoryCount); break;
    case 2: snprintf(text, sizeof text, "S%d", c->seriesCount); break;
    case 3: widestValueText(p, 3, 3, text); break;
    default: return nullptr;
    }
    return newLabelList(p, kind == 3 ? 3 : axis, text);
}

void GetMaxTextSize(GraphPlot* p, int axis, int kind, int* width, int* height) {
    *width = *height = 0;
    const GraphChartRecord* c = p->chart;
    if (kind != 1 && kind != 2) return;
    int32_t count = kind == 1 ? c->categoryCount : c->seriesCount;
    bool unnamedDone = false;  // every unnamed label prints the same count
    for (int32_t i = 0; i < count; ++i) {
        bool named = kind == 1 ? (c->categories && c->categories[i].nameList) : c->series[i].nameList != nullptr;
        if (!named) {
            if (unnamedDone) continue;
            unnamedDone = true;
        }
        int w = 0, h = 0;
        _GFTPobjList* list = CreateLabelTextList(p, axis, kind, i);
        GetTextBoxSize(p, list, &w, &h);
        freeList(p, &list);
        *width = std::max(*width, w);
        *height = std::max(*height, h);
    }
}

int SetPlotSize(GraphPlot* p, const GraphViewRect* view) {
    const GraphChartRecord* c = p->chart;
    p->staggered = 0;
    p->primaryLabelSize = p->secondLabelSize = p->categoryLabelSize = p->seriesLabelSize = GraphLabelSize{};
    int32_t L = 5, R = 5, T = 5, B = 5;
    int w = 0, h = 0;
    auto store = [](GraphLabelSize* s, int w, int h) { *s = GraphLabelSize{h, w}; };
    if (horizontalBars(p)) {
        if (hasTitle(p, 0)) titleSize(p, 0, &w, &h), B = sum(3 * int64_t(h) / 2, 5);
        if (c->axes[0].labelPosition != 1) {
            labelSize(p, 0, 0, &w, &h);
            B = sum(B, rotatedSpace(c->axes[0].labelPosition, w, h));
            store(&p->primaryLabelSize, w, h);
        }
        if (p->secondCount) {
            if (hasTitle(p, 3)) titleSize(p, 3, &w, &h), T = sum(h, 5);
            if (c->axes[3].labelPosition != 1) {
                labelSize(p, 3, 3, &w, &h);
                T = sum(T, 3 * int64_t(h) / 2);
                store(&p->secondLabelSize, w, h);
            }
        }
        if (hasTitle(p, 1)) titleSize(p, 1, &w, &h), L = sum(3 * int64_t(h) / 2, 5);
        if (c->axes[1].labelPosition != 1) {
            GetMaxTextSize(p, 1, 1, &w, &h);
            L = sum(L, sum(w, h / 2));
            store(&p->categoryLabelSize, w, h);
        }
        R = sum(std::max(p->primaryLabelSize.width, p->secondLabelSize.width) / 2, 5);
        L = std::max(L, R);  // the first value label is centred on the left edge
    } else {
        if (hasTitle(p, 1)) titleSize(p, 1, &w, &h), L = sum(3 * int64_t(h) / 2, 5);
        if (c->axes[1].labelPosition != 1) {
            labelSize(p, 1, 0, &w, &h);
            L = sum(L, sum(w, h / 2));
            store(&p->primaryLabelSize, w, h);
        }
        if (p->secondCount && !p->xyChart) {
            // The title stands upright beyond the labels, as the axis 1 title
            // does: it takes 3h/2 like that one (h alone leaves its outer
            // half outside the view).
            if (hasTitle(p, 3)) titleSize(p, 3, &w, &h), R = sum(3 * int64_t(h) / 2, 5);
            if (c->axes[3].labelPosition != 1) {
                labelSize(p, 3, 3, &w, &h);
                R = sum(R, sum(w, h / 2));
                store(&p->secondLabelSize, w, h);
            }
        }
        T = sum(std::max(p->primaryLabelSize.height, p->secondLabelSize.height) / 2, 5);
        if (c->chartType == 4 && c->axes[2].labelPosition != 1) {
            GetMaxTextSize(p, 2, 2, &w, &h);
            R = sum(R, w);
            store(&p->seriesLabelSize, w, h);
        }
        if (hasTitle(p, 0)) titleSize(p, 0, &w, &h), B = sum(3 * int64_t(h) / 2, 5);
        uint32_t pos = c->axes[0].labelPosition;
        if (pos != 1 && p->xyChart) {
            // The X axis of an XY chart carries values, centred on their
            // ticks: the first and last stand half outside the plot.
            labelSize(p, 0, 0, &w, &h);
            B = sum(B, 3 * int64_t(h) / 2);
            L = std::max(L, overhang(w, 0));
            R = std::max(R, overhang(w, 0));
            store(&p->categoryLabelSize, w, h);
        } else if (pos != 1) {
            GetMaxTextSize(p, 0, 1, &w, &h);
            if (pos == 0 || pos == 2) {
                // The end labels are centred on the end slots.
                for (int i = 0; i < 3; ++i) {
                    double room = std::max(0.0, double(view->width) - L - R);
                    double slot = p->categoryLength != 0 ? p->categoryWidth * room / p->categoryLength : 0;
                    L = std::max(L, overhang(w, slot));
                    R = std::max(R, overhang(w, slot));
                }
            }
            if (pos == 0) {
                double room = double(view->width) - L - R;
                int32_t slot = p->categoryLength != 0 ? truncInt(p->categoryWidth * room / p->categoryLength) : 0;
                if (w > slot) p->staggered = 1;
                B = sum(B, p->staggered ? 5 * int64_t(h) / 2 : 3 * int64_t(h) / 2);
            } else if (pos == 2) {
                B = sum(B, 5 * int64_t(h) / 2);
            } else {
                B = sum(B, rotatedSpace(pos, w, h));
            }
            store(&p->categoryLabelSize, w, h);
        }
    }
    // A view too small for its margins gets an empty plot area inside it,
    // the room it has shared between the margins in their proportions.
    auto share = [](int32_t size, int32_t* lo, int32_t* hi) {
        int64_t room = std::max<int32_t>(size, 0), total = int64_t(*lo) + *hi;
        if (total <= room) return;
        *lo = int32_t(total > 0 ? room * *lo / total : 0);
        *hi = int32_t(room - *lo);
    };
    share(view->width, &L, &R);
    share(view->height, &B, &T);
    p->plotRect.square = view->square;
    p->plotRect.reserved = 0;
    p->plotRect.x = sum(view->x, L);
    p->plotRect.y = sum(view->y, B);
    p->plotRect.width = std::max(0, sum(view->width, -(int64_t(L) + R)));
    p->plotRect.height = std::max(0, sum(view->height, -(int64_t(T) + B)));
    return 1;
}

int rqgDefineView(GraphPlot* p, const GraphViewRect* view) {
    GraphChartRecord* c = p->chart;
    if (c->seriesCount <= 0 || !c->series || c->chartType == 2 || c->chartType == 6) return 1;
    freeDataCache(p);  // the values are read afresh for this layout
    SetPlotFlags(p);
    SetNonDataAxisValue(p);
    // The world is as deep as the rows the series are drawn in: shapes
    // behind its depth would be projected beyond the plot area.
    if (c->chartType == 3 || c->chartType == 4) p->depthLength = std::max(p->depthLength, dispatchedDepth(p));
    // The value scales do not depend on the plot area; set first, they give
    // the labels that the margins must hold. They are set once, from the
    // bounds the host gave: measuring the labels writes a user minimum of 0
    // or less back to the host's record as 0.001, and an axis the user bounds
    // from -50 to 50 would start at 0.001 if its scale were set after that.
    SetDataAxisValue(p);
    SetPlotSize(p, view);
    if (p->xyChart) {
        p->categoryLength = p->plotRect.width;
        p->categoryWidth = c->categoryCount > 0 ? p->categoryLength / c->categoryCount : 0;
    }
    // A square plot area keeps inside the view: a tall one is made as high
    // as it is wide instead.
    if (view->square == 1) {
        if (p->plotRect.height > p->plotRect.width)
            p->plotRect.height = p->plotRect.width;
        else
            p->plotRect.width = p->plotRect.height;
    }
    p->rotation = GetRotation(p);
    p->elevation = GetElevation(p);
    int32_t distance = c->chartType == 4 ? GetViewDistance(p) : 0;
    double pw = p->plotRect.width, ph = p->plotRect.height;
    // A plot area with no room left after the margins has no value axis length.
    bool room = pw > 0 && ph > 0;
    if (p->xyChart)
        p->valueLength = room ? ph : 0;
    else if (horizontalBars(p))
        p->valueLength = room ? pw / ph * p->categoryLength : 0;
    else
        p->valueLength = room ? ph / pw * p->categoryLength : 0;
    auto floorRange = [](double r) { return (r > -kNarrowestRange && r < kNarrowestRange) || !std::isfinite(r) ? kNarrowestRange : r; };
    p->primaryScale = p->valueLength / floorRange(p->primaryMax - p->primaryMin);
    double r2 = floorRange(p->secondMax - p->secondMin);
    if (p->secondCount) p->secondScale = p->valueLength / r2;
    if (p->xyChart) p->secondScale = p->categoryLength / r2;
    if (c->chartType == 8 && c->volume) {
        p->primaryScale *= 2.0 / 3;
        p->secondScale *= 1.0 / 3;
    }
    Graph3DView v{};
    auto angles = [&v](int32_t r, int32_t e, int32_t d, int32_t o1, int32_t o2, int32_t o3) {
        v.rotation = r, v.elevation = e, v.distance = d, v.option1 = o1, v.option2 = o2, v.option3 = o3;
    };
    if (c->chartType == 4) angles(c->rotation, c->elevation, distance, c->depthOption1, c->depthOption2, c->depthOption3);
    if (c->chartType == 3) angles(p->rotation, p->elevation, c->perspective, c->depthOption2, c->depthOption3, 2);
    v.plotX = p->plotRect.x;
    v.plotY = p->plotRect.y;
    v.plotWidth = p->plotRect.width;
    v.plotHeight = p->plotRect.height;
    GraphFrame world = makeFrame(p);  // the world's extents along x, y and z
    v.depth = world.sizeZ;
    v.height = world.sizeY;
    v.width = world.sizeX;
    return p->world->SetView(p->world, &v);
}
