// One shape as drawing objects in the context's shape list: line and fill
// attributes, geometry, an optional shadow, a picture for a foreign object,
// and the text frame; or its bounding rectangle.
#pragma once
#include "vsd/reader/context.h"

namespace plancraft {

// With heldText the text frame goes there instead of to the shape list.
int vsdGetShape(VsdContext* g, const CVisObj* shape, eVisObjType kind, const tagPOSSIZE* box,
                const tagPOSSIZE* parent, _GFTPobjList** heldText = nullptr);
int vsdGetShapeAttributes(VsdContext* g, const CVisObj* shape);
// Row coordinates are multiplied by the scale: a master's geometry drawn for
// one of its instances is stretched from the master shape's size to the
// instance's.
struct GeometryScale {
    double x = 1, y = 1;
};
// Fails (6) when the shape has no section with rows, and then sets *none
// when given: a shape with nothing to draw, as against geometry that fails
// to convert.
int vsdGetShapeGeometry(VsdContext* g, const CVisObj* shape, const tagPOSSIZE* box, const tagPOSSIZE* parent,
                        GeometryScale scale = {}, bool* none = nullptr);
_GFTPpoint vsdMapPoint(VsdContext* g, const tagPOSSIZE* box, const tagPOSSIZE* parent, double px, double py);

// The stand-alone table mappings.
uint32_t GetLineType(uint32_t pattern, uint32_t* style);
uint32_t GetLineEndType(uint32_t kind);
uint32_t GetFillStyle(uint32_t pattern);
uint32_t createGFTPcolor(uint32_t colour);
// The gradient record for a gradient pattern (25 to 40).
_GFTPgradient SetGradientFill(uint32_t pattern, uint32_t colourA, uint32_t colourB);
bool IsGradientPattern(uint32_t pattern);

}  // namespace plancraft
