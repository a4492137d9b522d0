// The notebook context over bytes in memory, recording what the nodes hand
// on: for tests of the format layers and for the benchmark.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "one/context/one_context.h"

namespace jotbinder::testing {

class RecordingContext : public COneContext {
public:
    RecordingContext(const std::vector<uint8_t>* bytes, tag_TPZAPIServices* gen) : bytes_(bytes) {
        genServices_ = gen;
    }

    uint64_t GetFileSize() override { return bytes_->size(); }
    uint32_t ReadBlock(const CFileChunkReference* reference, void* buffer) override;
    using COneContext::ReadBlock;

    uint32_t AddObject(const CCompatID& id, COneObject* object, int* added) override;
    uint32_t AddSubFile(const CFileChunkReference& reference, const uint8_t guid[16]) override;
    uint32_t AddSubFileGuid(const char* text, const CCompatID& id) override;
    void NoteSkippedNode(uint16_t id) override { ++skipped[id]; }

    // Reads the header and the root list.
    uint32_t ReadFile();
    size_t GlobalIdCount() const { return globalIds_.size(); }

    std::map<uint32_t, int> declaredByJci;  // objects declared, by class index
    std::map<uint16_t, int> skipped;        // node types not known, by FileNodeID
    std::vector<std::pair<uint64_t, uint64_t>> subFiles;
    std::vector<std::string> subFileRefs;
    uint32_t docType = 0;

private:
    const std::vector<uint8_t>* bytes_;
};

}  // namespace jotbinder::testing
