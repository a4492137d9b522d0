// The small services on the context: stream and summary information, file
// streams, style sheets and template validation.
#include <cstring>

#include "export/context/export_api.h"
#include "export/config/config.h"
#include "export/context/context.h"

using namespace outfitter;

extern "C" {

// Apart from the constant language value, the functions turn an opaque handle back into an
// ExportContext and return 0 when it is null. File streams and summary information are passed on
// to entries of the services table. The style sheet call instead changes the context itself, and
// template validation borrows a function from a library that is loaded for that one call.
uint32_t rqxGetLanguage(void) { return 0; }

// The services entry is tested as well as the table, so an entry left unset gives 0 instead of a
// call through null.
int rqxFileToInputStreamCreateUnguarded(void* context, const char* path, void* record) {
    auto* c = static_cast<ExportContext*>(context);
    if (!c || !c->pServices || !c->pServices->fpFileToInputStreamCreate) return 0;
    return c->pServices->fpFileToInputStreamCreate(c->pServices, path, record);
}
int rqxFileToInputStreamFreeUnguarded(void* context, void* record) {
    auto* c = static_cast<ExportContext*>(context);
    if (!c || !c->pServices || !c->pServices->fpFileToInputStreamFree) return 0;
    return c->pServices->fpFileToInputStreamFree(c->pServices, record);
}
int rqxFileToOutputStreamCreateUnguarded(void* context, const char* path, OutputStream* stream) {
    auto* c = static_cast<ExportContext*>(context);
    if (!c || !c->pServices || !c->pServices->fpFileToOutputStreamCreate) return 0;
    return c->pServices->fpFileToOutputStreamCreate(c->pServices, path, stream);
}
int rqxFileToOutputStreamFreeUnguarded(void* context, OutputStream* stream) {
    auto* c = static_cast<ExportContext*>(context);
    if (!c || !c->pServices || !c->pServices->fpFileToOutputStreamFree) return 0;
    return c->pServices->fpFileToOutputStreamFree(c->pServices, stream);
}

// One entry point both fills and frees a summary. With free set, input is not looked at and no
// reader is made.
uint32_t rqxGetSummaryInfoExUnguarded(void* context, _GFTPIOobj* input, tag_RQSummaryInfoEx* summary, uint32_t free) {
    auto* c = static_cast<ExportContext*>(context);
    if (!c || !c->pServices || !summary || !c->pServices->fpGetSummaryInfo) return 0;
    tag_TPZAPIServices* g = c->pServices;
    if (free) {
        // An empty summary counts as freed already, so the service is not called.
        if (summary->nElems == 0) return 1;
        return uint32_t(g->fpGetSummaryInfo(g, nullptr, summary, 1, nullptr));
    }
    RQReaderObject* reader = g->fpCreateReaderObject ? g->fpCreateReaderObject(g, input) : nullptr;
    if (!reader) return 0;
    // The caller's record may hold anything before a read, so it is emptied first; old elements
    // must be freed beforehand, as their pointer is lost here.
    summary->nElems = 0;
    summary->pElems = nullptr;
    uint32_t r = uint32_t(g->fpGetSummaryInfo(g, reader, summary, 0, nullptr));
    if (reader->fpRelease) reader->fpRelease(reader);
    return r;
}


// The old pair is dropped before the new one is looked at, so a call with a null path or link
// removes the style sheet and returns 0.
uint32_t rqxSetStyleSheetUnguarded(void* context, const char* path, const char* link) {
    auto* c = static_cast<ExportContext*>(context);
    if (!c) return 0;
    xFreeText(c, &c->pszStyleSheetPath);
    xFreeText(c, &c->pszStyleSheetLink);
    c->bStyleSheetSet = 0;
    if (!path || !link) return 0;
    c->pszStyleSheetPath = xStrDup(c, path);
    c->pszStyleSheetLink = xStrDup(c, link);
    // Path and link are kept as a pair: if one copy fails, the other is released too and
    // bStyleSheetSet stays 0.
    if (!c->pszStyleSheetPath || !c->pszStyleSheetLink) {
        xFreeText(c, &c->pszStyleSheetPath);
        xFreeText(c, &c->pszStyleSheetLink);
        return 0;
    }
    c->bStyleSheetSet = 1;
    return 1;
}

uint32_t rqxValidateTemplateUnguarded(void* context, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6) {
    auto* c = static_cast<ExportContext*>(context);
    if (!c || !c->pServices) return 0;
    tag_TPZAPIServices* g = c->pServices;
    void* h = nullptr;
    if (!g->fpLoadLibrary || !g->fpLoadLibrary(g, "vetline.dll", &h)) return 0;
    auto validate = reinterpret_cast<RQValidateFunc>(g->fpGetSymbol(g, h, "RQValidate"));
    uint32_t r = validate ? validate(g, a1, a2, a3, a4, a5, a6) : 0;
    // The library is let go after validate has returned, because that function's code lives in it.
    // Only the numeric result outlives the call.
    g->fpFreeLibrary(g, h);
    return r;
}

}  // extern "C"
