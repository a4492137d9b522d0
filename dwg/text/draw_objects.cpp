// Creating drawing objects and queueing them on the host's lists.
#include "dwg/text/draw_objects.h"

#include "dwg/context.h"

namespace draftmoor {

_GFTPobject* ObjectQueue::add(uint32_t id, int* status) {
    _GFTPobject* o = t_->GFcreateObject(t_, id);
    if (o == nullptr) {
        ErrorLog("GFcreateObject() failed");
        *status = kNoMemory;
        return nullptr;
    }
    return append(o, status) ? o : nullptr;
}

bool ObjectQueue::append(_GFTPobject* o, int* status) {
    if (t_->GFaddObjList(t_, &head_, o, -1) == 0) {
        t_->GFdestroyObject(t_, o);
        ErrorLog("GFaddObjList() failed");
        *status = kBadArgument;
        return false;
    }
    last_ = last_ != nullptr ? last_->pNext : head_;
    return true;
}

bool ObjectQueue::addEmptyNode(int* status) {
    _GFTPobject* o = add(tabObjID, status);
    if (o == nullptr || last_ == nullptr || last_->pObject != o) return false;
    last_->pObject = nullptr;
    t_->GFdestroyObject(t_, o);
    return true;
}

int ObjectQueue::spliceInto(_GFTPobjList** dest) {
    if (head_ == nullptr) return kOk;
    if (t_->GFspliceObjList(t_, dest, &head_, -1) == 0) {
        ErrorLog("GFspliceObjList() failed");
        return kBadArgument;
    }
    head_ = nullptr;
    last_ = nullptr;
    return kOk;
}

void ObjectQueue::clear() {
    if (head_ != nullptr) t_->GFfreeObjList(t_, &head_);
    head_ = nullptr;
    last_ = nullptr;
}

}  // namespace draftmoor
