// Opening and closing a TNEF container, the property store of its records
// and the lookup of one property.
#pragma once
#include <cstdint>

#include "mail/tnef/heap.h"
#include "mail/tnef/tnef_types.h"

namespace wrapsack {

constexpr uint32_t kTnefSignature = 0x223E9F78;

// MAPI property tags the reader looks up.
enum : uint32_t {
    PR_MESSAGE_CLASS_W = 0x001A001F,
    PR_MESSAGE_CLASS_A = 0x001A001E,
    PR_SUBJECT_W = 0x0037001F,
    PR_SUBJECT_A = 0x0037001E,
    PR_IMPORTANCE = 0x00170003,
    PR_CLIENT_SUBMIT_TIME = 0x00390040,
    PR_BODY_HTML_A = 0x1013001E,
    PR_BODY_HTML_BIN = 0x10130102,
    PR_RTF_COMPRESSED = 0x10090102,
    PR_DISPLAY_NAME_W = 0x3001001F,
    PR_DISPLAY_NAME_A = 0x3001001E,
    PR_CREATION_TIME = 0x30070040,
    PR_LAST_MODIFICATION_TIME = 0x30080040,
    PR_ATTACH_DATA_BIN = 0x37010102,
    PR_ATTACH_DATA_OBJ = 0x3701000D,
    PR_ATTACH_FILENAME_W = 0x3704001F,
    PR_ATTACH_FILENAME_A = 0x3704001E,
    PR_ATTACH_METHOD = 0x37050003,
    PR_ATTACH_LONG_FILENAME_W = 0x3707001F,
    PR_ATTACH_LONG_FILENAME_A = 0x3707001E,
    PR_ATTACH_MIME_TAG_W = 0x370E001F,
    PR_ATTACH_MIME_TAG_A = 0x370E001E,
    PR_ATTACH_CONTENT_ID_W = 0x3712001F,
    PR_ATTACH_CONTENT_ID_A = 0x3712001E,
    PR_MESSAGE_CODEPAGE = 0x3FFD0003,
    PR_INTERNET_CPID = 0x3FDE0003,
};

// MAPI property types.
enum : uint16_t {
    PT_UNSPECIFIED = 0x0000,
    PT_NULL = 0x0001,
    PT_I2 = 0x0002,
    PT_LONG = 0x0003,
    PT_FLOAT = 0x0004,
    PT_DOUBLE = 0x0005,
    PT_CURRENCY = 0x0006,
    PT_APPTIME = 0x0007,
    PT_ERROR = 0x000A,
    PT_BOOLEAN = 0x000B,
    PT_OBJECT = 0x000D,
    PT_I8 = 0x0014,
    PT_STRING8 = 0x001E,
    PT_UNICODE = 0x001F,
    PT_SYSTIME = 0x0040,
    PT_CLSID = 0x0048,
    PT_BINARY = 0x0102,
    MV_FLAG = 0x1000,
};

// Character sets the reader names.
enum : uint32_t {
    CHARSET_WINDOWS_1252 = 7,
    CHARSET_UCS2 = 51,
    CHARSET_UTF8 = 53,
};

uint32_t codePageToCharset(uint32_t codePage);
bool isVariableLengthBase(uint16_t baseType);

// The parse of a TNEF stream into a new context: the records, their
// attachment methods and MIME tags (the S/MIME attachment noted, not opened).
// The context, also with an error, unless it cannot be allocated or the input
// not opened (then null). trace may be null.
TnefContext* tnefOpen(_GFTPIOobj64* input, tag_TPZAPIServices* services, uint32_t openFlags, uint32_t* error,
                      const TnefTrace* trace);
// Closes the input and frees the context with what the parse made; a MIME
// context is released before.
void tnefFreeContext(TnefContext* c);

// Record creation at the tail of the list: class, parent; 0 or 2.
uint32_t tnefNewRecord(TnefContext* c, uint32_t recordClass, int32_t parent);
// The record of an index (0 = the message), or null.
TnefAttachment* tnefRecord(const TnefContext* c, int32_t recordIndex);

// Property block parsing into the current record: the block's bytes were read
// from streamPosition. 0, 2 or 4.
// consumed, when given, receives the bytes the block's entries took.
uint32_t tnefParseProperties(TnefContext* c, TnefAttachment* r, const uint8_t* block, int64_t length,
                             int64_t streamPosition, int64_t* consumed = nullptr);

struct VarLenPos {
    int64_t position;
    uint32_t length;
};

uint32_t tnefGetOneMAPIProp(TnefContext* c, const Heap& heap, TnefAttachment* r, uint32_t tag, MetadataValue** out);
uint32_t tnefGetOneVarLenMAPIPropPos(TnefAttachment* r, uint32_t tag, VarLenPos* out);
uint32_t tnefFreeOneMetadata(const Heap& heap, MetadataValue* v);
uint32_t tnefFreeProps(TnefContext* c, TnefProperty* props, int32_t count);
// An integer property's value; false when missing or not an integer.
bool tnefGetInt(TnefContext* c, TnefAttachment* r, uint32_t tag, int32_t* value);

}  // namespace wrapsack
