/*
 * Builds a random chart model and prints it as SPEC text. randomChart settles the view, axes,
 * titles and categories, then the options of the value axis, and last the series its family calls
 * for, which addSeries and stockSeries append. One set of used names runs through all of these, so
 * no text occurs twice in a chart. Every choice is drawn from the generator passed in, so adding,
 * dropping or reordering a draw changes the charts that existing seeds give. write draws nothing
 * and depends on the model alone.
 */
#include "chart/testing/random_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "common/utf8_write.h"

namespace chartgen {
namespace {

using Rng = std::mt19937_64;

// Both ends are included, and lo must not exceed hi.
int pick(Rng& r, int lo, int hi) { return int(std::uniform_int_distribution<int>(lo, hi)(r)); }
bool chance(Rng& r, double p) { return std::uniform_real_distribution<double>(0, 1)(r) < p; }
double uniform(Rng& r, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(r); }

// Ranges of letters of several scripts, and of symbols that are no letters.
struct Range {
    uint32_t first, last;
};
// The accented Latin ranges stop before 0xD7 and 0xF7, which are the multiplication and division
// signs and not letters.
const Range kLetters[] = {{'A', 'Z'},       {'a', 'z'},       {0xC0, 0xD6},     {0xE0, 0xF6},
                          {0x391, 0x3A9},   {0x3B1, 0x3C9},   {0x410, 0x44F},   {0x5D0, 0x5EA},
                          {0x4E00, 0x4E80}, {0x3041, 0x3093}, {0xAC00, 0xAC40}, {0x1D400, 0x1D433}};
// The last two ranges leave a gap between '"' and '$' so that '#', which opens the first line of
// the SPEC text, cannot occur in a name.
const Range kOthers[] = {{'0', '9'}, {0x2190, 0x21FF}, {0x2600, 0x26FF}, {0x1F600, 0x1F64F}, {'!', '"'}, {'$', '/'}};

uint32_t from(Rng& r, const Range* ranges, size_t n) {
    // The range is drawn first and the character second, so a range of two characters comes up as
    // often as one of hundreds.
    const Range& g = ranges[size_t(pick(r, 0, int(n) - 1))];
    return g.first + uint32_t(pick(r, 0, int(g.last - g.first)));
}

// A number of the chart's magnitude, now and then zero, negative, huge,
// tiny or missing.
Value randomValue(Rng& r, double magnitude, bool positive, bool specials) {
    Value v;
    // One draw out of 40 picks the sort of value. With specials, 0, 1 and 2 mean missing, huge and
    // tiny, and 3 to 5 mean zero; without them 0 to 5 all mean zero. A positive series skips the
    // zero case and gets an ordinary number instead.
    int k = pick(r, 0, 39);
    if (specials && k == 0) {
        v.missing = true;
        v.v = NAN;
    } else if (specials && k == 1) {
        v.v = chance(r, 0.5) ? 1e300 : 3.5e250;
    } else if (specials && k == 2) {
        v.v = chance(r, 0.5) ? 1e-300 : 2.5e-12;
    } else if (!positive && k < 6) {
        v.v = 0;
    } else {
        // Keeps three decimals relative to the magnitude: a draw of 437.6 with magnitude 25 gives
        // 438 / 1000 * 25 = 10.95.
        v.v = std::round(uniform(r, 0, 1000)) / 1000 * magnitude;
        if (!positive && chance(r, 0.3)) v.v = -v.v;
        // Rounding can still reach zero, which a logarithmic axis cannot show, so a small positive
        // value takes its place.
        if (positive && v.v == 0) v.v = magnitude / 100;
    }
    if (positive && v.v < 0) v.v = -v.v;
    // The threshold is far above every ordinary magnitude, so it picks out just the huge values. A
    // missing value is NaN and fails the comparison.
    if (specials && !positive && v.v > 1e200 && chance(r, 0.5)) v.v = -v.v;
    return v;
}

double randomMagnitude(Rng& r) {
    static const double kMagnitudes[] = {1, 10, 100, 1000, 0.01, 0.5, 1e6, 25, 1e-5, 1e9, 3e4, 0.002};
    return kMagnitudes[size_t(pick(r, 0, int(sizeof kMagnitudes / sizeof kMagnitudes[0]) - 1))];
}

// An interval a user types: 1, 2 or 5 times a power of ten near the magnitude.
double niceUnit(Rng& r, double magnitude) {
    const double m[] = {1, 2, 5};
    // For magnitude 25 the exponent is 1, less 0 to 2, so the unit lies between 0.1 and 50. The
    // magnitude must be above zero for the logarithm.
    return m[size_t(pick(r, 0, 2))] * std::pow(10.0, std::floor(std::log10(magnitude)) - pick(r, 0, 2));
}

std::string number(double v) {
    // Spelled out because printf may print a NaN with a sign or in another form.
    if (std::isnan(v)) return "nan";
    char b[40];
    // Seventeen significant digits let a double be read back exactly.
    snprintf(b, sizeof b, "%.17g", v);
    return b;
}

void randomAxis(Rng& r, Axis& a, bool value) {
    a.labels = chance(r, 0.8) ? 0 : uint32_t(pick(r, 1, 6));
    a.skip = chance(r, 0.8) ? 0 : pick(r, 1, 3);
    a.majorTicks = uint32_t(pick(r, 1, 3));
    // Minor ticks and grid lines are for value axes. The flag is tested first, so a category axis
    // also uses up fewer draws.
    a.minorTicks = value && chance(r, 0.3) ? uint32_t(pick(r, 1, 3)) : 0;
    a.majorGrid = chance(r, 0.4) ? 1 : 0;
    a.minorGrid = value && chance(r, 0.15) ? 1 : 0;
    a.reversed = chance(r, 0.08) ? 1 : 0;
}

// Unique names: a text already given gets another.
std::string uniqueText(Rng& r, std::set<std::string>& used, int maxChars, bool spaces) {
    for (;;) {
        std::string s = randomText(r, maxChars, spaces);
        // The insertion fails for a text already in the set, and the loop then draws another.
        if (used.insert(s).second) return s;
    }
}

void addSeries(Chart& c, Rng& r, uint32_t kind, uint32_t axis, int count, double magnitude, bool positive,
               std::set<std::string>& names) {
    Series s;
    s.kind = kind;
    s.axis = axis;
    // The name is drawn without spaces because write puts it on one line with the values, parted
    // by spaces.
    if (chance(r, 0.85)) s.name = uniqueText(r, names, 10, false);
    bool xy = kind >= 4 && kind <= 7;
    // A producer writes a value for every category, now and then fewer.
    int n = chance(r, 0.1) ? pick(r, 0, count) : count;
    for (int i = 0; i < n; ++i) {
        // Kinds 0 to 5 may hold missing, huge and tiny values; bubble sizes and stock volumes may
        // not.
        Value v = randomValue(r, magnitude, positive, kind < 4 || kind == 4 || kind == 5);
        // The point keeps its missing flag, but its number becomes a denormal, the mark XY charts
        // use in place of NaN.
        if (xy && v.missing) v.v = 1e-323;
        s.values.push_back(v);
    }
    c.series.push_back(std::move(s));
}

// Stock prices: low <= open, close <= high, all positive; volumes beside them.
void stockSeries(Chart& c, Rng& r, int count, std::set<std::string>& names) {
    double magnitude = randomMagnitude(r) * 10;
    std::vector<Series> s(4);
    // The order must match that of v below, since both are indexed by k: low, high, then the two
    // prices between them.
    const uint32_t kinds[] = {9, 8, 10, 11};
    for (int k = 0; k < 4; ++k) {
        s[size_t(k)].kind = kinds[k];
        if (chance(r, 0.8)) s[size_t(k)].name = uniqueText(r, names, 8, false);
    }
    for (int i = 0; i < count; ++i) {
        double a = uniform(r, 0.2, 1) * magnitude, b = uniform(r, 0.2, 1) * magnitude;
        // The low is at most the smaller price and the high at least the larger. With prices 60
        // and 40 and factors 0.9 and 1.1 they are 36 and 66. Rounding all four alike cannot
        // reverse their order.
        double lo = std::min(a, b) * uniform(r, 0.8, 1), hi = std::max(a, b) * uniform(r, 1, 1.2);
        const double v[] = {lo, hi, a, b};
        for (int k = 0; k < 4; ++k) s[size_t(k)].values.push_back(Value{std::round(v[k] * 1000) / 1000, false});
    }
    for (Series& x : s) c.series.push_back(std::move(x));
    // A chart with the volume flag gets a volume series on axis 3 for certain, others three times
    // in ten.
    if (c.volume || chance(r, 0.3)) addSeries(c, r, 12, 3, count, randomMagnitude(r) * 100, true, names);
}

}  // namespace

const char* familyName(Family f) {
    switch (f) {
    case Family::Columns: return "columns";
    case Family::Bars: return "bars";
    case Family::Areas: return "areas";
    case Family::Lines: return "lines";
    case Family::Mixed: return "mixed";
    case Family::SecondAxis: return "second axis";
    case Family::Scatter: return "scatter";
    case Family::Bubbles: return "bubbles";
    case Family::WorldBubbles: return "world bubbles";
    case Family::Stock: return "stock";
    case Family::Depth3: return "3-D depth";
    case Family::Perspective: return "3-D perspective";
    }
    return "?";
}

int32_t Chart::categoryCount() const {
    size_t n = categories.size();
    // Names decide the count when there are any, even if a series is longer. Without names and
    // series it is 0.
    if (n == 0)
        for (const Series& s : series) n = std::max(n, s.values.size());
    return int32_t(n);
}

std::string randomText(Rng& r, int maxChars, bool spaces) {
    // The length counts characters, so the UTF-8 text can take up to four times as many bytes. A
    // limit below 1 is raised to 1.
    int n = pick(r, 1, std::max(1, maxChars));
    int letterAt = pick(r, 0, n - 1);
    std::string s;
    for (int i = 0; i < n; ++i) {
        // The first and last positions are left out, so a space cannot stand at either end.
        if (spaces && i > 0 && i + 1 < n && chance(r, 0.15)) {
            s += ' ';
            continue;
        }
        bool letter = i == letterAt || chance(r, 0.8);
        docsuite::AppendUtf8(&s, letter ? from(r, kLetters, sizeof kLetters / sizeof kLetters[0])
                       : from(r, kOthers, sizeof kOthers / sizeof kOthers[0]));
    }
    return s;
}

// Perspective is taken as the last family; one added after it would not be drawn here.
Chart randomChart(Rng& r) { return randomChart(r, Family(pick(r, 0, int(Family::Perspective)))); }

Chart randomChart(Rng& r, Family family) {
    Chart c;
    c.family = family;
    // The view: mostly a page's chart, now and then small, far from the
    // origin or at the top of the 32-bit range.
    c.view[2] = chance(r, 0.1) ? pick(r, 300, 1500) : pick(r, 1500, 20000);
    c.view[3] = chance(r, 0.1) ? pick(r, 300, 1500) : pick(r, 1500, 15000);
    // Out of 20 draws, three move the view anywhere within 100000 units, one puts it at the top of
    // the range and the rest leave it at the origin.
    int where = pick(r, 0, 19);
    if (where < 3) {
        c.view[0] = pick(r, -100000, 100000), c.view[1] = pick(r, -100000, 100000);
    } else if (where == 3) {
        // The far edge ends at most 1000 short of the largest 32-bit number and cannot pass it:
        // width 7200 with no slack gives x = 2147476447.
        c.view[0] = 2147483647 - c.view[2] - pick(r, 0, 1000);
        c.view[1] = 2147483647 - c.view[3] - pick(r, 0, 1000);
    }
    c.square = chance(r, 0.1);
    for (int a = 0; a < 4; ++a) randomAxis(r, c.axes[a], a == 1 || a == 3);
    std::set<std::string> names;
    for (Axis& a : c.axes)
        if (chance(r, 0.5)) a.title = uniqueText(r, names, 16, true);
    // K is the number of categories, or of points in an XY chart. It is mostly small, with a few
    // crowded charts of up to 60.
    int K = chance(r, 0.85) ? pick(r, 1, 12) : pick(r, 13, 60);
    if (chance(r, 0.8))
        for (int i = 0; i < K; ++i) c.categories.push_back(uniqueText(r, names, 12, true));
    int N = pick(r, 1, 5);
    double magnitude = randomMagnitude(r);
    auto grouping = [&r] { return uint32_t(pick(r, 0, 2)); };
    c.overlap = chance(r, 0.7) ? 0 : pick(r, -100, 100);
    c.gap = chance(r, 0.5) ? 150 : pick(r, 0, 500);
    // The value axis of a flat category chart: now and then logarithmic
    // (its values positive) or percent, with the user's bounds or intervals.
    bool flat = family == Family::Columns || family == Family::Bars || family == Family::Areas ||
                family == Family::Lines || family == Family::Mixed;
    bool positive = false;
    if (flat) {
        // Bars lie on their side, so their values run along axis 0; this must agree with the axis
        // given to their series below.
        Axis& v = c.axes[family == Family::Bars ? 0 : 1];
        // One draw gives at most one option: 0 and 1 logarithmic, 2 percent, 3 and 4 bounds, 5 and
        // 6 a major interval, 7 a minor one, 8 a crossing. The other 11 of 20 leave the axis
        // automatic.
        int kind = pick(r, 0, 19);
        // Must be settled before the series are made, because addSeries takes the flag to keep
        // zero and negative values out.
        if (kind < 2) v.scale = 1, positive = true;
        if (kind == 2) v.scale = 2;
        if (kind >= 3 && kind < 5 && v.scale == 0) {
            v.boundsSet = true;
            v.min = std::round(uniform(r, -1, 0.5) * 1000) / 1000 * magnitude;
            // The span is at least a twentieth of the magnitude, so the bounds differ. With
            // magnitude 100, draws of -0.25 and 0.8 give -25 and 55.
            v.max = v.min + std::round(uniform(r, 0.05, 1.5) * 1000) / 1000 * magnitude;
            // One pair in five is turned round, so that the larger bound is also given as the
            // minimum.
            if (chance(r, 0.2)) std::swap(v.min, v.max);
        }
        if (kind >= 5 && kind < 7 && v.scale == 0) v.major = niceUnit(r, magnitude);
        if (kind == 7 && v.scale == 0) v.minor = niceUnit(r, magnitude) / 2;
        if (kind == 8 && v.scale == 0) v.crossSet = true, v.cross = std::round(uniform(r, -0.5, 1) * 100) / 100 * magnitude;
    }
    switch (family) {
    case Family::Columns:
    case Family::Bars:
        c.barGrouping = grouping();
        c.shape = chance(r, 0.7) ? 0 : uint32_t(std::vector<int>{1, 2, 4}[size_t(pick(r, 0, 2))]);
        for (int i = 0; i < N; ++i) addSeries(c, r, 2, family == Family::Bars ? 0 : 1, K, magnitude, positive, names);
        break;
    case Family::Areas:
        c.areaGrouping = grouping();
        for (int i = 0; i < N; ++i) addSeries(c, r, 1, 1, K, magnitude, positive, names);
        break;
    case Family::Lines:
        c.lineGrouping = grouping();
        for (int i = 0; i < N; ++i) addSeries(c, r, 0, 1, K, magnitude, positive, names);
        break;
    case Family::Mixed:
        c.barGrouping = grouping();
        for (int i = 0; i < N; ++i)
            addSeries(c, r, uint32_t(std::vector<int>{2, 0, 1}[size_t(i % 3)]), 1, K, magnitude, positive, names);
        break;
    case Family::SecondAxis:
        c.axisCount = 3;
        c.barGrouping = grouping();
        for (int i = 0; i < N; ++i) addSeries(c, r, 2, 1, K, magnitude, false, names);
        // The last series goes on axis 3 with a magnitude of its own, so the two value axes
        // usually differ in scale.
        addSeries(c, r, chance(r, 0.5) ? 0 : 2, 3, K, randomMagnitude(r), false, names);
        break;
    case Family::Scatter:
    case Family::Bubbles: {
        // XY points have no category names. The ones drawn above stay in the used set, so series
        // names still avoid them.
        c.categories.clear();
        int pairs = pick(r, 1, 3);
        // Bubbles share one X series among all their Y series; a scatter chart does so half the
        // time and otherwise has an X series for each Y. All X series come before the first Y
        // series.
        bool oneX = family == Family::Bubbles || chance(r, 0.5);
        double xm = randomMagnitude(r);
        for (int i = 0; i < (oneX ? 1 : pairs); ++i) addSeries(c, r, 4, 1, K, xm, false, names);
        for (int i = 0; i < pairs; ++i) addSeries(c, r, 5, 1, K, magnitude, false, names);
        if (family == Family::Bubbles) addSeries(c, r, 6, 1, K, randomMagnitude(r), true, names);
        break;
    }
    case Family::WorldBubbles:
        c.type = 10;
        for (int i = 0; i < N; ++i) addSeries(c, r, 0, 1, K, magnitude, false, names);
        break;
    case Family::Stock:
        c.type = 8;
        // Set before stockSeries runs, which reads it to decide on the volume series.
        c.volume = chance(r, 0.5);
        c.upDown = chance(r, 0.5);
        stockSeries(c, r, K, names);
        break;
    case Family::Depth3:
    case Family::Perspective: {
        c.type = family == Family::Depth3 ? 3 : 4;
        c.rotation = pick(r, -400, 400);
        c.elevation = pick(r, -90, 90);
        c.perspective = chance(r, 0.3) ? 0 : pick(r, 1, 100);
        c.clustered3D = chance(r, 0.3);
        c.barGrouping = grouping();
        c.areaGrouping = grouping();
        c.lineGrouping = grouping();
        c.shape = uint32_t(std::vector<int>{0, 1, 2, 4}[size_t(pick(r, 0, 3))]);
        uint32_t kind = uint32_t(pick(r, 0, 2));
        // All series of a 3-D chart have one kind, and just the bars may lie on their side, which
        // puts them on axis 0.
        bool horizontal = kind == 2 && chance(r, 0.3);
        for (int i = 0; i < N; ++i) addSeries(c, r, kind, horizontal ? 0 : 1, K, magnitude, false, names);
        break;
    }
    }
    return c;
}

std::string write(const Chart& c) {
    std::string s = "# " + std::string(familyName(c.family)) + "\n";
    // Holds lines of numbers alone; names, titles and values have no fixed length and are appended
    // to the string directly.
    char b[200];
    snprintf(b, sizeof b, "type %u\nview %d %d %d %d%s\n", c.type, c.view[0], c.view[1], c.view[2], c.view[3],
             c.square ? " square" : "");
    s += b;
    snprintf(b, sizeof b, "group bar %u\ngroup area %u\ngroup line %u\nbars %d %d %u %u\n", c.barGrouping,
             c.areaGrouping, c.lineGrouping, c.overlap, c.gap, c.shape, c.clustered3D);
    s += b;
    snprintf(b, sizeof b, "angles %d %d %d\nstock %u %u\naxiscount %d\n", c.rotation, c.elevation, c.perspective,
             c.volume, c.upDown, c.axisCount);
    s += b;
    for (int i = 0; i < 4; ++i) {
        const Axis& a = c.axes[i];
        snprintf(b, sizeof b, "axis %d scale %u reversed %u skip %d labels %u ticks %u %u grid %u %u", i, a.scale,
                 a.reversed, a.skip, a.labels, a.majorTicks, a.minorTicks, a.majorGrid, a.minorGrid);
        s += b;
        // Optional settings appear only when given, and an interval of zero is left out because it
        // means automatic.
        if (a.boundsSet) s += " min " + number(a.min) + " max " + number(a.max);
        if (a.major > 0) s += " major " + number(a.major);
        if (a.minor > 0) s += " minor " + number(a.minor);
        if (a.crossSet) s += " cross " + number(a.cross);
        // A title may contain spaces, so it comes last and takes the rest of the line.
        if (!a.title.empty()) s += " title " + a.title;
        s += "\n";
    }
    for (const std::string& name : c.categories) s += "category " + name + "\n";
    for (const Series& r : c.series) {
        snprintf(b, sizeof b, "series %u %u ", r.kind, r.axis);
        s += b;
        // The dash holds the place of an absent name; without it the first value would stand where
        // the name belongs.
        s += r.name.empty() ? "-" : r.name;
        for (const Value& v : r.values) {
            s += ' ';
            // A missing value is written as nan, except in kinds 4 and 5, where the denormal
            // stored by addSeries is written as the mark.
            s += number(v.missing && r.kind != 4 && r.kind != 5 ? NAN : v.v);
        }
        s += "\n";
    }
    return s;
}

}  // namespace chartgen
