// An object's data chunk: up to three streams of compact IDs (objects, object
// spaces, contexts), then its property set.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "one/store/compact_id.h"
#include "one/store/property_set.h"

namespace jotbinder {

class CFileChunkReference;
class CFileNodeContext;

using CompactIDList = std::vector<CCompatID>;

class CObjectStreamsOfOIDs {
public:
    uint32_t Init(const uint8_t* bytes, uint64_t length);
    uint64_t GetSize() const { return 4 + 4 * uint64_t(count_); }
    uint32_t GetHasExtendedStream() const { return hasExtendedStream_; }
    uint32_t GetIsOSIDStreamNotPresent() const { return osidStreamNotPresent_; }
    CompactIDList GetCompactID() const { return ids_; }
    size_t GetCompactIDSize() const { return ids_.size(); }
    const CompactIDList& IDs() const { return ids_; }

private:
    uint32_t count_ = 0;
    uint32_t hasExtendedStream_ = 0;
    uint32_t osidStreamNotPresent_ = 0;
    CompactIDList ids_;
};

class CObjSpaceObjPropSet {
public:
    explicit CObjSpaceObjPropSet(CFileNodeContext* context) : context_(context) {}
    uint32_t InitByRef(const CFileChunkReference& reference);
    CPropertySet* GetPropertySet() const { return propertySet_.get(); }
    // Forgets the property set, handing it to the caller, its new owner.
    std::unique_ptr<CPropertySet> SetNULL() { return std::move(propertySet_); }
    const CompactIDList& GetOIDsCompactID() const { return oids_.IDs(); }
    const CompactIDList& GetOSIDsCompactID() const { return osids_.IDs(); }
    const CompactIDList& GetContextCompactID() const { return contextIds_.IDs(); }

private:
    CFileNodeContext* context_;
    CObjectStreamsOfOIDs oids_;
    CObjectStreamsOfOIDs osids_;
    CObjectStreamsOfOIDs contextIds_;
    std::unique_ptr<CPropertySet> propertySet_;
};

}  // namespace jotbinder
