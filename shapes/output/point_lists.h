// Point lists built in pieces: joining two lists and reversing one.
#pragma once
#include "common/gf_services.h"

namespace shapeforge {

// first followed by second, in a new list; first is freed (also on failure),
// second stays the caller's. A null second gives null; a null first a copy of
// second.
_GFTPptsList* addPtsList(_GFTPgfifServices* t, _GFTPptsList* first, const _GFTPptsList* second);
// Reverses the points in place.
void reversePtsList(_GFTPptsList* list);

}  // namespace shapeforge
