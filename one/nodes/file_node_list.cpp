#include "one/nodes/file_node_list.h"

#include "one/nodes/file_node_types.h"
#include "one/store/file_node_context.h"
#include "one/util/host_heap.h"
#include "one/util/status.h"
#include "one/util/util.h"

namespace jotbinder {

uint32_t ReadFileNodeList(CFileNodeContext* context, const CFileChunkReference& first) {
    CFileChunkReference reference = first;
    for (;;) {
        CFileNodeListFragment fragment(context);
        uint32_t status = fragment.InitByRef(reference);
        if (status != kOk) return status;
        reference = fragment.GetNexFragment();
        if (reference.IsNil() || reference.IsZero()) return kOk;
    }
}

uint32_t CFileNodeListFragment::InitByRef(const CFileChunkReference& reference) {
    size_ = reference.GetCb();
    if (size_ == 0) return kOk;
    if (size_ < kFragmentMinSize) return kMalformed;
    // Checked against the file before a buffer is sized by the reference.
    uint64_t fileSize = context_->GetFileSize();
    if (reference.GetStp() > fileSize || size_ > fileSize - reference.GetStp()) return kMalformed;
    if (!context_->MarkFragmentRead(reference.GetStp())) return kMalformed;
    HostBlock buffer(context_->GetGenServices(), size_);
    if (!buffer) return kNoMemory;
    if (context_->ReadBlock(&reference, buffer.get()) != size_) return kMalformed;
    return readNodes(buffer.get(), size_);
}

uint32_t CFileNodeListFragment::readNodes(const uint8_t* buffer, uint64_t size) {
    uint64_t pos = kFragmentHeaderSize;
    // Fewer than 5 bytes before the next-fragment reference are never a node.
    while (pos < size - (kFragmentTrailerSize + kNodeHeaderSize)) {
        CFileNode node(context_);
        uint32_t status = node.Init(buffer + pos, size - pos);
        if (status != kOk) return status;
        uint16_t id = node.GetFileNodeID();
        if (id == 0 || id == kFndChunkTerminator) break;
        pos += node.GetSize();
    }
    next_.Init(buffer + size - kFragmentTrailerSize);
    return kOk;
}

uint32_t CFileNode::Init(const uint8_t* bytes, uint64_t length) {
    if (length < kNodeHeaderSize) return kMalformed;
    uint32_t header = Util::readIntLE(bytes);
    fileNodeId_ = uint16_t(header & 0x3FF);
    if (fileNodeId_ == 0) return kOk;
    size_ = uint16_t((header >> 10) & 0x1FFF);
    stpFormat_ = uint8_t((header >> 23) & 0x3);
    cbFormat_ = uint8_t((header >> 25) & 0x3);
    baseType_ = uint8_t((header >> 27) & 0xF);
    if (size_ == 0) return kMalformed;
    std::unique_ptr<CObject> object = NewFileNodeObject(fileNodeId_, context_);
    if (!object) {
        if (!IsKnownFileNode(fileNodeId_)) context_->NoteSkippedNode(fileNodeId_);
        return kOk;
    }
    object->SetFormat(stpFormat_, cbFormat_);
    uint32_t status = object->Init(bytes + kNodeHeaderSize, length - kNodeHeaderSize);
    if (status != kOk) return status;
    if (IsChildListNode(fileNodeId_)) {
        status = context_->IncreaseLevel();
        if (status != kOk) return status;
        status = ReadFileNodeList(context_, *object->GetRef());
        if (status == kOk) context_->DecreaseLevel();
    }
    return status;
}

}  // namespace jotbinder
