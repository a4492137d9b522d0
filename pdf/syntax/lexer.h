// Tokenizer, keyword search and small numeric helpers over object text.
#pragma once
#include <cstdint>

#include "pdf/base/char_class.h"
#include "pdf/syntax/string_buffer.h"

struct PDFContext;

constexpr int PDF_TOKEN_MAX = 98;   // longest token; token buffers hold 100 bytes
constexpr int PDF_TOKEN_BUF = 100;


int CPDFGetNextToken(const char* text, const char** next, char* token, int32_t length);
int CPDFGetPreToken(const char* position, const char** start, char* token, const char* lower);
int CPDFSkipSeperator(const char* text, int32_t* position, int32_t length);

// Searches buffer data for keyword; mode 1 keeps only matches at token boundaries.
char* CPDFStrStr(const char* keyword, int mode, const PDFStringBuffer* buf);
// The same over plain text.
char* PDFStrStrText(const char* keyword, int mode, const char* text, int64_t length);
char* CPDFStrStr2(const char* pattern, int32_t patternLength, const char* text, int32_t length);

int CPDFIsNumericString(const char* text);
// Character predicates the reading path does not use: a digit, "-" or ".";
// a byte from 33 to 126; a hexadecimal digit; a text whose first byte is a
// digit, "-", "." or "/". 1 or 0.
int CPDFIsNumericDEPRECATED(int c);
int CPDFIsTokenCharDEPRECATED(int c);
int CPDFIsHexDEPRECATED(int c);
int CPDFIsOperandDEPRECATED(const char* text);
int CPDFGetParentheseContent(PDFContext* ctx, const char** position, const char* last);
int CPDFGetDictEnd(PDFContext* ctx, const char** end, const PDFStringBuffer* buf);

uint32_t CPDFByteToInt(PDFContext* ctx, int32_t count, const unsigned char* bytes);
double CPDFNormalizeAngle(double angle);
double CPDFRound2(double value);

// The value of a number as atof gives it. Plain decimals of at most 15
// digits (what content streams hold) are read without strtod: the digits
// and the power of ten are exact as doubles, so the one division is rounded
// as strtod rounds; anything else goes to strtod.
double PDFParseReal(const char* text);

// Integer value of a numeric token (digits, "-", "."), truncated; 64-bit and
// saturated so that huge numbers in hostile files stay harmless.
int64_t PDFTokenToInt(const char* token);
