/*
 * Creates host objects and queues them in a host list whose head is the state kept here.
 * Converters create an object, fill it and append it; take() then hands objects out from the
 * front, in the order they were queued. The list owns what it holds until take() passes it to the
 * caller, and the destructor frees what is left.
 */
#include "shapes/output/pending_list.h"

#include "shapes/base/units.h"

namespace shapeforge {

PendingList::~PendingList() {
    if (head_) gfif()->GFfreeObjList(gfif(), &head_);
}

_GFTPobject* PendingList::create(uint32_t id) { return gfif()->GFcreateObject(gfif(), id); }

bool PendingList::append(_GFTPobject* o) {
    if (gfif()->GFaddObjList(gfif(), &head_, o, -1)) return true;
    gfif()->GFdestroyObject(gfif(), o);
    return false;
}

_GFTPobject* PendingList::take() {
    if (!head_) return nullptr;
    return gfif()->GFremoveObjList(gfif(), &head_, 0);
}

bool PendingList::splice(_GFTPobjList** source) { return gfif()->GFspliceObjList(gfif(), &head_, source, -1) != 0; }

_GFTPptsList* PendingList::points(const Pt* pts, size_t n) {
    _GFTPptsList* l = gfif()->GFcreatePtsList(gfif(), int32_t(n));
    if (!l) return nullptr;
    for (size_t i = 0; i < n; ++i) l->pts[i] = {clamp32(pts[i].x), clamp32(pts[i].y)};
    return l;
}

int PendingList::polygon(_GFTPptsList* list) {
    if (!list) return kNoObject;
    _GFTPobject* o = create(polygonObjID);
    if (!o) {
        // No object owns the points yet, so they are freed here.
        gfif()->GFfreePtsList(gfif(), list);
        return kNoObject;
    }
    o->u.polygon.pPoints = list;
    // From here the object owns the points, and a failed append destroys both.
    return append(o) ? kDone : kNotAppended;
}

// A failed points() gives null, which the other overload reports as kNoObject.
int PendingList::polygon(const Pt* pts, size_t n) { return polygon(points(pts, n)); }

int PendingList::rectangle(uint32_t id, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    _GFTPobject* o = create(id);
    if (!o) return kNoObject;
    int32_t* box = o->u.rect.rcBox;
    box[0] = clamp32(x0);
    box[1] = clamp32(y0);
    box[2] = clamp32(x1);
    box[3] = clamp32(y1);
    return append(o) ? kDone : kNotAppended;
}

}  // namespace shapeforge
