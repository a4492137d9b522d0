/*
 * Turns names found inside a container into names fit for files on disk: one function drops
 * folders and control bytes, one brings the bytes to well-formed UTF-8, one shortens to a byte
 * limit. They share no state. The shortening steps back over continuation bytes, so it needs text
 * that is already UTF-8.
 */
#include "platform/filterhost/extraction_names.h"

#include "platform/host/host_state.h"

namespace filterhost {
namespace {

constexpr uint32_t kWindows1252 = 7;
constexpr size_t kMaxExtension = 32;

bool isContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

bool wellFormedUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        uint8_t b = uint8_t(s[i]);
        // The lead byte gives the length, so 0xC3 means 2 and 0xE2 means 3. Zero marks a byte that
        // starts no sequence, such as 0x80, 0xC0 or 0xF5.
        size_t n = b < 0x80 ? 1 : b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if (!isContinuation(uint8_t(s[i + k]))) return false;
        i += n;
    }
    return true;
}

// The first n bytes of s, shortened further so that no sequence is split.
std::string utf8Prefix(const std::string& s, size_t n) {
    if (n >= s.size()) return s;
    while (n > 0 && isContinuation(uint8_t(s[n]))) --n;
    return s.substr(0, n);
}

}  // namespace

std::string extractionName(const std::string& name, int index) {
    size_t cut = name.find_last_of("/\\");
    std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    std::string out;
    for (char ch : base)
        if (uint8_t(ch) >= 0x20 && uint8_t(ch) != 0x7F) out.push_back(ch);
    // "a/.." is cut to ".." and would name the parent folder, so it becomes "subfile-N".
    if (out.empty() || out == "." || out == "..") out = "subfile-" + std::to_string(index);
    return out;
}

std::string utf8Name(const std::string& name, uint32_t charset) {
    if (wellFormedUtf8(name)) return name;
    const char* from = gfhost::iconvName(charset);
    if (!from || charset == 53) from = gfhost::iconvName(kWindows1252);
    std::string out;
    if (gfhost::iconvConvert(from, "UTF-8", name.data(), name.size(), '_', &out) && wellFormedUtf8(out)) return out;
    // Bytes no conversion takes: each one outside ASCII becomes '_'.
    out.clear();
    for (char ch : name) out.push_back(uint8_t(ch) < 0x80 ? ch : '_');
    return out;
}

std::string fitName(const std::string& name, size_t limit) {
    if (name.size() <= limit) return name;
    size_t dot = name.find_last_of('.');
    std::string extension;
    // The 32 bytes count the dot. A name like ".profile" is all stem, and the last test leaves the
    // stem at least one byte.
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= kMaxExtension && name.size() - dot < limit)
        extension = name.substr(dot);
    std::string stem = name.substr(0, name.size() - extension.size());
    return utf8Prefix(stem, limit - extension.size()) + extension;
}

}  // namespace filterhost
