/*
 * Parses a property set: a 2-byte count, that many 4-byte IDs, then the values in ID order, since
 * an ID's type decides how its value is read. Each value reports its size, which gives the start
 * of the next. Nested sets come back to InitAtDepth through the value classes, and their
 * properties are then appended to the enclosing set's flat lists.
 */
#include "one/store/property_set.h"

#include <new>

#include "one/util/status.h"
#include "one/util/util.h"

namespace jotbinder {

uint32_t CPropertyID::Init(const uint8_t* bytes, uint64_t length) {
    if (length < 4) return kMalformed;
    id_ = Util::readIntLE(bytes);
    // Bits 26 to 30 are the type and bit 31 the boolean: 0x14001D7A has type 5, a 4-byte value.
    type_ = uint8_t((id_ >> 26) & 0x1F);
    boolValue_ = (id_ & 0x80000000u) ? 0x80 : 0;
    return kOk;
}

std::unique_ptr<CPropertySet> CPropertySet::NewPropertySet() {
    return std::unique_ptr<CPropertySet>(new (std::nothrow) CPropertySet);
}

uint32_t CPropertySet::InitAtDepth(const uint8_t* bytes, uint64_t length, uint32_t depth) {
    size_ = 0;
    // The depth limit bounds the recursion that nested sets cause.
    if (depth > kMaxPropertySetDepth || length < 2) return kMalformed;
    cProperties_ = Util::readShortLE(bytes);
    uint64_t pos = 2;
    size_ = pos;
    if (cProperties_ == 0) return kOk;
    for (uint32_t i = 0; i < cProperties_; ++i) {
        CPropertyID id;
        uint32_t status = id.Init(bytes + pos, length - pos);
        if (status != kOk) {
            size_ = pos;
            return status;
        }
        if (id.GetType() == 0) {
            // A type-0 ID empties the set: nothing of it is read.
            ids_.clear();
            cProperties_ = 0;
            size_ = pos;
            return kOk;
        }
        ids_.push_back(id);
        pos += 4;
    }
    uint32_t status = kOk;
    bool nested = false;
    for (uint32_t i = 0; i < cProperties_; ++i) {
        const CPropertyID& id = ids_[i];
        std::unique_ptr<CPropertyData> value = NewPropertyData(id.GetType());
        if (!value) {
            size_ = pos;
            return kNoMemory;
        }
        if (id.GetType() == 0x2) value->SetData(id.GetA());
        if (id.GetType() == 0x10 || id.GetType() == 0x11) nested = true;
        value->SetDepth(depth);
        CPropertyData* v = value.get();
        // The value is stored before its Init, so one that fails to parse keeps its slot; v still
        // points at it after the move.
        data_.push_back(std::move(value));
        status = v->Init(bytes + pos, length - pos);
        if (status != kOk) break;
        pos += v->GetSize();
    }
    if (nested) {
        // Own properties first, then each nested set's, in property order.
        for (size_t i = 0; i < cProperties_ && i < data_.size(); ++i) {
            // Values appended here were already flattened by the call for their own level, so one
            // pass is enough.
            CNestedPropertyData* v = data_[i]->Nested();
            if (v == nullptr) continue;
            for (auto& d : v->NestedData()) data_.push_back(std::move(d));
            for (auto& d : v->NestedIDs()) ids_.push_back(std::move(d));
            v->NestedData().clear();
            v->NestedIDs().clear();
        }
    }
    size_ = pos;
    return status;
}

}  // namespace jotbinder
