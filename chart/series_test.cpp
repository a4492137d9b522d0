// Series data and the series processors: GetDataValue's table, stacked and
// percent values, bars, areas, lines, scatter, bubbles and stock charts as
// the world's call log and the plot list show them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "chart/testing/plot_fixture.h"

namespace {

using charttest::engine;
using charttest::field;
using charttest::Obj;
using charttest::Plot;


using DataValueFn = double (*)(GraphPlot*, int, int, int, double*);

DataValueFn dataValue() { return engine().fn<DataValueFn>("GetDataValue"); }

// Sets the primary scale by hand: min, max, world units per value unit.
void scale(Plot& p, double min, double max, double s, double length) {
    GraphPlot* g = p.get();
    g->primaryMin = min, g->primaryMax = max, g->primaryScale = s, g->valueLength = length;
}

TEST(GetDataValue, StandardLogarithmicAndReversedAxes) {
    const struct {
        const char* spec;
        double min, max, s, length;
        int series, category;
        double pos, base;
    } cases[] = {
        {"series 2 1 - 50 150 -20", 0, 100, 10, 1000, 0, 0, 500, 0},
        {"series 2 1 - 50 150 -20", 0, 100, 10, 1000, 0, 1, 1000, 0},   // clamped at the maximum
        {"series 2 1 - 50 150 -20", 0, 100, 10, 1000, 0, 2, 0, 0},      // below the minimum
        {"series 2 1 - 50 nan inf", 0, 100, 10, 1000, 0, 1, 0, 0},      // not a number: missing
        {"series 2 1 - 50 nan inf", 0, 100, 10, 1000, 0, 2, 0, 0},
        {"series 2 1 - 50\naxis 1 cross 10", 10, 110, 10, 1000, 0, 0, 400, 0},
        {"series 2 1 - 50\naxis 1 cross 5", 10, 110, 10, 1000, 0, 0, 400, 0},  // a cross below the minimum
        {"series 2 1 - 100 0\naxis 1 scale 1", 0, 3, 100, 300, 0, 0, 200, 0},
        {"series 2 1 - 100 0\naxis 1 scale 1", 0, 3, 100, 300, 0, 1, 0, 0},
        {"series 2 1 - 0 100\naxis 1 reversed 1", 0, 100, 10, 1000, 0, 0, 1000, 1000},
        {"series 2 1 - 50 7", 0, 100, 10, 1000, 0, 5, 0, 0},             // past the values: 0
    };
    for (const auto& c : cases) {
        Plot p(engine(), c.spec, false);
        scale(p, c.min, c.max, c.s, c.length);
        double base = -1;
        EXPECT_DOUBLE_EQ(dataValue()(p.get(), c.series, c.category, 0, &base), c.pos) << c.spec << " " << c.category;
        EXPECT_DOUBLE_EQ(base, c.base) << c.spec;
    }
}

TEST(GetDataValue, StackedAndPercent) {
    // Three bar series at one category: 10, -5, 20.
    const char* bars = "series 2 1 - 10\nseries 2 1 - -5\nseries 2 1 - 20";
    auto run = [&](const std::string& spec, int series, int grouping, double* base) {
        Plot p(engine(), spec, false);
        engine().fn<int (*)(GraphPlot*)>("SetPlotFlags")(p.get());
        scale(p, -100, 100, 1, 200);
        return dataValue()(p.get(), series, 0, grouping, base);
    };
    double base;
    EXPECT_DOUBLE_EQ(run(bars, 2, 1, &base), 130);  // end 30
    EXPECT_DOUBLE_EQ(base, 110);                    // base 10
    EXPECT_DOUBLE_EQ(run(bars, 1, 1, &base), 95);   // end -5
    EXPECT_DOUBLE_EQ(base, 100);                    // base 0
    std::string areasStacked = std::string(bars) + "\ngroup area 1";
    EXPECT_DOUBLE_EQ(run(areasStacked, 2, 1, &base), 125);  // all values summed with their signs
    EXPECT_DOUBLE_EQ(base, 105);
    const char* percent = "series 2 1 - 1\nseries 2 1 - 1\nseries 2 1 - 2";
    EXPECT_DOUBLE_EQ(run(percent, 2, 2, &base), 200);  // 100 and 50
    EXPECT_DOUBLE_EQ(base, 150);
    const char* zeros = "series 2 1 - 0\nseries 2 1 - 0";
    EXPECT_DOUBLE_EQ(run(zeros, 1, 2, &base), 100);  // a category summing to 0 maps to value 0
    EXPECT_DOUBLE_EQ(base, 100);
    // Lines of 3-D charts stack the absolute values of their predecessors.
    EXPECT_DOUBLE_EQ(run("type 4\nseries 0 1 - -10\nseries 0 1 - 5", 1, 1, &base), 115);
    // A stock price series is raised by a third of the axis; volume is not.
    {
        Plot p(engine(), "type 8\nstock 1 0\nseries 11 1 - 50\nseries 12 1 - 50", false);
        scale(p, 0, 100, 1, 300);
        EXPECT_DOUBLE_EQ(dataValue()(p.get(), 0, 0, 0, &base), 150);
        EXPECT_DOUBLE_EQ(dataValue()(p.get(), 1, 0, 0, &base), 50);
    }
    // Reversed, each part turns within itself: prices over the upper two
    // thirds, volume over the lowest third.
    {
        Plot p(engine(), "type 8\nstock 1 0\nseries 11 1 - 0 100 25\nseries 12 3 - 0 30 10\naxis 1 reversed 1\n"
                         "axis 3 reversed 1", false);
        scale(p, 0, 100, 2, 300);  // prices: 200 world units
        p.get()->secondMin = 0, p.get()->secondMax = 30, p.get()->secondScale = 100.0 / 30;  // volume: 100
        const double want[2][3] = {{300, 100, 250}, {100, 0, 100 - 10 * 100.0 / 30}};
        for (int s = 0; s < 2; ++s)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(dataValue()(p.get(), s, c, 0, &base), want[s][c], 1e-9) << s << " " << c;
    }
}

// Stacked sums kept per category agree with the series walk of the exported
// GetStackedData for another axis or kind.
TEST(GetDataValue, SumsAgreeWithTheWalk) {
    std::string spec;
    for (int s = 0; s < 12; ++s) {
        spec += "series 1 1 -";
        for (int c = 0; c < 7; ++c) {
            spec += ' ';  // piece by piece: GCC 12 at -O3 warns falsely on " " + std::string
            spec += std::to_string(((s * 7 + c * 3) % 11) - 5);
        }
        spec += "\n";
    }
    Plot p(engine(), spec + "group area 0", false);
    auto stacked = engine().fn<double (*)(GraphPlot*, int, int, int, int)>("GetStackedData");
    for (int s = 0; s < 12; ++s)
        for (int c = 0; c < 7; ++c) {
            double want = 0, own = double(((s * 7 + c * 3) % 11) - 5);
            want = own;
            for (int t = 0; t < s; ++t) {
                double w = double(((t * 7 + c * 3) % 11) - 5);
                if ((w >= 0) == (own >= 0)) want += w;
            }
            EXPECT_DOUBLE_EQ(stacked(p.get(), s, c, 1, 1), want) << s << " " << c;
            EXPECT_DOUBLE_EQ(stacked(p.get(), s, c, 3, 1), own) << s << " " << c;  // nothing else on axis 3
        }
}

TEST(Bars, CategoryStep) {
    auto step = engine().fn<int (*)(GraphPlot*)>("GetNumOfCategoryStep");
    const struct {
        int categories, series, step;
    } cases[] = {{300, 5, 2}, {1000, 1, 1}, {1001, 1, 2}, {200, 5, 1}, {2002, 1, 3}, {100000, 100000, 9990010}};
    for (const auto& c : cases) {
        Plot p(engine(), "series 2 1 - 1", false);
        p.chart()->categoryCount = c.categories;
        p.chart()->seriesCount = c.series;
        EXPECT_EQ(step(p.get()), c.step) << c.categories << " x " << c.series;
        p.chart()->seriesCount = 1;
        p.chart()->categoryCount = 1;
    }
}

TEST(Bars, ShapesAndModes) {
    const struct {
        const char* spec;
        const char* call;
        size_t count;
        uint32_t modeAfterPlot;
    } cases[] = {
        {"series 2 1 - 1 2 3", "AddPrism n=4", 3, 0},
        {"series 2 0 - 1 2 3", "AddPrism n=4", 3, 2},         // horizontal bars
        {"type 4\nseries 2 1 - 1 2 3", "AddPrism n=4", 3, 1},
        {"bars 0 150 1 0\nseries 2 1 - 1 2 3", "AddCylinder", 3, 0},
        {"bars 0 150 4 0\nseries 2 1 - 1 2 3", "AddPyramid n=5", 3, 0},
        {"bars 0 150 2 0\nseries 2 1 - 1 2 3", "AddCone n=5", 3, 0},
        {"group bar 3\nseries 2 1 - 1 2 3", "AddPrism n=4", 0, 0},  // an unknown grouping draws nothing
        {"series 2 1 - 0 2 3", "AddPrism n=4", 2, 0},               // an empty column is not drawn
        {"series 2 0 - 0 2 3", "AddPrism n=4", 3, 2},               // an empty horizontal bar is
    };
    for (const auto& c : cases) {
        Plot p(engine(), c.spec);
        size_t before = p.calls("AddPrism n=4").size();
        p.drain();
        std::string call = c.call;
        size_t after = p.calls(call).size() - (call == "AddPrism n=4" ? before : 0);
        EXPECT_EQ(after, c.count) << c.spec;
        EXPECT_EQ(p.get()->worldModeAfterPlot, c.modeAfterPlot) << c.spec;
        EXPECT_EQ(p.get()->plotted, 1u) << c.spec;
    }
}

TEST(Bars, StackedPyramidsAreSlicedIntoOnePyramid) {
    Plot p(engine(), "group bar 1\nbars 0 0 4 0\nseries 2 1 - 2 4\nseries 2 1 - 3 1\nseries 2 1 - 5 5");
    p.drain();
    std::vector<std::string> pyramids = p.calls("AddPyramid");
    ASSERT_EQ(pyramids.size(), 6u);
    // Per category: the top series first as a pyramid to the apex, the two
    // below it as frusta.
    EXPECT_EQ(field(pyramids[0], "n"), 5);
    EXPECT_EQ(field(pyramids[1], "n"), 5);
    for (size_t i = 2; i < 6; ++i) EXPECT_EQ(field(pyramids[i], "n"), 8) << pyramids[i];
    EXPECT_EQ(p.get()->stackBottoms, nullptr);  // freed after the bars
    // Without the records (series in the other order) each bar is a whole pyramid.
    Plot reversed(engine(), "group bar 1\nbars 0 0 4 0\nseries 2 1 - 2 4\nseries 2 1 - 3 1\nseries 2 1 - 5 5", false);
    reversed.chart()->seriesOrder = 1;
    reversed.define();
    reversed.drain();
    for (const std::string& l : reversed.calls("AddPyramid")) EXPECT_EQ(field(l, "n"), 5) << l;
}

// The crossings of an area stand on its base line, where the categories of
// its piece meet the base, also in a stock chart whose prices stand above
// the volume part.
TEST(Areas, CrossingsStandOnTheBase) {
    for (const char* head : {"type 0\n", "type 8\nstock 1 0\n", "type 8\nstock 1 0\naxis 1 reversed 1\n",
                             "type 8\nstock 0 0\naxis 1 reversed 1\n"}) {
        std::string spec = std::string(head) + "series 1 1 - 5 -5 5\nseries 12 3 - 10 20 30\n";
        Plot p(engine(), spec);
        size_t before = p.calls("AddPrism").size();
        p.drain();
        std::vector<std::string> prisms = p.calls("AddPrism");
        ASSERT_GE(prisms.size(), before + 3) << spec;
        const double P = p.get()->categoryWidth;
        for (size_t i = before; i < before + 3; ++i) {
            std::vector<double> crossings, categories;
            for (size_t at = prisms[i].find('('); at != std::string::npos; at = prisms[i].find('(', at + 1)) {
                double x, y, z;
                if (sscanf(prisms[i].c_str() + at, "(%lf,%lf,%lf)", &x, &y, &z) != 3) continue;
                double slot = x / P - 0.5;
                (std::fabs(slot - std::round(slot)) > 1e-6 ? crossings : categories).push_back(y);
            }
            for (double y : crossings) {
                bool onBase = false;
                for (double b : categories) onBase = onBase || std::fabs(b - y) < 1e-3;
                EXPECT_TRUE(onBase) << spec << prisms[i];
            }
        }
    }
}

TEST(Areas, CutWhereTheValuesCrossTheBase) {
    Plot p(engine(), "series 1 1 - 5 -5 5");
    size_t before = p.calls("AddPrism").size();
    p.drain();
    std::vector<std::string> prisms = p.calls("AddPrism");
    ASSERT_EQ(prisms.size(), before + 3);
    EXPECT_EQ(field(prisms[before], "n"), 4);
    EXPECT_EQ(field(prisms[before + 1], "n"), 6);
    EXPECT_EQ(field(prisms[before + 2], "n"), 4);
    // Cuts at x = 100 and 200 for a category width of 100.
    EXPECT_NE(prisms[before].find("(100,"), std::string::npos) << prisms[before];
    EXPECT_NE(prisms[before + 2].find("(200,"), std::string::npos) << prisms[before + 2];
    // Stacked areas and one category are never cut.
    for (const char* spec : {"group area 1\nseries 1 1 - 5 -5 5", "series 1 1 - 5"}) {
        Plot q(engine(), spec);
        size_t b = q.calls("AddPrism").size();
        q.drain();
        EXPECT_EQ(q.calls("AddPrism").size(), b + 1) << spec;
    }
}

TEST(Areas, StackedFlags) {
    Plot p(engine(), "group area 1\nseries 1 1 - 1 2\nseries 1 1 - 1 2\nseries 1 1 - 1 2");
    size_t before = p.calls("AddPrism").size();
    p.drain();
    std::vector<std::string> prisms = p.calls("AddPrism");
    ASSERT_EQ(prisms.size(), before + 3);
    // Drawn from the last series to the first: positions 2, 1, 0.
    EXPECT_NE(prisms[before].find("flags=0,1"), std::string::npos);
    EXPECT_NE(prisms[before + 1].find("flags=1,1"), std::string::npos);
    EXPECT_NE(prisms[before + 2].find("flags=1,0"), std::string::npos);
}

TEST(Lines, DepthAndMarkers) {
    const struct {
        const char* spec;
        bool ribbon, marker;
    } cases[] = {{"series 0 1 - 1 2 3", false, true}, {"type 4\nseries 0 1 - 1 2 3", true, false}};
    for (const auto& c : cases) {
        Plot p(engine(), c.spec);
        size_t before = p.calls("AddPolyline").size();
        p.drain();
        std::vector<std::string> lines = p.calls("AddPolyline");
        ASSERT_EQ(lines.size(), before + 1) << c.spec;
        EXPECT_EQ(field(lines.back(), "n"), 3);
        EXPECT_EQ(field(lines.back(), "depth") != 0, c.ribbon) << lines.back();
        EXPECT_EQ(field(lines.back(), "marker") == 1, c.marker) << lines.back();
    }
    Plot bubbles(engine(), "type 10\nseries 0 1 - 1 2 3", false);
    bubbles.define();
    EXPECT_EQ(engine().fn<int (*)(GraphPlot*, int, double)>("ProcessLineSeries")(bubbles.get(), 0, 0), 0);
}

TEST(Scatter, OneXSeriesPairsWithEveryY) {
    Plot p(engine(), "series 4 1 - 1 2 3 4\nseries 5 1 - 1 2 3 4\nseries 5 1 - 2 3 4 5\nseries 5 1 - 3 4 5 1e-323");
    size_t before = p.calls("AddPolyline").size();
    p.drain();
    std::vector<std::string> lines = p.calls("AddPolyline");
    ASSERT_EQ(lines.size(), before + 3);
    // From the third Y series to the first, at z = 2, 1, 0; the missing point is left out.
    EXPECT_EQ(field(lines[before], "n"), 3);
    EXPECT_NE(lines[before].find(",2)"), std::string::npos) << lines[before];
    EXPECT_NE(lines[before + 2].find(",0)"), std::string::npos) << lines[before + 2];
    EXPECT_EQ(field(lines[before + 1], "n"), 4);
}

TEST(Scatter, MoreXThanYSeriesMakesOnePairPerY) {
    Plot p(engine(), "series 4 1 - 1 2\nseries 4 1 - 2 3\nseries 4 1 - 3 4\nseries 4 1 - 4 5\nseries 5 1 - 1 2");
    size_t before = p.calls("AddPolyline").size();
    p.drain();
    EXPECT_EQ(p.calls("AddPolyline").size(), before + 1);
}

TEST(Bubbles, OldBubbleRadii) {
    Plot p(engine(), "series 4 1 - 1 2 3\nseries 5 1 - 1 2 3\nseries 6 1 - 1 4 2", false);
    p.define();
    GraphPlot* g = p.get();
    g->primaryMajor = 2, g->primaryScale = 100, g->secondMajor = 1, g->secondScale = 300;
    auto bubbles = engine().fn<int (*)(GraphPlot*)>("ProcessBubbleChart");
    EXPECT_EQ(bubbles(g), 1);
    std::vector<int32_t> radii;
    for (const Obj& o : p.plotList())
        if (o.id == circleObjID) radii.push_back(o.radius);
    EXPECT_EQ(radii, (std::vector<int32_t>{50, 200, 100}));
    // Without a positive bubble nothing is drawn.
    Plot flat(engine(), "series 4 1 - 1 2\nseries 5 1 - 1 2\nseries 6 1 - 0 -3", false);
    flat.define();
    size_t n = flat.plotList().size();
    EXPECT_EQ(bubbles(flat.get()), 1);
    EXPECT_EQ(flat.plotList().size(), n);
}

// A value a series does not hold reads as 0: where 0 lies off its axis the
// point is left out, as a value past the axis is, instead of being drawn
// off the plot (or held to its edge).
TEST(Scatter, ValuesPastASeriesEndAreLeftOutWhereZeroIsOffTheAxis) {
    const struct {
        const char* spec;
        long long points, circles;
    } cases[] = {
        {"series 4 1 - 8.4 9.1\nseries 5 1 - 1 2 3 4", 2, -1},          // X from 8 to 10
        {"series 4 1 - 1 2 3 4\nseries 5 1 - 50 60", 2, -1},            // Y from 40 to 70
        {"series 4 1 - -5 5 6 7\nseries 5 1 - -5 3", 4, -1},            // Y from -6 to 4 holds 0
        {"series 4 1 - 8.4\nseries 5 1 - 1 2 3\nseries 6 1 - 1 2 3", -1, 1},
        {"series 4 1 - 8.4 9.6 8.8\nseries 5 1 - 1 2 3\nseries 6 1 - 1 2 3", -1, 3},
    };
    for (const auto& c : cases) {
        Plot p(engine(), c.spec);
        size_t before = p.calls("AddPolyline").size();
        std::vector<Obj> drawn = p.drain();
        if (c.points >= 0) {
            std::vector<std::string> lines = p.calls("AddPolyline");
            ASSERT_EQ(lines.size(), before + 1) << c.spec;
            EXPECT_EQ(field(lines[before], "n"), c.points) << c.spec;
        }
        if (c.circles >= 0) {
            GraphViewRect v{};
            p.get()->fpGetExtent(p.get(), 1, &v);
            long long circles = 0;
            for (const Obj& o : drawn) {
                if (o.id != circleObjID) continue;
                ++circles;
                EXPECT_GE(o.centre.x, v.x) << c.spec;
                EXPECT_LE(o.centre.x, v.x + v.width) << c.spec;
            }
            EXPECT_EQ(circles, c.circles) << c.spec;
        }
    }
}

TEST(Bubbles, NewBubblesThroughTheWorld) {
    Plot p(engine(), "type 10\nseries 0 1 - 5 -3\nseries 0 1 - 7 8", false);
    p.define();
    p.get()->primaryScale = 2.3;
    p.get()->primaryMin = 0;
    auto bubbles = engine().fn<int (*)(GraphPlot*)>("ProcessNewBubbleChart");
    EXPECT_EQ(bubbles(p.get()), 1);
    std::vector<std::string> calls = p.calls("AddBubble");
    ASSERT_EQ(calls.size(), 4u);
    // 40 value units (92 world units) would be wider than a category: the
    // radius stops at a quarter of the category width (200 for two series),
    // and below the room the view leaves around the bubble.
    for (const std::string& l : calls) {
        EXPECT_LE(field(l, "radius"), 50);
        EXPECT_GT(field(l, "radius"), 0);
    }
    EXPECT_NE(calls[2].find(",0,0)"), std::string::npos) << calls[2];  // below the minimum: y = 0
    // A small scale keeps its 40 value units (20); values that are not numbers
    // are left out.
    Plot small(engine(), "type 10\nseries 0 1 - 5 nan\nseries 0 1 - inf 8", false);
    small.define();
    small.get()->primaryScale = 0.5;
    EXPECT_EQ(bubbles(small.get()), 1);
    calls = small.calls("AddBubble");
    ASSERT_EQ(calls.size(), 2u);
    for (const std::string& l : calls) {
        EXPECT_LE(field(l, "radius"), 20);
        EXPECT_GT(field(l, "radius"), 0);
    }
}

TEST(Stock, TicksBarsAndLines) {
    const char* prices = "type 8\nstock 1 0\nseries 9 1 - 10 12\nseries 8 1 - 20 22\nseries 10 1 - 12 20\n"
                         "series 11 1 - 18 14\nseries 12 3 - 100 200\n";
    Plot p(engine(), prices);
    size_t lines = p.calls("AddPolyline").size(), prisms = p.calls("AddPrism").size();
    p.drain();
    // Per category: a volume bar, a high-low line, an open and a close tick.
    EXPECT_EQ(p.calls("AddPrism").size() - prisms, 2u);
    EXPECT_EQ(p.calls("AddPolyline").size() - lines, 6u);
    Plot upDown(engine(), std::string(prices) + "stock 1 1");
    prisms = upDown.calls("AddPrism").size();
    lines = upDown.calls("AddPolyline").size();
    upDown.drain();
    EXPECT_EQ(upDown.calls("AddPrism").size() - prisms, 4u);  // volume bars and up-down bars
    EXPECT_EQ(upDown.calls("AddPolyline").size() - lines, 2u);
    Plot noClose(engine(), "type 8\nseries 9 1 - 10\nseries 8 1 - 20\nseries 10 1 - 12");
    lines = noClose.calls("AddPolyline").size();
    noClose.drain();
    EXPECT_EQ(noClose.calls("AddPolyline").size() - lines, 1u);  // the high-low line only
}

}  // namespace
