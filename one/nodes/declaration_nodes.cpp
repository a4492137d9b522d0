// Object declarations and revisions: each reads its object's data chunk and
// stores the object in the current revision.
#include <memory>
#include <new>

#include "one/nodes/node_classes.h"
#include "one/store/file_node_context.h"
#include "one/store/one_object.h"
#include "one/store/oid_streams.h"
#include "one/util/status.h"
#include "one/util/util.h"

namespace jotbinder {

namespace {

// Body bytes after R that every declaration needs: the compact ID, the class
// word and what the format puts after it.
constexpr uint64_t kDeclarationNeeds = 10;
// The class index: 10 bits of a u16 class word, 16 bits of a u32 JCID.
constexpr uint32_t kClassIndexMask16 = 0x3FF;
constexpr uint32_t kClassIndexMask32 = 0xFFFF;

// Classes 0x16 and 0x17 declare nothing.
bool isSkippedClass(uint32_t jci) { return (jci & ~1u) == 0x16; }

}  // namespace

uint32_t CObjectDeclarationBase::Init(const uint8_t* bytes, uint64_t length) {
    uint32_t status = InitRef(bytes, length);
    if (status != kOk) return status;
    const uint64_t r = RefWidth();
    CCompatID oid;
    if (oid.Init(bytes + r, length - r) != kOk) return kMalformed;
    if (length < r + kDeclarationNeeds) return kMalformed;
    uint32_t jci = 0;
    if (classWordBytes_ == 2) jci = Util::readShortLE(bytes + r + 4) & kClassIndexMask16;
    else if (classWordBytes_ == 4) jci = Util::readIntLE(bytes + r + 4) & kClassIndexMask32;
    if (classWordBytes_ != 0 && isSkippedClass(jci)) return kOk;

    CObjSpaceObjPropSet source(context_);
    status = source.InitByRef(ref_);
    if (status != kOk) return status;
    std::unique_ptr<COneObject> object(new (std::nothrow) COneObject);
    if (!object) return kNoMemory;
    object->Init(jci, &source, context_->GetTIndexMap());
    context_->ModifyID(&oid);
    int added = 0;
    context_->AddObject(oid, object.get(), &added);
    if (added) object.release();
    return kOk;
}

}  // namespace jotbinder
