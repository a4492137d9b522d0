// A notebook context for tests of the format layers: reads from bytes in
// memory, keeps one object set per revision and records what the nodes
// hand on.
#pragma once
#include <cstdint>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "one/store/file_node_context.h"
#include "one/store/object_set.h"

namespace jotbinder::testing {

class RecordingContext : public CFileNodeContext {
public:
    RecordingContext(const std::vector<uint8_t>* bytes, tag_TPZAPIServices* gen) : bytes_(bytes), gen_(gen) {}

    tag_TPZAPIServices* GetGenServices() override { return gen_; }
    uint64_t GetFileSize() override { return bytes_->size(); }
    uint32_t ReadBlock(const CFileChunkReference* reference, void* buffer) override;

    uint32_t SetCurrentObjectSpace(const uint8_t guid[16], uint32_t n) override;
    uint32_t AddObjectSet(const ExtendedGUID& rid, const ExtendedGUID& ridDependent) override;
    uint32_t AddGlobalId(uint32_t index, const uint8_t guid[16]) override;
    uint32_t AddIndexMapDependency(uint32_t from, uint32_t to) override;
    uint32_t AddIndexMapDependencyRange(uint32_t fromStart, uint32_t count, uint32_t toStart) override;
    uint32_t ModifyID(CCompatID* id) override;
    uint32_t GetModifiedID(const uint8_t guid[16]) override;
    void SetContentRoot(const CCompatID& id, uint32_t role) override;
    const IndexMap* GetTIndexMap() override;
    uint32_t AddObject(const CCompatID& id, COneObject* object, int* added) override;
    uint32_t AddSubFile(const CFileChunkReference& reference, const uint8_t guid[16]) override;
    uint32_t AddSubFileGuid(const char* text, const CCompatID& id) override;
    void NoteSkippedNode(uint16_t id) override { ++skipped[id]; }

    // Reads the header and the root list.
    uint32_t ReadFile();

    std::vector<std::unique_ptr<CObjectSet>> revisions;
    std::vector<std::array<uint8_t, 16>> globalIds;
    std::map<uint32_t, int> declaredByJci;  // objects declared, by class index
    std::map<uint16_t, int> skipped;        // node types not known, by FileNodeID
    std::vector<std::pair<uint64_t, uint64_t>> subFiles;
    std::vector<std::string> subFileRefs;
    uint32_t docType = 0;
    uint64_t indexMapSteps = 0;  // entries written by index map dependencies

private:
    CObjectSet* current() { return revisions.empty() ? nullptr : revisions.back().get(); }
    const std::vector<uint8_t>* bytes_;
    tag_TPZAPIServices* gen_;
    ExtendedGUID objectSpace_;
};

}  // namespace jotbinder::testing
