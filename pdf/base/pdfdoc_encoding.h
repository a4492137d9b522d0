// PDFDocEncoding, the single-byte encoding of text strings without a
// byte-order mark, and of passwords for the RC4 and AES-128 revisions.
#pragma once
#include <cstdint>

// PDFDocEncoding code to UTF-16; 0x003F marks an unmapped code.
uint16_t PDFDocEncodingToUnicode(uint8_t code);

// The PDFDocEncoding code of a Unicode character; false when it has none.
bool PDFDocEncodingFromUnicode(uint32_t unicode, uint8_t* code);
