// Random chart descriptions from fixed seeds, laid out end to end by
// filterhost chart and read back from the EMF file: the file is well formed,
// everything drawn lies inside the view, the value labels run in order over
// the scale the axis scaling gives the data, bars, line and scatter points
// stand where their values put them, each name and title is drawn at most
// once (once where its axis is drawn), and no text or point shows a value
// that is not a number. A failure names the seed and the description.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "chart/testing/chart_oracle.h"
#include "chart/testing/emf_shapes.h"
#include "chart/testing/random_chart.h"
#include "emf/testing/emf_walker.h"
#include "chart/testing/plot_fixture.h"
#include "platform/testing/env_number.h"
#include "platform/testing/run_command.h"
#include "platform/testing/scratch_dir.h"

namespace {

using charttest::ChartOracle;
using charttest::EmfPoint;
using charttest::EmfShape;
using charttest::PlotArea;

// CHART_SEED and CHART_COUNT rerun a seed or run longer.
constexpr uint64_t kFirstSeed = 1;
constexpr int kSeeds = 240;  // 20 charts of each family: about two seconds
constexpr double kTolerance = 2.5;  // plot units: rounding of the projection and of halves

// filterhost gives series i the i-th colour of its palette (red, green, blue).
const uint32_t kPalette[] = {0x4F81BD, 0xC0504D, 0x9BBB59, 0x8064A2, 0x4BACC6, 0xF79646};

uint32_t colourOf(int series) {
    uint32_t rgb = kPalette[size_t(series) % 6];
    return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;  // as a COLORREF
}

std::vector<uint8_t> bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A finite number in the whole text (a value label or a category number).
bool numberText(const std::string& s, double* v) {
    if (s.empty() || s.size() > 60) return false;
    char* end = nullptr;
    double d = strtod(s.c_str(), &end);
    while (end && *end == ' ') ++end;
    if (!end || *end || !std::isfinite(d)) return false;
    *v = d;
    return true;
}

struct Laid {
    std::string json;
    PlotArea plot;
    std::vector<uint8_t> emf;
    emfwalk::Walk walk;
    std::vector<EmfShape> shapes;
};

class Check {
public:
    Check(const chartgen::Chart& c, const Laid& l) : c_(c), l_(l), o_(c) {
        top_ = double(c.view[1]) + c.view[3];
    }
    std::vector<std::string> failures;

    void all() {
        insideView();
        texts();
        seriesInPlot();
        // The places of values, where the plot area has room for them.
        if (!(l_.plot.width > 0 && l_.plot.height > 0)) return;
        bool fromBelow = c_.type == 4 && std::sin(c_.elevation * M_PI / 180) < 0;  // the horizontal axis is not drawn
        if ((c_.type == 0 || c_.type == 3 || c_.type == 4) && !o_.xy() && !(o_.horizontal() && fromBelow))
            valueLabels(o_.horizontal() ? 0 : 1);
        if (c_.type == 0 && !o_.xy()) seriesShapes();
        if (c_.type == 0 && o_.xy() && c_.family == chartgen::Family::Scatter) scatterPoints();
        if (c_.type == 8) stockShapes();
    }

private:
    void fail(const std::string& why) {
        if (failures.size() < 8) failures.push_back(why);
    }
    static std::string at(const EmfShape& s) {
        return "record " + std::to_string(s.record);
    }
    // Plot coordinates of EMF points (y flipped at the view's top).
    double plotY(int32_t emfY) const { return top_ - emfY; }
    // A view where every label and title has room: large, and away from the
    // ends of the 32-bit range (a turned title's box may not be storable there).
    bool awayFromTheEnds() const {
        auto away = [](int64_t a, int64_t n) { return a > INT32_MIN + 1000000ll && a + n < INT32_MAX - 1000000ll; };
        return away(c_.view[0], c_.view[2]) && away(c_.view[1], c_.view[3]);
    }
    bool bigView() const { return c_.view[2] >= 3000 && c_.view[3] >= 2500 && awayFromTheEnds(); }

    void insideView() {
        double x0 = c_.view[0] - kTolerance, x1 = double(c_.view[0]) + c_.view[2] + kTolerance;
        double y0 = -kTolerance, y1 = c_.view[3] + kTolerance;
        auto in = [&](double x, double y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
        for (const EmfShape& s : l_.shapes) {
            std::vector<EmfPoint> pts = s.points;
            // A text by where its run starts on its baseline (the writer's
            // bounds of a text reach a line below it).
            if (s.kind == EmfShape::Text) pts = {s.reference};
            for (const EmfPoint& p : pts)
                if (!in(p.x, p.y)) {
                    fail(at(s) + ": point (" + std::to_string(p.x) + ", " + std::to_string(p.y) +
                         ") outside the view");
                    break;
                }
        }
    }

    // The world projects its extents onto the plot area: every solid of a
    // bar, area or stock series and every line of a series stands inside it
    // (markers, centred on their points, may reach half their size beyond).
    void seriesInPlot() {
        if (c_.series.size() > 6) return;
        const PlotArea& a = l_.plot;
        for (size_t i = 0; i < c_.series.size(); ++i) {
            uint32_t k = c_.series[i].kind;
            bool solid = k == 1 || k == 2 || k == 12, line = k == 0 || k == 5 || (k >= 8 && k <= 11);
            for (const EmfShape& e : l_.shapes) {
                bool mine = (solid && e.kind == EmfShape::Polygon && e.filled && e.brushColour == colourOf(int(i))) ||
                            (line && e.kind == EmfShape::Polyline && e.stroked && e.penColour == colourOf(int(i)) &&
                             e.penWidth > 1);
                if (!mine) continue;
                for (const EmfPoint& q : e.points) {
                    double y = plotY(q.y);
                    if (q.x < a.x - kTolerance || q.x > a.x + a.width + kTolerance || y < a.y - kTolerance ||
                        y > a.y + a.height + kTolerance) {
                        fail(at(e) + ": a shape of series " + std::to_string(i) + " reaches (" + std::to_string(q.x) +
                             ", " + std::to_string(y) + ") outside the plot area");
                        break;
                    }
                }
            }
        }
    }

    // Every text is a name or title of the chart, a number or a series
    // number; names and titles stand once where their axis is drawn.
    void texts() {
        std::map<std::string, int> count;
        for (const EmfShape& s : l_.shapes)
            if (s.kind == EmfShape::Text) ++count[charttest::utf8Of(s.text)];
        std::set<std::string> known;
        auto expect = [&](const std::string& name, bool drawn, const char* what) {
            known.insert(name);
            int n = count.count(name) ? count[name] : 0;
            if (n > 1 || (drawn && bigView() && n != 1) || (!drawn && n != 0))
                fail(std::string(what) + " \"" + name + "\" drawn " + std::to_string(n) + " times");
        };
        bool belowVisible = !(c_.type == 4 && std::sin(c_.elevation * M_PI / 180) < 0);
        int categoryAxis = o_.horizontal() ? 1 : 0;
        bool categoriesDrawn = !o_.xy() && c_.axes[categoryAxis].labels != 1 && (categoryAxis == 1 || belowVisible);
        int q = c_.axes[categoryAxis].skip + 1;
        for (size_t i = 0; i < c_.categories.size(); ++i)
            expect(c_.categories[i], categoriesDrawn && int(i) % q == 0, "category");
        for (const chartgen::Series& r : c_.series)
            if (!r.name.empty()) {
                known.insert(r.name);
                if (count.count(r.name) && count[r.name] > 1) fail("series \"" + r.name + "\" drawn more than once");
            }
        for (int a = 0; a < 4; ++a) {
            const std::string& t = c_.axes[a].title;
            if (t.empty()) continue;
            bool second = a == 3 && c_.axisCount >= 3 && !o_.xy() && o_.scale(3).set;
            if (c_.type == 0) expect(t, a <= 1 || second, "title");
            else if (count.count(t) && count[t] > 1) fail("title \"" + t + "\" drawn more than once");
            known.insert(t);
        }
        for (const auto& [text, n] : count) {
            double v;
            if (known.count(text) || numberText(text, &v)) continue;
            // Near the ends of the 32-bit range the host's text frames may
            // break a turned text into lines.
            bool piece = false;
            for (const std::string& k : known) piece = piece || k.find(text) != std::string::npos;
            if (piece && !awayFromTheEnds()) continue;
            if (text.size() > 1 && text[0] == 'S' && numberText(text.substr(1), &v)) continue;
            fail("unexpected text \"" + text + "\"");
        }
    }

    // Where a value stands along the value axis, in plot units.
    double valueCoordinate(double fraction) const {
        return o_.horizontal() ? l_.plot.x + fraction * l_.plot.width : l_.plot.y + fraction * l_.plot.height;
    }
    double categoryCoordinate(double world) const {
        double A = o_.categoryLength();
        if (!(A > 0)) return 0;
        return o_.horizontal() ? l_.plot.y + world / A * l_.plot.height : l_.plot.x + world / A * l_.plot.width;
    }

    // The value labels: the first texts of the file, in order along the
    // axis, j x major above the minimum for a common step of j.
    void valueLabels(int axis) {
        const chartgen::Axis& ax = c_.axes[axis];
        const charttest::Scale& sc = o_.scale(axis);
        if (ax.labels != 1 && !bigView()) return;
        if (ax.labels == 1 || !sc.set || !(sc.major > 0) || !(sc.hi > sc.lo)) return;
        // An axis of more steps than it has room for has no ticks or labels
        // (a user's interval far below the data's range).
        if ((sc.hi - sc.lo) / sc.major > 1e4 || c_.categoryCount() == 0) return;
        std::vector<const EmfShape*> labels;
        std::vector<double> values;
        for (const EmfShape& s : l_.shapes) {
            if (s.kind != EmfShape::Text) {
                if (!labels.empty()) break;
                continue;
            }
            double v;
            if (!numberText(charttest::utf8Of(s.text), &v)) break;
            // The labels of axis 3 follow, on the far side of the plot area.
            if (c_.type == 0 && s.escapement == 0 &&
                (o_.horizontal() ? plotY(s.reference.y) > l_.plot.y : s.reference.x >= l_.plot.x))
                break;
            labels.push_back(&s);
            values.push_back(v);
        }
        int n = o_.labelExponent(axis);
        if (labels.empty()) {
            fail("no value labels");
            return;
        }
        double steps = (sc.hi - sc.lo) / sc.major;
        std::vector<long long> js;
        for (size_t i = 0; i < values.size(); ++i) {
            // The position nearest the printed value, or one beside it where
            // the value was rounded to its printed decimals.
            long long near = o_.labelIndex(axis, values[i]), j = -1;
            std::string text = charttest::utf8Of(labels[i]->text);
            for (long long k : {near - 1, near, near + 1})
                if (j < 0 && k >= 0 && (js.empty() || k > js.back()) && text == charttest::formatValue(n, o_.labelValue(axis, k)))
                    j = k;
            if (j < 0 || double(j) > steps + 0.5) {
                fail("value label " + text + " is no step of " + std::to_string(sc.major) + " from " +
                     std::to_string(sc.lo) + " to " + std::to_string(sc.hi));
                return;
            }
            js.push_back(j);
        }
        if (js[0] != 0) fail("the first value label is not the axis minimum " + formatted(n, o_.labelValue(axis, 0)));
        for (size_t i = 1; i < js.size(); ++i)
            if (js[i] - js[i - 1] != js[1] - js[0] || js[i] <= js[i - 1]) {
                fail("value labels do not rise by a common step");
                return;
            }
        // Labels stand at every q-th value (q the label step), thinned to a
        // multiple of that: with two or more the step shows, and no label of
        // that step is left out before the last value the axis labels.
        long long q = ax.skip + 1, last = q * (std::llround(std::floor(steps + 1e-6)) / q);
        long long step = js.size() > 1 ? js[1] - js[0] : 0;
        if (step % q != 0) fail("value labels step by " + std::to_string(step) + ", not a multiple of " + std::to_string(q));
        if (step > 0 && js.back() + step <= last)
            fail("value labels stop at " + charttest::utf8Of(labels.back()->text) + " below the axis maximum " +
                 formatted(n, o_.labelValue(axis, std::llround(steps))));
        // Each label stands beside its value's place on the axis: beside it
        // on an upright axis (its baseline within a text height), in the
        // order of the values along a level one.
        for (size_t i = 0; i < labels.size() && ax.labels == 0 && c_.type == 0; ++i) {
            double f = double(js[i]) / steps;
            if (ax.reversed) f = 1 - f;
            double want = valueCoordinate(f), em = std::abs(labels[i]->fontHeight) + kTolerance;
            // (The writer's bounds of a text hold its run's left and right.)
            auto centre = [](const EmfShape* t) { return (double(t->bounds[0]) + t->bounds[2]) / 2; };
            bool inner = i > 0 && i + 1 < labels.size();  // the end labels may be moved into the view
            bool off = o_.horizontal() ? (inner && std::fabs(centre(labels[i]) - want) > kTolerance + 1) ||
                                             (i > 0 && (centre(labels[i]) > centre(labels[i - 1])) == bool(ax.reversed))
                                       : std::fabs(plotY(labels[i]->reference.y) - want) > em;
            if (off) {
                fail("value label " + charttest::utf8Of(labels[i]->text) + " stands away from its value at " +
                     std::to_string(want));
                return;
            }
        }
        valueTicks(axis, sc);
        // The scale covers the data.
        // (A maximum of 2e-300 or less counts as 0.)
        double dmin = o_.dataMin(axis), dmax = o_.dataMax(axis) <= 2e-300 ? std::min(o_.dataMax(axis), 0.0) : o_.dataMax(axis);
        if (c_.barGrouping == 0 && c_.areaGrouping == 0 && c_.lineGrouping == 0 && std::fabs(dmax) < 1e299 &&
            ax.scale == 0 && !ax.boundsSet &&
            std::fabs(dmin) < 1e299 && (sc.lo > dmin || sc.hi < dmax))
            fail("scale " + std::to_string(sc.lo) + " to " + std::to_string(sc.hi) + " does not cover the data");
    }
    static std::string formatted(int n, double v) { return charttest::formatValue(n, v); }

    // The tick marks of an upright value axis along the left of a flat plot
    // stand at whole tick intervals from the minimum, none past the ends.
    void valueTicks(int axis, const charttest::Scale& sc) {
        const chartgen::Axis& ax = c_.axes[axis];
        if (c_.type != 0 || o_.horizontal() || (ax.majorTicks == 0 && ax.minorTicks == 0)) return;
        double I = ax.minorTicks ? sc.minor : sc.major;
        const PlotArea& a = l_.plot;
        double u = 2 * std::floor(std::min(a.width, a.height)) / 100;
        double step = I / (sc.hi - sc.lo) * a.height;  // plot units between two ticks
        if (!(step > 4 * kTolerance) || !(a.width > 4 * u + 10)) return;
        for (const EmfShape& e : l_.shapes) {
            if (e.kind != EmfShape::Polyline || e.points.size() != 2 || e.points[0].y != e.points[1].y) continue;
            double x0 = std::min(e.points[0].x, e.points[1].x), x1 = std::max(e.points[0].x, e.points[1].x);
            bool atAxis = std::fabs(x0 - a.x) <= 1 || std::fabs(x1 - a.x) <= 1 || std::fabs((x0 + x1) / 2 - a.x) <= 1;
            if (!atAxis || x1 - x0 > 2 * u + 2 || x1 - x0 < 1) continue;
            double f = (plotY(e.points[0].y) - a.y) / a.height;
            if (ax.reversed) f = 1 - f;
            double i = f * (sc.hi - sc.lo) / I;
            if (f < -kTolerance / a.height || f > 1 + kTolerance / a.height ||
                std::fabs(i - std::round(i)) * step > kTolerance) {
                fail(at(e) + ": a tick of the value axis at " + std::to_string(plotY(e.points[0].y)) +
                     " stands at no whole tick interval within the axis");
                return;
            }
        }
    }

    // Polygons and polylines in a series' colour.
    std::vector<const EmfShape*> shapesOf(int series, bool filled) const {
        std::vector<const EmfShape*> v;
        for (const EmfShape& s : l_.shapes) {
            if (filled && s.kind == EmfShape::Polygon && s.filled && s.brushColour == colourOf(series)) v.push_back(&s);
            if (!filled && s.kind == EmfShape::Polyline && s.stroked && s.penColour == colourOf(series) &&
                s.penWidth > 1)
                v.push_back(&s);
        }
        return v;
    }

    void seriesShapes() {
        int N = int(c_.series.size()), K = c_.categoryCount();
        if (N > 6) return;
        for (int s = 0; s < N; ++s) {
            const chartgen::Series& r = c_.series[size_t(s)];
            if (r.kind == 2 && (c_.shape == 0 || c_.shape == 1)) bars(s, K);
            if (r.kind == 0) linePoints(s, K);
            if (r.kind == 1) areaOutline(s, K);
        }
    }

    // An area's outlines: every point stands at a category centre, at the
    // top or the base its values give there, or at a crossing of the base
    // between two centres; and every category's top is on an outline.
    void areaOutline(int s, int K) {
        const chartgen::Series& r = c_.series[size_t(s)];
        if (o_.horizontal() || r.axis != 1 || K == 0 || l_.plot.width / K < 10 * kTolerance) return;
        std::vector<const EmfShape*> drawn = shapesOf(s, true);
        double A = o_.categoryLength(), P = o_.categoryWidth();
        auto x = [&](int cat) {
            double w = (cat + 0.5) * P;
            return categoryCoordinate(c_.axes[0].reversed ? A - w : w);
        };
        const charttest::Scale& sc = o_.scale(1);
        const double b0 = c_.axes[1].cross;  // the base: where the category axis crosses
        // (held to the axis, as the shapes are held to the world)
        double crossF = sc.hi > sc.lo ? std::clamp((b0 - sc.lo) / (sc.hi - sc.lo), 0.0, 1.0) : 0;
        if (c_.axes[1].reversed) crossF = 1 - crossF;
        std::vector<bool> topSeen(static_cast<size_t>(K), false);
        for (const EmfShape* e : drawn) {
            for (const EmfPoint& q : e->points) {
                double py = plotY(q.y);
                int cat = -1;
                for (int k = 0; k < K && cat < 0; ++k)
                    if (std::fabs(q.x - x(k)) <= kTolerance) cat = k;
                if (cat < 0) {
                    if (c_.axes[1].scale != 1 && std::fabs(py - valueCoordinate(crossF)) > kTolerance)
                        return fail("area of series " + std::to_string(s) + " has a point between categories off its base");
                    continue;
                }
                ChartOracle::Span v = o_.valueSpan(s, cat, c_.areaGrouping);
                double top = std::min(valueCoordinate(std::max(v.end, v.base)), l_.plot.y + l_.plot.height);
                double base = valueCoordinate(std::min(v.end, v.base));
                if (c_.areaGrouping == 1 || c_.areaGrouping == 2)
                    top = std::min(valueCoordinate(v.end), l_.plot.y + l_.plot.height), base = valueCoordinate(v.base);
                bool atTop = std::fabs(py - top) <= kTolerance, atBase = std::fabs(py - base) <= kTolerance;
                if (!atTop && !atBase)
                    return fail("area of series " + std::to_string(s) + " at category " + std::to_string(cat) + " reaches " +
                                std::to_string(py) + ", its values put it at " + std::to_string(base) + " to " +
                                std::to_string(top));
                if (atTop) topSeen[size_t(cat)] = true;
            }
        }
        for (int cat = 0; cat < K && !drawn.empty(); ++cat)
            if (!topSeen[size_t(cat)]) return fail("area of series " + std::to_string(s) + " has no point at category " + std::to_string(cat));
    }

    void bars(int s, int K) {
        const chartgen::Series& r = c_.series[size_t(s)];
        // Bars beside horizontal ones follow the horizontal layout.
        if ((r.axis == 0) != o_.horizontal()) return;
        // Bars a few plot units wide cannot be told apart by their place.
        double slot = (o_.horizontal() ? l_.plot.height : l_.plot.width) / std::max(K, 1);
        if (slot < 10 * kTolerance) return;
        std::vector<const EmfShape*> drawn = shapesOf(s, true);
        std::vector<bool> used(drawn.size());
        for (int cat = 0; cat < K; ++cat) {
            double L, W;
            if (!o_.barBox(s, cat, &L, &W)) continue;
            // Bars wider than their category (a negative overlap beside a
            // stack on axis 3) overlap the next categories' bars: no place
            // tells them apart.
            if (W > o_.categoryWidth() * (1 + 1e-9)) return;
            ChartOracle::Span v = o_.valueSpan(s, cat, c_.barGrouping);
            // Shapes are held to the world's extents.
            double A = o_.categoryLength();
            double c0 = categoryCoordinate(std::clamp(L, 0.0, A)), c1 = categoryCoordinate(std::clamp(L + W, 0.0, A));
            double v0 = valueCoordinate(std::min(v.end, v.base)), v1 = valueCoordinate(std::max(v.end, v.base));
            bool found = false;
            for (size_t i = 0; i < drawn.size() && !found; ++i) {
                if (used[i] || drawn[i]->points.size() != 4) continue;
                double a0 = 1e300, a1 = -1e300, b0 = 1e300, b1 = -1e300;
                for (const EmfPoint& p : drawn[i]->points) {
                    double px = p.x, py = plotY(p.y);
                    double along = o_.horizontal() ? py : px, value = o_.horizontal() ? px : py;
                    a0 = std::min(a0, along), a1 = std::max(a1, along), b0 = std::min(b0, value), b1 = std::max(b1, value);
                }
                if (std::fabs(a0 - c0) <= kTolerance && std::fabs(a1 - c1) <= kTolerance) {
                    found = true;
                    used[i] = true;
                    if (std::fabs(b0 - v0) > kTolerance || std::fabs(b1 - v1) > kTolerance)
                        fail("bar of series " + std::to_string(s) + " at category " + std::to_string(cat) + " spans " +
                             std::to_string(b0) + " to " + std::to_string(b1) + ", its values put it at " +
                             std::to_string(v0) + " to " + std::to_string(v1));
                }
            }
            bool empty = v1 - v0 < 1 && !o_.horizontal();
            if (!found && !empty && c1 - c0 > 2 * kTolerance)
                fail("no bar of series " + std::to_string(s) + " at category " + std::to_string(cat));
        }
        for (size_t i = 0; i < drawn.size(); ++i)
            if (!used[i]) fail(at(*drawn[i]) + ": a polygon in the colour of series " + std::to_string(s) + " that is no bar of it");
    }

    void linePoints(int s, int K) {
        if (o_.horizontal()) return;
        std::vector<EmfPoint> drawn;
        for (const EmfShape* l : shapesOf(s, false)) drawn.insert(drawn.end(), l->points.begin(), l->points.end());
        std::vector<std::pair<double, double>> want;
        for (int cat = 0; cat < K; ++cat) {
            if (!o_.onAxis(s, cat)) continue;
            ChartOracle::Span v = o_.valueSpan(s, cat, c_.lineGrouping);
            want.push_back({categoryCoordinate((cat + 0.5) * o_.categoryWidth()), valueCoordinate(v.end)});
        }
        if (want.size() < 2 || drawn.empty()) return;  // a run of one point is no line
        for (const EmfPoint& p : drawn) {
            bool match = false;
            for (const auto& [x, y] : want)
                match = match || (std::fabs(p.x - x) <= kTolerance && std::fabs(plotY(p.y) - y) <= kTolerance);
            if (!match) {
                fail("line point (" + std::to_string(p.x) + ", " + std::to_string(plotY(p.y)) + ") of series " +
                     std::to_string(s) + " is no value of it");
                return;
            }
        }
    }

    void scatterPoints() {
        std::vector<int> xs, ys;
        for (size_t i = 0; i < c_.series.size(); ++i) {
            if (c_.series[i].kind == 4) xs.push_back(int(i));
            if (c_.series[i].kind == 5) ys.push_back(int(i));
        }
        if (xs.empty() || ys.empty() || c_.series.size() > 6) return;
        int pairs = xs.size() == 1 ? int(ys.size()) : int(std::min(xs.size(), ys.size()));
        for (int i = 0; i < pairs; ++i) {
            int X = xs[xs.size() == 1 ? 0 : size_t(i)], Y = ys[size_t(i)];
            std::vector<std::pair<double, double>> want;
            auto gone = [&](int s, int k) {
                const auto& v = c_.series[size_t(s)].values;
                return k < int(v.size()) && (v[size_t(k)].missing || !std::isfinite(v[size_t(k)].v));
            };
            for (int k = 0; k < c_.categoryCount(); ++k) {
                if (gone(X, k) || gone(Y, k) || !o_.onAxis(X, k) || !o_.onAxis(Y, k)) continue;
                want.push_back({l_.plot.x + o_.xyFraction(0, o_.value(X, k)) * l_.plot.width,
                                l_.plot.y + o_.xyFraction(1, o_.value(Y, k)) * l_.plot.height});
            }
            std::vector<const EmfShape*> lines = shapesOf(Y, false);
            if (want.size() < 2) continue;
            if (lines.size() != 1) {
                fail("series " + std::to_string(Y) + " drawn as " + std::to_string(lines.size()) + " polylines");
                continue;
            }
            const std::vector<EmfPoint>& got = lines[0]->points;
            if (got.size() != want.size()) {
                fail("scatter pair " + std::to_string(i) + " has " + std::to_string(got.size()) + " points, " +
                     std::to_string(want.size()) + " values");
                continue;
            }
            for (size_t k = 0; k < got.size(); ++k)
                if (std::fabs(got[k].x - want[k].first) > kTolerance || std::fabs(plotY(got[k].y) - want[k].second) > kTolerance) {
                    fail("scatter point " + std::to_string(k) + " of pair " + std::to_string(i) + " at (" +
                         std::to_string(got[k].x) + ", " + std::to_string(plotY(got[k].y)) + "), its values put it at (" +
                         std::to_string(want[k].first) + ", " + std::to_string(want[k].second) + ")");
                    break;
                }
        }
    }

    // Stock charts: per category the high-low line through the category's
    // centre from the low to the high, the close tick to its right and the
    // open tick to its left at their values, or an up-down bar between them.
    void stockShapes() {
        int role[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        for (size_t i = 0; i < c_.series.size(); ++i)
            if (c_.series[i].kind >= 8 && c_.series[i].kind <= 11) role[c_.series[i].kind] = int(i);
        int K = c_.categoryCount();
        if (c_.series.size() > 6 || K == 0 || l_.plot.width / K < 10 * kTolerance) return;
        const charttest::Scale& sc = o_.scale(1);
        if (!sc.set || !(sc.hi > sc.lo)) return;
        // Prices stand above the volume part, in the upper two thirds.
        auto price = [&](int s, int cat) {
            double f = std::clamp((o_.value(s, cat) - sc.lo) / (sc.hi - sc.lo), 0.0, 1.0);
            if (c_.axes[1].reversed) f = 1 - f;
            return valueCoordinate(c_.volume ? f * 2 / 3 + 1.0 / 3 : f);
        };
        auto centre = [&](double at) { return l_.plot.x + at / K * l_.plot.width; };
        auto near = [&](const EmfPoint& p, double x, double y) {
            return std::fabs(p.x - x) <= kTolerance && std::fabs(plotY(p.y) - y) <= kTolerance;
        };
        // Shapes of one series in file order: lines by pen, bars by brush.
        auto lines = [&](int s) {
            std::vector<const EmfShape*> v;
            for (const EmfShape& e : l_.shapes)
                if (e.kind == EmfShape::Polyline && e.stroked && e.penColour == colourOf(s) && e.points.size() == 2)
                    v.push_back(&e);
            return v;
        };
        int high = role[8], low = role[9], open = role[10], close = role[11];
        if (high >= 0 && low >= 0) {
            std::vector<const EmfShape*> hl = lines(high);
            if (int(hl.size()) != K) return fail("stock chart with " + std::to_string(hl.size()) + " high-low lines");
            for (int cat = 0; cat < K; ++cat) {
                const std::vector<EmfPoint>& q = hl[size_t(cat)]->points;
                double x = centre(cat + 0.5);
                if (!near(q[0], x, price(low, cat)) || !near(q[1], x, price(high, cat)))
                    return fail("high-low line of category " + std::to_string(cat) + " is not where its values put it");
            }
        }
        if (close < 0 || (c_.upDown && open >= 0)) return;
        std::vector<const EmfShape*> ticks = lines(close);
        if (int(ticks.size()) != K) return fail("stock chart with " + std::to_string(ticks.size()) + " close ticks");
        for (int cat = 0; cat < K; ++cat) {
            const std::vector<EmfPoint>& q = ticks[size_t(cat)]->points;
            double y = price(close, cat);
            if (!near(q[0], centre(cat + 0.5), y) || !near(q[1], centre(cat + 0.5) + 0.1 * l_.plot.width / K, y))
                return fail("close tick of category " + std::to_string(cat) + " is not where its value puts it");
        }
    }

    const chartgen::Chart& c_;
    const Laid& l_;
    ChartOracle o_;
    double top_;
};

bool layOut(const std::string& text, Laid* out, std::string* error) {
    static int n = 0;
    std::string dir = docsuite::testing::ProcessScratch().path();
    std::string spec = dir + "/random-" + std::to_string(n) + ".chart", emf = dir + "/random-" + std::to_string(n) + ".emf";
    ++n;
    std::ofstream(spec, std::ios::binary) << text;
    const docsuite::testing::CommandRun r =
        docsuite::testing::RunCommand(charttest::pluginDir() + "/filterhost chart '" + spec + "' '" + emf + "' 2>&1");
    out->json = r.out;
    if (r.status != 0) return *error = "filterhost exit status " + std::to_string(r.status) + ": " + r.out, false;
    int x0, y0, x1, y1;
    size_t at = r.out.find("\"plot\":[");
    if (at == std::string::npos || sscanf(r.out.c_str() + at, "\"plot\":[%d,%d,%d,%d]", &x0, &y0, &x1, &y1) != 4)
        return *error = "no plot area in " + r.out, false;
    out->plot = PlotArea{double(x0), double(y0), double(x1) - x0, double(y1) - y0};
    if (r.out.rfind("{\"result\":1,\"failed\":0,", 0) != 0) return *error = "layout failed: " + r.out, false;
    out->emf = bytes(emf);
    out->walk = emfwalk::walk(out->emf);
    out->shapes = charttest::drawnShapes(out->walk);
    remove(spec.c_str());
    remove(emf.c_str());
    return true;
}

// The texts a chart draws, as UTF-8.
std::vector<std::string> textsOf(const Laid& l) {
    std::vector<std::string> v;
    for (const EmfShape& s : l.shapes)
        if (s.kind == EmfShape::Text) v.push_back(charttest::utf8Of(s.text));
    return v;
}

// A turned title whose box, before it is turned, would reach past the top of
// the 32-bit range is drawn whole or not at all: never broken into lines of
// a narrowed box.
TEST(RandomCharts, TurnedTitleAtTheTopOfTheRangeIsWholeOrAbsent) {
    const std::string title = "Value axis title of some length";
    for (const char* axis : {"1", "3"}) {
        for (int x : {2147483165, 2147482000, 2147478000}) {
            std::string spec = "type 3\naxiscount 3\nview " + std::to_string(x) + " 2147479686 365 3735\n" +
                               "series 2 1 A 1 2 3\nseries 0 3 B 3 1 2\naxis " + axis + " title " + title + "\n";
            Laid l;
            std::string error;
            ASSERT_TRUE(layOut(spec, &l, &error)) << error;
            ASSERT_TRUE(l.walk.ok()) << l.walk.errorText();
            for (const std::string& t : textsOf(l))
                EXPECT_TRUE(t == title || title.find(t) == std::string::npos) << "a piece \"" << t << "\" of the title\n"
                                                                              << spec;
        }
    }
}

TEST(RandomCharts, LaidOutChartsHoldTheirStructure) {
    int failedCharts = 0;
    const uint64_t first = docsuite::testing::EnvSeed("CHART_SEED", kFirstSeed);
    const int count = docsuite::testing::EnvCount("CHART_COUNT", kSeeds);
    for (uint64_t seed = first; seed < first + uint64_t(count); ++seed) {
        std::mt19937_64 random(seed);
        chartgen::Chart chart = chartgen::randomChart(random, chartgen::Family(seed % 12));
        std::string text = chartgen::write(chart);
        Laid laid;
        std::string error;
        std::vector<std::string> failures;
        if (!layOut(text, &laid, &error)) {
            failures.push_back(error);
        } else if (!laid.walk.ok()) {
            failures.push_back("EMF: " + laid.walk.errorText());
        } else {
            Check check(chart, laid);
            check.all();
            failures = check.failures;
        }
        if (failures.empty()) continue;
        std::string all;
        for (const std::string& f : failures) all += "  " + f + "\n";
        ADD_FAILURE() << "seed " << seed << " (" << chartgen::familyName(chart.family) << "):\n" << all << text;
        if (++failedCharts >= 12) break;
    }
}

}  // namespace
