// One page's objects: the white page rectangle, the layer table and filter,
// the background page's and the page's own shapes (groups depth first), the
// header and footer boxes, and comments when the host asks for them.
#pragma once
#include "vsd/reader/context.h"

namespace plancraft {

int vsdGotoPage(VsdContext* g);
int vsdGetPageDPI(VsdContext* g, VSDPage* page);
int vsdGetPageShapes(VsdContext* g, uint32_t pageId, bool background);
int vsdGetShapeGroupR(VsdContext* g, const CVisObj* page, const CVisObj* shape, const tagPOSSIZE* parent,
                      std::vector<const CVisObj*>* chain);
void vsdAddPosSize(VsdContext* g, tagPOSSIZE* dst, const tagPOSSIZE* src);
// Turning by the group chain of the shape being converted (the context's
// turns): true when a level of it is turned; a point in page inches turned
// about each level's pin, the shape's own first, with the parent's flips
// between the shape's turn and the parent's when a parent box is given; the
// same point in logical units, without flips.
bool vsdShapeTurned(VsdContext* g);
// Whether an enclosing group at least `levelsUp` levels above the shape
// (1 its parent) is flipped: its flips mirror the shape too.
bool vsdGroupFlipped(VsdContext* g, size_t levelsUp);
// Whether the shape's own flips and its groups' mirror it an odd number of
// times, which turns the way round of its arcs.
bool vsdMirrored(VsdContext* g, const tagPOSSIZE* box);
// The page box of the shape's group, or null for a shape of the page.
const tagPOSSIZE* vsdParentBox(VsdContext* g);
void vsdTurnInches(VsdContext* g, double* x, double* y, const tagPOSSIZE* parent);
_GFTPpoint vsdTurnPoint(VsdContext* g, double x, double y);
// Whether a shape's layer membership lets it be drawn on the current page.
bool vsdShapeOnVisibleLayer(VsdContext* g, const CVisObj* shape);

// Shapes drawn on one page at most (groups that list their members many
// times over fan out exponentially otherwise).
inline constexpr uint32_t kMaxShapesPerPage = 200000;
inline constexpr double kPi = 3.14159265359;

}  // namespace plancraft
