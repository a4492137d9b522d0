// Creating and destroying an export context: the services library, the
// extraction library, the default element map and the display options.
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/rqvos/rqvos.h"
#include "export/context/export_api.h"
#include "export/config/config.h"
#include "export/context/context.h"

namespace outfitter {

namespace {

// Library paths are built in buffers of this size; a longer directory fails
// the load instead of being cut.
constexpr size_t kPathBuffer = 1024;

// The prefix must be empty or end in a slash, as none is added here. The limit leaves room for a
// closing zero: 1023 characters pass, 1024 fail. The path is stored even when the answer is false.
bool libraryPath(const std::string& prefix, const char* name, std::string* out) {
    *out = prefix + name + ".so";
    return out->size() < kPathBuffer;
}

bool isTrue(const char* v) { return strcasecmp(v, "TRUE") == 0 || strcmp(v, "1") == 0; }

// Bits are only ever switched on: a key with any other value leaves its bit as the services set
// it. WP keys go to one word and PG keys to another; two keys share PG bit 0x4, so either one is
// enough to set it.
void readDisplayOptions(tag_TPZAPIServices* g) {
    if (!g->fpGetConfigValue) return;
    struct Key {
        const char* key;
        uint32_t* word;
        uint32_t bit;
    };
    const Key keys[] = {
        {"WP_NOCOMMENTS", &g->nWPFlags, 0x8},         {"WP_SHOWHIDDENTEXT", &g->nWPFlags, 0x1},
        {"WP_SHOWDATEFIELDCODE", &g->nWPFlags, 0x4},  {"WP_SHOWFILENAMEFIELDCODE", &g->nWPFlags, 0x2},
        {"PG_HIDEHIDDENSLIDE", &g->nPGFlags, 0x1},    {"PG_HIDECOMMENT", &g->nPGFlags, 0x2},
        {"PG_SHOWCOMMENTSSLIDE", &g->nPGFlags, 0x8},  {"PG_SHOWSLIDENOTES", &g->nPGFlags, 0x4},
        {"ShowSlideNotes", &g->nPGFlags, 0x4},
    };
    for (const Key& k : keys) {
        // A new zeroed buffer for each key, so no key can inherit the text of the one before.
        char buf[35] = {};
        g->fpGetConfigValue(g, "Options", k.key, "", buf, sizeof buf, 0);
        if (isTrue(buf)) *k.word |= k.bit;
    }
}

// The context's set-up once it holds the services and libraries.
void* finishInit(ExportContext* c, const char* directory, uint32_t* err) {
    tag_TPZAPIServices* g = c->pServices;
    // The context keeps its own copy, so the client's directory string may go away after init. A
    // null directory is stored as an empty text.
    c->pszInstallDir = xStrDup(c, directory ? directory : "");
    if (!c->pszInstallDir) {
        // Shutdown releases the context together with the services and libraries it holds, so
        // neither c nor g may be touched after it.
        rqxShutdown(c);
        *err = kErrMemory;
        return nullptr;
    }
    if (!SetRQXConfigDefaults(c)) {
        rqxShutdown(c);
        *err = kErrInternal;
        return nullptr;
    }
    g->nConfigMode = 0;
    // The services borrow the context's string without owning it; shutdown therefore clears this
    // pointer once the string is freed.
    g->pszInstallDir = c->pszInstallDir;
    readDisplayOptions(g);
    const char* thumb = getenv("RQBTHUMBNAIL");
    // Only the first character counts: "1" and "10" both switch it on, "true" does not.
    if (thumb && thumb[0] == '1') {
        c->bThumbnail = 1;
        printf("thumbnailer is on\n");
        fflush(stdout);
    }
    return c;
}

}  // namespace

}  // namespace outfitter

using namespace outfitter;

extern "C" {

void* rqxInitUnguarded(void* clientA, const char* directory, void* clientB, uint32_t* error, uint32_t flags) {
    uint32_t scratch = 0;
    // With no error word from the client, codes go to a local, so the code below can store them
    // without testing.
    uint32_t* err = error ? error : &scratch;
    *err = kErrNone;
    std::string prefix;
    if (directory && *directory) {
        prefix = directory;
        if (prefix.back() != '/') prefix += '/';
    }
    std::string path;
    if (!libraryPath(prefix, "hubcore", &path)) {
        *err = kErrLibrary;
        return nullptr;
    }
    void* hub = rqvos_dlopen(path.c_str(), 1);
    if (!hub) {
        *err = kErrLibrary;
        return nullptr;
    }
    auto create = reinterpret_cast<RQSACreateZAPIServicesExFunc>(rqvos_dlsym(hub, "RQSACreateZAPIServicesEx"));
    // Flag 0x8 brings 0x1 with it for the services: 0x2008 is passed as 0x2009, while 0x2000 has
    // bit 3 clear and stays as it is.
    tag_TPZAPIServices* g = create ? create(clientA, nullptr, prefix.c_str(), clientB, flags | ((flags >> 3) & 1)) : nullptr;
    if (!g) {
        rqvos_dlclose(hub);
        *err = kErrInternal;
        return nullptr;
    }
    void* sift = nullptr;
    try {
        // This library is optional: if it cannot be loaded, the handle stays null and init goes
        // on. Its name is one letter longer than hubcore, so a prefix of 1013 characters fits the
        // first path (1023) but not this one (1024).
        if (libraryPath(prefix, "siftcore", &path)) sift = rqvos_dlopen(path.c_str(), 1);
    } catch (...) {
        // No context exists yet to own these, so they are released by hand, the services before
        // the library that created them.
        if (g->fpDestroyServices) g->fpDestroyServices(g);
        rqvos_dlclose(hub);
        throw;
    }
    // The context lives on the services' own heap, so it has to be freed before the services are
    // destroyed.
    auto* c = static_cast<ExportContext*>(g->fpMalloc(&g->pHeapCtx, sizeof(ExportContext)));
    if (!c) {
        if (sift) rqvos_dlclose(sift);
        if (g->fpDestroyServices) g->fpDestroyServices(g);
        rqvos_dlclose(hub);
        *err = kErrMemory;
        return nullptr;
    }
    // Zeroed at once, because shutdown may run on a half-built context and decides by null handles
    // what there is to release.
    memset(static_cast<void*>(c), 0, sizeof *c);
    c->pServices = g;
    c->hServicesLib = hub;
    c->hExtractLib = sift;
    c->nInitFlags = flags;
    c->nProcessId = (flags & kInitNoPid) ? 0 : int32_t(getpid());
    c->nCursorBlock = -1;
    // From here the context owns the libraries and the services: a set-up
    // that throws shuts it down before the exception goes on.
    try {
        return finishInit(c, directory, err);
    } catch (...) {
        rqxShutdown(c);
        throw;
    }
}


// Teardown runs from the dependent to what it depends on: the context's data, the detector, the
// extraction library, the context itself, the services, and last the library holding their code.
void rqxShutdownUnguarded(void* context) {
    auto* c = static_cast<ExportContext*>(context);
    if (!c) return;
    resetContext(c);
    freeStyleMapping(c);
    freeRevisionMarks(c);
    c->pServices->bRevisionMarks = 0;
    xFreeText(c, &c->pszStyleSheetLink);
    xFreeText(c, &c->pszStyleSheetPath);
    c->bStyleSheetSet = 0;
    tag_TPZAPIServices* g = c->pServices;
    if (c->hDetectLib) {
        auto* d = static_cast<RQDetector*>(c->pDetector);
        // The detector's release function has to run while the detector's library is still loaded.
        if (d && d->fpRelease) d->fpRelease(d);
        if (g->fpFreeLibrary) g->fpFreeLibrary(g, c->hDetectLib);
    }
    xFreeText(c, &c->pszInstallDir);
    g->pszInstallDir = nullptr;
    FreeRQXInfo(g, c->apElementMap, int32_t(c->nElementMap));
    g->pElementMap = nullptr;
    g->pElementMapCount = nullptr;
    if (c->hExtractLib) rqvos_dlclose(c->hExtractLib);
    // The handle is copied out, as g was above, because the next line frees the context that holds
    // it.
    void* hub = c->hServicesLib;
    xFree(c, c);
    if (g->fpDestroyServices) g->fpDestroyServices(g);
    if (hub) rqvos_dlclose(hub);
}

}  // extern "C"
