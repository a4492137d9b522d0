// What a chart description should lay out to, worked out from the model the
// generator made (never from the engine): the data extremes a host hands
// over, the value scales of the axis scaling (nice numbers, stacked
// extremes, percent charts), the value labels' text and where the bars and
// line points of a flat chart stand in plot units.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "chart/testing/random_chart.h"

namespace charttest {

struct Scale {
    double lo = 0, hi = 0, major = 0, minor = 0;
    bool set = false;
};

// A plot rectangle in plot units (y upward).
struct PlotArea {
    double x = 0, y = 0, width = 0, height = 0;
};

class ChartOracle {
public:
    explicit ChartOracle(const chartgen::Chart& chart);

    bool xy() const { return xy_; }
    bool horizontal() const { return horizontal_; }
    // The scale of value axis a (0, 1 or 3; for XY charts 0 is X and 1 is Y).
    const Scale& scale(int axis) const;
    // The smallest and largest value of the series on an axis (their finite values).
    double dataMin(int axis) const { return dataMin_[axis]; }
    double dataMax(int axis) const { return dataMax_[axis]; }
    // The decimal exponent the labels of an axis print with.
    int labelExponent(int axis) const;
    // The value the label of value position j stands for, and the position
    // nearest to a label's value (-1 for none).
    double labelValue(int axis, long long j) const;
    long long labelIndex(int axis, double text) const;

    // Flat charts: the category width and length in world units.
    double categoryWidth() const { return categoryWidth_; }
    double categoryLength() const { return categoryLength_; }

    // A value as the series processors map it (stacked, percent), as the
    // fraction of the value axis from its origin (reversal applied) of the
    // end and of the base.
    struct Span {
        double end = 0, base = 0;
    };
    Span valueSpan(int series, int category, uint32_t grouping) const;
    // A value of an XY series on axis 0 or 1 as a fraction of that axis.
    double xyFraction(int axis, double value) const;
    // The series holds a drawable value at the category on its axis (the
    // lines' and scatter points' rule: finite and inside the axis range).
    bool onAxis(int series, int category) const;

    // Flat columns and bars: the box of a bar along the category direction
    // in world units; false when none is drawn.
    bool barBox(int series, int category, double* L, double* W) const;

    double value(int series, int category) const;  // 0 when missing
    bool missing(int series, int category) const;  // not a finite number

private:
    void dataExtremes();
    void stackedExtremes();
    void setScales();
    bool setBounds(int axis, double max, double min);
    void interval(int axis, double* major, double* minor, double max, double min) const;
    void stackedMaxMin(int axis, int kind, double* max, double* min) const;
    double stackedValue(int series, int category) const;
    double categorySum(int axis, int category, uint32_t kind, bool signFree, double v) const;
    uint32_t governing() const;
    bool percentChart() const { return governing() == 2; }

    const chartgen::Chart& c_;
    int32_t K_ = 0, N_ = 0;
    bool xy_ = false, horizontal_ = false;
    int32_t perAxis_[4] = {};
    int32_t kindCount_[13] = {};
    double dataMin_[4] = {}, dataMax_[4] = {};
    std::vector<double> minValue_;
    // stacked extremes per category, axis and kind (0 line, 1 area, 2 bar)
    std::vector<double> catMin_, catMax_;
    Scale primary_, second_;
    double categoryWidth_ = 0, categoryLength_ = 0;
};

// The engine's number text of a value label with the decimal exponent n.
std::string formatValue(int n, double v);
// The step of nice numbers for a range.
double niceNumber(double x);

}  // namespace charttest
