// The attribute objects of a shape: its fill (with a brightness delta for the
// shaded faces), its line, and the matrix that turns and flips it.
#pragma once
#include "shapes/model/shape.h"
#include "shapes/output/anchor.h"
#include "shapes/output/pending_list.h"

namespace shapeforge {

// kDone, kNoObject when the object cannot be made, kNotAppended when the list
// refuses it (it is destroyed then).
int convertFillAttObj(PendingList& out, const Shape& shape, int delta);
int convertLineAttObj(PendingList& out, const Shape& shape);
// Nothing (true) without rotation and flips; the rotation steps about the
// anchor's centre only withTransform.
bool convertMatrixAttObj(PendingList& out, const Shape& shape, const _TPSPAnchorRect& anchor, bool withTransform);
// An identity matrix that ends a rotated or flipped shape's geometry.
bool appendMatrixReset(PendingList& out);

}  // namespace shapeforge
