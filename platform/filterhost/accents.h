// Accents that a typesetter draws as glyphs of their own over the letter
// that follows them ("¨" then "o"): the page text gets the letter followed by
// the combining form of the accent ("o" U+0308), the order Unicode gives
// accented letters.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace filterhost {

// The code point that starts at s[*i] (a malformed byte stands for
// itself); *i moves past it.
inline uint32_t nextUtf8(const std::string& s, size_t* i) {
    const size_t at = *i;
    const auto c = static_cast<unsigned char>(s[at]);
    if (c < 0x80) {
        *i = at + 1;
        return c;
    }
    const int n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t v = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    int k = 1;
    for (; k < n && at + k < s.size() && (static_cast<unsigned char>(s[at + k]) & 0xC0) == 0x80; ++k)
        v = (v << 6) | (static_cast<unsigned char>(s[at + k]) & 0x3F);
    *i = at + (k == n ? n : 1);
    return k == n ? v : c;
}
// The code points of UTF-8 text.
std::vector<uint32_t> decodeUtf8(const std::string& s);

// Letters of the Latin scripts (ASCII, Latin-1 and Latin Extended).
bool isLatinLetter(uint32_t c);

// Moves each spacing accent that stands right before a letter after that
// letter as its combining mark. Text with an accent or malformed bytes is
// written again from there on, each malformed byte as the Latin-1 letter of
// its value.
void attachAccents(std::string& text);

}  // namespace filterhost
