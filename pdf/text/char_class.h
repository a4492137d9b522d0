// The byte classes of PDF syntax in one table: white space, delimiters,
// decimal and hexadecimal digits, and the bytes a number may hold. Every
// stage asks this table rather than writing its own test.
#pragma once
#include <array>
#include <cstdint>

enum PDFCharClassBit : uint8_t {
    PDF_CC_WHITE = 1,      // NUL, TAB, LF, CR, SP
    PDF_CC_DELIMITER = 2,  // ( ) < > [ ]
    PDF_CC_DIGIT = 4,      // 0-9
    PDF_CC_HEX = 8,        // 0-9, A-F, a-f
    PDF_CC_NUMBER = 16,    // 0-9, "-", "."
};

constexpr std::array<uint8_t, 256> PDFMakeCharClasses() {
    std::array<uint8_t, 256> t{};
    for (unsigned char c : {0, 9, 10, 13, 32}) t[c] |= PDF_CC_WHITE;
    for (unsigned char c : {'(', ')', '<', '>', '[', ']'}) t[c] |= PDF_CC_DELIMITER;
    for (int c = '0'; c <= '9'; ++c) t[c] |= PDF_CC_DIGIT | PDF_CC_HEX | PDF_CC_NUMBER;
    for (int c = 'A'; c <= 'F'; ++c) t[c] |= PDF_CC_HEX;
    for (int c = 'a'; c <= 'f'; ++c) t[c] |= PDF_CC_HEX;
    t['-'] |= PDF_CC_NUMBER;
    t['.'] |= PDF_CC_NUMBER;
    return t;
}
inline constexpr std::array<uint8_t, 256> kPDFCharClasses = PDFMakeCharClasses();

constexpr bool PDFIsWhite(unsigned char c) { return (kPDFCharClasses[c] & PDF_CC_WHITE) != 0; }
constexpr bool PDFIsDelimiter(unsigned char c) { return (kPDFCharClasses[c] & PDF_CC_DELIMITER) != 0; }
constexpr bool PDFIsDigit(unsigned char c) { return (kPDFCharClasses[c] & PDF_CC_DIGIT) != 0; }
constexpr bool PDFIsHexDigit(unsigned char c) { return (kPDFCharClasses[c] & PDF_CC_HEX) != 0; }
// A digit, "-" or ".": the bytes of the numbers this reader takes.
constexpr bool PDFIsNumberChar(unsigned char c) { return (kPDFCharClasses[c] & PDF_CC_NUMBER) != 0; }
// The value of a hexadecimal digit, -1 for any other byte.
constexpr int PDFHexValue(unsigned char c) {
    return !PDFIsHexDigit(c) ? -1 : c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}
