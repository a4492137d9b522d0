// A reference to a chunk of the file: a position and a length, each in one of
// several widths, optionally scaled by 8.
#pragma once
#include <cstdint>

namespace jotbinder {

class CFileChunkReference {
public:
    CFileChunkReference() = default;
    // Widths and scaling from the node header's two 2-bit format fields; a
    // value above 3 leaves that half as it was.
    void Set(uint8_t stpFormat, uint8_t cbFormat);
    // Reads position and length at the current widths; the caller guarantees
    // GetWidth() bytes. 4 when a width was never set.
    uint32_t Init(const uint8_t* bytes);
    // The bytes the reference occupies in the file.
    uint32_t GetWidth() const { return uint32_t(stpWidth_) + cbWidth_; }

    bool IsNil() const { return allOnes_ == 1 && cb_ == 0; }
    bool IsZero() const { return stp_ == 0 && cb_ == 0; }
    uint64_t GetStp() const { return stp_; }
    uint64_t GetCb() const { return cb_; }
    // For fixtures and the file data records: a reference with these values.
    void SetValues(uint64_t stp, uint64_t cb) {
        stp_ = stp;
        cb_ = cb;
        allOnes_ = 0;
    }

protected:
    CFileChunkReference(uint8_t stpWidth, uint8_t cbWidth) : stpWidth_(stpWidth), cbWidth_(cbWidth) {}

private:
    uint64_t stp_ = 0;
    uint8_t stpWidth_ = 0;
    uint32_t stpScaled_ = 0;
    uint64_t cb_ = 0;
    uint8_t cbWidth_ = 0;
    uint32_t cbScaled_ = 0;
    uint32_t allOnes_ = 1;
};

// 8-byte position, 4-byte length, neither scaled: the header's root list
// reference and every fragment's next-fragment reference.
class CFileChunkReference64x32 : public CFileChunkReference {
public:
    CFileChunkReference64x32() : CFileChunkReference(8, 4) {}
};

}  // namespace jotbinder
