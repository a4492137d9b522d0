/*
 * Serves reads from a byte vector and notes objects, subfiles and subfile references before
 * passing each call to COneContext, so a record stays even if the base call fails. ReadFile reads
 * the header first, then hands this context and the root list's reference to ReadFileNodeList.
 */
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
    // A range past the end is cut short: 10 bytes at 95 of 100 give 5, and the return value tells
    // the caller so.
    uint64_t n = std::min<uint64_t>(reference->GetCb(), bytes_->size() - stp);
    std::memcpy(buffer, bytes_->data() + stp, size_t(n));
    return uint32_t(n);
}

uint32_t RecordingContext::AddObject(const CCompatID& id, COneObject* object, int* added) {
    // Counts declarations, not distinct objects: the same object declared twice counts twice.
    ++declaredByJci[object->GetJCI()];
    return COneContext::AddObject(id, object, added);
}

uint32_t RecordingContext::AddSubFile(const CFileChunkReference& reference, const uint8_t guid[16]) {
    subFiles.emplace_back(reference.GetStp(), reference.GetCb());
    return COneContext::AddSubFile(reference, guid);
}

uint32_t RecordingContext::AddSubFileGuid(const char* text, const CCompatID& id) {
    subFileRefs.emplace_back(text ? text : "");
    return COneContext::AddSubFileGuid(text, id);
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
