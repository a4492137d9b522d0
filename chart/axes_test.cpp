// Axes, tick marks and labels as the plot list and the world's call log show
// them after the define-view operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "chart/testing/plot_fixture.h"

namespace {

using charttest::engine;
using charttest::Obj;
using charttest::Plot;


// The objects one axis put on the plot list: its tick attribute starts it,
// the next tick attribute starts the next axis.
struct AxisObjects {
    int ticks = 0;
    std::vector<Obj> labels;  // their text starts
    std::vector<std::string> texts;
};

std::vector<AxisObjects> axesOf(const std::vector<Obj>& list) {
    std::vector<AxisObjects> axes;
    for (size_t i = 0; i < list.size(); ++i) {
        const Obj& o = list[i];
        if (o.id == polylineAttObjID) {
            axes.emplace_back();
            continue;
        }
        if (axes.empty()) continue;
        if (o.id == polylineObjID) ++axes.back().ticks;
        if (o.id == textStartObjID) axes.back().labels.push_back(o);
        if (o.id == textStringObjID) axes.back().texts.push_back(o.text);
    }
    return axes;
}

TEST(Axes, ValueAxisTicksAndLabels) {
    const struct {
        const char* spec;
        int ticks, labels;
    } cases[] = {
        {"series 2 1 - 3 47", 6, 6},                              // 0 to 50 by 10
        {"series 2 1 - 3 47\naxis 1 minor 5 ticks 2 2", 11, 6},   // minor ticks at 5: R = 2
        {"series 2 1 - 3 47\naxis 1 skip 1", 6, 3},
        {"series 2 1 - 3 47\naxis 1 skip -1", 6, 0},              // no labels, ticks remain
        {"series 2 1 - 3 47\naxis 1 skip -7", 6, 0},              // a skip below -1 is -1
        {"series 2 1 - 3 47\naxis 1 labels 1", 6, 0},
        {"series 2 1 - 3 47\naxis 1 ticks 0 0", 0, 6},
        {"series 2 1 - 3e-12 47e-12\naxis 1 ticks 2 2", 11, 6},  // minor ticks at 5e-12: still R = 2
        {"series 2 1 - 1e-300", 0, 0},                             // an axis without positions
        {"series 2 1 - 1e-300\naxis 1 skip 1", 0, 0},              // whatever its label step
    };
    for (const auto& c : cases) {
        Plot p(engine(), c.spec);
        std::vector<AxisObjects> axes = axesOf(p.plotList());
        ASSERT_GE(axes.size(), 2u) << c.spec;
        EXPECT_EQ(axes[0].ticks, c.ticks) << c.spec;
        EXPECT_EQ(axes[0].labels.size(), size_t(c.labels)) << c.spec;
    }
    Plot p(engine(), "series 2 1 - 3 47");
    std::vector<std::string> want{"0", "10", "20", "30", "40", "50"};
    EXPECT_EQ(axesOf(p.plotList())[0].texts, want);
    Plot small(engine(), "series 2 1 - 3e-12 47e-12\naxis 1 ticks 2 2");
    want = {"0", "1.0E-11", "2.0E-11", "3.0E-11", "4.0E-11", "5.0E-11"};
    EXPECT_EQ(axesOf(small.plotList())[0].texts, want);
}

// User bounds that are not a whole number of major steps apart: the ticks
// stand at whole steps from the minimum, none past the axis end, and each
// label stands at its value.
TEST(Axes, UserBoundsBetweenSteps) {
    const struct {
        const char* bounds;
        double min, max, major;
        int ticks;
    } cases[] = {
        {"min 2.02 max 12.84 major 2", 2.02, 12.84, 2, 6},
        {"min 0 max 11.2 major 2", 0, 11.2, 2, 6},
        {"min 0 max 10 major 2", 0, 10, 2, 6},
        {"min -3 max 4.5 major 1", -3, 4.5, 1, 8},
    };
    for (const auto& c : cases) {
        std::string spec = std::string("series 2 1 - 1 2 3\naxis 1 ") + c.bounds + "\n";
        Plot p(engine(), spec);
        const GraphViewRect& r = p.get()->plotRect;
        std::vector<AxisObjects> axes = axesOf(p.plotList());
        ASSERT_GE(axes.size(), 2u) << spec;  // the value axis first
        EXPECT_EQ(axes[0].ticks, c.ticks) << spec;
        ASSERT_EQ(axes[0].labels.size(), size_t(c.ticks)) << spec;
        for (size_t i = 0; i < axes[0].labels.size(); ++i) {
            const Obj& l = axes[0].labels[i];
            double centre = (double(l.box[1]) + l.box[3]) / 2;
            double want = r.y + double(i) * c.major / (c.max - c.min) * r.height;
            EXPECT_NEAR(centre, want, 2) << spec << " label " << i;
            EXPECT_LE(centre, r.y + r.height + 2) << spec << " label " << i;
        }
    }
}

TEST(Axes, CategoryAxisLabelsAtTheCentres) {
    Plot p(engine(), "series 2 1 - 1 2 3 4");
    std::vector<AxisObjects> axes = axesOf(p.plotList());
    ASSERT_EQ(axes.size(), 2u);
    EXPECT_EQ(axes[1].ticks, 4);
    EXPECT_EQ(axes[1].texts, (std::vector<std::string>{"1", "2", "3", "4"}));
    // Category centres, one category width apart, along the bottom.
    GraphPlot* g = p.get();
    double step = double(g->plotRect.width) / 4;
    for (size_t i = 0; i < 4; ++i) {
        const Obj& l = axes[1].labels[i];
        double centre = (l.box[0] + l.box[2]) / 2.0;
        EXPECT_NEAR(centre, g->plotRect.x + (i + 0.5) * step, 2) << i;
        EXPECT_LT(l.box[1], g->plotRect.y);  // below the plot area
    }
    // Four category grid lines through the centres.
    Plot grid(engine(), "series 2 1 - 1 2 3 4\naxis 0 grid 1 0");
    EXPECT_EQ(grid.calls("AddPolyline").size() - p.calls("AddPolyline").size(), 4u);
}

// The category axis steps by its categories whatever the value scale: values
// too small for the value axis to step by leave its ticks and labels.
TEST(Axes, CategoryAxisOfTinyValues) {
    for (const char* values : {"1e-25 3e-25 2e-25", "1e-300 0 0", "0 0 0"}) {
        Plot p(engine(), std::string("category A\ncategory B\ncategory C\nseries 2 1 - ") + values);
        std::vector<AxisObjects> axes = axesOf(p.plotList());
        ASSERT_EQ(axes.size(), 2u) << values;
        EXPECT_EQ(axes[1].ticks, 3) << values;
        EXPECT_EQ(axes[1].texts, (std::vector<std::string>{"A", "B", "C"})) << values;
    }
}

TEST(Axes, NamedCategoriesAreAllLabelled) {
    Plot p(engine(), "category Alpha\ncategory Beta\ncategory Gamma\nseries 2 1 - 1 2 3\naxis 0 skip 1");
    std::vector<AxisObjects> axes = axesOf(p.plotList());
    EXPECT_EQ(axes[1].texts, (std::vector<std::string>{"Alpha", "Gamma"}));
    Plot unnamed(engine(), "series 2 1 - 1 2 3 4 5\naxis 0 skip 1");
    EXPECT_EQ(axesOf(unnamed.plotList())[1].texts, (std::vector<std::string>{"1", "3", "5"}));
}

// Labels wider than their spacing: on a value axis along the bottom with a
// spacing of 30 and labels 70 wide, every third label and tick remain.
TEST(Axes, OverlappingLabelsAreThinned) {
    // Horizontal bars put the value axis along the bottom; a label font of
    // em height 63 gives the two-digit labels (digits 0.556 em) a width of 70.
    std::string base = "series 2 0 - 3 47\naxis 0 ticks 2 0\n";
    auto spec = [&](int width) { return base + "view 0 0 " + std::to_string(width) + " 2000\n"; };
    int width = 2000;
    {
        Plot probe(engine(), spec(width), false);
        probe.chart()->axes[0].labelFont.lfHeight = -63;
        probe.define();
        width += 150 - probe.get()->plotRect.width;  // a plot 150 wide: spacing 30 for 0..50
    }
    Plot p(engine(), spec(width), false);
    p.chart()->axes[0].labelFont.lfHeight = -63;
    p.define();
    ASSERT_EQ(p.get()->plotRect.width, 150);
    EXPECT_EQ(p.get()->primaryLabelSize.width, 70);
    AxisObjects value = axesOf(p.plotList())[0];
    EXPECT_EQ(value.ticks, 2);
    EXPECT_EQ(value.texts, (std::vector<std::string>{"0", "30"}));
}

TEST(Axes, ViewAngles) {
    auto fold = [](int rotation) {
        Plot p(engine(), std::string("type 3\nangles ") + std::to_string(rotation) + " 10 0\nseries 2 1 - 1");
        return p.get()->rotation;
    };
    const int cases[][2] = {{-30, 30}, {400, 40}, {135, 45}, {200, 20}, {300, 60}, {360, 0}, {90, 90}};
    for (const auto& c : cases) EXPECT_EQ(fold(c[0]), c[1]) << c[0];
    Plot persp(engine(), "type 4\nangles 20 15 0\nseries 2 1 - 1");
    EXPECT_NE(persp.calls("SetView")[0].find("distance=2147483647"), std::string::npos);
    Plot flat(engine(), "type 0\nangles 20 15 30\nseries 2 1 - 1");
    EXPECT_NE(flat.calls("SetView")[0].find("rotation=0 elevation=0 distance=0"), std::string::npos);
}

// Seen from below, the horizontal and depth axes draw nothing and no floor is drawn.
TEST(Axes, ThreeDSeenFromBelow) {
    Plot above(engine(), "type 4\nangles 20 15 30\nseries 2 1 - 1 2\nseries 2 1 - 3 4");
    Plot below(engine(), "type 4\nangles 20 -15 30\nseries 2 1 - 1 2\nseries 2 1 - 3 4");
    EXPECT_LT(axesOf(below.plotList()).size(), axesOf(above.plotList()).size());
    auto sweeps = [](const Plot& p) {
        size_t n = 0;
        for (const std::string& l : p.calls("AddPolyline")) n += charttest::field(l, "depth") != 0;
        return n;
    };
    EXPECT_EQ(sweeps(above), 2u);  // side wall and floor
    EXPECT_EQ(sweeps(below), 1u);  // the side wall only
}

TEST(Layout, MarginsAndPlotArea) {
    // Nothing to measure: margins of 5 on every side.
    Plot bare(engine(), "view 100 200 3000 2000\nseries 2 1 - 1 2\naxis 0 labels 1\naxis 1 labels 1");
    const GraphViewRect& r = bare.get()->plotRect;
    EXPECT_EQ(r.x, 105);
    EXPECT_EQ(r.y, 205);
    EXPECT_EQ(r.width, 2990);
    EXPECT_EQ(r.height, 1990);
    Plot square(engine(), "view 0 0 7200 4320 square\nseries 2 1 - 1 2");
    EXPECT_EQ(square.get()->plotRect.width, square.get()->plotRect.height);
    GraphViewRect extent{};
    square.get()->fpGetExtent(square.get(), 1, &extent);
    EXPECT_EQ(extent.width, 7200);
    EXPECT_EQ(extent.square, 1);
    Plot before(engine(), "series 2 1 - 1 2", false);
    GraphViewRect zero{1, 1, 1, 1, 1, 1};
    before.get()->fpGetExtent(before.get(), 0, &zero);
    EXPECT_EQ(zero.x | zero.y | zero.width | zero.height | zero.square, 0);
}

TEST(Layout, StaggeredCategoryNames) {
    std::string names;
    for (int i = 0; i < 12; ++i) names += "category A-long-category-name\n";
    Plot p(engine(), names + "series 2 1 - 1 2 3 4 5 6 7 8 9 10 11 12");
    EXPECT_EQ(p.get()->staggered, 1u);
    // The second row sits one text height below the first.
    std::vector<AxisObjects> axes = axesOf(p.plotList());
    const std::vector<Obj>& l = axes[1].labels;
    ASSERT_GE(l.size(), 2u);
    int h = l[0].box[1] - l[0].box[3];
    EXPECT_EQ(l[0].box[3] - l[1].box[3], h);
    Plot narrow(engine(), "category A\ncategory B\nseries 2 1 - 1 2");
    EXPECT_EQ(narrow.get()->staggered, 0u);
}

TEST(Coordinates, InterceptLineAtZero) {
    Plot negative(engine(), "series 2 1 - -12 47");
    Plot positive(engine(), "series 2 1 - 12 47");
    Plot log(engine(), "series 2 1 - 1 47\naxis 1 scale 1");
    auto lineAtts = [](const Plot& p) {
        size_t n = 0;
        for (const Obj& o : p.plotList()) n += o.id == polylineAttObjID;
        return n;
    };
    EXPECT_EQ(lineAtts(negative), lineAtts(positive) + 1);
    EXPECT_EQ(lineAtts(log), lineAtts(positive));
    // The intercept line stands at value 0: 20 of the 70 units above the minimum.
    GraphPlot* g = negative.get();
    double at = 20 * g->primaryScale;
    bool found = false;
    for (const std::string& l : negative.calls("AddPolyline"))
        found = found || l.find(std::string("(0,") + std::to_string(int(at))) != std::string::npos;
    EXPECT_TRUE(found);
}

// A tiny major unit would make millions of grid lines and ticks: the counts
// stop at the axis length in plot units.
TEST(Coordinates, TinyMajorUnitIsCapped) {
    Plot p(engine(), "series 2 1 - 3 47\naxis 1 major 1e-9 minor 1e-9 grid 1 1 ticks 2 2");
    size_t lines = p.calls("AddPolyline").size();
    EXPECT_LE(lines, size_t(3 * 7200 + 100));
    size_t ticks = 0;
    for (const Obj& o : p.plotList()) ticks += o.id == polylineObjID;
    EXPECT_LE(ticks, size_t(2 * 7200 + 100));
}

}  // namespace
