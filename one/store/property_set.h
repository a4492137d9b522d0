// Property sets: property IDs with a 5-bit type, then their values in order.
// Nested sets (types 0x10 and 0x11) are flattened into the set that holds
// them, so a lookup by property ID finds nested properties too.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace jotbinder {

// Nested sets deeper than this fail with 4: a chunk can open a level every
// 6 bytes, and each level is read recursively.
constexpr uint32_t kMaxPropertySetDepth = 64;

class CPropertyID {
public:
    uint32_t Init(const uint8_t* bytes, uint64_t length);
    uint32_t GetID() const { return id_; }     // all 32 bits as stored
    uint8_t GetType() const { return type_; }  // bits 26-30
    uint32_t GetA() const { return boolValue_; }  // 0x80 when bit 31 is set
    uint32_t GetSize() const { return 4; }

private:
    uint32_t id_ = 0;
    uint8_t type_ = 0;
    uint32_t boolValue_ = 0;
};

// IDs are small values, kept in place: one allocation per list, not per ID.
using PropertyIDList = std::vector<CPropertyID>;
class CPropertyData;
class CNestedPropertyData;
using PropertyDataList = std::vector<std::unique_ptr<CPropertyData>>;

class CPropertyData {
public:
    virtual ~CPropertyData() = default;
    virtual uint32_t Init(const uint8_t* bytes, uint64_t length) = 0;
    virtual uint64_t GetSize() const = 0;
    virtual void SetData(uint32_t) {}
    virtual const uint8_t* GetData() const { return nullptr; }
    virtual uint32_t GetDataType() const = 0;
    // The bytes GetData points at (0 without data).
    virtual uint64_t GetDataLength() const { return 0; }
    // Nested sets: the depth of the set holding this value.
    void SetDepth(uint32_t depth) { depth_ = depth; }
    // The value of nested sets (types 0x10 and 0x11), or null.
    virtual CNestedPropertyData* Nested() { return nullptr; }

protected:
    uint32_t depth_ = 0;
};

// A value made of nested property sets: their IDs and values, handed to the
// holding set when it flattens. Only these values carry the two lists.
class CNestedPropertyData : public CPropertyData {
public:
    CNestedPropertyData* Nested() override { return this; }
    PropertyIDList& NestedIDs() { return nestedIds_; }
    PropertyDataList& NestedData() { return nestedData_; }

protected:
    PropertyIDList nestedIds_;
    PropertyDataList nestedData_;
};

// Creates the value object for a property type (types without data read nothing).
std::unique_ptr<CPropertyData> NewPropertyData(uint8_t type);

class CPropertySet {
public:
    static std::unique_ptr<CPropertySet> NewPropertySet();
    static void DeletePropertySet(std::unique_ptr<CPropertySet>& set) { set.reset(); }

    uint32_t Init(const uint8_t* bytes, uint64_t length) { return InitAtDepth(bytes, length, 0); }
    uint32_t InitAtDepth(const uint8_t* bytes, uint64_t length, uint32_t depth);

    uint32_t GetID(size_t i) const { return i < ids_.size() ? ids_[i].GetID() : 0; }
    uint8_t GetType(size_t i) const { return i < ids_.size() ? ids_[i].GetType() : 0; }
    uint64_t GetSize() const { return size_; }
    uint16_t GetCount() const { return cProperties_; }
    // Empties both lists; what they held moves with TakeIDs/TakeData first.
    void EraseProperty() {
        ids_.clear();
        data_.clear();
    }
    const PropertyIDList& IDs() const { return ids_; }
    const PropertyDataList& Data() const { return data_; }
    PropertyIDList& TakeIDs() { return ids_; }
    PropertyDataList& TakeData() { return data_; }

private:
    uint16_t cProperties_ = 0;
    PropertyIDList ids_;
    PropertyDataList data_;
    uint64_t size_ = 0;
};

}  // namespace jotbinder
