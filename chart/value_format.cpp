// Number text of value labels: the decimal exponent n picks the form, and
// every text fits the 128-byte label buffer.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/saturate.h"
#include "plotsmith.h"

namespace {

constexpr int kLabelBytes = 128;
constexpr double kExactDigits = 1e17;  // integer parts from here on print digits a double does not hold

// Scientific form with the exponent n: mantissa v x 10^-n, one decimal.
int scientific(char* buffer, int n, double v) {
    double mantissa = v * std::pow(10.0, -double(n));
    if (!std::isfinite(mantissa)) mantissa = 0;
    return snprintf(buffer, kLabelBytes, n > 0 ? "%.1fE+%d" : "%.1fE%d", mantissa, n);
}

}  // namespace

int32_t nearestInt(double v) { return docsuite::SaturateCast<int32_t>(std::round(v)); }
int32_t truncInt(double v) { return docsuite::SaturateCast<int32_t>(v); }

int FormatValue(char* buffer, int n, double v) {
    if (!buffer) return 0;
    int r;
    if (v == 0)
        r = snprintf(buffer, kLabelBytes, "%.0f", 0.0);
    else if (n >= -6 && n <= -1)
        r = snprintf(buffer, kLabelBytes, "%.*f", -n, v);
    else if (n >= 0 && n <= 6)
        r = snprintf(buffer, kLabelBytes, "%.0f", v);
    else
        r = scientific(buffer, n, v);
    // Too long for the buffer (a huge value in fixed form), or a number whose
    // printed digits go past the 17 a double holds (1e100 in fixed form, or
    // with the exponent of a logarithmic axis 100 decades below it): the
    // exponent form with the value's own exponent always fits and shows
    // only the value's digits.
    double shown = std::fabs(v) * (n > 6 || n < -6 ? std::pow(10.0, -double(n)) : 1);
    if (std::isfinite(v) && v != 0 && (r >= kLabelBytes || !(shown < kExactDigits))) {
        int e = docsuite::SaturateFloor<int>(std::log10(std::fabs(v)));
        r = scientific(buffer, e, v);
    }
    return r;
}

int GetFormatValue(GraphPlot* p, int a, char* buffer, int index) {
    const GraphChartRecord* c = p->chart;
    const GraphAxisRecord& ax = c->axes[a];
    bool second = a == 3 || (a == 0 && p->xyChart);
    double major = second ? p->secondMajor : p->primaryMajor;
    double min = second ? p->secondMin : p->primaryMin;
    double value = double(index) * major + min;
    if (ax.scaleType == 1) value = std::pow(10.0, value);
    if (ax.scaleType == 2) {
        value /= 100;
        major /= 100;
    }
    double s = major > 0 ? major : 0.001;
    double e = std::log10(s);
    int n = s < 1 ? docsuite::SaturateFloor<int>(e) : truncInt(e);
    if (ax.scaleType == 1 && min < 0) n = nearestInt(min);
    uint32_t firstWord;
    memcpy(&firstWord, ax.numberFormat, sizeof firstWord);
    if (firstWord && p->host->FormatAxisValue) {
        buffer[0] = 0;
        p->host->FormatAxisValue(p->host, ax.numberFormat, buffer, 100, value);
        buffer[kLabelBytes - 1] = 0;
    } else {
        FormatValue(buffer, n, value);
    }
    return 1;
}

double GetDataLabelInterval(GraphPlot* p, int a) {
    return (a == 3 || (a == 0 && p->xyChart)) ? p->secondMajor : p->primaryMajor;
}
