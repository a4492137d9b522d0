// A stored string of a file node: u32 count, then count UTF-16 code units.
#pragma once
#include <cstdint>

struct tag_TPZAPIServices;

namespace jotbinder {

class CStringInStorageBuffer {
public:
    CStringInStorageBuffer() = default;
    CStringInStorageBuffer(const CStringInStorageBuffer&) = delete;
    CStringInStorageBuffer& operator=(const CStringInStorageBuffer&) = delete;
    virtual ~CStringInStorageBuffer();

    void SetZAPI(tag_TPZAPIServices* gen) { genServices_ = gen; }
    // 0, 4 when the bytes are shorter than the string, 2 without a host block.
    // An empty string takes no host block: its text stays null.
    uint32_t Init(const uint8_t* bytes, uint64_t length);
    // The bytes the stored string occupies: count x 2 + 4.
    uint64_t GetSize() const { return uint64_t(count_) * 2 + 4; }
    uint32_t GetString(const uint8_t** text, uint32_t* count) const;

private:
    uint32_t count_ = 0;
    tag_TPZAPIServices* genServices_ = nullptr;
    uint8_t* text_ = nullptr;
};

}  // namespace jotbinder
