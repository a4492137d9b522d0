/*
 * Copies a counted string from file bytes into a host heap block that the object owns. SetZAPI
 * must precede Init of a non-empty string, and GetString only lends the pointer, until the next
 * Init or destruction.
 */
#include "one/util/stored_string.h"

#include <cstring>

#include "one/util/host_heap.h"
#include "one/util/status.h"
#include "one/util/util.h"

namespace jotbinder {

CStringInStorageBuffer::~CStringInStorageBuffer() { HostFree(genServices_, text_); }

uint32_t CStringInStorageBuffer::Init(const uint8_t* bytes, uint64_t length) {
    if (length < 4) return kMalformed;
    uint32_t count = Util::readIntLE(bytes);
    // In 64 bits: a count of 2^31 or more must not wrap to a small size.
    uint64_t need = uint64_t(count) * 2 + 4;
    if (need > length) return kMalformed;
    // The old text goes only after the length checks: kMalformed keeps it, kNoMemory leaves an
    // empty string.
    HostFree(genServices_, text_);
    text_ = nullptr;
    count_ = 0;
    if (count > 0) {
        text_ = static_cast<uint8_t*>(HostMalloc(genServices_, uint64_t(count) * 2));
        if (text_ == nullptr) return kNoMemory;
        std::memcpy(text_, bytes + 4, size_t(count) * 2);
    }
    count_ = count;
    return kOk;
}

uint32_t CStringInStorageBuffer::GetString(const uint8_t** text, uint32_t* count) const {
    *text = text_;
    *count = count_;
    return kOk;
}

}  // namespace jotbinder
