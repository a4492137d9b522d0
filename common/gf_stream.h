// The host's stream object and the start record of one conversion.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {

struct _GFTPgfifServices;
struct tag_TPZAPIServices;

struct _GFTPIOobj {
    void* pHostReserved0;  // host's own member, unused by plug-ins
    int64_t llSize;
    char* pszName;
    void* pUserData;
    char* pszFileName;
    void* pHostReserved1;
    int (*qnOpenFunc)(_GFTPIOobj* stream);
    int (*qnReadFunc)(_GFTPIOobj* stream, void* buffer, int count);
    int (*qnWriteFunc)(_GFTPIOobj* stream, const void* buffer, int count);
    int (*qnSeekFunc)(_GFTPIOobj* stream, int64_t offset, int origin);
    int64_t (*qnTellFunc)(_GFTPIOobj* stream);
    int (*qnCloseFunc)(_GFTPIOobj* stream);
    void* pHostReserved2;
    void (*qnReleaseFunc)(_GFTPIOobj* stream);
    void* pHostState;      // the host's own state of the stream
};

// The first u32 of every stream object the host makes.
constexpr uint32_t GF_STREAM_MARK = 3;

// Seek origins used by the plug-ins.
constexpr int GFSEEK_SET = 0;
constexpr int GFSEEK_END = 2;

struct _GFTPprofile {
    uint32_t nHostReserved;
    uint32_t nFormatID;
    uint32_t nRequest;
    uint32_t nSrcFlags;
    uint32_t nTrgFlags;
    double dPageWidth;
    double dPageHeight;
    double dOutWidth;
    double dOutHeight;
    int32_t rcPage[4];
    int32_t rcPageCopy[4];
    uint32_t nColorFormat;
    uint32_t nTrgColorFormat;
    int32_t nPages;
    int64_t llHostReserved;
    void* pOptions;
    void* pHostReserved;
    _GFTPgfifServices* pObjServices;
    tag_TPZAPIServices* pGenServices;
    uint32_t nCharSet;
    uint32_t bBigEndianUnicode;
};

struct _GFTPobject;

// The header every reader handle begins with.
struct SourceHandle {
    uint32_t nSignature;
    _GFTPIOobj* pIOobj;
    _GFTPprofile* pProfile;
    _GFTPobject* (*fpGetObject)(void* handle);
    void (*fpShutDown)(void* handle);
    int (*fpGotoPage)(void* handle, int32_t page);
    // info: a tag_RQSummaryInfoEx; a non-zero release asks the reader to release it.
    int (*fpGetSummaryInfoEx)(void* handle, void* info, int32_t release);
    int (*fpGetPageNames)(void* handle, uint32_t* count, char*** names);
};

typedef int (*GFProgressFunc)(void* handle);

// The header of a target handle.
struct TargetHandle {
    uint32_t nSignature;
    _GFTPIOobj* pIOobj;
    _GFTPprofile* pProfile;
    int (*fpPutObject)(void* handle, _GFTPobject* object);
    void (*fpShutDown)(void* handle);
    GFProgressFunc fpProgress;
};

// A target's drawing context (made by the host's GFcreateDrawContext) is kept in
// the pointer-sized field that directly follows this header.
constexpr size_t GF_TARGET_DRAW_CONTEXT_OFFSET = sizeof(TargetHandle);

}  // extern "C"

constexpr uint32_t GF_SIGNATURE_DWG = 4546;
constexpr uint32_t GF_SIGNATURE_VSD = 4556;
constexpr uint32_t GF_SIGNATURE_PDF = 4566;
constexpr uint32_t GF_SIGNATURE_ONE = 4580;
constexpr uint32_t GF_SIGNATURE_SHAPES = 4586;
constexpr uint32_t GF_SIGNATURE_EMF = 8512;

static_assert(offsetof(_GFTPIOobj, llSize) < offsetof(_GFTPIOobj, pszName));
static_assert(offsetof(_GFTPIOobj, pszFileName) < offsetof(_GFTPIOobj, qnOpenFunc));
static_assert(offsetof(_GFTPIOobj, qnCloseFunc) < offsetof(_GFTPIOobj, qnReleaseFunc));
static_assert(offsetof(_GFTPprofile, nFormatID) < offsetof(_GFTPprofile, nRequest));
static_assert(offsetof(_GFTPprofile, nPages) < offsetof(_GFTPprofile, pOptions));
static_assert(offsetof(_GFTPprofile, pOptions) < offsetof(_GFTPprofile, pObjServices));
static_assert(offsetof(_GFTPprofile, pGenServices) < offsetof(_GFTPprofile, nCharSet));
static_assert(offsetof(SourceHandle, nSignature) == 0);
static_assert(offsetof(SourceHandle, fpGetPageNames) == offsetof(SourceHandle, fpGetObject) + 4 * sizeof(void*));
static_assert(offsetof(TargetHandle, fpProgress) == offsetof(TargetHandle, fpPutObject) + 2 * sizeof(void*));
