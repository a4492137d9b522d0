// The plug-in's one exported entry point: the converter interface.
#include "xml/operations.h"

namespace {

// No exception leaves the plug-in: an allocation failure inside an operation
// is that operation's failure.
template <class F>
auto guarded(F f, decltype(f()) failure) -> decltype(f()) {
    // The failure value has the type that f returns, so each caller picks the answer its own
    // operation uses for failure: null for a context, 0 for a chunk.
    try {
        return f();
    } catch (...) {
        return failure;
    }
}

TAG_Tagloom* cx(void* c) { return static_cast<TAG_Tagloom*>(c); }

void* initCnv(void* host, CnvCallback cb, void* reserved, CnvStreamState* state, tag_TPZAPIServices* services,
              uint32_t writeHeader, tag_RQXSAOpenStreamOptions* options, uint32_t flags) {
    // The return type is spelled out because guarded takes the type of its failure value from it,
    // and nullptr has to fit.
    return guarded([&]() -> void* { return xmlInitCnv(host, cb, reserved, state, services, writeHeader, options, flags); },
                   nullptr);
}
int initChunk(void* c, uint32_t attributes, int32_t font, int32_t size, int32_t align, int32_t continuing, uint32_t zone) {
    return c ? guarded([&] { return xmlInitChunk(cx(c), attributes, font, size, align, continuing, zone); }, 0) : 0;
}
int doneChunk(void* c) { return c ? guarded([&] { return xmlDoneChunk(cx(c)); }, 0) : 0; }
int endPage(void* c) { return c ? xmlEndPage(cx(c)) : 0; }
// Ending a null context counts as done and returns 1, and so does an ending that throws.
int doneCnv(void* c, int writeTrailer) { return c ? guarded([&] { return xmlDoneCnv(cx(c), writeTrailer); }, 1) : 1; }

}  // namespace

// Exported under its plain C name, since hosts look it up by that name after loading the library.
extern "C" __attribute__((visibility("default"))) void GetClpbrdCnvInterface(ClpbrdCnvInterface* record) {
    if (!record) return;
    record->fpDoneCnv = doneCnv;
    // The record points at the converter's one handler table, indexed by token id, and nTokenIds
    // below tells the host how many ids there are.
    record->afpTokenHandlers = fpXML;
    record->fpInitCnv = initCnv;
    record->fpInitChunk = initChunk;
    record->fpDoneChunk = doneChunk;
    record->fpEndPage = endPage;
    record->pReserved = nullptr;
    record->nTokenIds = CNV_TOKEN_IDS;
}
