// Double-to-integer conversions at and beyond the integer limits.
#include "common/saturate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using docsuite::SaturateCast;
using docsuite::SaturateFloor;
using docsuite::SaturateRound;

// Runs the saturating conversions over ordinary values, limits, infinities and not-a-number. Each
// row of the 32-bit table goes through all three functions, while the second test tries
// SaturateCast at other widths and signs.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Saturate, Int32) {
    struct Case {
        double v;
        int32_t cast, floor, round;
    };
    // The columns differ by rule: -2.5 truncates to -2, floors to -3 and rounds to floor(-2.0) =
    // -2, as halves go upwards. 2147483646.9 stays below the limit when cast but rounds to exactly
    // the maximum.
    const Case cases[] = {
        {0.0, 0, 0, 0},
        {-0.5, 0, -1, 0},
        {2.5, 2, 2, 3},
        {-2.5, -2, -3, -2},
        {1e-300, 0, 0, 0},
        {-1e-300, 0, -1, 0},
        {2147483646.9, 2147483646, 2147483646, 2147483647},
        {2147483647.0, INT32_MAX, INT32_MAX, INT32_MAX},
        {-2147483648.0, INT32_MIN, INT32_MIN, INT32_MIN},
        {-2147483648.5, INT32_MIN, INT32_MIN, INT32_MIN},
        {1e11, INT32_MAX, INT32_MAX, INT32_MAX},
        {-1e15, INT32_MIN, INT32_MIN, INT32_MIN},
        {1e308, INT32_MAX, INT32_MAX, INT32_MAX},
        {kInf, INT32_MAX, INT32_MAX, INT32_MAX},
        {-kInf, INT32_MIN, INT32_MIN, INT32_MIN},
        {kNaN, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SaturateCast<int32_t>(c.v), c.cast) << c.v;
        EXPECT_EQ(SaturateFloor<int32_t>(c.v), c.floor) << c.v;
        EXPECT_EQ(SaturateRound<int32_t>(c.v), c.round) << c.v;
    }
}

TEST(Saturate, OtherWidths) {
    EXPECT_EQ(SaturateCast<uint32_t>(-1.0), 0u);
    EXPECT_EQ(SaturateCast<uint32_t>(4294967295.5), UINT32_MAX);
    EXPECT_EQ(SaturateCast<uint32_t>(kNaN), 0u);
    EXPECT_EQ(SaturateCast<uint8_t>(300.0), 255);
    EXPECT_EQ(SaturateCast<int16_t>(-1e9), INT16_MIN);
    // 2^63 is about 9.22e18, so this value is beyond the range.
    EXPECT_EQ(SaturateCast<int64_t>(9.3e18), INT64_MAX);
    EXPECT_EQ(SaturateCast<int64_t>(-kInf), INT64_MIN);
    // The literal is 2^53 + 1, which a double can't hold; it is already 2^53 before the cast sees
    // it.
    EXPECT_EQ(SaturateCast<int64_t>(9007199254740993.0), 9007199254740992);
}

}  // namespace
