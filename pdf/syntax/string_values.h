// String values of dictionaries, literal-string escapes, and text strings
// turned into UTF-16 big-endian.
#pragma once
#include <cstdint>

#include "pdf/base/pdfdoc_encoding.h"
#include "pdf/syntax/dict_access.h"
#include "pdf/syntax/string_buffer.h"

struct PDFContext;

// The string value of a key into strWork, unescaped and decrypted with the
// object number when the document is encrypted (objnum 0: not decrypted).
int CPDFGetContentString(PDFContext* ctx, int32_t objnum, const PDFTagRequest& request);
int CPDFPrepareString(PDFContext* ctx, const PDFStringBuffer* source);
// The n bytes of literal-string content at bytes, escapes resolved, into dst
// (unknown escapes keep their byte, or are dropped when dropUnknown): 1,
// PDF_NOT_FOUND for no bytes (dst emptied), 0 when memory fails.
int PDFUnescapeInto(PDFContext* ctx, PDFStringBuffer* dst, const char* bytes, int32_t n, bool dropUnknown);
int CPDFPrepareStringForAnnot(PDFContext* ctx, const PDFStringBuffer* source);
int CPDFPreProcTextString(PDFContext* ctx, const PDFStringBuffer* source, int32_t objnum);
int CPDFProcTextString(PDFContext* ctx);
// The text-string bytes in text (UTF-16 after a byte-order mark, else
// PDFDocEncoding) turned into UTF-16 big-endian in place: what
// CPDFProcTextString does to strWork. 1, PDF_MALFORMED for a mark alone, 0.
int PDFTextStringToUtf16(PDFContext* ctx, PDFStringBuffer* text);
int CPDFGetTextString(PDFContext* ctx, int32_t objnum, const PDFTagRequest& request);
int CPDFEscTextString(PDFContext* ctx, PDFStringBuffer* text);

// The bytes of the hexadecimal digits from digits to end (the text between
// "<" and ">"; other bytes passed over, a last odd digit followed by 0)
// into dst. 1, or 0 when memory fails.
int PDFHexStringInto(PDFContext* ctx, PDFStringBuffer* dst, const char* digits, const char* end);
// Decodes the literal or hexadecimal string that starts at text (after white
// space) into strWork, not decrypted. 1, -3 empty or no string, -4, 0.
int PDFDecodeStringAt(PDFContext* ctx, const char* text, int64_t length);
// Decrypts the bytes in strWork as a string of object objnum (when the
// document is decrypted and the object is not inside an object stream).
void PDFDecryptWorkString(PDFContext* ctx, int32_t objnum);

