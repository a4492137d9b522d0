// Saturating conversions of drawing values to page coordinates.
#pragma once
#include <cmath>
#include <cstdint>

namespace draftmoor {

// Truncates toward zero; NaN gives 0, values beyond the range the nearest limit.
inline int32_t saturateI32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

inline int32_t saturateAdd(int32_t a, int32_t b) {
    int64_t s = int64_t(a) + b;
    if (s > INT32_MAX) return INT32_MAX;
    if (s < INT32_MIN) return INT32_MIN;
    return int32_t(s);
}

inline int32_t saturateNeg(int32_t a) { return a == INT32_MIN ? INT32_MAX : -a; }

}  // namespace draftmoor
