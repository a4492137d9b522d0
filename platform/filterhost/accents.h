// Accents that a typesetter draws as glyphs of their own over the letter
// that follows them ("¨" then "o"): the page text gets the letter followed by
// the combining form of the accent ("o" U+0308), the order Unicode gives
// accented letters.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace filterhost {

// The code points of UTF-8 text (a malformed byte stands for itself).
std::vector<uint32_t> decodeUtf8(const std::string& s);
void appendUtf8(std::string& out, uint32_t c);

// Letters of the Latin scripts (ASCII, Latin-1 and Latin Extended).
bool isLatinLetter(uint32_t c);

// The text with each spacing accent that stands right before a letter
// moved after that letter as its combining mark.
std::string attachAccents(const std::string& text);

}  // namespace filterhost
