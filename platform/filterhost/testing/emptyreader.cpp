// A stand-in document reader for filterhost's tests: it opens any file and
// reports a document of no pages, as a reader does that met a limit before
// its first page. A line "error-word N" in the file's first bytes makes it
// set the error word N as well. It exports the start entry point of the PDF
// reader, so that a test can put it in a plug-in folder under that reader's
// file name.
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/gf_objects.h"
#include "common/gf_services.h"
#include "common/gf_stream.h"

#define EMPTYREADER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct EmptyReader {
    SourceHandle header;
    bool ended;
};

// The word after "error-word " in the stream's first bytes, or 0.
uint32_t errorWordOf(_GFTPIOobj* io) {
    if (!io->qnReadFunc) return 0;
    char head[1025] = {};
    int n = io->qnReadFunc(io, head, int(sizeof head - 1));
    if (n <= 0) return 0;
    head[n] = 0;
    const char* at = strstr(head, "error-word ");
    return at ? uint32_t(strtoul(at + 11, nullptr, 10)) : 0;
}

// The end of the document, once; nothing after it.
_GFTPobject* getObject(void* handle) {
    auto* r = static_cast<EmptyReader*>(handle);
    if (!r || r->ended) return nullptr;
    r->ended = true;
    _GFTPgfifServices* t = r->header.pProfile->pObjServices;
    return t->GFcreateObject(t, theEndObjID);
}

void shutDown(void* handle) {
    auto* r = static_cast<EmptyReader*>(handle);
    if (r && r->header.pIOobj && r->header.pIOobj->qnCloseFunc) r->header.pIOobj->qnCloseFunc(r->header.pIOobj);
    delete r;
}

int gotoPage(void*, int32_t) { return 0; }

int getPageNames(void*, uint32_t* count, char*** names) {
    *count = 0;
    *names = nullptr;
    return 1;
}

}  // namespace

EMPTYREADER_EXPORT void* startSrcPDF(_GFTPIOobj* io, _GFTPprofile* profile) {
    if (!io || !profile || !profile->pObjServices || !profile->pGenServices) return nullptr;
    if (!io->qnOpenFunc || !io->qnOpenFunc(io)) {
        profile->pGenServices->nLastError = GFERR_IO;
        return nullptr;
    }
    auto* r = new (std::nothrow) EmptyReader{};
    if (!r) {
        profile->pGenServices->nLastError = GFERR_NO_MEMORY;
        return nullptr;
    }
    r->header.nSignature = GF_SIGNATURE_PDF;
    r->header.pIOobj = io;
    r->header.pProfile = profile;
    r->header.fpGetObject = getObject;
    r->header.fpShutDown = shutDown;
    r->header.fpGotoPage = gotoPage;
    r->header.fpGetPageNames = getPageNames;
    profile->nPages = 0;
    profile->dPageWidth = 8.5;
    profile->dPageHeight = 11;
    profile->rcPage[2] = 8500;
    profile->rcPage[3] = 11000;
    profile->pGenServices->nLastError = errorWordOf(io);
    return r;
}
