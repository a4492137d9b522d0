// Value label texts: FormatValue's forms and bounded buffer, and the labels
// of linear, percent and logarithmic axes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chart/testing/plot_fixture.h"

namespace {

using charttest::engine;
using charttest::Plot;


TEST(FormatValue, Forms) {
    auto format = engine().fn<int (*)(char*, int, double)>("FormatValue");
    ASSERT_NE(format, nullptr);
    const struct {
        int n;
        double v;
        const char* text;
    } cases[] = {
        {3, 0, "0"},           {-4, 0, "0"},          {-4, -0.0, "0"},        {7, 23000000, "2.3E+7"},
        {-8, 5e-8, "5.0E-8"},  {-2, 0.25, "0.25"},    {-1, 1, "1.0"},         {0, 47, "47"},
        {6, 1234567, "1234567"}, {-6, 0.000001, "0.000001"}, {-2, 10, "10.00"},
    };
    for (const auto& c : cases) {
        char buffer[128];
        memset(buffer, 'x', sizeof buffer);
        format(buffer, c.n, c.v);
        EXPECT_STREQ(buffer, c.text) << c.n << " " << c.v;
    }
}

// Fixed forms that would not fit the 128-byte label buffer fall back to the
// exponent form; nothing is written past the buffer.
TEST(FormatValue, HugeValuesStayInsideTheBuffer) {
    auto format = engine().fn<int (*)(char*, int, double)>("FormatValue");
    for (double v : {1e300, -1e300, 1.7976931348623157e308, 1e130}) {
        char buffer[160];
        memset(buffer, 'x', sizeof buffer);
        int r = format(buffer, 0, v);
        EXPECT_LT(r, 128);
        EXPECT_LT(strlen(buffer), 128u);
        EXPECT_EQ(buffer[150], 'x');
        EXPECT_NE(std::string(buffer).find("E+"), std::string::npos) << buffer;
    }
    char buffer[128];
    format(buffer, 0, 1e300);
    EXPECT_STREQ(buffer, "1.0E+300");
    // Digits past those a double holds are not printed: a value with more
    // than 17 digits before the point takes its own exponent.
    const struct {
        int n;
        double v;
        const char* text;
    } own[] = {{0, 1e23, "1.0E+23"}, {0, 1e100, "1.0E+100"}, {-301, 1e-205, "1.0E-205"}, {-12, 1e5, "1.0E+5"},
               {0, 1e16, "10000000000000000"}, {-12, 1000, "1000000000000000.0E-12"}, {7, 2.3e7, "2.3E+7"}};
    for (const auto& c : own) {
        format(buffer, c.n, c.v);
        EXPECT_STREQ(buffer, c.text) << c.n << " " << c.v;
    }
    format(buffer, 500, 5);  // an exponent from the data beyond any double
    EXPECT_LT(strlen(buffer), 128u);
}

TEST(GetFormatValue, AxisLabels) {
    auto label = engine().fn<int (*)(GraphPlot*, int, char*, int)>("GetFormatValue");
    const struct {
        const char* spec;
        double min, major;
        int index;
        const char* text;
    } cases[] = {
        {"series 2 1 - 1", 0, 10, 3, "30"},
        {"series 2 1 - 1\naxis 1 scale 2", 0, 20, 5, "1.0"},          // percent: 100 / 100 printed with n = -1
        {"series 2 1 - 1\naxis 1 scale 1", -2, 1, 3, "10.00"},        // logarithmic: 10^1 with n = -2
        {"series 2 1 - 1", 0, 0.25, 1, "0.2"},  // one decimal for a step of 0.25
        {"series 2 1 - 1", -1, 0.5, 2, "0"},
    };
    for (const auto& c : cases) {
        Plot p(engine(), c.spec, false);
        p.get()->primaryMin = c.min;
        p.get()->primaryMajor = c.major;
        char buffer[128];
        label(p.get(), 1, buffer, c.index);
        EXPECT_STREQ(buffer, c.text) << c.spec;
    }
}

// Measuring a linear axis's labels writes a user minimum of 0 back as 0.001.
TEST(GetFormatValue, UserMinimumOfZeroIsWrittenBack) {
    Plot p(engine(), "series 2 1 - 3 47\naxis 1 min 0");
    EXPECT_DOUBLE_EQ(p.chart()->axes[1].userMin, 0.001);
}

}  // namespace
