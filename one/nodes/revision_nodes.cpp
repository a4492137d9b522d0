// Object spaces, revision manifests, global ID tables and roots.
#include "one/nodes/node_classes.h"
#include "one/store/file_node_context.h"
#include "one/util/status.h"
#include "one/util/util.h"

namespace jotbinder {

namespace {
constexpr uint64_t kRidDependentOffset = 20;
}  // namespace

uint32_t CObjectSpaceManifestListStartFND::Init(const uint8_t* bytes, uint64_t length) {
    if (length < GetSize()) return kMalformed;
    ExtendedGUID gosid = ExtendedGUID::Read(bytes);
    return context_->SetCurrentObjectSpace(gosid.guid, gosid.n);
}

uint32_t CRevisionManifestStartBase::Init(const uint8_t* bytes, uint64_t length) {
    if (length < GetSize()) return kMalformed;
    ExtendedGUID rid = ExtendedGUID::Read(bytes);
    ExtendedGUID dependent = ExtendedGUID::Read(bytes + kRidDependentOffset);
    return context_->AddObjectSet(rid, dependent);
}

uint32_t CGlobalIdTableEntryFNDX::Init(const uint8_t* bytes, uint64_t length) {
    if (length < GetSize()) return kMalformed;
    context_->AddGlobalId(Util::readIntLE(bytes), bytes + 4);
    return kOk;
}

uint32_t CGlobalIdTableEntry2FNDX::Init(const uint8_t* bytes, uint64_t length) {
    if (length < GetSize()) return kMalformed;
    context_->AddIndexMapDependency(Util::readIntLE(bytes), Util::readIntLE(bytes, 4));
    return kOk;
}

uint32_t CGlobalIdTableEntry3FNDX::Init(const uint8_t* bytes, uint64_t length) {
    if (length < GetSize()) return kMalformed;
    // The count is not bounded by the file: the context walks only the entries
    // the source revision's index map holds in the range.
    context_->AddIndexMapDependencyRange(Util::readIntLE(bytes), Util::readIntLE(bytes, 4), Util::readIntLE(bytes, 8));
    return kOk;
}

uint32_t CRootObjectReference2FNDX::Init(const uint8_t* bytes, uint64_t length) {
    if (length < GetSize()) return kMalformed;
    CCompatID id;
    id.Init(bytes, length);
    context_->ModifyID(&id);
    context_->SetContentRoot(id, Util::readIntLE(bytes, 4));
    return kOk;
}

uint32_t CRootObjectReference3FND::Init(const uint8_t* bytes, uint64_t length) {
    if (length < GetSize()) return kMalformed;
    ExtendedGUID root = ExtendedGUID::Read(bytes);
    CCompatID id;
    id.SetGuidIndex(context_->GetModifiedID(root.guid));
    id.SetN(uint8_t(root.n & 0xFF));
    context_->SetContentRoot(id, Util::readIntLE(bytes, 20));
    return kOk;
}

uint32_t CRevisionRoleDeclarationFND::Init(const uint8_t*, uint64_t length) {
    // The role at 20 is read by the format but not used further.
    return length < GetSize() ? kMalformed : kOk;
}

}  // namespace jotbinder
