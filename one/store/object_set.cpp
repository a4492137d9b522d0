#include "one/store/object_set.h"

#include <cstring>

#include "one/util/host_heap.h"
#include "one/util/status.h"

namespace jotbinder {

CObjectSet::CObjectSet(tag_TPZAPIServices* services, int32_t revisionNumber, const ExtendedGUID& rid,
                       const ExtendedGUID& ridDependent)
    : revisionNumber_(revisionNumber), rid_(rid), ridDependent_(ridDependent), services_(services) {}

CObjectSet::~CObjectSet() {
    for (const uint8_t* b : ridAdded_) HostFree(services_, const_cast<uint8_t*>(b));
}

void CObjectSet::SetObjectSpace(const uint8_t guid[16], uint32_t n) {
    std::memcpy(objectSpace_.guid, guid, 16);
    objectSpace_.n = n;
}

void CObjectSet::GetObjectSpace(uint8_t guid[16], uint32_t* n) const {
    std::memcpy(guid, objectSpace_.guid, 16);
    *n = objectSpace_.n;
}

int CObjectSet::AddObject(uint32_t value, COneObject* object) {
    // The entry is made first and takes the object after: when making it
    // throws, the object is still the caller's.
    auto [it, made] = objects_.try_emplace(value);
    if (made) {
        it->second.reset(object);
        return 1;
    }
    COneObject* stored = it->second.get();
    // Offering the stored object again (a revision merged into itself) keeps it.
    if (stored == object) return 1;
    if (object->GetU32(kPropLastModified) < stored->GetU32(kPropLastModified)) return 0;
    uint32_t oldJci = stored->GetJCI();
    if (object->GetJCI() != oldJci && object->GetJCI() == 0) object->SetJCI(oldJci);
    it->second.reset(object);
    return 1;
}

const COneObject* CObjectSet::Find(uint32_t value) const {
    auto it = objects_.find(value);
    return it == objects_.end() ? nullptr : it->second.get();
}

const uint8_t* CObjectSet::GetData(const CCompatID& id, uint32_t propertyID) const {
    const COneObject* o = Find(id.GetValue());
    return o ? o->GetData(propertyID) : nullptr;
}

void CObjectSet::SetRoot(const CCompatID& id, uint32_t role) {
    if (role == kRoleContent) contentRoot_ = id;
    else if (role == kRoleMetadata) metadataRoot_ = id;
}

const CCompatID* CObjectSet::GetRoot(uint32_t role) const {
    if (role == kRoleContent) return &contentRoot_;
    if (role == kRoleMetadata) return &metadataRoot_;
    return nullptr;
}

uint32_t CObjectSet::GetIndex(uint32_t from) const {
    auto it = indexMap_.find(from);
    return it == indexMap_.end() ? kUnknownGuidIndex : it->second;
}

uint32_t CObjectSet::ModifyID(CCompatID* id) const {
    id->SetGuidIndex(GetIndex(id->GetGuidIndex()));
    return kOk;
}

void CObjectSet::SetSatus(uint32_t status) {
    if (status != OBJSTATUS_NEW) {
        status_ = status;
        return;
    }
    if (status_ != OBJSTATUS_NEW) return;
    status_ = ridDependent_.IsZero() ? OBJSTATUS_INDEPENDENT : OBJSTATUS_DEPENDENT;
}

bool CObjectSet::AddRid(const ExtendedGUID& rid) {
    auto* block = static_cast<uint8_t*>(HostMalloc(services_, ExtendedGUID::kSize));
    if (block == nullptr) return false;  // left unrecorded
    std::memcpy(block, rid.guid, 16);
    std::memcpy(block + 16, &rid.n, 4);
    try {
        ridAdded_.push_back(block);
    } catch (...) {
        HostFree(services_, block);
        throw;
    }
    return true;
}

bool CObjectSet::IsParent(const ExtendedGUID& rid) const {
    if (rid == rid_) return true;
    for (const uint8_t* b : ridAdded_)
        if (ExtendedGUID::Read(b) == rid) return true;
    return false;
}

}  // namespace jotbinder
