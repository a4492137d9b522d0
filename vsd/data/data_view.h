// The one reader of document data: a view of (data, size) with little-endian,
// unaligned reads at an offset. A read that would pass the end reports
// "missing" (an empty optional, or false); string measures and copies stop at
// the view's end. No other code of the model does pointer arithmetic on file
// data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace plancraft {

class DataView {
public:
    DataView() = default;
    DataView(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // True when [off, off + len) lies inside the view (computed without wrap).
    bool has(size_t off, size_t len) const { return off <= size_ && len <= size_ - off; }

    std::optional<uint8_t> u8(size_t off) const {
        if (!has(off, 1)) return std::nullopt;
        return data_[off];
    }
    std::optional<uint16_t> u16(size_t off) const {
        if (!has(off, 2)) return std::nullopt;
        return uint16_t(data_[off] | (data_[off + 1] << 8));
    }
    std::optional<uint32_t> u32(size_t off) const {
        if (!has(off, 4)) return std::nullopt;
        return uint32_t(data_[off]) | uint32_t(data_[off + 1]) << 8 | uint32_t(data_[off + 2]) << 16 |
               uint32_t(data_[off + 3]) << 24;
    }
    std::optional<double> f64(size_t off) const {
        if (!has(off, 8)) return std::nullopt;
        uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) bits = bits << 8 | data_[off + size_t(i)];
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

    // The address of offset off when len bytes from it lie inside, else null.
    const uint8_t* at(size_t off, size_t len = 0) const { return has(off, len) && data_ ? data_ + off : nullptr; }
    // The view of [off, off + len), clamped to the end; empty past it.
    DataView sub(size_t off, size_t len) const {
        if (off > size_) return {};
        return DataView(data_ + off, len < size_ - off ? len : size_ - off);
    }
    DataView from(size_t off) const { return sub(off, size_); }

    // Bytes from off before the first 0 byte, or before the end.
    size_t byteStringLength(size_t off) const {
        size_t n = 0;
        while (off + n < size_ && data_[off + n] != 0) ++n;
        return off <= size_ ? n : 0;
    }
    // UTF-16 units from off before the first 0 unit, or before the last whole unit.
    size_t unitStringLength(size_t off) const {
        size_t n = 0;
        while (has(off + 2 * n, 2) && (data_[off + 2 * n] | data_[off + 2 * n + 1]) != 0) ++n;
        return n;
    }
    // Copies len bytes from off into out when they lie inside; false otherwise.
    bool copy(size_t off, void* out, size_t len) const {
        if (!has(off, len)) return false;
        if (len) std::memcpy(out, data_ + off, len);
        return true;
    }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace plancraft
