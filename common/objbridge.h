// The picture-conversion services of the objbridge library, as the markup
// converters call them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/gf_services.h"

extern "C" {

// Picture types a conversion can produce.
enum GFENpictType : uint32_t {
    GFPICT_NONE = 0,
    GFPICT_CGM = 3,
    GFPICT_GIF = 8,
    GFPICT_JPEG = 10,
    GFPICT_WMF = 20,
    GFPICT_PNG = 26,
    GFPICT_VECTOR_TEXT = 42,  // the vector text format of the applet
};

// Opens the external file of a converted picture (the converter's callback).
typedef _GFTPIOobj* (*GFExtIOCallback)(void* ctx, uint32_t type, char* urlPrefix, int urlSize, char* fileName,
                                       int nameSize);

struct GFObjbridgeRequest {
    uint8_t aReserved0[16];
    int32_t nWidthPx;      // 16
    int32_t nHeightPx;     // 20
    int32_t nResX;         // 24: 96
    int32_t nResY;         // 28: 96
    int32_t nMaxWidth;     // 32
    int32_t nMaxHeight;    // 36
    int32_t nDepth;        // 40: 24
    uint8_t aReserved44[28];
    void* pContext;        // 72
    GFExtIOCallback fpGetExtIO;  // 80
    uint32_t nReserved88;
    uint32_t nFlags;       // 92
};

typedef uint32_t (*GFObjbridgeConvert)(tag_TPZAPIServices* services, FileFormatInfo* info, _GFTPIOobj* source,
                                       uint32_t rasterType, uint32_t vectorType, _GFTPIOobj* output,
                                       GFObjbridgeRequest* request);
typedef void (*GFObjbridgeRelease)(void* record);

struct GFObjbridgeServices {
    uint8_t aReserved0[48];
    GFObjbridgeConvert fpConvert;   // 48
    uint8_t aReserved56[56];
    GFObjbridgeRelease fpRelease;   // 112
    uint8_t aReserved120[8];
};

typedef int (*GFgetObjbridgeServicesFunc)(tag_TPZAPIServices* services, GFObjbridgeServices* record);

}  // extern "C"

static_assert(sizeof(GFObjbridgeRequest) == 96);
static_assert(offsetof(GFObjbridgeRequest, pContext) == 72);
static_assert(offsetof(GFObjbridgeRequest, fpGetExtIO) == 80);
static_assert(offsetof(GFObjbridgeRequest, nFlags) == 92);
static_assert(offsetof(GFObjbridgeServices, fpConvert) == 48);
static_assert(offsetof(GFObjbridgeServices, fpRelease) == 112);
