// File node lists: chains of fragments holding runs of file nodes, read in
// one pass, depth-first: a child list is read whole before the next node.
#pragma once
#include <cstdint>

#include "one/store/chunk_reference.h"

namespace jotbinder {

class CFileNodeContext;

// Bytes of a fragment around its nodes: the 16-byte header, and the 12-byte
// next-fragment reference and 8-byte footer at its end.
constexpr uint64_t kFragmentHeaderSize = 16;
constexpr uint64_t kFragmentTrailerSize = 20;
constexpr uint64_t kFragmentMinSize = 36;
constexpr uint32_t kNodeHeaderSize = 4;

class CFileNodeListFragment {
public:
    explicit CFileNodeListFragment(CFileNodeContext* context) : context_(context) {}
    uint32_t InitByRef(const CFileChunkReference& reference);
    const CFileChunkReference& GetNexFragment() const { return next_; }

private:
    uint32_t readNodes(const uint8_t* buffer, uint64_t size);
    uint64_t size_ = 0;
    CFileChunkReference64x32 next_;
    CFileNodeContext* context_;
};

class CFileNode {
public:
    explicit CFileNode(CFileNodeContext* context) : context_(context) {}
    // Reads one node at bytes; length runs to the end of the fragment buffer.
    uint32_t Init(const uint8_t* bytes, uint64_t length);
    uint16_t GetFileNodeID() const { return fileNodeId_; }
    uint16_t GetSize() const { return size_; }

private:
    uint16_t fileNodeId_ = 0;
    uint16_t size_ = 0;
    uint8_t stpFormat_ = 0;
    uint8_t cbFormat_ = 0;
    uint8_t baseType_ = 0;
    CFileNodeContext* context_;
};

// Reads a whole list from its first fragment's reference.
uint32_t ReadFileNodeList(CFileNodeContext* context, const CFileChunkReference& first);

}  // namespace jotbinder
