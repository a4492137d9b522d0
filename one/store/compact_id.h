// Compact IDs and extended GUIDs: how objects, object spaces and revisions are
// named in the file.
#pragma once
#include <cstdint>
#include <cstring>

namespace jotbinder {

// n in byte 0, a 24-bit GUID index in bytes 1 to 3; value is the 4 bytes as
// one little-endian u32, the key under which objects are stored.
class CCompatID {
public:
    CCompatID() = default;
    uint32_t Init(const uint8_t* bytes, uint64_t length);
    void SetN(uint8_t n) {
        n_ = n;
        recompute();
    }
    void SetGuidIndex(uint32_t index) {
        guidIndex_ = index;
        recompute();
    }
    uint8_t GetN() const { return n_; }
    uint32_t GetGuidIndex() const { return guidIndex_; }
    uint32_t GetValue() const { return value_; }

private:
    void recompute() { value_ = uint32_t(uint64_t(guidIndex_) << 8) | n_; }
    uint8_t n_ = 0;
    uint32_t guidIndex_ = 0;
    uint32_t value_ = 0;
};

// A GUID followed by a u32 n, compared as all 20 bytes.
struct ExtendedGUID {
    uint8_t guid[16] = {};
    uint32_t n = 0;

    static constexpr uint32_t kSize = 20;
    // Reads the 20 bytes; the caller guarantees them.
    static ExtendedGUID Read(const uint8_t* p);
    bool operator==(const ExtendedGUID& o) const { return n == o.n && std::memcmp(guid, o.guid, 16) == 0; }
    bool GuidEquals(const uint8_t other[16]) const { return std::memcmp(guid, other, 16) == 0; }
    bool GuidIsZero() const;
    bool IsZero() const { return n == 0 && GuidIsZero(); }
};

// Index that marks a GUID the revision's table does not know.
constexpr uint32_t kUnknownGuidIndex = 0x7FFFFFFF;

}  // namespace jotbinder
