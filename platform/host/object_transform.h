// The host's part between a reader and a target: readers send coordinates in
// their own units together with matrix objects that map them to the page's
// logical units; the host applies the matrix in force to every object before
// the target sees it.
#pragma once
#include "common/gf_services.h"

namespace gfhost {

class ObjectTransformer {
public:
    explicit ObjectTransformer(_GFTPgfifServices* t);

    // Takes one object from the reader. A matrix object becomes the matrix in
    // force; any other object is mapped by it. Returns the object to hand on:
    // the same object, or a replacement when its shape changes under the
    // matrix (a rotated rectangle becomes a polygon, a circle an ellipse), in
    // which case the original has been destroyed. Returns null only when a
    // replacement could not be made (the original is destroyed then too).
    _GFTPobject* apply(_GFTPobject* object);

    const TransformRecord& current() const { return m_; }

private:
    _GFTPgfifServices* t_;
    TransformRecord m_;
};

}  // namespace gfhost
