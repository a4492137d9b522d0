// The plug-in's one exported entry point: the converter interface.
#include <new>

#include "html/operations.h"

namespace {

// No exception leaves the plug-in: an allocation failure inside an operation
// is that operation's failure.
template <class F>
auto guarded(F f, decltype(f()) failure) -> decltype(f()) {
    // Catches everything, since the host calls these functions through plain pointers and gets the
    // operation's failure value instead of an exception.
    try {
        return f();
    } catch (...) {
        return failure;
    }
}

void* initCnv(void* host, CnvCallback cb, void* reserved, CnvStreamState* state, tag_TPZAPIServices* services,
              uint32_t writeHeader, tag_RQXSAOpenStreamOptions* options, uint32_t flags) {
    // The stated return type makes guarded's result void*, to which the nullptr failure value
    // converts.
    return guarded([&]() -> void* { return htmInitCnv(host, cb, reserved, state, services, writeHeader, options, flags); },
                   nullptr);
}
int initChunk(void* ctx, uint32_t attributes, int32_t font, int32_t size, int32_t align, int32_t subChunk, uint32_t zone) {
    // A null context, which a failed initCnv returns, is answered with failure before the cast
    // pointer is used.
    if (!ctx) return 0;
    return guarded([&] { return htmInitChunk(static_cast<TAG_HTMLCnv*>(ctx), attributes, font, size, align, subChunk, zone); }, 0);
}
int doneChunk(void* ctx) { return ctx ? guarded([&] { return htmDoneChunk(static_cast<TAG_HTMLCnv*>(ctx)); }, 0) : 0; }
int endPage(void* ctx) { return ctx ? HTMLEndPage(static_cast<TAG_HTMLCnv*>(ctx)) : 0; }
int doneCnv(void* ctx, int writeTrailer) {
    return ctx ? guarded([&] { return htmDoneCnv(static_cast<TAG_HTMLCnv*>(ctx), writeTrailer); }, 0) : 0;
}

}  // namespace

// A const object has internal linkage by default; extern makes this name refer to the table
// defined in the handlers' source.
extern const CnvTokenHandler fpHTML[CNV_HANDLER_SLOTS];

// Fills a record that the caller owns. C linkage and default visibility keep the name unmangled
// and exported, so the host can look it up.
extern "C" __attribute__((visibility("default"))) void GetClpbrdCnvInterface(ClpbrdCnvInterface* record) {
    if (!record) return;
    record->fpDoneCnv = doneCnv;
    record->afpTokenHandlers = fpHTML;
    record->fpInitCnv = initCnv;
    record->fpInitChunk = initChunk;
    record->fpDoneChunk = doneChunk;
    record->fpEndPage = endPage;
    record->pReserved = nullptr;
    record->nTokenIds = CNV_TOKEN_IDS;
}
