// One object of a revision: its class number, its property set and the three
// lists of references its property set's streams carried. The n-th object
// reference among its properties, counted in property order, is the n-th
// entry of its object reference list; the same for object spaces and contexts.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "one/store/file_node_context.h"
#include "one/store/oid_streams.h"
#include "one/store/property_set.h"

namespace jotbinder {

class COneObject {
public:
    COneObject() = default;
    COneObject(const COneObject&) = delete;
    COneObject& operator=(const COneObject&) = delete;
    virtual ~COneObject();

    void Init(uint32_t jci, CObjSpaceObjPropSet* source, const IndexMap* indexMap);
    uint32_t GetJCI() const { return jci_; }
    void SetJCI(uint32_t jci) { jci_ = jci; }

    const PropertyIDList* GetPropertyID() const;
    const PropertyDataList* GetPropertyData() const;
    const CompactIDList& GetChildObjects() const { return objectRefs_; }
    const CompactIDList& GetDataObjectSpaceObjects() const { return objectSpaceRefs_; }
    const CompactIDList& GetContextObjects() const { return contextRefs_; }

    // The value of the first property with this full 32-bit ID, or null.
    const uint8_t* GetData(uint32_t propertyID) const;
    // That value's size (a length-prefixed value counts its prefix), or 0.
    uint64_t GetDataSize(uint32_t propertyID) const;
    // The bytes GetData points at, or 0.
    uint64_t GetDataLength(uint32_t propertyID) const;
    // The 4-byte little-endian value of a property, or 0 without one.
    uint32_t GetU32(uint32_t propertyID) const;

    // Ranges [first, end) of the reference lists; -1, -1 when the property is
    // absent; 4 when the range does not fit the list.
    uint32_t GetDataChildren(uint32_t propertyID, int32_t* first, int32_t* end) const;
    uint32_t GetDataObjectSpace(uint32_t propertyID, int32_t* first, int32_t* end) const;
    uint32_t GetDataContext(uint32_t propertyID, int32_t* first, int32_t* end) const;

private:
    const CPropertyData* find(uint32_t propertyID) const;
    uint32_t range(uint32_t propertyID, uint8_t singleType, uint8_t arrayType, bool singleGivesRange,
                   const CompactIDList& list, int32_t* first, int32_t* end) const;

    uint32_t jci_ = 0;
    std::unique_ptr<CPropertySet> properties_;
    CompactIDList objectRefs_;
    CompactIDList objectSpaceRefs_;
    CompactIDList contextRefs_;
};

}  // namespace jotbinder
