// Text in named character sets, and file-name parameters whose values are
// RFC 2047 encoded words, decoded one word at a time from the header as
// written.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mimesack {

// The bytes from the named character set into UTF-8; false (the bytes left
// as they are) when iconv knows no such set or the text is not in it.
bool toUtf8(const char* charset, std::vector<uint8_t>* bytes);

// The value of parameter `name` (exact, any case; not its RFC 2231 forms)
// in a raw Content-Type or Content-Disposition value, unquoted and unfolded;
// false when the header has no such parameter.
bool rawParameter(const std::string& header, const std::string& name, std::string* value);

// The text with its encoded words decoded, in UTF-8: each word decoded by
// itself, the bytes of neighbouring words in one character set joined before
// they are converted (a character may be split between two words), the
// blanks between two words dropped, other text kept. False when the text
// holds no encoded word, or one in a character set that cannot be read.
bool decodeEncodedWords(const std::string& text, std::string* utf8);

}  // namespace mimesack
