/*
 * Holds one object's properties and references and answers lookups by property ID. Init takes the
 * property set from the parsed source and copies its reference lists, translating GUID indexes in
 * two of them. Value lookups go through find; the three range lookups go through range, which
 * recounts the references of the earlier properties on each call. Without a property set, values
 * read as null or 0 and ranges are refused.
 */
#include "one/store/one_object.h"

#include <algorithm>

#include "one/util/status.h"
#include "one/util/util.h"

namespace jotbinder {

namespace {

void translate(CompactIDList& list, const IndexMap& map) {
    for (CCompatID& id : list) {
        // Each ID is looked up once, so mappings do not chain: with 3 to 0 and 0 to 5, index 3
        // becomes 0. An unmapped index stays.
        auto it = map.find(id.GetGuidIndex());
        if (it != map.end()) id.SetGuidIndex(it->second);
    }
}

// The bounds are 32-bit while the sums are 64-bit: 8589934590 becomes 2147483647, not a wrapped
// value.
int32_t saturate(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

COneObject::~COneObject() { CPropertySet::DeletePropertySet(properties_); }

void COneObject::Init(uint32_t jci, CObjSpaceObjPropSet* source, const IndexMap* indexMap) {
    jci_ = jci;
    // An emptied source counts as no source: the call then sets the class number and nothing else.
    if (source == nullptr || source->GetPropertySet() == nullptr) return;
    properties_ = source->SetNULL();
    objectRefs_ = source->GetOIDsCompactID();
    objectSpaceRefs_ = source->GetOSIDsCompactID();
    contextRefs_ = source->GetContextCompactID();
    if (indexMap != nullptr && !indexMap->empty()) {
        translate(objectRefs_, *indexMap);
        translate(objectSpaceRefs_, *indexMap);
    }
}

const PropertyIDList* COneObject::GetPropertyID() const { return properties_ ? &properties_->IDs() : nullptr; }
const PropertyDataList* COneObject::GetPropertyData() const { return properties_ ? &properties_->Data() : nullptr; }

const CPropertyData* COneObject::find(uint32_t propertyID) const {
    if (!properties_) return nullptr;
    const PropertyIDList& ids = properties_->IDs();
    const PropertyDataList& data = properties_->Data();
    // When a value fails to parse, the data list can end up shorter than the ID list, so the
    // search stops at the shorter one.
    size_t n = std::min(ids.size(), data.size());
    for (size_t i = 0; i < n; ++i)
        if (ids[i].GetID() == propertyID) return data[i].get();
    return nullptr;
}

const uint8_t* COneObject::GetData(uint32_t propertyID) const {
    const CPropertyData* d = find(propertyID);
    return d ? d->GetData() : nullptr;
}

uint64_t COneObject::GetDataSize(uint32_t propertyID) const {
    const CPropertyData* d = find(propertyID);
    return d ? d->GetSize() : 0;
}

uint64_t COneObject::GetDataLength(uint32_t propertyID) const {
    const CPropertyData* d = find(propertyID);
    return d && d->GetData() ? d->GetDataLength() : 0;
}

uint32_t COneObject::GetU32(uint32_t propertyID) const {
    const CPropertyData* d = find(propertyID);
    if (!d || !d->GetData() || d->GetDataLength() < 4) return 0;
    return Util::readIntLE(d->GetData());
}

// Here c counts the list entries used by earlier properties of the two given types. After two
// singles, an array of 3 gets [2, 5), which is valid for a list of 5 or more entries.
uint32_t COneObject::range(uint32_t propertyID, uint8_t singleType, uint8_t arrayType, bool singleGivesRange,
                           const CompactIDList& list, int32_t* first, int32_t* end) const {
    if (!properties_) return kMalformed;
    *first = *end = -1;
    const PropertyIDList& ids = properties_->IDs();
    const PropertyDataList& data = properties_->Data();
    size_t n = std::min(ids.size(), data.size());
    // Sums of counts from the file, in 64 bits: they cannot overflow.
    int64_t c = 0;
    const int64_t size = int64_t(list.size());
    for (size_t i = 0; i < n; ++i) {
        const CPropertyData* v = data[i].get();
        uint32_t type = v->GetDataType();
        bool hasCount = v->GetData() != nullptr && v->GetDataLength() >= 4;
        if (ids[i].GetID() == propertyID) {
            if (type == singleType && singleGivesRange) {
                *first = saturate(c);
                *end = saturate(c + 1);
                return c < size ? kOk : kMalformed;
            }
            // A single reference that gives no range ends here, with -1, -1 and kOk.
            if (!hasCount) return kOk;
            int64_t count = Util::readIntLE(v->GetData());
            *first = saturate(c);
            *end = saturate(c + count);
            return (c + count > size || c >= size) ? kMalformed : kOk;
        }
        if (type == singleType) c += 1;
        else if (type == arrayType) c += hasCount ? int64_t(Util::readIntLE(v->GetData())) : 1;
    }
    return kOk;
}

// Of the three lookups, this is the one where a single reference gives a range of its own, one
// entry long.
uint32_t COneObject::GetDataChildren(uint32_t propertyID, int32_t* first, int32_t* end) const {
    return range(propertyID, 0x8, 0x9, true, objectRefs_, first, end);
}

uint32_t COneObject::GetDataObjectSpace(uint32_t propertyID, int32_t* first, int32_t* end) const {
    return range(propertyID, 0xA, 0xB, false, objectSpaceRefs_, first, end);
}

uint32_t COneObject::GetDataContext(uint32_t propertyID, int32_t* first, int32_t* end) const {
    return range(propertyID, 0xC, 0xD, false, contextRefs_, first, end);
}

}  // namespace jotbinder
