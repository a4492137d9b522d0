/*
 * Works out, from a chart description, the axis scales, label values and positions of bars and
 * points that a test can expect. The constructor does the shared work in a fixed order: it counts
 * series by kind and axis, gathers plain and stacked extremes, and from these sets primary_ and
 * second_. The const queries then read those two scales. On a logarithmic axis (scale 1) a scale
 * holds exponents and on a percent axis (scale 2) percentages, so values are converted before they
 * are compared with it.
 */
#include "chart/testing/chart_oracle.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace charttest {
namespace {

constexpr double kAxisLimit = 1e300;  // the engine holds axis bounds to this magnitude

bool finite(double v) { return std::isfinite(v); }

int kindSlot(uint32_t kind) { return kind == 0 ? 0 : kind == 1 ? 1 : kind == 2 ? 2 : -1; }

double roundedQuotient(double q) {
    if (!finite(q)) return 0;
    double k = std::trunc(q);
    if (std::fabs(q - k) >= 0.9) k += q < 0 ? -1 : 1;
    return k;
}

}  // namespace

// Starts at a fifth of the power of ten at or below x and grows by 2.5, then by 2 each time, until
// x spans at most 8 steps. For 70 the steps tried are 2, 5 and 10, and 10 is returned.
double niceNumber(double x) {
    // The negated test also catches NaN, so the logarithm below is taken of a positive number.
    if (!(x >= 1e-200)) x = 1e-200;
    if (x > DBL_MAX / 10) x = DBL_MAX / 10;
    double step = std::pow(10.0, std::floor(std::log10(x))) / 5;
    for (bool first = true; x / step > 8; first = false) step *= first ? 2.5 : 2;
    return step;
}

// Here n is the exponent of the axis step, as labelExponent gives it: -2 prints 1.5 as 1.50, 0 to
// 6 print whole numbers, and 7 prints 25000000 as 2.5E+7.
std::string formatValue(int n, double v) {
    // Must hold the longest plain text before its length is tested: the largest double has 309
    // digits, plus sign, point and six decimals.
    char b[400];
    if (v == 0)
        snprintf(b, sizeof b, "0");
    else if (n >= -6 && n <= -1)
        snprintf(b, sizeof b, "%.*f", -n, v);
    else if (n >= 0 && n <= 6)
        snprintf(b, sizeof b, "%.0f", v);
    else
        snprintf(b, sizeof b, n > 0 ? "%.1fE+%d" : "%.1fE%d", v * std::pow(10.0, -double(n)), n);
    // A text too long for a label's 128 bytes, or with more digits before
    // its point than a double holds, takes the value's own exponent.
    double shown = std::fabs(v) * (n > 6 || n < -6 ? std::pow(10.0, -double(n)) : 1);
    int own = finite(v) && v != 0 ? int(std::floor(std::log10(std::fabs(v)))) : 0;
    // With n 3, the value 2e20 would print 21 digits; it fails the 1e17 test and becomes 2.0E+20.
    if (finite(v) && v != 0 && (strlen(b) >= 128 || !(shown < 1e17)))
        snprintf(b, sizeof b, own > 0 ? "%.1fE+%d" : "%.1fE%d", v * std::pow(10.0, -double(own)), own);
    return b;
}

ChartOracle::ChartOracle(const chartgen::Chart& c) : c_(c) {
    K_ = c.categoryCount();
    N_ = int32_t(c.series.size());
    for (const chartgen::Series& s : c.series) {
        if (s.kind == 4 || s.kind == 5) xy_ = true;
        if (s.kind <= 12) ++kindCount_[s.kind];
    }
    // Needs a loop of its own: whether axis 0 counts depends on xy_, which is settled once all
    // series have been seen.
    for (const chartgen::Series& s : c.series)
        if (s.axis <= 3 && !(s.axis == 0 && xy_)) ++perAxis_[s.axis];
    horizontal_ = perAxis_[0] != 0 && !xy_;
    if (c.type == 8) kindCount_[0] = kindCount_[1] = kindCount_[2] = 0;
    dataExtremes();
    stackedExtremes();
    bool stacked = governing() == 1 || governing() == 2;
    // Stacked series share one column, so a category is 100 wide; otherwise it gets 100 per
    // series. Three unstacked series over four categories give a width of 300 and a length of
    // 1200.
    categoryWidth_ = stacked ? 100 : N_ * 100.0;
    categoryLength_ = K_ * categoryWidth_;
    setScales();
}

// The first series alone decides; an empty chart or a first series of another kind counts as
// grouping 0.
uint32_t ChartOracle::governing() const {
    if (c_.series.empty()) return 0;
    switch (c_.series[0].kind) {
    case 0: return c_.lineGrouping;
    case 1: return c_.areaGrouping;
    case 2: return c_.barGrouping;
    default: return 0;
    }
}

// A category past the end of the values is not missing, only a stored value that is not finite is.
// value() returns 0 for both, so callers that care must ask here.
bool ChartOracle::missing(int s, int cat) const {
    const chartgen::Series& r = c_.series[size_t(s)];
    return cat < int(r.values.size()) && !finite(r.values[size_t(cat)].v);
}

double ChartOracle::value(int s, int cat) const {
    const chartgen::Series& r = c_.series[size_t(s)];
    if (cat < 0 || cat >= int(r.values.size())) return 0;
    double v = r.values[size_t(cat)].v;
    return finite(v) ? v : 0;
}

// What a host hands over: the extremes of the finite values of each axis,
// the X values belonging to axis 0, and each series' smallest value.
void ChartOracle::dataExtremes() {
    bool seen[4] = {};
    minValue_.assign(size_t(N_), 0);
    for (int s = 0; s < N_; ++s) {
        const chartgen::Series& r = c_.series[size_t(s)];
        uint32_t a = r.kind == 4 ? 0 : r.axis;
        bool any = false;
        for (const chartgen::Value& v : r.values) {
            if (!finite(v.v)) continue;
            // The first finite value replaces the initial 0, which would otherwise pass for the
            // minimum of all-positive data. A series without finite values keeps 0.
            minValue_[size_t(s)] = any ? std::min(minValue_[size_t(s)], v.v) : v.v;
            any = true;
            if (a > 3) continue;
            dataMin_[a] = seen[a] ? std::min(dataMin_[a], v.v) : v.v;
            dataMax_[a] = seen[a] ? std::max(dataMax_[a], v.v) : v.v;
            seen[a] = true;
        }
    }
}

void ChartOracle::stackedExtremes() {
    // Twelve cells per category, four axes by three kinds: category 2, axis 1, kind 2 lies at 24 +
    // 3 + 2 = 29. stackedMaxMin reads by the same formula.
    catMin_.assign(size_t(K_) * 12, 0);
    catMax_.assign(size_t(K_) * 12, 0);
    // The area grouping sets the rule for all three kinds. With signs, 5 and then -3 reach 5 and
    // 2; without, positive and negative values pile up apart and reach 5 and -3. stackedValue
    // follows the same rule.
    bool withSigns = c_.areaGrouping == 1 || c_.areaGrouping == 2;
    for (int k = 0; k < K_; ++k) {
        double pos[4][3] = {}, neg[4][3] = {};
        bool have[4][3] = {};
        for (int s = 0; s < N_; ++s) {
            const chartgen::Series& r = c_.series[size_t(s)];
            int kind = kindSlot(r.kind);
            if (kind < 0 || r.axis > 3) continue;
            double v = value(s, k);
            if (kind < 2 && (c_.type == 3 || c_.type == 4)) v = std::fabs(v);
            double& p = pos[r.axis][kind];
            double& n = neg[r.axis][kind];
            // Reads the sums of the earlier series, so it must come before v is added to them.
            double stacked = v + (withSigns ? p + n : v >= 0 ? p : n);
            (v >= 0 ? p : n) += v;
            size_t at = size_t(k) * 12 + r.axis * 3 + size_t(kind);
            catMin_[at] = have[r.axis][kind] ? std::min(catMin_[at], stacked) : stacked;
            catMax_[at] = have[r.axis][kind] ? std::max(catMax_[at], stacked) : stacked;
            have[r.axis][kind] = true;
        }
    }
}

void ChartOracle::interval(int a, double* major, double* minor, double max, double min) const {
    const chartgen::Axis& ax = c_.axes[a];
    // Percent steps ignore given units: 20 over 0 to 100, or 40 over -100 to 100 when the data go
    // below zero, five steps either way.
    if (ax.scale == 2 || (ax.scale != 1 && percentChart())) {
        *major = dataMin_[a] < 0 ? 40 : 20;
        *minor = *major / 2;
        return;
    }
    if (ax.scale == 1) {
        *major = *minor = 1;
        return;
    }
    auto unit = [](double v) { return finite(v) && v > 0; };
    // One given unit supplies the other: a major of 10 alone gives a minor of 5, and a minor of 5
    // alone a major of 10.
    if (unit(ax.major) || unit(ax.minor)) {
        *major = unit(ax.major) ? ax.major : 2 * ax.minor;
        *minor = unit(ax.minor) ? ax.minor : ax.major / 2;
        return;
    }
    double m = min;
    // Positive data are measured from zero, as their axis will start there. Data from 80 to 95
    // thus have a range of 95 and a step of 20, where an xy chart takes 15 and a step of 2.
    if (min > 0 && !xy_ && !(a == 1 && c_.type == 8)) m = 0;
    // Data without a range take their magnitude as the range.
    double range = max - m;
    if (!(range > 0)) range = std::fabs(max) > 0 ? std::fabs(max) : 1;
    *major = niceNumber(range);
    *minor = *major / 2;
}

// Returns false, leaving the stored scale as it was, when a logarithmic axis has derived bounds
// with no positive maximum or a negative minimum.
bool ChartOracle::setBounds(int a, double max, double min) {
    const chartgen::Axis& ax = c_.axes[a];
    const bool both = ax.boundsSet;
    if (both && max < min) std::swap(max, min);
    if (!finite(max)) max = 0;
    if (!finite(min)) min = 0;
    max = std::clamp(max, -kAxisLimit, kAxisLimit);
    min = std::clamp(min, -kAxisLimit, kAxisLimit);
    // Given bounds are taken as exponents already; derived ones are converted here. A minimum of 0
    // has no logarithm and stays 0, which then stands for 1.
    if (ax.scale == 1 && !both) {
        if (max <= 0 || min < 0) return false;
        max = std::log10(max);
        if (min != 0) min = std::log10(min);
    }
    if (ax.scale == 2) max = 100, min = 0;
    Scale s;
    interval(a, &s.major, &s.minor, max, min);
    double k = roundedQuotient(max / s.major);
    // Goes one step past the rounded quotient: with a major of 20, a maximum of 95 gives 100, but
    // 99 gives 120.
    s.hi = both ? max : max <= 2e-300 && k == 0 ? 0 : (k + 1) * s.major;
    bool xyLike = xy_ || (c_.type == 8 && a != 3);
    // A negative minimum goes a step further down, so -30 with a major of 20 starts at -40. A
    // positive one is followed just in xy-like charts, where 45 with a major of 10 starts at 40;
    // elsewhere the axis starts at 0.
    if (min < 0 && !both)
        s.lo = (roundedQuotient(min / s.major) - 1) * s.major;
    else if (min > 0 && !both && xyLike)
        s.lo = (std::ceil(min / s.major) - 1) * s.major;
    else
        s.lo = both ? min : 0;
    // Percent limits replace whatever was worked out above, given bounds included.
    if (ax.scale == 2 || percentChart()) {
        s.lo = dataMin_[a] < 0 ? -100 : 0;
        s.hi = 100;
    }
    s.hi = std::max(s.hi, s.lo);
    s.set = true;
    // scale() must choose by the same mapping, or queries would read another axis's scale.
    bool toPrimary = xy_ ? a == 1 : (a == 0 || a == 1);
    if (toPrimary)
        primary_ = s;
    else if (xy_ || a == 3)
        second_ = s;
    return true;
}

void ChartOracle::stackedMaxMin(int a, int kind, double* max, double* min) const {
    double lo = 1, hi = -1;
    for (int k = 0; k < K_; ++k) {
        size_t at = size_t(k) * 12 + size_t(a) * 3 + size_t(kind);
        lo = k == 0 ? catMin_[at] : std::min(lo, catMin_[at]);
        hi = k == 0 ? catMax_[at] : std::max(hi, catMax_[at]);
    }
    // Equal extremes leave no range for areas and bars, so it is opened from zero: all 40 becomes
    // 0 to 40, and all 0 becomes 0 to 1.
    if (K_ > 0 && kind != 0 && hi == lo) {
        lo = 0;
        if (hi == 0) hi = 1;
    }
    bool loSet = K_ > 0;
    for (int s = 0; s < N_; ++s) {
        if (int(c_.series[size_t(s)].axis) != a) continue;
        // A single value can lie below every stacked one: 5 and -3 stacked with signs reach no
        // lower than 2, yet the minimum becomes -3.
        lo = loSet ? std::min(lo, minValue_[size_t(s)]) : minValue_[size_t(s)];
        loSet = true;
    }
    if (kind == 1 && (c_.type == 3 || c_.type == 4) && lo < 0 && std::fabs(lo) > hi) hi = std::fabs(lo);
    *max = hi;
    *min = lo;
}

void ChartOracle::setScales() {
    if (xy_) {
        if (!setBounds(0, dataMax_[0], dataMin_[0])) return;
        double max = dataMax_[1], min = dataMin_[1];
        // Axis 3 gets no bounds of its own in an xy chart, so its data widen those of axis 1.
        if (perAxis_[3]) max = std::max(max, dataMax_[3]), min = std::min(min, dataMin_[3]);
        setBounds(1, max, min);
        return;
    }
    if (c_.type == 8) {
        if (perAxis_[3] && !setBounds(3, dataMax_[3], dataMin_[3])) return;
        setBounds(1, dataMax_[1], dataMin_[1]);
        return;
    }
    // Axes 0 and 1 both write primary_, so axis 1 has the last word when both have series. A
    // failing axis also ends the loop for those after it.
    for (int a : {0, 1, 3}) {
        if (!perAxis_[a]) continue;
        if (c_.axes[a].boundsSet) {
            if (!setBounds(a, c_.axes[a].max, c_.axes[a].min)) return;
            continue;
        }
        // The reversed seeds give way to the first real extremes. Type 10 starts from the data
        // instead, so that series of kinds outside the loop below count too.
        double max = c_.type == 10 ? dataMax_[a] : -1e11, min = c_.type == 10 ? dataMin_[a] : 1e11;
        const uint32_t groupings[3] = {c_.lineGrouping, c_.areaGrouping, c_.barGrouping};
        for (int kind = 0; kind < 3; ++kind) {
            if (!kindCount_[kind]) continue;
            double kmax = -1e11, kmin = 1e11;
            if (groupings[kind] == 1)
                stackedMaxMin(a, kind, &kmax, &kmin);
            else if (groupings[kind] == 0)
                kmax = dataMax_[a], kmin = dataMin_[a];
            max = std::max(max, kmax);
            min = std::min(min, kmin);
        }
        if (!setBounds(a, max, min)) return;
    }
}

const Scale& ChartOracle::scale(int a) const {
    if (xy_) return a == 1 ? primary_ : second_;
    return a == 3 ? second_ : primary_;
}

double ChartOracle::labelValue(int a, long long j) const {
    const Scale& s = scale(a);
    double v = double(j) * s.major + s.lo;
    if (c_.axes[a].scale == 1) v = std::pow(10.0, v);
    if (c_.axes[a].scale == 2) v /= 100;
    return v;
}

// Undoes labelValue and rounds to the nearest label. On a logarithmic axis a text of 0 or less is
// sent far off the scale, so it fails the size test and gives -1.
long long ChartOracle::labelIndex(int a, double text) const {
    const Scale& s = scale(a);
    double v = text;
    if (c_.axes[a].scale == 1) v = text > 0 ? std::log10(text) : -1e300;
    if (c_.axes[a].scale == 2) v = text * 100;
    double j = (v - s.lo) / s.major;
    return finite(j) && std::fabs(j) < 1e15 ? std::llround(j) : -1;
}

// Gives formatValue its n: a step of 0.05 gives -2 and a step of 20 gives 1.
int ChartOracle::labelExponent(int a) const {
    const Scale& s = scale(a);
    double major = c_.axes[a].scale == 2 ? s.major / 100 : s.major;
    double step = major > 0 ? major : 0.001;
    double e = std::log10(step);
    int n = step < 1 ? int(std::floor(e)) : int(std::trunc(e));
    // Steps are whole powers of ten here, so the lowest label sets the decimals: a start of -3
    // lets 0.001 show in full.
    if (c_.axes[a].scale == 1 && s.lo < 0) n = int(std::round(s.lo));
    return n;
}

double ChartOracle::stackedValue(int s, int cat) const {
    const chartgen::Series& own = c_.series[size_t(s)];
    bool abs = (own.kind == 0 || own.kind == 1) && (c_.type == 3 || c_.type == 4);
    bool withSigns = c_.areaGrouping == 1 || c_.areaGrouping == 2;
    double v = value(s, cat);
    if (abs) v = std::fabs(v);
    double sum = v;
    for (int t = 0; t < s; ++t) {
        const chartgen::Series& r = c_.series[size_t(t)];
        if (r.axis != own.axis || r.kind != own.kind) continue;
        double w = value(t, cat);
        if (abs) w = std::fabs(w);
        // Without the sign rule a value stacks on those of its own sign, zero counting as
        // positive.
        if (withSigns || (w >= 0) == (v >= 0)) sum += w;
    }
    return sum;
}

// The divisor for percentages, taken over all series of the axis and kind, later ones too. For 30,
// -10 and 20, a positive v gives 50 and signFree gives 60.
double ChartOracle::categorySum(int a, int cat, uint32_t kind, bool signFree, double v) const {
    double q = 0;
    for (int t = 0; t < N_; ++t) {
        const chartgen::Series& r = c_.series[size_t(t)];
        if (int(r.axis) != a || r.kind != kind || (a == 0 && xy_)) continue;
        double w = value(t, cat);
        if (signFree || (w >= 0) == (v >= 0)) q += std::fabs(w);
    }
    return q;
}

ChartOracle::Span ChartOracle::valueSpan(int s, int cat, uint32_t g) const {
    const chartgen::Series& r = c_.series[size_t(s)];
    int a = int(r.axis);
    const Scale& sc = (a == 0 || a == 1 || (a == 3 && xy_)) ? primary_ : second_;
    bool abs = (r.kind == 0 || r.kind == 1) && (c_.type == 3 || c_.type == 4);
    uint32_t sk = c_.axes[a].scale;
    double v = 0, b = 0;
    if (g == 1 || g == 2) {
        v = stackedValue(s, cat);
        double own = value(s, cat);
        if (abs) own = std::fabs(own);
        // The base is the stack without the series' own value: 30 on top of 20 ends at 50 and
        // starts at 20. With a category sum of 80 the percent step below turns these into 62.5 and
        // 25.
        b = cat < int(r.values.size()) ? v - own : v;
        if (g == 2 || sk == 2) {
            double q = categorySum(a, cat, r.kind, c_.areaGrouping == 2 || abs, v);
            v = q != 0 ? v * 100 / q : 0;
            b = q != 0 ? b * 100 / q : 0;
        }
    } else if (g == 0) {
        b = c_.axes[a].cross;
        v = value(s, cat);
        if (sk == 2) {
            double q = categorySum(a, cat, r.kind, c_.areaGrouping == 2, v);
            v = q != 0 ? v * 100 / q : 0;
        }
    }
    // Logarithms come after stacking, because sums need the plain values. A base of 0 has none and
    // moves to the foot of the axis.
    if (sk == 1) {
        if (v > 0) v = std::log10(v);
        if (b > 0)
            b = std::log10(b);
        else if (b == 0)
            b = sc.lo;
    }
    double range = sc.hi - sc.lo;
    if (range > -1e-110 && range < 1e-110) range = 1e-110;
    // Holds positions to the axis: on 0 to 100, 25 gives 0.25, 130 gives 1 and -20 gives 0.
    auto fraction = [&](double x, bool base) {
        if (x > sc.hi) return (sc.hi - sc.lo) / range;
        if (base ? x > sc.lo : (x >= sc.lo && x <= sc.hi)) return (x - sc.lo) / range;
        return 0.0;
    };
    Span span{fraction(v, false), fraction(b, true)};
    if (c_.axes[a].reversed) span = Span{1 - span.end, 1 - span.base};
    return span;
}

// Unlike valueSpan this does not clamp, so a point off the axis gives a fraction below 0 or above
// 1.
double ChartOracle::xyFraction(int a, double x) const {
    const Scale& sc = scale(a);
    if (c_.axes[a].scale == 1) x = x > 0 ? std::log10(x) : -3;
    double range = sc.hi - sc.lo;
    if (range > -1e-110 && range < 1e-110) range = 1e-110;
    return c_.axes[a].reversed ? (sc.hi - x) / range : (x - sc.lo) / range;
}

bool ChartOracle::onAxis(int s, int cat) const {
    const chartgen::Series& r = c_.series[size_t(s)];
    double v = cat < int(r.values.size()) ? r.values[size_t(cat)].v : 0;
    if (!finite(v)) return false;
    int a = r.kind == 4 ? 0 : int(r.axis);
    const chartgen::Axis& ax = c_.axes[a];
    if (ax.scale == 2) return true;
    if (ax.scale == 1) {
        if (!(v > 0)) return false;
        v = std::log10(v);
    }
    // Stacked lines and areas are drawn at their sums, so their own values are not held against
    // the range. The logarithmic test above still applies to them.
    if ((r.kind == 0 && c_.lineGrouping != 0) || (r.kind == 1 && c_.areaGrouping != 0)) return true;
    const Scale& sc = xy_ ? scale(a) : scale(a == 3 ? 3 : 1);
    // A billionth of the range absorbs rounding for values right on a bound.
    double slack = (sc.hi - sc.lo) * 1e-9;
    return v >= sc.lo - slack && v <= sc.hi + slack;
}

bool ChartOracle::barBox(int s, int cat, double* L, double* W) const {
    const chartgen::Series& r = c_.series[size_t(s)];
    // Gap and overlap are percentages of a bar's width; a negative gap counts as 0.
    double g = std::max(c_.gap, 0) / 100.0, o = c_.overlap / 100.0, P = categoryWidth_;
    auto width = [&](double denominator) {
        if (!(denominator > 1e-12)) return false;
        *W = P / denominator;
        return true;
    };
    if (c_.barGrouping == 1 || c_.barGrouping == 2) {
        // One column per category: with P 100 and a gap of 100, the bar is 50 wide and starts at
        // 25.
        if (!perAxis_[3]) {
            if (!width(1 + g)) return false;
            *L = cat * P + g * *W / 2;
        } else {
            // Series on axis 3 get a second column to the right: with P 100, gap 100 and overlap
            // 0, bars are 33.3 wide and start at 16.7 and 50.
            if (!width((N_ - 1) * o + g + 2)) return false;
            *L = cat * P + g * *W / 2 + (r.axis == 3 ? (1 + o) * *W : 0);
        }
        return true;
    }
    if (c_.barGrouping != 0 || missing(s, cat)) return false;
    // The slot: the bar series in chart order take slots 0, 1, ...
    int n = kindCount_[2], k = 0;
    for (int t = 0; t < s; ++t) k += c_.series[size_t(t)].kind == 2;
    // Two bar series with P 200, gap 100 and overlap 0 give bars 66.7 wide, starting at 33.3 and
    // 100.
    if (!width((N_ - 1) * o + n + g)) return false;
    *L = cat * P + g * *W / 2 + k * *W * (1 + o);
    // Moves the bar to the mirrored category but keeps its place within it: with four categories
    // of 100, category 0 shifts by 300 and category 3 by -300.
    if (c_.axes[horizontal_ ? 1 : 0].reversed) *L += categoryLength_ - (2.0 * cat + 1) * P;
    return true;
}

}  // namespace charttest
