// Axis scaling through the plug-in's exported operations: nice numbers, the
// bounds of value axes, percent and logarithmic axes, stacked extremes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "chart/testing/plot_fixture.h"

namespace {

using charttest::engine;
using charttest::Plot;


TEST(NiceNumber, TableOfRanges) {
    auto nice = engine().fn<double (*)(double)>("GetNiceNumber");
    ASSERT_NE(nice, nullptr);
    const struct {
        double range, step;
    } cases[] = {{100, 20}, {35, 5}, {90, 20}, {1, 0.2}, {0.75, 0.1}, {47, 10}, {59, 10}, {8, 1}, {1.6, 0.2}};
    for (const auto& c : cases) EXPECT_NEAR(nice(c.range), c.step, c.step * 1e-12) << c.range;
}

// The step is the smallest of 1, 2 and 5 times a power of ten that divides the
// range into at most eight intervals.
TEST(NiceNumber, SmallestStepOfAtMostEightIntervals) {
    auto nice = engine().fn<double (*)(double)>("GetNiceNumber");
    std::mt19937_64 rng(24);
    std::uniform_real_distribution<double> exponent(-12, 12);
    for (int i = 0; i < 20000; ++i) {
        double x = std::pow(10.0, exponent(rng));
        double best = 0;
        for (int k = -14; k <= 13 && best == 0; ++k)
            for (double m : {1.0, 2.0, 5.0}) {
                double step = m * std::pow(10.0, k);
                if (x / step <= 8 * (1 + 1e-12)) {
                    best = step;
                    break;
                }
            }
        ASSERT_NEAR(nice(x), best, best * 1e-9) << x;
    }
    EXPECT_GT(nice(std::nan("")), 0);
    EXPECT_GT(nice(-5), 0);
    EXPECT_TRUE(std::isfinite(nice(INFINITY)));
}

struct Bounds {
    double lo, hi, major, minor;
};

Bounds bounds(Plot& p, int axis) {
    GraphPlot* g = p.get();
    bool primary = g->xyChart ? axis == 1 : axis != 3;
    return primary ? Bounds{g->primaryMin, g->primaryMax, g->primaryMajor, g->primaryMinor}
                   : Bounds{g->secondMin, g->secondMax, g->secondMajor, g->secondMinor};
}

TEST(SetBoundData, LinearPercentAndLogarithmicAxes) {
    auto setBounds = engine().fn<int (*)(GraphPlot*, int, double, double)>("SetBoundData");
    ASSERT_NE(setBounds, nullptr);
    const struct {
        const char* spec;
        int axis;
        double max, min;
        int result;
        Bounds want;
    } cases[] = {
        {"series 2 1 - 3 47", 1, 47, 3, 1, {0, 50, 10, 5}},
        {"series 2 1 - -12 47", 1, 47, -12, 1, {-20, 50, 10, 5}},
        {"series 2 1 - 5\naxis 1 major 10", 1, 50, 0, 1, {0, 60, 10, 5}},  // headroom above a round maximum
        {"series 2 1 - 1\naxis 1 minor 2", 1, 9, 0, 1, {0, 12, 4, 2}},
        {"series 2 1 - 5 50\naxis 1 scale 2", 1, 50, 5, 1, {0, 100, 20, 10}},
        {"series 2 1 - -5 50\naxis 1 scale 2", 1, 50, -5, 1, {-100, 100, 40, 20}},
        {"series 2 1 - 5 50\ngroup bar 2", 1, 50, 5, 1, {0, 100, 20, 10}},
        {"series 2 1 - 1 1000\naxis 1 scale 1", 1, 1000, 1, 1, {0, 4, 1, 1}},
        {"series 2 3 - 3 47", 3, 47, 3, 1, {0, 50, 10, 5}},
        {"series 2 1 - 3 47\naxis 1 min 5 max 45", 1, 45, 5, 1, {5, 45, 10, 5}},
    };
    for (const auto& c : cases) {
        Plot p(engine(), c.spec, false);
        EXPECT_EQ(setBounds(p.get(), c.axis, c.max, c.min), c.result) << c.spec;
        Bounds b = bounds(p, c.axis);
        EXPECT_DOUBLE_EQ(b.lo, c.want.lo) << c.spec;
        EXPECT_DOUBLE_EQ(b.hi, c.want.hi) << c.spec;
        EXPECT_DOUBLE_EQ(b.major, c.want.major) << c.spec;
        EXPECT_DOUBLE_EQ(b.minor, c.want.minor) << c.spec;
    }
}

TEST(SetBoundData, LogarithmicAxisRefusesWhatItCannotTake) {
    auto setBounds = engine().fn<int (*)(GraphPlot*, int, double, double)>("SetBoundData");
    for (auto mm : {std::pair{0.0, 0.0}, std::pair{-5.0, 1.0}, std::pair{100.0, -1.0}}) {
        Plot p(engine(), "series 2 1 - 1\naxis 1 scale 1", false);
        p.get()->primaryMax = 77;
        EXPECT_EQ(setBounds(p.get(), 1, mm.first, mm.second), 0);
        EXPECT_EQ(p.get()->primaryMax, 77);  // the scale stays as it was
    }
    // The whole pass refuses it too.
    Plot p(engine(), "series 2 1 - -3 5\naxis 1 scale 1", false);
    auto setData = engine().fn<int (*)(GraphPlot*)>("SetDataAxisValue");
    auto flags = engine().fn<int (*)(GraphPlot*)>("SetPlotFlags");
    flags(p.get());
    EXPECT_EQ(setData(p.get()), 0);
}

TEST(SetBoundData, NotANumberCountsAsNoData) {
    auto setBounds = engine().fn<int (*)(GraphPlot*, int, double, double)>("SetBoundData");
    Plot p(engine(), "series 2 1 - 1", false);
    EXPECT_EQ(setBounds(p.get(), 1, NAN, -INFINITY), 1);
    Bounds b = bounds(p, 1);
    for (double v : {b.lo, b.hi, b.major, b.minor}) EXPECT_TRUE(std::isfinite(v));
}

// A layout keeps the user's minimum as the host gave it, though measuring the
// labels writes a minimum of 0 or less back to the host's record as 0.001.
TEST(SetDataAxisValue, UserMinimumBelowZeroHolds) {
    const struct {
        const char* spec;
        double lo, hi;
    } cases[] = {
        {"series 2 1 - -3 4 2\naxis 1 min -5 max 5", -5, 5},
        {"series 2 1 - 3 47\naxis 1 min -20", -20, 50},
        {"group bar 1\nseries 2 1 - -12 47\nseries 2 1 - -3 5\naxis 1 min -30", -40, 60},
        {"series 2 1 - 3 47\naxis 1 min 0 max 60", 0, 60},
    };
    for (const auto& c : cases) {
        Plot p(engine(), c.spec);
        EXPECT_DOUBLE_EQ(p.get()->primaryMin, c.lo) << c.spec;
        EXPECT_DOUBLE_EQ(p.get()->primaryMax, c.hi) << c.spec;
        EXPECT_DOUBLE_EQ(p.chart()->axes[1].userMin, 0.001) << c.spec;
    }
}

TEST(StackedExtremes, ZeroStackSpansZeroToOne) {
    Plot p(engine(), "group bar 1\nseries 2 1 - 0 0 0\nseries 2 1 - 0 0 0");
    EXPECT_DOUBLE_EQ(p.get()->primaryMin, 0);
    EXPECT_DOUBLE_EQ(p.get()->primaryMax, 1.2);
    auto stacked = engine().fn<void (*)(GraphPlot*, int, int, double*, double*)>("CalculateStackedMaxMin");
    double hi = 0, lo = 0;
    stacked(p.get(), 1, 2, &hi, &lo);
    EXPECT_EQ(hi, 1);
    EXPECT_EQ(lo, 0);
}

TEST(StackedExtremes, StackedBarsSpanTheirSums) {
    Plot p(engine(), "group bar 1\nseries 2 1 - 10 20\nseries 2 1 - 15 -4\nseries 2 1 - 5 -3");
    // Stacks reach 30 and -7: a major step of 5 over 37, one step of headroom above.
    EXPECT_DOUBLE_EQ(p.get()->primaryMax, 35);
    EXPECT_DOUBLE_EQ(p.get()->primaryMin, -10);
}

TEST(NonDataAxis, CategoryAndDepthLengths) {
    const struct {
        const char* spec;
        double categoryWidth, depthStep, categoryLength, depthLength;
    } cases[] = {
        {"series 2 1 - 1 2 3\nseries 2 1 - 1 2 3", 200, 100, 600, 0},
        {"group bar 1\nseries 2 1 - 1 2 3\nseries 2 1 - 1 2 3", 100, 100, 300, 0},
        {"type 4\nseries 2 1 - 1 2\nseries 0 1 - 1 2", 100, 100, 200, 200},
        {"type 4\nbars 0 50 0 1\nseries 2 1 - 1 2", 100, 150, 200, 150},
        {"type 3\nbars 0 100 0 0\nseries 2 1 - 1 2", 100, 100, 200, 100},
    };
    for (const auto& c : cases) {
        Plot p(engine(), c.spec);
        EXPECT_DOUBLE_EQ(p.get()->categoryWidth, c.categoryWidth) << c.spec;
        EXPECT_DOUBLE_EQ(p.get()->depthStep, c.depthStep) << c.spec;
        EXPECT_DOUBLE_EQ(p.get()->categoryLength, c.categoryLength) << c.spec;
        EXPECT_DOUBLE_EQ(p.get()->depthLength, c.depthLength) << c.spec;
    }
}

}  // namespace
