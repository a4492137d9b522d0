// Where the current shape lies on the page, in the page's logical units
// (twips of the frame, y growing upwards).
#pragma once
#include <cstdint>

namespace shapeforge {

struct _TPSPAnchorRect {
    int32_t L;    // left (x0)
    int32_t B;    // bottom (y0, the smaller y)
    int32_t R;    // right (x1)
    int32_t T;    // top (y1, the larger y)
    int32_t cx;
    int32_t cy;
    int32_t W;    // absolute width
    int32_t H;    // absolute height
    int32_t rot;  // whole degrees, 0 to 359
};

}  // namespace shapeforge
