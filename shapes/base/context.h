// The reader context: the host's header fields first (in this reader's own
// order: start record before stream, the two service tables in the places of
// the summary and page-names operations), then the factory.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/gf_services.h"

namespace shapeforge {
class ObjFactory;
}

extern "C" {

struct _TPSPContext {
    uint32_t nSignature;
    _GFTPprofile* pProfile;
    _GFTPIOobj* pIOobj;
    _GFTPobject* (*fpGetObject)(_TPSPContext* context);
    void (*fpShutDown)(_TPSPContext* context);
    void* fpGotoPage;  // always empty: the whole stream is one page
    _GFTPgfifServices* pGfif;
    tag_TPZAPIServices* pZapi;
    shapeforge::ObjFactory* pFactory;
};

}  // extern "C"

// The host reads the signature and the operations where every reader keeps them.
static_assert(offsetof(_TPSPContext, nSignature) == offsetof(SourceHandle, nSignature));
static_assert(offsetof(_TPSPContext, pProfile) == offsetof(SourceHandle, pIOobj));
static_assert(offsetof(_TPSPContext, pIOobj) == offsetof(SourceHandle, pProfile));
static_assert(offsetof(_TPSPContext, fpGetObject) == offsetof(SourceHandle, fpGetObject));
static_assert(offsetof(_TPSPContext, fpShutDown) == offsetof(SourceHandle, fpShutDown));
static_assert(offsetof(_TPSPContext, fpGotoPage) == offsetof(SourceHandle, fpGotoPage));
static_assert(offsetof(_TPSPContext, pGfif) == offsetof(SourceHandle, fpGetSummaryInfoEx));
static_assert(offsetof(_TPSPContext, pZapi) == offsetof(SourceHandle, fpGetPageNames));
