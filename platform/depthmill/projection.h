// The stand-in world's projection: an affine map of the world extents onto
// the plot rectangle, with depth drawn as an oblique offset up and to the
// right (half a unit of depth per unit, at 45 degrees) when the world has
// depth.
#pragma once
#include <cstdint>

#include "common/graph_records.h"

namespace depthmill {

class Projection {
public:
    // Before a view is set world units are plot units.
    void setView(const Graph3DView& v);
    // The plot point of a world point, saturated to 32 bits.
    void project(double x, double y, double z, int32_t out[2]) const;
    // Plot units per world unit along the value axis (radii of bubbles).
    double scaleY() const { return sy_; }

private:
    double ox_ = 0, oy_ = 0, sx_ = 1, sy_ = 1, slant_ = 0;
};

// The oblique depth factor: a depth of d moves a point by d x kDepthSlant along x and y.
constexpr double kDepthSlant = 0.35355339059327373;

}  // namespace depthmill
