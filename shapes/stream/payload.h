// Little-endian values of a token's payload, read by 8-byte slot. A slot that
// does not lie wholly inside the payload reads as 0.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace shapeforge {

inline uint32_t readU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int64_t readI64(const uint8_t* p) { return int64_t(uint64_t(readU32(p)) | uint64_t(readU32(p + 4)) << 32); }

struct Payload {
    const uint8_t* data;
    size_t size;

    bool hasSlot(size_t k) const { return k < size / 8; }
    uint32_t u32(size_t k) const { return hasSlot(k) ? readU32(data + 8 * k) : 0; }
    int32_t i32(size_t k) const { return int32_t(u32(k)); }
    int64_t i64(size_t k) const { return hasSlot(k) ? readI64(data + 8 * k) : 0; }
};

}  // namespace shapeforge
