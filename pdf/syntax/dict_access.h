// Lookups of dictionary values in object text, with the following of
// indirect references.
#pragma once
#include <cstdint>

#include "pdf/syntax/string_buffer.h"

struct PDFContext;

struct PDFTagRequest {
    char szKey[100];   // key with its slash, NUL-terminated, at most 98 characters
    int32_t nLength;   // bytes of text
    const char* pText; // a dictionary, or text that begins with or contains one
};

struct PDFTagValue {
    char szToken[100]; // first token of the value
    int32_t nLength;   // bytes from the value to the end of the request's text
    const char* pText; // where the value starts, inside the request's text
    int32_t bIsRef;    // 1 for "n g R"
};

// Builds a request; a key longer than 98 characters leaves the key empty,
// which every lookup reports as not found.
PDFTagRequest PDFMakeRequest(const char* key, const char* text, int64_t length);
PDFTagRequest PDFMakeRequest(const char* key, const PDFStringBuffer& buf);

int CPDFGetTagContent(PDFContext* ctx, PDFTagValue* value, const PDFTagRequest& request);
int CPDFStoreTagContent(PDFContext* ctx, PDFStringBuffer* out, int32_t* objnum, const PDFTagRequest& request);
int CPDFStoreTagContent2(PDFContext* ctx, PDFStringBuffer* out, const PDFTagRequest& request);
int CPDFGetArrayContent(PDFContext* ctx, PDFStringBuffer* out, const PDFTagRequest& request);
int CPDFGetDictContent(PDFContext* ctx, PDFStringBuffer* out, const PDFTagRequest& request);

// Convenience for later stages: the integer value of a key whose value is a
// direct number (1), -3 when absent, -4 when not numeric, 0 fatal.
int PDFGetIntValue(PDFContext* ctx, const char* key, const char* text, int64_t length, int64_t* out);
