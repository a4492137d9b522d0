// Where a bracketed item of PDF syntax ends: a literal string, a hexadecimal
// string, an array or a dictionary. Every stage that has to skip one asks
// this matcher rather than counting brackets itself.
#pragma once
#include <cstdint>

enum PDFBracketFault : uint8_t {
    PDF_BRACKET_CLOSED = 0,
    PDF_BRACKET_UNCLOSED,         // the item's own closing bracket is missing (or open is no bracket)
    PDF_BRACKET_STRING_UNCLOSED,  // a string (the item itself, or one inside it) is not closed
};

struct PDFBracketScan {
    const char* pEnd;      // the byte after the closing bracket; null unless closed
    PDFBracketFault nFault;
    const char* pFault;    // unclosed: the bracket that was not closed
};

// The item whose opening bracket is at open ("(", "<", "[" or "<<"), read up
// to end. Inside an array or a dictionary, literal strings (escapes
// honoured), hexadecimal strings and comments are passed over whole, so
// brackets in them do not count, and only brackets of the item's own kind
// nest: "[" and "]" in an array, "<<" and ">>" in a dictionary.
PDFBracketScan PDFMatchBracket(const char* open, const char* end);

// The byte after the ")" that closes a literal string whose content starts
// at from (just after its "("), or null when end comes first. A "(" or ")"
// after an odd number of backslashes does not count; unescaped ones nest.
const char* PDFLiteralStringEnd(const char* from, const char* end);
