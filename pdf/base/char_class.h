// The byte classes of PDF syntax in one table: white space, delimiters,
// decimal and hexadecimal digits, and the bytes a number may hold. Every
// stage asks this table rather than writing its own test.
#pragma once
#include <array>
#include <cstdint>

#include "pdf/result_codes.h"

enum PDFCharClassBit : uint8_t {
    PDF_CC_WHITE = 1,      // NUL, TAB, LF, FF, CR, SP
    PDF_CC_DELIMITER = 2,  // ( ) < > [ ]
    PDF_CC_DIGIT = 4,      // 0-9
    PDF_CC_HEX = 8,        // 0-9, A-F, a-f
    PDF_CC_NUMBER = 16,    // 0-9, "-", "."
    PDF_CC_SYNTAX = 32,    // every delimiter of the syntax: ( ) < > [ ] { } / %
    PDF_CC_LINE = 64,      // TAB, LF, CR, SP: what must stand around an inline image's EI
};

constexpr std::array<uint8_t, 256> PDFMakeCharClasses() {
    std::array<uint8_t, 256> t{};
    for (unsigned char c : {0, 9, 10, 12, 13, 32}) t[c] |= PDF_CC_WHITE;
    for (unsigned char c : {9, 10, 13, 32}) t[c] |= PDF_CC_LINE;
    for (unsigned char c : {'(', ')', '<', '>', '[', ']'}) t[c] |= PDF_CC_DELIMITER | PDF_CC_SYNTAX;
    for (unsigned char c : {'{', '}', '/', '%'}) t[c] |= PDF_CC_SYNTAX;
    for (int c = '0'; c <= '9'; ++c) t[c] |= PDF_CC_DIGIT | PDF_CC_HEX | PDF_CC_NUMBER;
    for (int c = 'A'; c <= 'F'; ++c) t[c] |= PDF_CC_HEX;
    for (int c = 'a'; c <= 'f'; ++c) t[c] |= PDF_CC_HEX;
    t['-'] |= PDF_CC_NUMBER;
    t['.'] |= PDF_CC_NUMBER;
    return t;
}
inline constexpr std::array<uint8_t, 256> kPDFCharClasses = PDFMakeCharClasses();

constexpr bool PDFIsWhite(unsigned char c) { return (kPDFCharClasses[c] & PDF_CC_WHITE) != 0; }
// The brackets that end a token of the tokenizer: ( ) < > [ ].
constexpr bool PDFIsDelimiter(unsigned char c) { return (kPDFCharClasses[c] & PDF_CC_DELIMITER) != 0; }
constexpr bool PDFIsSyntaxDelimiter(unsigned char c) { return (kPDFCharClasses[c] & PDF_CC_SYNTAX) != 0; }
constexpr bool PDFIsLineSpace(unsigned char c) { return (kPDFCharClasses[c] & PDF_CC_LINE) != 0; }
constexpr bool PDFIsDigit(unsigned char c) { return (kPDFCharClasses[c] & PDF_CC_DIGIT) != 0; }
constexpr bool PDFIsHexDigit(unsigned char c) { return (kPDFCharClasses[c] & PDF_CC_HEX) != 0; }
// A digit, "-" or ".": the bytes of the numbers this reader takes.
constexpr bool PDFIsNumberChar(unsigned char c) { return (kPDFCharClasses[c] & PDF_CC_NUMBER) != 0; }
// Keyword boundaries: a keyword found in token mode stands after white space
// or a closing bracket, "/" or "<", and before white space or an opening
// bracket, "/" or ">".
constexpr bool PDFMayPrecedeKeyword(unsigned char c) {
    return PDFIsWhite(c) || c == ')' || c == '/' || c == '<' || c == '>' || c == ']';
}
constexpr bool PDFMayFollowKeyword(unsigned char c) {
    return PDFIsWhite(c) || c == '(' || c == '/' || c == '<' || c == '>' || c == '[';
}
// The value of a hexadecimal digit, -1 for any other byte.
constexpr int PDFHexValue(unsigned char c) {
    return !PDFIsHexDigit(c) ? PDF_NONE : c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}
