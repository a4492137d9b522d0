// The container-reader interface: a table of six operations through which an
// extraction component lists, describes and extracts the sub-files of a
// container document (a notebook's embedded files, a message's attachments).
// The records cross library boundaries, so their byte layout is fixed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/gf_services.h"
#include "common/gf_stream.h"

extern "C" {

// The container stream and the extraction output: the stream object, whose
// positions are 64-bit already.
typedef _GFTPIOobj _GFTPIOobj64;

constexpr uint16_t kRQRecordSignature = 0x27EC;

// The eight bytes every record begins with; the caller fills them.
struct tag_RQRecordHeader {
    uint16_t nSignature;  // 0x27EC
    uint16_t nSize;       // of the whole record
    uint32_t nZero;
};

// The caller's allocator object: slots laid out like the services heap
// context. Sizes are 32-bit signed; a size that does not fit is passed as
// INT32_MIN, which the allocator refuses.
struct tag_RQAllocator {
    void* reserved0;
    void* (*fpAlloc)(tag_RQAllocator* a, int32_t size);                    // +8
    void (*fpFree)(tag_RQAllocator* a, void* block);                       // +16
    void* reserved3;
    void* (*fpCalloc)(tag_RQAllocator* a, int32_t count, int32_t size);    // +32
};

// Every block handed back to the caller comes from this allocator.
struct tag_RQCTNHeap {
    tag_TPZAPIServices* pServices;  // non-null
    tag_RQAllocator* pAllocator;    // non-null
};

struct tag_RQContainerInfo {
    tag_RQRecordHeader header;
    tag_RQCTNHeap* pHeap;  // set by callers that keep it there; not read
    int32_t nSubFiles;     // +16, counting the root entry when the root flag was given
    uint8_t aNotWritten[28];
    uint32_t nWord48;      // notebook reader: 0
    uint32_t nWord52;      // notebook reader: 1
    uint64_t nWord56;      // notebook reader: 1
};

// Kinds of sub-files.
enum RQSubFileKind : uint32_t {
    RQSUBFILE_MESSAGE = 0,
    RQSUBFILE_ATTACHMENT = 1,
    RQSUBFILE_OBJECT = 2,       // an OLE object or embedded file
    RQSUBFILE_ROOT = 3,
    RQSUBFILE_INLINE_IMAGE = 4, // an inline image named by a content id; a MIME part
};

// Flags of a sub-file.
constexpr uint32_t RQSUBFILE_FLAG_EMBEDDED = 1;     // notebook reader: every embedded file
constexpr uint32_t RQSUBFILE_FLAG_BY_REFERENCE = 4; // held by reference, not extractable
// The container ends before this sub-file's end shows (a multipart's closing
// delimiter, a base64 quantum, a checksum): what it holds is given whole, and
// may be all that is left of a longer sub-file.
constexpr uint32_t RQSUBFILE_FLAG_UNFINISHED = 0x10;

struct tag_RQSubFileInfo {
    tag_RQRecordHeader header;
    tag_RQCTNHeap* pHeap;
    char* pszName;         // +16, from the caller's heap; "root/..." below the root entry
    uint32_t nKind;        // +24
    uint32_t nError;       // +28, 0, or the error word of a sub-file whose data is incomplete (4: cut short)
    uint64_t llSize;       // +32
    uint32_t nFlags;       // +40, RQSUBFILE_FLAG_*
    uint32_t nFlags2;      // +44, cleared with the flags for a root entry
    uint32_t nCharSet;     // +48
    uint32_t bBigEndian;   // +52 (notebook reader: 1 on every embedded file)
    uint64_t llFileTime;   // +56, FILETIME
    int32_t nParent;       // +64, -1 for none
    uint32_t nChildren;    // +68
    uint32_t* pChildren;   // +72, from the caller's heap
};

// Flags of an extraction result.
constexpr uint64_t RQEXTRACT_FLAG_USABLE = 2;      // cleared for a linked object without its data
constexpr uint64_t RQEXTRACT_FLAG_CONVERTED = 4;   // text converted into the requested character set
constexpr uint64_t RQEXTRACT_FLAG_LINKED = 8;      // a linked object whose data is not included

struct tag_RQSubFileExtractInfo {
    tag_RQRecordHeader header;
    void* pNull;            // null in extraction records
    char* pszPath;          // +16, path of a linked or extracted file
    char* pszName;          // +24
    uint64_t nFlags;        // +32
    uint32_t nIdentClass;   // +40, identification of the extracted data
    uint32_t nIdentFormat;  // +44, its format identifier
    uint8_t aIdentMore[16]; // +48, cleared with the two above
    uint32_t nCharSetAsked; // +64, taken by the reader and set back to 0
    uint32_t nReserved68;
};

struct tag_RQMetadataRequest {
    uint32_t nKind;  // 0: a MAPI property tag
    uint32_t nNotRead;
    uint32_t nPropTag;
};

// Value types of a metadata item.
enum RQMetadataType : uint32_t {
    RQMETA_NONE = 0,
    RQMETA_BOOL = 1,
    RQMETA_BYTES = 2,
    RQMETA_INT32 = 3,
    RQMETA_INT64 = 5,
    RQMETA_STRING8 = 7,
    RQMETA_STRING16 = 8,
    RQMETA_TIME = 9,
    RQMETA_FLOAT = 10,
    RQMETA_DOUBLE = 11,
};

struct tag_RQMetadataItem {
    uint32_t bPresent;  // 1 when a value is present
    uint32_t nPropTag;
    uint32_t nType;     // RQMetadataType
    uint32_t nZero;
    char* pszLabel;     // +16
    union {
        void* pValue;   // +24: a pointer to the value, or the value in place
        uint64_t nValue;
    };
    uint32_t nLength;   // +32, of a pointed-to string or byte value
    uint32_t nZero2;
};

struct tag_RQSubFileMetadata {
    tag_RQRecordHeader header;
    tag_RQCTNHeap* pHeap;
    uint32_t nCount;             // +16
    uint32_t nReserved20;
    tag_RQMetadataItem** pItems; // +24
};

// fpInit flags: a synthetic root entry as sub-file 0.
constexpr uint32_t RQINIT_FLAG_ROOT = 0x40000;
// fpExtractSubFile flags of a rendered message.
constexpr uint32_t RQEXTRACT_NO_HEADER_BLOCK = 2;
constexpr uint32_t RQEXTRACT_PREFER_RICH_BODY = 4;

struct ContainerReaderInterface {
    void* (*fpInit)(_GFTPIOobj64* input, tag_TPZAPIServices* services, uint32_t flags, void* reserved1,
                    void* reserved2, uint32_t* error);                                             // 0
    void (*fpShutdown)(void* context);                                                             // 1
    uint32_t (*fpGetContainerInfo)(void* context, tag_RQContainerInfo* info, tag_RQCTNHeap* heap);  // 2
    uint32_t (*fpGetSubFileInfo)(void* context, int32_t index, tag_RQSubFileInfo* info,
                                 tag_RQCTNHeap* heap);                                             // 3
    uint32_t (*fpGetSubFileMetadata)(void* context, uint32_t index, uint32_t count,
                                     tag_RQMetadataRequest** requests, tag_RQSubFileMetadata* result,
                                     tag_RQCTNHeap* heap);                                         // 4, optional
    uint32_t (*fpExtractSubFile)(void* context, int32_t index, _GFTPIOobj64* output,
                                 tag_RQSubFileExtractInfo* info, tag_RQCTNHeap* heap, uint32_t flags);  // 5
};

typedef void (*GetContainerReaderInterfaceFunc)(ContainerReaderInterface* table);

}  // extern "C"

static_assert(sizeof(tag_RQRecordHeader) == 8);
static_assert(offsetof(tag_RQAllocator, fpAlloc) == 8);
static_assert(offsetof(tag_RQAllocator, fpFree) == 16);
static_assert(offsetof(tag_RQAllocator, fpCalloc) == 32);
static_assert(sizeof(tag_RQContainerInfo) == 64);
static_assert(offsetof(tag_RQContainerInfo, nSubFiles) == 16);
static_assert(offsetof(tag_RQContainerInfo, nWord48) == 48);
static_assert(sizeof(tag_RQSubFileInfo) == 80);
static_assert(offsetof(tag_RQSubFileInfo, pszName) == 16);
static_assert(offsetof(tag_RQSubFileInfo, nKind) == 24);
static_assert(offsetof(tag_RQSubFileInfo, llSize) == 32);
static_assert(offsetof(tag_RQSubFileInfo, nFlags) == 40);
static_assert(offsetof(tag_RQSubFileInfo, nCharSet) == 48);
static_assert(offsetof(tag_RQSubFileInfo, llFileTime) == 56);
static_assert(offsetof(tag_RQSubFileInfo, nParent) == 64);
static_assert(offsetof(tag_RQSubFileInfo, pChildren) == 72);
static_assert(sizeof(tag_RQSubFileExtractInfo) == 72);
static_assert(offsetof(tag_RQSubFileExtractInfo, pszPath) == 16);
static_assert(offsetof(tag_RQSubFileExtractInfo, nFlags) == 32);
static_assert(offsetof(tag_RQSubFileExtractInfo, nIdentClass) == 40);
static_assert(offsetof(tag_RQSubFileExtractInfo, nCharSetAsked) == 64);
static_assert(sizeof(tag_RQMetadataItem) == 40);
static_assert(offsetof(tag_RQMetadataItem, pValue) == 24);
static_assert(offsetof(tag_RQSubFileMetadata, nCount) == 16);
static_assert(offsetof(tag_RQSubFileMetadata, pItems) == 24);
static_assert(sizeof(ContainerReaderInterface) == 6 * sizeof(void*));

// A binary PKCS #7 (CMS) ContentInfo: a BER sequence (any length form)
// opening with an object identifier under 1.2.840.113549.1.7. The S/MIME
// blob of a signed or encrypted message, or a signed document (".p7m").
inline bool isPkcs7ContentInfo(const uint8_t* h, size_t n) {
    if (n < 4 || h[0] != 0x30) return false;
    size_t at = 1;
    if (h[at] == 0x80) {
        ++at;
    } else if (h[at] & 0x80) {
        const size_t k = h[at] & 0x7F;
        if (k == 0 || k > 4) return false;
        at += 1 + k;
    } else {
        ++at;
    }
    static const uint8_t kOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07};
    if (n < at + sizeof kOid) return false;
    for (size_t i = 0; i < sizeof kOid; ++i)
        if (h[at + i] != kOid[i]) return false;
    return true;
}
