// Writing code points as UTF-8, for every component that turns text of
// another set into UTF-8.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace docsuite {

// Writes c as UTF-8 into out (room for four bytes); returns the byte count.
// Values above U+FFFF take four bytes; callers keep c at most U+1FFFFF.
inline size_t EncodeUtf8(uint32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

inline void AppendUtf8(std::string* out, uint32_t c) {
    char bytes[4];
    out->append(bytes, EncodeUtf8(c, bytes));
}

}  // namespace docsuite
