// Node types whose body the reader accepts and ignores, the encryption key
// node that refuses the notebook, and the four child-list references.
#include "one/nodes/node_classes.h"
#include "one/util/status.h"

namespace jotbinder {

uint32_t CObjectRef::InitRef(const uint8_t* bytes, uint64_t length) {
    if (length < ref_.GetWidth()) return kMalformed;
    return ref_.Init(bytes);
}

bool IsChildListNode(uint16_t id) {
    return id == kFndObjectSpaceManifestListReference || id == kFndRevisionManifestListReference ||
           id == kFndFileDataStoreListReference || id == kFndObjectGroupListReference;
}

uint32_t CObjectDataEncryptionKeyV2FNDX::Init(const uint8_t*, uint64_t) { return kEncrypted; }

uint32_t CChildListReference::Init(const uint8_t* bytes, uint64_t length) { return InitRef(bytes, length); }

}  // namespace jotbinder
