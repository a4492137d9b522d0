// Conversions of doubles to integers that never leave the integer's range:
// values beyond it give the nearest limit, not-a-number gives 0. Every place
// a number read from a file (or computed from one) becomes an integer goes
// through these, so that huge, tiny or undefined values stay harmless.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

namespace docsuite {

// v truncated towards zero, saturated to Int.
template <typename Int>
constexpr Int SaturateCast(double v) {
    static_assert(std::numeric_limits<Int>::is_integer, "an integer type");
    if (!(v == v)) return 0;
    // The bounds as doubles: the lowest is exact (a power of two or 0), the
    // highest rounds up to a power of two, so a value at or above it is out.
    constexpr double lo = static_cast<double>(std::numeric_limits<Int>::lowest());
    constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max());
    if (v <= lo) return std::numeric_limits<Int>::lowest();
    if (v >= hi) return std::numeric_limits<Int>::max();
    return static_cast<Int>(v);
}

// floor(v), saturated to Int.
template <typename Int>
Int SaturateFloor(double v) {
    return SaturateCast<Int>(std::floor(v));
}

// v rounded to the nearest integer, halves upwards, saturated to Int.
template <typename Int>
Int SaturateRound(double v) {
    return SaturateCast<Int>(std::floor(v + 0.5));
}

}  // namespace docsuite
