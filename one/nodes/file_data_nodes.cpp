// Embedded files: their data chunks and their declarations.
#include "one/nodes/node_classes.h"
#include "one/store/file_node_context.h"
#include "one/util/host_heap.h"
#include "one/util/status.h"
#include "one/util/stored_string.h"
#include "one/util/util.h"

namespace jotbinder {

uint32_t CFileDataStoreObjectReferenceFND::Init(const uint8_t* bytes, uint64_t length) {
    uint32_t status = InitRef(bytes, length);
    if (status != kOk) return status;
    if (length < GetSize()) return kMalformed;
    context_->AddSubFile(ref_, bytes + RefWidth());
    return kOk;
}

namespace {

// Reads one stored string at bytes and converts it to UTF-8 when not empty;
// *text stays null for an empty string.
uint32_t readStoredString(tag_TPZAPIServices* gen, const uint8_t* bytes, uint64_t length, char** text,
                          uint64_t* size) {
    CStringInStorageBuffer s;
    s.SetZAPI(gen);
    uint32_t status = s.Init(bytes, length);
    if (status != kOk) return status;
    *size = s.GetSize();
    const uint8_t* units = nullptr;
    uint32_t count = 0;
    s.GetString(&units, &count);
    if (count == 0) return kOk;
    if (Util::convertString(gen, text, nullptr, kCharsetUtf8, units, count, kCharsetUtf16) != kOk) return kMalformed;
    return kOk;
}

}  // namespace

uint32_t CObjectDeclarationFileDataBase::Init(const uint8_t* bytes, uint64_t length) {
    CCompatID oid;
    if (oid.Init(bytes, length) != kOk) return kMalformed;
    context_->ModifyID(&oid);
    if (length < stringOffset_) return kMalformed;
    tag_TPZAPIServices* gen = context_->GetGenServices();
    HostText reference(gen), extension(gen);
    uint64_t referenceSize = 0, extensionSize = 0;
    uint64_t pos = stringOffset_;
    uint32_t status = readStoredString(gen, bytes + pos, length - pos, reference.out(), &referenceSize);
    if (status == kOk) {
        pos += referenceSize;
        status = readStoredString(gen, bytes + pos, length - pos, extension.out(), &extensionSize);
    }
    if (status == kOk) {
        stringBytes_ = referenceSize + extensionSize;
        context_->AddSubFileGuid(reference.get() ? reference.get() : "", oid);
    }
    return status;
}

}  // namespace jotbinder
