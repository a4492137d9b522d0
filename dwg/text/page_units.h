// Page units of the graphics pages: a value in drawing units times the
// scale, truncated, plus an offset. The truncated product and the offset are
// kept in 64 bits and only the page coordinate is saturated to 32 bits, so a
// drawing far from its origin (survey coordinates in the millions) keeps its
// shape on the page: both terms may pass the 32-bit range while their sum,
// the place on the page, does not.
#pragma once
#include <cstdint>

#include "common/saturate.h"

namespace draftmoor {

// Products and offsets are held within +-2^62, so that their sum never
// overflows; beyond that nothing lands on a page anyway.
constexpr double kPageTermLimit = 4611686018427387904.0;

inline int64_t dwgPageTerm(double v) {
    if (v > kPageTermLimit) v = kPageTermLimit;
    if (v < -kPageTermLimit) v = -kPageTermLimit;
    return docsuite::SaturateCast<int64_t>(v);
}

// trunc(v x scale) + offset, saturated to 32 bits.
inline int32_t dwgPageUnits(double v, double scale, int64_t offset) {
    const int64_t sum = dwgPageTerm(v * scale) + offset;
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < INT32_MIN) return INT32_MIN;
    return int32_t(sum);
}

// The offset that puts min at margin: -trunc(min x scale) + margin.
inline int64_t dwgPageOffset(double min, double scale, int64_t margin) { return -dwgPageTerm(min * scale) + margin; }

}  // namespace draftmoor
