// What the file node lists and node types need of the notebook context: the
// file's bytes, the host heap, the nesting level, and the operations through
// which nodes hand on revisions, objects, global IDs and file data.
#pragma once
#include <cstdint>
#include <map>
#include <set>

#include "one/store/chunk_reference.h"
#include "one/store/compact_id.h"

struct tag_TPZAPIServices;

namespace jotbinder {

class COneObject;

// Child lists nest at most this deep below the root list.
constexpr int32_t kMaxListLevel = 500;

using IndexMap = std::map<uint32_t, uint32_t>;

class CFileNodeContext {
public:
    CFileNodeContext() = default;
    CFileNodeContext(const CFileNodeContext&) = delete;
    CFileNodeContext& operator=(const CFileNodeContext&) = delete;
    virtual ~CFileNodeContext() = default;

    virtual tag_TPZAPIServices* GetGenServices() = 0;
    // Bytes the input holds; references past it are refused before a buffer
    // is sized by them.
    virtual uint64_t GetFileSize() = 0;
    // Reads the reference's length at its position; the number of bytes read.
    virtual uint32_t ReadBlock(const CFileChunkReference* reference, void* buffer) = 0;

    // 0, or 4 when the level before raising was kMaxListLevel or more (the
    // level is raised in either case).
    uint32_t IncreaseLevel();
    void DecreaseLevel() { --level_; }
    int32_t GetLevel() const { return level_; }

    // One read never takes a fragment twice: a next-fragment chain that loops,
    // or two child-list nodes naming one list, is refused with 4 (this also
    // keeps a fan-out of child lists from costing exponential work). False
    // when the fragment at that position was already read.
    bool MarkFragmentRead(uint64_t position) { return fragmentsRead_.insert(position).second; }

    virtual uint32_t SetCurrentObjectSpace(const uint8_t guid[16], uint32_t n) = 0;
    virtual uint32_t AddObjectSet(const ExtendedGUID& rid, const ExtendedGUID& ridDependent) = 0;
    virtual uint32_t AddGlobalId(uint32_t index, const uint8_t guid[16]) = 0;
    virtual uint32_t AddIndexMapDependency(uint32_t from, uint32_t to) = 0;
    // The same for count consecutive indexes from fromStart to toStart; the
    // work is bounded by the entries of the source revision's index map.
    virtual uint32_t AddIndexMapDependencyRange(uint32_t fromStart, uint32_t count, uint32_t toStart) = 0;
    virtual uint32_t ModifyID(CCompatID* id) = 0;
    virtual uint32_t GetModifiedID(const uint8_t guid[16]) = 0;
    virtual void SetContentRoot(const CCompatID& id, uint32_t role) = 0;
    virtual const IndexMap* GetTIndexMap() = 0;
    // *added = 1 when the current revision took the object, 0 when it refused
    // it (the caller destroys it); not written without a current revision.
    virtual uint32_t AddObject(const CCompatID& id, COneObject* object, int* added) = 0;
    virtual uint32_t AddSubFile(const CFileChunkReference& reference, const uint8_t guid[16]) = 0;
    virtual uint32_t AddSubFileGuid(const char* text, const CCompatID& id) = 0;
    // A node of a type the reader does not know, skipped by its size.
    virtual void NoteSkippedNode(uint16_t) {}

private:
    int32_t level_ = 0;
    std::set<uint64_t> fragmentsRead_;
};

}  // namespace jotbinder
