/*
 * Reads an object's data chunk into ID lists and a property set. InitByRef clips the reference to
 * the file, reads the bytes once into a host buffer, then parses the parts in sequence, each
 * starting where the one before ended. Flags in one stream's header decide whether the next stream
 * exists, so the order of parsing is fixed.
 */
#include "one/store/oid_streams.h"

#include <algorithm>

#include "one/store/chunk_reference.h"
#include "one/store/file_node_context.h"
#include "one/util/host_heap.h"
#include "one/util/status.h"
#include "one/util/util.h"

namespace jotbinder {

uint32_t CObjectStreamsOfOIDs::Init(const uint8_t* bytes, uint64_t length) {
    if (length < 4) return kMalformed;
    uint32_t header = Util::readIntLE(bytes);
    // The low 24 bits are the count and the top two are flags: header 0x80000003 means 3 IDs and
    // no object space stream.
    count_ = header & 0xFFFFFF;
    hasExtendedStream_ = header & 0x40000000u;
    osidStreamNotPresent_ = header & 0x80000000u;
    if (count_ == 0) return kOk;
    // The count can claim up to 16777215 IDs, so the reserve is capped by the bytes present: 12
    // bytes reserve at most 2.
    ids_.reserve(std::min<uint64_t>(count_, (length - 4) / 4));
    uint64_t pos = 4;
    for (uint32_t i = 0; i < count_; ++i, pos += 4) {
        CCompatID id;
        if (id.Init(bytes + pos, length - pos) != kOk) return kMalformed;
        ids_.push_back(id);
    }
    return kOk;
}

uint32_t CObjSpaceObjPropSet::InitByRef(const CFileChunkReference& reference) {
    propertySet_ = CPropertySet::NewPropertySet();
    if (!propertySet_) return kNoMemory;
    if (reference.GetCb() == 0) return kOk;
    // A chunk that runs past the end of the file is read as far as the file
    // goes; no buffer is sized by more than the file holds.
    uint64_t fileSize = context_->GetFileSize();
    if (reference.GetStp() >= fileSize) return kMalformed;
    uint64_t want = std::min(reference.GetCb(), fileSize - reference.GetStp());
    CFileChunkReference clipped = reference;
    clipped.SetValues(reference.GetStp(), want);
    HostBlock buffer(context_->GetGenServices(), want);
    if (!buffer) return kNoMemory;
    uint64_t n = context_->ReadBlock(&clipped, buffer.get());
    if (n == 0) return kMalformed;
    n = std::min(n, want);
    const uint8_t* b = buffer.get();
    uint32_t status = oids_.Init(b, n);
    if (status != kOk) return status;
    // A stream of 3 IDs takes 4 + 3 * 4 = 16 bytes, so the next part starts at byte 16.
    uint64_t pos = oids_.GetSize();
    if (!oids_.GetIsOSIDStreamNotPresent()) {
        status = osids_.Init(b + pos, n - pos);
        if (status != kOk) return status;
        pos += osids_.GetSize();
        if (osids_.GetHasExtendedStream()) {
            status = contextIds_.Init(b + pos, n - pos);
            if (status != kOk) return status;
            pos += contextIds_.GetSize();
        }
    }
    return propertySet_->Init(b + pos, n - pos);
}

}  // namespace jotbinder
