#include "platform/depthmill/projection.h"

#include <cmath>

#include "common/saturate.h"

namespace depthmill {

void Projection::setView(const Graph3DView& v) {
    ox_ = v.plotX;
    oy_ = v.plotY;
    // The world's extents, its depth slanted in, fill the plot rectangle. A
    // world without depth is flat: depth then only orders the shapes.
    double depth = std::isfinite(v.depth) && v.depth > 0 ? v.depth : 0;
    slant_ = depth > 0 ? kDepthSlant : 0;
    double w = v.width + depth * kDepthSlant, h = v.height + depth * kDepthSlant;
    sx_ = std::isfinite(w) && w > 0 && v.plotWidth > 0 ? v.plotWidth / w : 0;
    sy_ = std::isfinite(h) && h > 0 && v.plotHeight > 0 ? v.plotHeight / h : 0;
}

void Projection::project(double x, double y, double z, int32_t out[2]) const {
    out[0] = docsuite::SaturateCast<int32_t>(std::round(ox_ + sx_ * (x + z * slant_)));
    out[1] = docsuite::SaturateCast<int32_t>(std::round(oy_ + sy_ * (y + z * slant_)));
}

}  // namespace depthmill
