// Where the frame and the stock shapes stand in the 3-D world: the points the
// engine hands to the world, read from the world's call log and checked
// against the world's own sizes (the plot's category, value and depth
// lengths) and against each other, not counted.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "chart/testing/plot_fixture.h"

namespace {

using charttest::engine;
using charttest::Plot;

struct P3 {
    double x, y, z;
};

struct Shape {
    std::string call;  // AddPrism, AddPolyline
    double depth = 0;
    std::vector<P3> points;
};

// The shapes the world was given, in order; "(x,y,z)" triples of each call.
std::vector<Shape> shapes(const Plot& p) {
    std::vector<Shape> out;
    static const std::regex point(R"(\(([-0-9.e+]+),([-0-9.e+]+),([-0-9.e+]+)\))");
    static const std::regex depth(R"(depth=([-0-9.e+]+))");
    for (const std::string& line : p.worldLog()) {
        const bool prism = line.compare(0, 9, "AddPrism ") == 0, poly = line.compare(0, 12, "AddPolyline ") == 0;
        if (!prism && !poly) continue;
        Shape s;
        s.call = prism ? "AddPrism" : "AddPolyline";
        std::smatch m;
        if (std::regex_search(line, m, depth)) s.depth = std::stod(m[1]);
        for (auto it = std::sregex_iterator(line.begin(), line.end(), point); it != std::sregex_iterator(); ++it)
            s.points.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3])});
        out.push_back(s);
    }
    return out;
}

// The log prints six significant digits.
bool near(double a, double b) { return std::fabs(a - b) <= 1e-5 * std::max(1.0, std::fabs(b)) + 1e-3; }
bool same(const std::vector<P3>& a, const std::vector<P3>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!near(a[i].x, b[i].x) || !near(a[i].y, b[i].y) || !near(a[i].z, b[i].z)) return false;
    return true;
}
bool given(const std::vector<Shape>& all, const std::string& call, const std::vector<P3>& pts, double depth) {
    for (const Shape& s : all)
        if (s.call == call && near(s.depth, depth) && same(s.points, pts)) return true;
    return false;
}
std::string dump(const std::vector<Shape>& all) {
    std::string r;
    for (const Shape& s : all) {
        r += s.call + " depth " + std::to_string(s.depth);
        for (const P3& p : s.points) r += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + ")";
        r += "\n";
    }
    return r;
}

// The back wall stands on the far side of the view, the side wall on the
// side the view comes from, the floor only under a view from above, and a
// stock chart's volume part is divided off at a third of the value axis.
TEST(WorldPositions, WallsAndFloorStandWhereTheViewPutsThem) {
    struct Case {
        const char* what;
        const char* spec;
        bool farBack;   // back wall at z = depth (view from behind)
        bool farSide;   // side wall at x = width (view from the right)
        bool floor;
        bool divider;
    } cases[] = {
        {"flat columns", "type 0\nseries 2 1 - 1 2 3\n", false, false, false, false},
        {"perspective from the front left", "type 4\nangles 20 15 0\nseries 2 1 - 1 2 3\n", false, false, true, false},
        {"perspective from behind", "type 4\nangles 160 15 0\nseries 2 1 - 1 2 3\n", true, false, true, false},
        {"perspective from the right", "type 4\nangles 340 15 0\nseries 2 1 - 1 2 3\n", false, true, true, false},
        {"perspective from below", "type 4\nangles 20 -15 0\nseries 2 1 - 1 2 3\n", false, false, false, false},
        {"stock with volume", "type 8\nstock 1 0\nseries 9 1 - 10 12\nseries 8 1 - 20 22\nseries 12 3 - 1 2\n", false,
         false, false, true},
        {"stock without volume", "type 8\nstock 0 0\nseries 9 1 - 10 12\nseries 8 1 - 20 22\n", false, false, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plot p(engine(), c.spec);
        const GraphPlot* g = p.get();
        const double X = g->categoryLength, Y = g->valueLength, Z = g->depthLength;
        ASSERT_GT(X, 0);
        ASSERT_GT(Y, 0);
        const std::vector<Shape> all = shapes(p);
        ASSERT_FALSE(all.empty());
        const double bz = c.farBack ? Z : 0;
        // The back wall is the first shape of the frame.
        EXPECT_EQ(all[0].call, "AddPrism");
        EXPECT_TRUE(same(all[0].points, {{0, 0, bz}, {0, Y, bz}, {X, Y, bz}, {X, 0, bz}})) << dump(all);
        if (Z > 0) {
            const double sx = c.farSide ? X : 0;
            EXPECT_TRUE(given(all, "AddPolyline", {{sx, 0, 0}, {sx, Y, 0}}, Z)) << dump(all);
            EXPECT_FALSE(given(all, "AddPolyline", {{X - sx, 0, 0}, {X - sx, Y, 0}}, Z)) << dump(all);
        }
        if (Z > 0) {
            EXPECT_EQ(given(all, "AddPolyline", {{0, 0, 0}, {X, 0, 0}}, Z), c.floor) << dump(all);
        }
        EXPECT_EQ(given(all, "AddPolyline", {{0, Y / 3, 0}, {X, Y / 3, 0}}, Z), c.divider) << dump(all);
    }
}

// Category grid lines run through the category centres, value grid lines
// stand at each major unit from the axis origin, short of the axis end.
TEST(WorldPositions, GridLinesStandAtCentresAndUnits) {
    Plot p(engine(), "type 0\ncategory A\ncategory B\ncategory C\ncategory D\nseries 2 1 - 1 2 3 4\n"
                     "axis 0 grid 1 0\naxis 1 grid 1 0 major 1\n");
    const GraphPlot* g = p.get();
    const double X = g->categoryLength, Y = g->valueLength, step = g->categoryWidth;
    ASSERT_TRUE(near(step * 4, X));
    const std::vector<Shape> all = shapes(p);
    for (int c = 0; c < 4; ++c) {
        const double x = (c + 0.5) * step;
        EXPECT_TRUE(given(all, "AddPolyline", {{x, 0, 0}, {x, Y, 0}}, 0)) << c << "\n" << dump(all);
    }
    EXPECT_FALSE(given(all, "AddPolyline", {{0, 0, 0}, {0, Y, 0}}, 0) &&
                 given(all, "AddPolyline", {{step, 0, 0}, {step, Y, 0}}, 0))
        << "grid lines on the category edges\n" << dump(all);
    const double unit = g->primaryMajor * g->primaryScale;
    ASSERT_GT(unit, 0);
    const int n = int(std::lround(Y / unit)) - 1;
    ASSERT_GT(n, 0);
    for (int i = 1; i <= n; ++i)
        EXPECT_TRUE(given(all, "AddPolyline", {{0, i * unit, 0}, {X, i * unit, 0}}, 0)) << i << "\n" << dump(all);
    EXPECT_FALSE(given(all, "AddPolyline", {{0, (n + 1) * unit, 0}, {X, (n + 1) * unit, 0}}, 0)) << dump(all);
}

// A bar is no deeper than the world: a negative overlap makes the bars of a
// 3-D chart deeper than their depth row, and they stop at the world's back.
TEST(WorldPositions, BarsStayWithinTheWorldsDepth) {
    for (const char* kinds : {"series 2 1 - 5 -3 8\nseries 2 1 - 2 4 6", "series 2 0 - 5 -3 8\nseries 2 0 - 2 4 6"})
        for (const char* bars : {"bars -65 89 0 0", "bars -90 0 1 0", "bars 60 150 0 0", "bars -65 89 0 1"}) {
            std::string spec = std::string("type 4\n") + bars + "\n" + kinds + "\n";
            Plot p(engine(), spec);
            p.drain();
            const double Z = p.get()->depthLength;
            for (const Shape& s : shapes(p))
                for (const P3& q : s.points)
                    ASSERT_LE(q.z + s.depth, Z * (1 + 1e-6) + 1e-3) << spec << dump(shapes(p));
        }
}

// The stock shapes of each category: the volume bar in the lowest third,
// the high-low line through the category centre, the open tick to its left
// and the close tick to its right, a tenth of the category wide; or, with
// up-down bars, a rectangle over the middle half of the category between
// the open and the close. Prices lie on one linear scale above the volume.
TEST(WorldPositions, StockShapesStandInTheirCategories) {
    const double low[] = {10, 12}, high[] = {20, 22}, open[] = {12, 20}, close[] = {18, 14}, volume[] = {100, 200};
    const std::string prices = "type 8\nseries 9 1 - 10 12\nseries 8 1 - 20 22\nseries 10 1 - 12 20\n"
                               "series 11 1 - 18 14\nseries 12 3 - 100 200\n";
    for (const bool upDown : {false, true}) {
        SCOPED_TRACE(upDown ? "up-down bars" : "ticks");
        Plot p(engine(), prices + (upDown ? "stock 1 1\n" : "stock 1 0\n"));
        p.drain();
        const GraphPlot* g = p.get();
        const double P = g->categoryWidth, Y = g->valueLength;
        const std::vector<Shape> all = shapes(p);
        // The high-low lines: vertical at z = 0 through the centres; their
        // ends give the price scale.
        std::vector<const Shape*> hl;
        for (const Shape& s : all)
            if (s.call == "AddPolyline" && s.points.size() == 2 && near(s.points[0].z, 0) && near(s.points[1].z, 0) &&
                near(s.points[0].x, s.points[1].x) && !near(s.points[0].y, s.points[1].y) && s.points[0].x > 0)
                hl.push_back(&s);
        ASSERT_EQ(hl.size(), 2u) << dump(all);
        const double k = (hl[0]->points[1].y - hl[0]->points[0].y) / (high[0] - low[0]);
        const double y0 = hl[0]->points[0].y - k * low[0];
        auto priceY = [&](double v) { return y0 + k * v; };
        ASSERT_GT(k, 0);
        for (int c = 0; c < 2; ++c) {
            const double x = (c + 0.5) * P;
            EXPECT_TRUE(same(hl[size_t(c)]->points, {{x, priceY(low[c]), 0}, {x, priceY(high[c]), 0}})) << c << "\n"
                                                                                                       << dump(all);
            EXPECT_GE(priceY(low[c]), Y / 3 - 1e-3);
            EXPECT_LE(priceY(high[c]), Y + 1e-3);
            if (upDown) {
                const double yo = priceY(open[c]), yc = priceY(close[c]);
                EXPECT_TRUE(given(all, "AddPrism", {{(c + 0.25) * P, yo, 2}, {(c + 0.25) * P, yc, 2}, {(c + 0.75) * P, yc, 2},
                                                    {(c + 0.75) * P, yo, 2}}, 0))
                    << c << "\n" << dump(all);
                EXPECT_FALSE(given(all, "AddPolyline", {{x, yc, 1}, {x + 0.1 * P, yc, 1}}, 0)) << dump(all);
            } else {
                EXPECT_TRUE(given(all, "AddPolyline", {{x, priceY(close[c]), 1}, {x + 0.1 * P, priceY(close[c]), 1}}, 0))
                    << c << "\n" << dump(all);
                EXPECT_TRUE(given(all, "AddPolyline", {{x, priceY(open[c]), 1}, {x - 0.1 * P, priceY(open[c]), 1}}, 0))
                    << c << "\n" << dump(all);
            }
        }
        // The volume bars: flat rectangles on the floor of the value axis,
        // centred in their categories, in the lowest third, as tall as their
        // volumes say.
        std::vector<const Shape*> bars;
        for (const Shape& s : all)
            if (s.call == "AddPrism" && s.points.size() == 4 && near(s.points[0].y, 0) && near(s.points[0].z, 0) &&
                s.points[0].x > 0)
                bars.push_back(&s);
        ASSERT_EQ(bars.size(), 2u) << dump(all);
        for (int c = 0; c < 2; ++c) {
            const std::vector<P3>& b = bars[size_t(c)]->points;
            EXPECT_TRUE(near((b[0].x + b[2].x) / 2, (c + 0.5) * P)) << dump(all);
            EXPECT_GT(b[1].y, 0);
            EXPECT_LE(b[1].y, Y / 3 + 1e-3);
        }
        EXPECT_TRUE(near(bars[1]->points[1].y / bars[0]->points[1].y, volume[1] / volume[0])) << dump(all);
    }
}

}  // namespace
