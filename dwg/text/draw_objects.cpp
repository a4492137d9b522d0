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

_GFTPobject* addTextFrameStart(ObjectQueue& q, const int32_t box[4], int32_t fontHeight, int* status) {
    _GFTPobject* start = q.add(textStartObjID, status);
    if (start == nullptr) return nullptr;
    for (int i = 0; i < 4; ++i) setField<int32_t>(start, off::kTextStartBox + 4 * size_t(i), box[i]);
    setField<uint32_t>(start, off::kTextStartKind, kTextStartKindValue);
    _GFTPobject* para = q.add(textParaAttObjID, status);
    if (para == nullptr) return nullptr;
    setField<uint32_t>(para, off::kParaAttMarker, kParaMarkerValue);
    _GFTPobject* chars = q.add(textCharAttObjID, status);
    if (chars == nullptr) return nullptr;
    setField<uint32_t>(chars, off::kCharAttColor, 0);
    setField<int32_t>(chars, off::kCharAttHeight, fontHeight);
    setField<int32_t>(chars, off::kCharAttWeight, kNormalWeight);
    setField<uint8_t>(chars, off::kCharAttCharSet, kAnsiFontCharSet);
    return start;
}

}  // namespace draftmoor
