// One revision: its identity, object space, roots, objects keyed by compact ID
// value, index map and status.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "one/store/compact_id.h"
#include "one/store/file_node_context.h"
#include "one/store/one_object.h"

struct tag_TPZAPIServices;

namespace jotbinder {

enum EOBJSTATUS : uint32_t {
    OBJSTATUS_NEW = 0,
    OBJSTATUS_INDEPENDENT = 1,
    OBJSTATUS_DEPENDENT = 2,
    OBJSTATUS_MERGED = 3,
    OBJSTATUS_DUPLICATE = 4,
};

// Root roles a revision keeps.
constexpr uint32_t kRoleContent = 1;
constexpr uint32_t kRoleMetadata = 2;
// The property whose u32 decides which of two objects with one ID survives.
constexpr uint32_t kPropLastModified = 0x14001D7A;

using ObjectMap = std::map<uint32_t, std::unique_ptr<COneObject>>;

class CObjectSet {
public:
    CObjectSet(tag_TPZAPIServices* services, int32_t revisionNumber, const ExtendedGUID& rid,
               const ExtendedGUID& ridDependent);
    CObjectSet(const CObjectSet&) = delete;
    CObjectSet& operator=(const CObjectSet&) = delete;
    virtual ~CObjectSet();

    void SetObjectSpace(const uint8_t guid[16], uint32_t n);
    void GetObjectSpace(uint8_t guid[16], uint32_t* n) const;
    const ExtendedGUID& GetObjectSpace() const { return objectSpace_; }
    const ExtendedGUID& GetRid() const { return rid_; }
    const ExtendedGUID& GetRidDependent() const { return ridDependent_; }
    int32_t GetRevisionNum() const { return revisionNumber_; }

    // 1 when stored (the set owns the object then), 0 when refused (the caller
    // destroys it). An object already stored under value is kept as it is.
    int AddObject(uint32_t value, COneObject* object);
    ObjectMap& GetTintMap() { return objects_; }
    const ObjectMap& GetTintMap() const { return objects_; }
    // Drops every entry, with the objects still held (the ones moved to
    // another set are no longer held).
    void DeleteMap() { objects_.clear(); }
    const COneObject* Find(uint32_t value) const;
    const uint8_t* GetData(const CCompatID& id, uint32_t propertyID) const;

    void SetRoot(const CCompatID& id, uint32_t role);
    const CCompatID* GetRoot(uint32_t role) const;

    const IndexMap& GetTIndexMap() const { return indexMap_; }
    void AddIndexMap(uint32_t from, uint32_t to) { indexMap_.emplace(from, to); }
    uint32_t GetIndex(uint32_t from) const;
    uint32_t ModifyID(CCompatID* id) const;

    void SetSatus(uint32_t status);
    uint32_t GetStatus() const { return status_; }
    void SetStatusValue(uint32_t status) { status_ = status; }

    // Records a rid merged into this set; false when it cannot be recorded.
    bool AddRid(const ExtendedGUID& rid);
    const std::vector<const uint8_t*>& GetRidAdded() const { return ridAdded_; }
    bool IsParent(const ExtendedGUID& rid) const;

private:
    ObjectMap objects_;
    CCompatID contentRoot_;
    CCompatID metadataRoot_;
    uint32_t status_ = OBJSTATUS_NEW;
    int32_t revisionNumber_;
    ExtendedGUID rid_;
    ExtendedGUID ridDependent_;
    std::vector<const uint8_t*> ridAdded_;  // 20-byte host heap blocks
    tag_TPZAPIServices* services_;
    IndexMap indexMap_;
    ExtendedGUID objectSpace_;
};

}  // namespace jotbinder
