// Every chart type and series kind, with values from a fixed seed (finite,
// not numbers, infinite and at the ends of the double range), in views from
// ordinary to too small for a title: every point of every drawing object
// the plot hands out lies inside the view, text as the host draws it
// (turned about the centre of its box), and the plot area is ordered.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "chart/testing/plot_fixture.h"

namespace {

using charttest::engine;
using charttest::Obj;
using charttest::Plot;

struct Case {
    const char* name;
    const char* head;   // type, groupings and the like
    const char* kinds;  // one series per letter: the kind and axis of each
};

// kinds: l line, a area, b bar, h horizontal bar, s bar on axis 3, x X values,
// y Y values, z bubble sizes; stock charts list their own series.
const Case kCases[] = {
    {"columns", "type 0\n", "bbb"},
    {"stacked columns", "type 0\ngroup bar 1\n", "bbb"},
    {"percent columns", "type 0\ngroup bar 2\n", "bb"},
    {"bars", "type 0\n", "hhh"},
    {"stacked bars", "type 0\ngroup bar 1\n", "hh"},
    {"areas", "type 0\n", "aa"},
    {"stacked areas", "type 0\ngroup area 1\n", "aa"},
    {"lines", "type 0\n", "lll"},
    {"stacked lines", "type 0\ngroup line 1\n", "ll"},
    {"mixed with axis 3", "type 0\naxiscount 3\n", "bls"},
    {"scatter", "type 0\n", "xyy"},
    {"bubbles", "type 0\n", "xyz"},
    {"bubbles through the world", "type 10\n", "ll"},
    {"bubbles of bars", "type 10\n", "bb"},
    {"3-D columns", "type 3\n", "bb"},
    {"3-D areas", "type 3\n", "aa"},
    {"3-D lines", "type 3\n", "ll"},
    {"perspective columns", "type 4\n", "bbb"},
    {"perspective bars", "type 4\n", "hh"},
    {"perspective cylinders", "type 4\nbars 0 100 1 0\n", "bb"},
    {"perspective pyramids", "type 4\nbars 0 100 4 0\n", "bb"},
    {"perspective areas", "type 4\n", "aa"},
    {"stock", "type 8\nstock 1 1\n", "LHOCV"},
    {"stock without volume", "type 8\nstock 0 0\n", "LHOC"},
};

// The last view lies at the top of the 32-bit range: a tick or bar reaching
// past its edge must not wrap.
const char* kViews[] = {"view 0 0 7200 4320", "view 0 0 3000 1800", "view 100 200 900 600", "view 0 0 10 10",
                        "view 2147483000 2147483000 600 400"};

std::string value(std::mt19937& r) {
    switch (r() % 12) {
    case 0: return "nan";
    case 1: return r() % 2 ? "inf" : "-inf";
    case 2: return r() % 2 ? "1e308" : "-1e308";
    default: {
        char b[32];
        snprintf(b, sizeof b, "%g", double(int(r() % 24000)) / 100 - 40);
        return b;
    }
    }
}

std::string series(char kind, int index, int count, std::mt19937& r) {
    static const char* lines[] = {"0 1", "1 1", "2 1", "2 0", "2 3", "4 1", "5 1", "6 1",
                                  "9 1", "8 1", "10 1", "11 1", "12 3"};
    const std::string letters = "labhsxyzLHOCV";
    // Appended piece by piece: GCC 12 at -O3 reports a false overlap in a literal put before a string.
    std::string s = "series ";
    s += lines[letters.find(kind)];
    s += " S";
    s += std::to_string(index);
    for (int i = 0; i < count; ++i) {
        // Stock prices and bubble sizes stay positive: the drawing of bad
        // values is what the other series try.
        if (kind == 'z' || (kind >= 'A' && kind <= 'Z')) {
            s += ' ';
            s += std::to_string(10 + int(r() % 50));
        } else {
            s += ' ';
            s += value(r);
        }
    }
    return s + "\n";
}

// The points of one object as drawn; text boxes turned about their centres.
std::vector<std::pair<double, double>> drawnPoints(const Obj& o) {
    std::vector<std::pair<double, double>> v;
    for (const _GFTPpoint& p : o.points) v.push_back({double(p.x), double(p.y)});
    if (o.id == circleObjID) {
        double x = o.centre.x, y = o.centre.y, r = o.radius;
        v.insert(v.end(), {{x - r, y}, {x + r, y}, {x, y - r}, {x, y + r}});
    }
    if (o.id == textStartObjID) {
        double cx = (double(o.box[0]) + o.box[2]) / 2, cy = (double(o.box[1]) + o.box[3]) / 2;
        double hw = std::fabs(double(o.box[2]) - o.box[0]) / 2, hh = std::fabs(double(o.box[1]) - o.box[3]) / 2;
        double a = o.rotation * M_PI / 1800;
        for (double sx : {-1.0, 1.0})
            for (double sy : {-1.0, 1.0})
                v.push_back({cx + sx * hw * std::cos(a) - sy * hh * std::sin(a),
                             cy + sx * hw * std::sin(a) + sy * hh * std::cos(a)});
    }
    return v;
}

TEST(ViewBounds, EveryObjectOfEveryKindLiesInsideTheView) {
    std::mt19937 random(20261219);
    for (const Case& c : kCases) {
        for (const char* view : kViews) {
            int categories = 2 + int(random() % 9);
            std::string spec = std::string(c.head) + view + "\n";
            spec += "axis 0 title Category axis title\naxis 1 title Value axis title\naxis 3 title Second\n";
            for (int i = 0; i < categories; ++i) spec += "category Name " + std::to_string(i * 37) + "\n";
            for (int i = 0; c.kinds[i]; ++i) spec += series(c.kinds[i], i, categories, random);
            Plot p(engine(), spec);
            GraphViewRect v{}, plot{};
            p.get()->fpGetExtent(p.get(), 1, &v);
            p.get()->fpGetExtent(p.get(), 0, &plot);
            EXPECT_GE(plot.width, 0) << c.name << "\n" << spec;
            EXPECT_GE(plot.height, 0) << c.name << "\n" << spec;
            const double tolerance = 2;  // rounding of halves and turned corners
            int outside = 0;
            for (const Obj& o : p.drain()) {
                for (auto [x, y] : drawnPoints(o)) {
                    bool in = x >= v.x - tolerance && x <= double(v.x) + v.width + tolerance && y >= v.y - tolerance &&
                              y <= double(v.y) + v.height + tolerance;
                    if (!in && outside++ < 3)
                        ADD_FAILURE() << c.name << ": object " << o.id << " " << o.text << " at (" << x << ", " << y
                                      << ")\n"
                                      << spec;
                }
            }
        }
    }
}

}  // namespace
