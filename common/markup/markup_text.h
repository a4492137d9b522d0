// Small text helpers of the markup writers: printf into a string, markup
// escaping of an attribute value or element text in the services' output
// character set, and CSS string escaping.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/gf_services.h"

#include <cstdarg>

// A code point appended as UTF-8 (up to 0x10FFFF; larger values are cut to
// 21 bits).
void mkAppendUtf8(std::string* out, uint32_t cp);

// printf into a std::string.
std::string mkFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string mkVFormat(const char* fmt, va_list ap) __attribute__((format(printf, 1, 0)));

// The markup characters become references and the invalid control
// characters go; a lead byte of the services' output character set keeps
// its trail byte, whatever its value.
std::string mkEscape(tag_TPZAPIServices* services, const char* text, size_t n);

// A text made safe between the quotes of a CSS string ('...'): characters
// other than letters, digits, blanks, '-' and '_' become CSS escapes,
// control characters go.
std::string mkCssString(const char* text);

// The current date and time of a date field: the services' format code that
// the field's date-format index selects (an index above 71 gives 17), and a
// second try with code 14 (index below 48) or 54 when the first text holds
// '#'. The XML converter's table differs in one place: index 35 gives 7.
std::string mkFieldDate(tag_TPZAPIServices* services, uint8_t index, bool xmlTable);

// The e-mail address in [cur, end): the word around the first '@' (from
// after a blank, ':', '?', line feed, tab or '<' up to a blank, '?', line
// feed or tab, less a final '.'), when it is at least 6 bytes long, holds a
// '.' after the '@' and no second '@'. False when the rest holds none.
bool mkNextEmailAddress(const uint8_t* cur, const uint8_t* end, const uint8_t** start, const uint8_t** stop);

// Per channel (first x p + second x (100 - p)) / 100, truncating, of two
// 0x00BBGGRR colours.
inline uint32_t mkBlendColours(uint64_t first, uint64_t second, int32_t p) {
    const uint32_t a = uint32_t(first), b = uint32_t(second);
    auto ch = [&](int shift) {
        return ((((a >> shift) & 0xFF) * uint32_t(p) + ((b >> shift) & 0xFF) * uint32_t(100 - p)) / 100) & 0xFF;
    };
    return ch(0) | ch(8) << 8 | ch(16) << 16;
}
