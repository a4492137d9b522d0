#include "one/testing/recording_context.h"

#include <algorithm>
#include <cstring>

#include "one/nodes/file_node_list.h"
#include "one/store/file_header.h"
#include "one/util/status.h"

namespace jotbinder::testing {

uint32_t RecordingContext::ReadBlock(const CFileChunkReference* reference, void* buffer) {
    uint64_t stp = reference->GetStp();
    if (stp >= bytes_->size()) return 0;
    uint64_t n = std::min<uint64_t>(reference->GetCb(), bytes_->size() - stp);
    std::memcpy(buffer, bytes_->data() + stp, size_t(n));
    return uint32_t(n);
}

uint32_t RecordingContext::SetCurrentObjectSpace(const uint8_t guid[16], uint32_t n) {
    std::memcpy(objectSpace_.guid, guid, 16);
    objectSpace_.n = n;
    return kOk;
}

uint32_t RecordingContext::AddObjectSet(const ExtendedGUID& rid, const ExtendedGUID& ridDependent) {
    revisions.push_back(std::make_unique<CObjectSet>(gen_, 0, rid, ridDependent));
    revisions.back()->SetObjectSpace(objectSpace_.guid, objectSpace_.n);
    return kOk;
}

uint32_t RecordingContext::AddGlobalId(uint32_t index, const uint8_t guid[16]) {
    std::array<uint8_t, 16> g;
    std::memcpy(g.data(), guid, 16);
    auto it = std::find(globalIds.begin(), globalIds.end(), g);
    uint32_t pos = uint32_t(it - globalIds.begin());
    if (it == globalIds.end()) globalIds.push_back(g);
    if (!current()) return kMalformed;
    current()->AddIndexMap(index, pos);
    return kOk;
}

uint32_t RecordingContext::AddIndexMapDependency(uint32_t from, uint32_t to) {
    return AddIndexMapDependencyRange(from, 1, to);
}

uint32_t RecordingContext::AddIndexMapDependencyRange(uint32_t fromStart, uint32_t count, uint32_t toStart) {
    CObjectSet* cur = current();
    if (!cur) return kMalformed;
    if (cur->GetRidDependent().GuidIsZero()) return kOk;
    for (auto& set : revisions) {
        if (!set->GetRid().GuidEquals(cur->GetRidDependent().guid)) continue;
        const IndexMap& source = set->GetTIndexMap();
        uint64_t end = uint64_t(fromStart) + count;
        for (auto it = source.lower_bound(fromStart); it != source.end() && it->first < end; ++it) {
            uint64_t to = uint64_t(toStart) + (it->first - fromStart);
            if (to > UINT32_MAX) break;
            cur->AddIndexMap(uint32_t(to), it->second);
            ++indexMapSteps;
        }
        break;
    }
    return kOk;
}

uint32_t RecordingContext::ModifyID(CCompatID* id) { return current() ? current()->ModifyID(id) : kOk; }

uint32_t RecordingContext::GetModifiedID(const uint8_t guid[16]) {
    for (size_t i = 0; i < globalIds.size(); ++i)
        if (std::memcmp(globalIds[i].data(), guid, 16) == 0) return uint32_t(i);
    return 0;
}

void RecordingContext::SetContentRoot(const CCompatID& id, uint32_t role) {
    if (current()) current()->SetRoot(id, role);
}

const IndexMap* RecordingContext::GetTIndexMap() { return current() ? &current()->GetTIndexMap() : nullptr; }

uint32_t RecordingContext::AddObject(const CCompatID& id, COneObject* object, int* added) {
    ++declaredByJci[object->GetJCI()];
    if (!current()) return kOk;
    *added = current()->AddObject(id.GetValue(), object);
    return kOk;
}

uint32_t RecordingContext::AddSubFile(const CFileChunkReference& reference, const uint8_t*) {
    subFiles.emplace_back(reference.GetStp(), reference.GetCb());
    return kOk;
}

uint32_t RecordingContext::AddSubFileGuid(const char* text, const CCompatID&) {
    subFileRefs.emplace_back(text ? text : "");
    return kOk;
}

uint32_t RecordingContext::ReadFile() {
    CFileHeader header;
    uint32_t status = header.Init(bytes_->data(), bytes_->size());
    if (status != kOk) return status;
    docType = header.GetDocType();
    if (docType == DOCTYPE_NONE) return kMalformed;
    return ReadFileNodeList(this, *header.GetReference(REF_ROOT_FILE_NODE_LIST));
}

}  // namespace jotbinder::testing
