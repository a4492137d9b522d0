// The records of an opened TNEF container: the context, one record per
// message or attachment, the parsed MAPI properties and property values.
#pragma once
#include <cstdint>

#include "common/container_reader.h"
#include "common/ole_interface.h"

namespace wrapsack {

// Result numbers of the reader's operations.
enum MailError : uint32_t {
    MAIL_OK = 0,
    MAIL_NO_LIBRARY = 1,
    MAIL_NO_MEMORY = 2,
    MAIL_MALFORMED = 4,
    MAIL_NO_NAME = 6,
    MAIL_ENCRYPTED = 8,
    MAIL_MISSING_SLOT = 12,
    MAIL_STREAM = 16,
    MAIL_NOT_FOUND = 20,
    MAIL_NO_ENTRY = 23,
    MAIL_UNUSABLE_STREAMS = 25,
    MAIL_BAD_ARGUMENT = 34,
};

// Kinds of attachment records.
enum AttachKind : uint32_t {
    ATTACH_BY_VALUE = 0,
    ATTACH_EMBEDDED_MESSAGE = 1,
    ATTACH_OLE = 2,
    ATTACH_BY_REFERENCE = 3,
    ATTACH_MIME_PART = 4,
    ATTACH_INLINE_IMAGE = 5,
};

constexpr uint32_t kRecordMessage = 0;
constexpr uint32_t kRecordAttachment = 1;

// One value slot: fixed-size values in place, variable-length ones as the
// stream position and length of their bytes (read on demand).
struct TnefValue {
    union {
        uint8_t bytes[16];
        struct {
            int64_t position;
            uint32_t length;
        } var;
    };
};
static_assert(sizeof(TnefValue) == 16);

struct TnefProperty {
    uint32_t tag;
    int32_t valueCount;
    TnefValue* values;
};

// A property value handed out: the layout of the metadata item record.
typedef tag_RQMetadataItem MetadataValue;

struct MimeContext;

struct TnefAttachment {
    char* name;
    int64_t dataPosition;
    int32_t dataLength;
    uint32_t recordClass;
    uint64_t time;
    int32_t parent;
    uint32_t charset;
    uint32_t codePageCharset;
    TnefProperty* properties;
    int32_t propertyCount;
    char* title;
    uint32_t kind;
    int64_t recipientTablePosition;
    uint32_t recipientTableLength;
    uint32_t mimePartIndex;
    char* contentId;
    // Our own bookkeeping after the record's fields: MAIL_MALFORMED when the
    // stream ends before the record's data does (the data attribute or the
    // data property states more bytes than are there), else 0.
    uint32_t cut;
    // The stream ends inside the record's property attribute: a property
    // after the cut (the attach method, the object) is not there to read.
    bool propertiesCut;
};

struct TnefListNode {
    TnefAttachment* record;
    TnefListNode* next;
};

constexpr int kDefaultMetadataCount = 7;

// Reading-order trace of the parse, for tests that compare it with other
// readers: called for each attribute header and each parsed property.
struct TnefTrace {
    void* user;
    void (*attribute)(void* user, uint8_t level, uint16_t id, uint16_t type, uint32_t length);
    // namedId: the numeric id of a named property (kind 0), else the tag's id.
    void (*property)(void* user, uint32_t tag, uint32_t namedId);
};

// What kind of S/MIME attachment a message holds.
enum MimeKind : uint32_t {
    MIME_KIND_SIGNED = 1,     // multipart/signed
    MIME_KIND_PKCS7 = 2,      // application/(x-)pkcs7-mime
    MIME_KIND_ENCRYPTED = 3,  // content that could not be unwrapped
};

struct TnefContext {
    tag_TPZAPIServices* services;
    _GFTPIOobj64* input;
    uint32_t openFlags;
    TnefListNode* first;
    TnefListNode* last;
    TnefAttachment* current;
    int32_t recordCount;
    int64_t position;
    uint32_t outputCharset;
    uint32_t bodyOnly;
    uint32_t preferRichBody;
    uint32_t textConverted;
    void* oleLibrary;
    OLEInterface oleInterface;
    int32_t defaultMetadataCount;
    MetadataValue** defaultMetadata;
    MimeContext* mime;
    uint8_t inlineImages;
    // Our own bookkeeping after the record's fields: the records by index, so
    // that a lookup does not walk the list, and the input's size, so that no
    // length read from the file is trusted beyond the bytes that are there.
    TnefAttachment** index;
    int32_t indexCapacity;
    int64_t inputSize;
    const TnefTrace* trace;
    // The first S/MIME attachment the parse found, for the MIME stage to open.
    TnefAttachment* smimeAttachment;
    uint32_t smimeKind;
    // The stream ends inside an attribute: it is cut short.
    bool streamCut;
    // ... and more than the last checksum is lost: a header or data.
    bool contentCut;
};

}  // namespace wrapsack
