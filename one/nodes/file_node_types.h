// The node types of file node lists: one class per FileNodeID. A node object
// lives while its node is read: SetFormat, Init on the body (which runs to the
// end of the fragment buffer), GetRef for the four child-list types.
#pragma once
#include <cstdint>
#include <memory>

#include "one/store/chunk_reference.h"
#include "one/store/compact_id.h"

namespace jotbinder {

class CFileNodeContext;

// FileNodeIDs that reference a child list.
constexpr uint16_t kFndObjectSpaceManifestListReference = 0x008;
constexpr uint16_t kFndRevisionManifestListReference = 0x010;
constexpr uint16_t kFndFileDataStoreListReference = 0x090;
constexpr uint16_t kFndObjectGroupListReference = 0x0B0;
constexpr uint16_t kFndChunkTerminator = 0x0FF;
bool IsChildListNode(uint16_t id);

class CObject {
public:
    explicit CObject(CFileNodeContext* context) : context_(context) {}
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
    virtual ~CObject() = default;
    virtual uint32_t Init(const uint8_t* bytes, uint64_t length) = 0;
    virtual uint64_t GetSize() const = 0;
    virtual void SetFormat(uint8_t, uint8_t) {}
    virtual uint64_t GetStp() const { return 0; }
    virtual uint64_t GetCb() const { return 0; }
    virtual const CFileChunkReference* GetRef() const { return nullptr; }

protected:
    CFileNodeContext* context_;
};

// A node whose body starts with a chunk reference R.
class CObjectRef : public CObject {
public:
    using CObject::CObject;
    void SetFormat(uint8_t stpFormat, uint8_t cbFormat) override { ref_.Set(stpFormat, cbFormat); }
    uint64_t GetStp() const override { return ref_.GetStp(); }
    uint64_t GetCb() const override { return ref_.GetCb(); }
    const CFileChunkReference* GetRef() const override { return &ref_; }
    // Reads R at the start of the body; 4 when the body is too short for it.
    uint32_t InitRef(const uint8_t* bytes, uint64_t length);
    uint64_t RefWidth() const { return ref_.GetWidth(); }

protected:
    CFileChunkReference ref_;
};

// Creates the node object for a FileNodeID; null for a type the reader does
// not know (skipped by its size) or when memory runs out.
std::unique_ptr<CObject> NewFileNodeObject(uint16_t id, CFileNodeContext* context);
bool IsKnownFileNode(uint16_t id);

}  // namespace jotbinder
