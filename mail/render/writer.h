// Output helpers of the rendering: bytes, 8-bit text and its UTF-16 form
// written through the output stream's write slot.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "common/gf_stream.h"

namespace wrapsack {

class Writer {
public:
    explicit Writer(_GFTPIOobj* out) : out_(out) {}
    void bytes(const void* p, size_t n) {
        if (!n || !out_->qnWriteFunc) return;
        const auto* b = static_cast<const uint8_t*>(p);
        while (n) {
            int k = int(n > (1u << 20) ? (1u << 20) : n);
            if (out_->qnWriteFunc(out_, b, k) != k) {
                ok_ = false;
                return;
            }
            b += k;
            n -= size_t(k);
        }
    }
    void text(const char* s) { bytes(s, strlen(s)); }
    void text(const std::string& s) { bytes(s.data(), s.size()); }
    // ASCII text as UTF-16 little-endian units.
    void wide(const char* s) {
        std::string w;
        for (; *s; ++s) {
            w.push_back(*s);
            w.push_back(0);
        }
        text(w);
    }
    bool ok() const { return ok_; }

private:
    _GFTPIOobj* out_;
    bool ok_ = true;
};

// Bytes of a value without its trailing NULs (8-bit) or zero units (UTF-16).
inline size_t trimmedLength(const uint8_t* p, size_t n, bool wideText) {
    if (!p) return 0;
    if (wideText) {
        n &= ~size_t(1);
        while (n >= 2 && p[n - 1] == 0 && p[n - 2] == 0) n -= 2;
    } else {
        while (n && p[n - 1] == 0) --n;
    }
    return n;
}

}  // namespace wrapsack
