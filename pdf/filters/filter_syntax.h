// The small part of PDF syntax the filters read themselves: tokens, the value
// of a key in a dictionary, numbers and references.
#pragma once
#include <cstdint>

struct PDFFilterToken {
    int32_t nStart;   // offset of the token in the text
    int32_t nEnd;     // offset just after it
    char szText[100]; // the token, NUL-terminated ("<<", "[", "/Name", "12", ...)
};

// Reads the token at or after pos. 1, -3 when only white space remains, -4
// for a token of 99 characters or more. Strings "(...)" and "<...>" are one
// token each (their text is not kept beyond 98 characters).
int32_t PDFFilterNextToken(const char* text, int32_t length, int32_t pos, PDFFilterToken* token);

// Where keys are looked for.
enum class PDFKeyScope {
    kOuterDictionary,  // the first dictionary of the text (an object's own)
    kAnyDictionary,    // every dictionary not nested in another, for example
                       // each of an array of dictionaries; the first wins
    kInlineImage,      // the bare keys of an inline image, up to "ID"
};

// Finds key (with its slash) in a text. Nested dictionaries, arrays and
// strings are skipped. Returns the offset of the value, or -1.
int32_t PDFFilterFindKey(const char* text, int32_t length, const char* key, PDFKeyScope scope);

// A number token (sign, digits, an optional fraction) as a 32-bit integer,
// the fraction dropped. false when it is not numeric or out of range.
bool PDFFilterParseInt(const char* token, int32_t* value);

// The value at pos is "N G R": sets the object number.
bool PDFFilterParseRef(const char* text, int32_t length, int32_t pos, uint32_t* objnum);

// The end (offset after the closing ">>") of the dictionary that starts at
// pos, or -1 when it is not closed.
int32_t PDFFilterDictEnd(const char* text, int32_t length, int32_t pos);

// Offset of the first body byte of an object text: after "N G obj" when the
// text starts with that header, else 0.
int32_t PDFFilterSkipObjHeader(const char* text, int32_t length);
