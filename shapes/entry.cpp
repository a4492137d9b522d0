// startSrcSP parses the whole stream and converts every shape before it
// returns; getObjectSP hands the finished objects out one by one.
#include "shapes/entry.h"

#include <new>

#include "shapes/factory/obj_factory.h"

namespace shapeforge {
namespace {

constexpr uint32_t kFormatIdShapes = 63;
constexpr int32_t kMinPageUnits = 100;
constexpr uint32_t kVectorizeRequest = 1;

void closeStream(_GFTPIOobj* io) {
    if (io && io->qnCloseFunc) io->qnCloseFunc(io);
}

void release(_TPSPContext* c) {
    c->nSignature = 0;
    delete c->pFactory;
    c->pFactory = nullptr;
    closeStream(c->pIOobj);
    c->pZapi->fpFree(&c->pZapi->pHeapCtx, c);
}

void fillProfile(_GFTPprofile* p, const ObjFactory& f) {
    int32_t w = int32_t(f.getFrameWidth()), h = int32_t(f.getFrameHeight());
    if (w < kMinPageUnits) w = kMinPageUnits;
    if (h < kMinPageUnits) h = kMinPageUnits;
    p->rcPage[0] = 0;
    p->rcPage[1] = 0;
    p->rcPage[2] = w;
    p->rcPage[3] = h;
    p->dPageWidth = f.getFrameXRes() ? double(w) / f.getFrameXRes() : double(w);
    p->dPageHeight = f.getFrameYRes() ? double(h) / f.getFrameYRes() : double(h);
    p->nPages = 1;
    p->llHostReserved = 0;
    p->nSrcFlags = 1;
    p->nFormatID = kFormatIdShapes;
    p->nColorFormat = 4;
}

void* start(_GFTPIOobj* io, _GFTPprofile* profile) {
    if (!io || !profile || !profile->pObjServices || !profile->pGenServices || !profile->pGenServices->fpLoadLibrary)
        return nullptr;
    tag_TPZAPIServices* z = profile->pGenServices;
    auto* c = static_cast<_TPSPContext*>(z->fpCalloc(&z->pHeapCtx, 1, sizeof(_TPSPContext)));
    if (!c) {
        z->nLastError = GFERR_NO_MEMORY;
        return nullptr;
    }
    c->pIOobj = io;
    c->pZapi = z;
    if (!io->qnOpenFunc || !io->qnOpenFunc(io)) {
        z->nLastError = GFERR_MALFORMED;
        release(c);
        return nullptr;
    }
    c->pProfile = profile;
    c->pGfif = profile->pObjServices;
    c->nSignature = GF_SIGNATURE_SHAPES;
    c->fpGetObject = getObjectSP;
    c->fpShutDown = shutDownSP;
    c->fpGotoPage = nullptr;
    c->pFactory = new (std::nothrow) ObjFactory(c);
    if (!c->pFactory) {
        z->nLastError = GFERR_NO_MEMORY;
        release(c);
        return nullptr;
    }
    if (!c->pFactory->parseToShapeTree()) {
        release(c);
        return nullptr;
    }
    fillProfile(profile, *c->pFactory);
    if (!c->pFactory->convert()) {
        release(c);
        return nullptr;
    }
    _GFTPgfifServices* t = c->pGfif;
    if (profile->nRequest == kVectorizeRequest && t->GFvectorizeAvailable && t->GFvectorize) {
        // The host's vectoriser takes over the context; a failure ends it here.
        void* v = t->GFvectorize(t, c);
        if (!v) {
            release(c);
            return nullptr;
        }
        return v;
    }
    return c;
}

}  // namespace
}  // namespace shapeforge

extern "C" {

void* startSrcSP(_GFTPIOobj* io, _GFTPprofile* profile) {
    try {
        return shapeforge::start(io, profile);
    } catch (...) {
        // Only an allocation of the standard library can throw here.
        if (profile && profile->pGenServices) profile->pGenServices->nLastError = GFERR_NO_MEMORY;
        return nullptr;
    }
}


// The objects were all made at start: handing them out and releasing them
// allocate nothing, and nothing thrown would get out if they did.
_GFTPobject* getObjectSP(_TPSPContext* context) {
    if (!context || context->nSignature != GF_SIGNATURE_SHAPES || !context->pFactory) return nullptr;
    try {
        return context->pFactory->getObject();
    } catch (...) {
        return nullptr;
    }
}

void shutDownSP(_TPSPContext* context) {
    if (!context) return;
    try {
        shapeforge::release(context);
    } catch (...) {
    }
}

}  // extern "C"
