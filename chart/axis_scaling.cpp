// Axis scaling: the lengths of the category and depth axes in world units,
// and the bounds and intervals of the value axes from nice numbers, data and
// stacked extremes, user bounds, percent and logarithmic scales.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "plotsmith.h"

namespace {

// A group of grouping 2 leaves both sentinels as they are in CalculateBoundValue, so they must
// lose every min and max against ordinary data.
constexpr double kNoMax = -1e11;  // extremes start here before any data
constexpr double kAxisLimit = 1e300;  // the largest magnitude of an axis bound
constexpr double kNoMin = 1e11;

bool isFinite(double v) { return std::isfinite(v); }

// A user interval counts only when it is a positive finite number.
bool userUnit(double v) { return isFinite(v) && v > 0; }

// The extremes of axis a: the user bounds when both are set, else the data's.
void axisExtremes(const GraphAxisRecord& ax, double* max, double* min) {
    if (ax.userMinSet && ax.userMaxSet) {
        *max = ax.userMax;
        *min = ax.userMin;
    } else {
        *max = ax.dataMax;
        *min = ax.dataMin;
    }
}

// The quotient's integer part, moved one step away from zero when the
// fraction left over is 0.9 or more. Kept as a double: it only scales major.
double roundedQuotient(double q) {
    // SetBoundData adds one more step to this result, so the 0.9 rule keeps more than a tenth of a
    // step free above positive data: 4.7 gives 4 and a top of 5 steps, 4.95 gives 5 and a top of
    // 6.
    if (!isFinite(q)) return 0;
    double k = std::trunc(q);
    if (std::fabs(q - k) >= 0.9) k += q < 0 ? -1 : 1;
    return k;
}

}  // namespace

// The first series alone decides for a chart of mixed kinds; any kind other than 0, 1 or 2 counts
// as ungrouped.
uint32_t governingGrouping(const GraphChartRecord* c) {
    if (!c || c->seriesCount <= 0 || !c->series) return 0;
    switch (c->series[0].kind) {
    case 0: return c->lineGrouping;
    case 1: return c->areaGrouping;
    case 2: return c->barGrouping;
    default: return 0;
    }
}

// Tries 2, 5, 10 and 20 times a power of ten until at most 8 steps cover x. For 47 the start is 2
// (23.5 steps), then 5 (9.4 steps), then 10 (4.7 steps), which is returned. The clamps keep the
// logarithm and the step finite.
double GetNiceNumber(double x) {
    if (!(x >= 1e-200)) x = 1e-200;  // not-a-number too
    if (x > DBL_MAX / 10) x = DBL_MAX / 10;
    double n = std::floor(std::log10(x));
    double step = std::pow(10.0, n) / 5;
    bool first = true;
    while (x / step > 8) {
        step *= first ? 2.5 : 2;
        first = false;
    }
    return step;
}

// Gives the smallest whole number from 1 to 10 that is not below v, so zero and negative values
// give 1. Not-a-number fails every comparison and gives 11, like values above 10.
int GetRoundedFraction(double v) {
    for (int k = 1; k <= 10; ++k)
        if (v <= k) return k;
    return 11;
}

int CheckPercentChart(GraphPlot* p) { return governingGrouping(p->chart) == 2; }

// Percent grouping (2) counts as stacked too, since its series also share one column per category.
int CheckStackedChart(GraphPlot* p) {
    uint32_t g = governingGrouping(p->chart);
    return g == 1 || g == 2;
}

// Sets the four category and depth fields together. XY charts and other chart types leave them
// untouched and still return 1.
int SetNonDataAxisValue(GraphPlot* p) {
    const GraphChartRecord* c = p->chart;
    uint32_t type = c->chartType;
    if (p->xyChart || !(type == 0 || type == 3 || type == 4 || type == 8 || type == 10)) return 1;
    // Products of counts in 64 bits, then as doubles: no overflow whatever the counts.
    double K = double(std::max<int64_t>(0, c->categoryCount));
    double N = double(std::max<int64_t>(0, c->seriesCount));
    bool stacked = CheckStackedChart(p);
    double lines = p->lineCount, areas = p->areaCount, bars = p->barCount;
    double cw = 100, ds = 100, cl = K * 100, dl = 0;
    // Unstacked series stand side by side, 100 units each: 4 categories of 2 series make a
    // category 200 wide and the axis 800 long. Stacked, they share one slot, giving 100 and 400.
    if (type == 0 || type == 8 || type == 10) {
        if (!stacked) {
            cw = N * 100;
            cl = K * N * 100;
        }
    } else if (type == 3) {
        // With series in depth, each line takes a row of 100, all bars together take one, and
        // areas take one per value axis in use. Two lines, some bars and areas on axis 1 only give
        // (2 + 1) * 100 + 100 = 400.
        if (p->seriesInDepth) {
            double areaAdd = 0;
            bool primary = false, second = false;
            for (int32_t i = 0; i < p->areaCount; ++i) {
                uint32_t axis = c->series[p->areaSeries[i]].valueAxis;
                primary = primary || axis == 0 || axis == 1;
                second = second || axis == 3;
            }
            areaAdd = (primary ? 100 : 0) + (second ? 100 : 0);
            if (bars > 0)
                dl = (lines + 1) * 100 + areaAdd;
            else if (lines > 0 && areas > 0)
                dl = lines * 100 + areaAdd;
            else if (stacked)
                dl = 200;
            else
                dl = (lines + areas) * 100;
        } else if (stacked) {
            dl = 100;
        } else {
            // The bar depth: one bar width plus its gap.
            double overlapProduct = double((int64_t(c->seriesCount) - 1) * int64_t(c->overlap));
            // Overlap and gap are percentages of a bar width. Two series with overlap 0 and gap
            // 150 give 200 / 3.5 = 57.1 for the bar and 142.9 with its gap. A strongly negative
            // overlap can bring the divisor to zero or below, hence the fallback to 100.
            double denom = N + overlapProduct / 100 + double(c->gapWidth) / 100;
            double x = denom > 1e-9 ? (N * 100) / denom : 100;
            double d = x + double(c->gapWidth) * x / 100;
            if (!(d > 0) || !isFinite(d)) d = 100;
            cw = N * 100;
            cl = K * N * 100;
            ds = d;
            dl = d;
        }
    } else {  // type 4
        // Clustered, stacked or percent bars share a single row; otherwise each bar series gets
        // its own. One line, one area and three bars are 300 deep in the first case and 500 in the
        // second.
        if (p->seriesInDepth) {
            if (bars > 0)
                dl = (c->clustered3D || c->barGrouping) ? (lines + areas + 1) * 100 : (lines + areas + bars) * 100;
            else if (lines > 0 && areas > 0)
                dl = (lines + areas) * 100;
            else if (stacked)
                dl = 200;
            else
                dl = (lines + areas) * 100;
        } else if (bars > 0) {
            ds = dl = 100 + double(c->gapWidth);
        } else {
            dl = 100;
        }
    }
    p->categoryWidth = cw;
    p->depthStep = ds;
    p->categoryLength = cl;
    p->depthLength = dl;
    return 1;
}

// The cases run by precedence: percent scale, logarithmic scale, percent chart, user units, then a
// nice number. The bounds must already be in axis units, which are exponents on a logarithmic
// scale.
void SetInterval(GraphPlot* p, int a, double* major, double* minor, double max, double min) {
    const GraphChartRecord* c = p->chart;
    const GraphAxisRecord& ax = c->axes[a];
    bool percentChart = CheckPercentChart(p);
    // Both choices give five major steps: 0 to 100 by 20, or -100 to 100 by 40.
    if (ax.scaleType == 2 || (ax.scaleType != 1 && percentChart)) {
        bool below = ax.dataMin < 0;
        *major = below ? 40 : 20;
        *minor = below ? 20 : 10;
        return;
    }
    if (ax.scaleType == 1) {
        *major = *minor = 1;
        return;
    }
    // A single user unit fixes the other at a ratio of two, so a minor unit of 5 alone gives a
    // major unit of 10.
    bool hasMajor = userUnit(ax.majorUnit), hasMinor = userUnit(ax.minorUnit);
    if (hasMajor && hasMinor) {
        *major = ax.majorUnit;
        *minor = ax.minorUnit;
    } else if (hasMinor) {
        *minor = ax.minorUnit;
        *major = 2 * ax.minorUnit;
    } else if (hasMajor) {
        *major = ax.majorUnit;
        *minor = ax.majorUnit / 2;
    } else {
        double m = min;
        // These axes start at zero for positive data, so the range is measured from there: 3 to 47
        // counts as 47, not 44.
        if (min > 0 && !p->xyChart && !(a == 1 && c->chartType == 8)) m = 0;
        // Data without a range (all values equal) take their magnitude as the
        // range: a step of 10^-200 would put the bounds a rounding error apart.
        double range = max - m;
        if (!(range > 0)) range = std::fabs(max) > 0 ? std::fabs(max) : 1;
        *major = GetNiceNumber(range);
        *minor = *major / 2;
    }
}

// Turns extremes into bounds and intervals and stores them for the axis. Returns 0, storing
// nothing, for an axis index outside 0 to 3 or data a logarithmic scale cannot show.
int SetBoundData(GraphPlot* p, int a, double max, double min) {
    if (a < 0 || a > 3) return 0;
    const GraphChartRecord* c = p->chart;
    const GraphAxisRecord& ax = c->axes[a];
    bool S = ax.userMaxSet != 0, U = ax.userMinSet != 0, both = S && U;
    // Bounds given the wrong way round span the same range.
    if (both && max < min) std::swap(max, min);
    // Data that are not numbers count as no data at all.
    if (!isFinite(max)) max = 0;
    // This has to come before the clamp, which would let not-a-number through and turn an infinity
    // into the axis limit.
    if (!isFinite(min)) min = 0;
    // Bounds beyond kAxisLimit would make the axis span, its intervals or a
    // value's distance from the minimum overflow: the axis stops there, and
    // values beyond it are out of its range.
    max = std::clamp(max, -kAxisLimit, kAxisLimit);
    min = std::clamp(min, -kAxisLimit, kAxisLimit);
    // From here on the extremes are exponents: data from 1 to 47 become 0 to 1.67, and the axis
    // runs from 0 to 2. A minimum of 0 has no logarithm and stays as exponent 0. Two user bounds
    // are taken as they stand.
    if (ax.scaleType == 1 && !both) {
        if (max <= 0 || min < 0) return 0;
        max = std::log10(max);
        if (min != 0) min = std::log10(min);
    }
    if (ax.scaleType == 2) {
        max = 100;
        min = 0;
    }
    double major = 0, minor = 0;
    SetInterval(p, a, &major, &minor, max, min);
    // The top lies on the step above the data: 47 by 10 gives 50, and an exact 50 gives 60. For
    // data from -47 to -23 the step is 5 and the top -15.
    double k = roundedQuotient(max / major);
    double hi;
    if (both)
        hi = max;
    else if (max <= 2e-300 && k == 0)
        hi = 0;
    else
        hi = (k + 1) * major;
    double lo;
    bool xyLike = p->xyChart || (c->chartType == 8 && a != 3);
    // The bottom moves a step further from zero: -12 by 10 gives -20.
    if (min < 0 && !both) {
        lo = (roundedQuotient(min / major) - 1) * major;
    } else if (min > 0 && !both && xyLike) {
        // XY-like axes need not start at zero. A minimum of 12 by 10 starts at 10, while an exact
        // 10 starts a whole step lower, at 0.
        double q = min / major;
        lo = ((isFinite(q) ? std::ceil(q) : 0) - 1) * major;
    } else if (S) {
        lo = U ? min : 0;
    } else {
        lo = U ? ax.userMin : 0;
    }
    // The fixed percent range replaces whatever was computed above, user bounds included.
    if (ax.scaleType == 2 || CheckPercentChart(p)) {
        lo = ax.dataMin < 0 ? -100 : 0;
        hi = 100;
    }
    // A user minimum above the data, such as 60 over a computed top of 50, gives an empty axis at
    // 60 rather than a reversed one.
    hi = std::max(hi, lo);
    // In an XY chart axis 0 goes to the second fields and axis 1 to the primary ones. Otherwise
    // axes 0 and 1 share the primary fields, and axis 2 is stored nowhere.
    bool primary = p->xyChart ? a == 1 : (a == 0 || a == 1);
    if (primary) {
        p->primaryMax = hi;
        p->primaryMin = lo;
        p->primaryMajor = major;
        p->primaryMinor = minor;
    } else if (p->xyChart || a == 3) {
        p->secondMax = hi;
        p->secondMin = lo;
        p->secondMajor = major;
        p->secondMinor = minor;
    }
    return 1;
}

void CalculateStackedMaxMin(GraphPlot* p, int a, int kind, double* max, double* min) {
    const GraphChartRecord* c = p->chart;
    double lo = 1, hi = -1;
    bool any = false;
    int32_t K = c->categories ? c->categoryCount : 0;
    for (int32_t i = 0; i < K; ++i) {
        const GraphCategoryRecord& cat = c->categories[i];
        double cmin = kind == 0 ? cat.lineMin[a] : kind == 1 ? cat.areaMin[a] : cat.barMin[a];
        double cmax = kind == 0 ? cat.lineMax[a] : kind == 1 ? cat.areaMax[a] : cat.barMax[a];
        if (!isFinite(cmin)) cmin = 0;
        if (!isFinite(cmax)) cmax = 0;
        if (!any) {
            lo = cmin;
            hi = cmax;
            any = true;
        } else {
            lo = std::min(lo, cmin);
            hi = std::max(hi, cmax);
        }
    }
    // Equal positive totals of areas or bars are measured from zero, so 7 everywhere gives 0 to 7;
    // all zeros give 0 to 1. Lines keep their flat range.
    if (any && kind != 0 && hi == lo) {
        lo = 0;
        if (hi == 0) hi = 1;
    }
    // Without categories lo is only a placeholder, so the first usable series minimum replaces it
    // instead of being compared with it.
    bool loSet = any;
    for (int32_t s = 0; s < c->seriesCount; ++s) {
        const GraphSeriesRecord& sr = c->series[s];
        if (int(sr.valueAxis) != a || !isFinite(sr.minValue)) continue;
        lo = loSet ? std::min(lo, sr.minValue) : sr.minValue;
        loSet = true;
    }
    if (c->axes[a].userMinSet) lo = c->axes[a].userMin;
    // The top mirrors a deeper negative side: -30 to 12 becomes -30 to 30.
    if (kind == 1 && (c->chartType == 3 || c->chartType == 4) && lo < 0 && std::fabs(lo) > hi) hi = std::fabs(lo);
    *max = hi;
    *min = lo;
}

// Merges the ranges of the line, area and bar groups present, so the axis covers the widest of
// them.
int CalculateBoundValue(GraphPlot* p, int a) {
    const GraphChartRecord* c = p->chart;
    const GraphAxisRecord& ax = c->axes[a];
    double max = kNoMax, min = kNoMin;
    if (c->chartType == 10) {
        max = ax.dataMax;
        min = ax.dataMin;
    }
    const struct {
        int32_t count;
        uint32_t grouping;
        int kind;
    } kinds[] = {{p->lineCount, c->lineGrouping, 0}, {p->areaCount, c->areaGrouping, 1}, {p->barCount, c->barGrouping, 2}};
    for (const auto& k : kinds) {
        if (k.count == 0) continue;
        double kmax = kNoMax, kmin = kNoMin;
        if (k.grouping == 1) {
            CalculateStackedMaxMin(p, a, k.kind, &kmax, &kmin);
        } else if (k.grouping == 0) {
            kmax = ax.dataMax;
            kmin = ax.dataMin;
        }
        max = std::max(max, kmax);
        min = std::min(min, kmin);
    }
    return SetBoundData(p, a, max, min) != 0;
}

// Stops at the first axis that fails; fields stored for earlier axes keep their new values.
int SetDataAxisValue(GraphPlot* p) {
    const GraphChartRecord* c = p->chart;
    double max, min;
    if (p->xyChart) {
        axisExtremes(c->axes[0], &max, &min);
        if (!SetBoundData(p, 0, max, min)) return 0;
        axisExtremes(c->axes[1], &max, &min);
        // Axis 3 is merged into axis 1 because storing it separately would overwrite the second
        // fields, which hold axis 0 here.
        if (p->secondCount) {
            double m3, n3;
            axisExtremes(c->axes[3], &m3, &n3);
            max = std::max(max, m3);
            min = std::min(min, n3);
        }
        return SetBoundData(p, 1, max, min);
    }
    if (c->chartType == 8) {
        if (p->secondCount) {
            axisExtremes(c->axes[3], &max, &min);
            if (!SetBoundData(p, 3, max, min)) return 0;
        }
        axisExtremes(c->axes[1], &max, &min);
        return SetBoundData(p, 1, max, min);
    }
    const int32_t counts[3] = {p->horzCount, p->vertCount, p->secondCount};
    const int axes[3] = {0, 1, 3};
    for (int i = 0; i < 3; ++i) {
        // An axis without series is skipped and its stored bounds stay as they were.
        if (!counts[i]) continue;
        const GraphAxisRecord& ax = c->axes[axes[i]];
        int r = (ax.userMinSet && ax.userMaxSet) ? SetBoundData(p, axes[i], ax.userMax, ax.userMin)
                                                 : CalculateBoundValue(p, axes[i]);
        if (!r) return 0;
    }
    return 1;
}
