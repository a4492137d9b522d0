// Libraries by name, loaded from the host's plug-in directory only.
#include <dlfcn.h>
#include <unistd.h>

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

#include "platform/host/host_state.h"

namespace gfhost {

namespace {
// In fuzzing trees a library stays mapped once loaded: libFuzzer keeps the
// coverage counters of instrumented libraries and writes to them after an
// unload.
#ifdef DOCSUITE_KEEP_LIBRARIES
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
#else
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;
#endif
}  // namespace

std::string& pluginDirectory() {
    static std::string dir;
    return dir;
}

Library::~Library() {
    if (handle_) dlclose(handle_);
}

bool Library::open(const std::string& path, std::string* error) {
    handle_ = dlopen(path.c_str(), kOpenFlags);
    if (!handle_ && error) {
        const char* e = dlerror();
        *error = e ? e : "cannot load library";
    }
    return handle_ != nullptr;
}

void* Library::symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

std::string Host::libraryPath(const std::string& name) const {
    std::string dir = pluginDirectory().empty() ? "." : pluginDirectory();
    return dir + "/lib" + name + ".so";
}

namespace {

bool exists(const std::string& p) { return access(p.c_str(), R_OK) == 0; }

// A plug-in names a library by its bare name ("rastermill"), its file name
// ("librastermill.so", "rastermill.dll") or either without the prefix; names with a path part
// are refused so that a library is only ever taken from the plug-in directory.
int loadLibrary(const char* name, void** handle) {
    if (!name || !handle || !*name || strchr(name, '/')) return 0;
    std::string dir = pluginDirectory().empty() ? "." : pluginDirectory();
    std::string n = name;
    // Plug-ins name libraries as their original platform did ("rastermill.dll");
    // here a library is lib<stem>.so.
    // The suffix and the stem are taken without regard to case ("Cellarfile.dll").
    if (n.size() > 4 && strcasecmp(n.c_str() + n.size() - 4, ".dll") == 0) n.resize(n.size() - 4);
    std::string lower = n;
    for (char& c : lower) c = char(tolower(uint8_t(c)));
    const std::string candidates[] = {dir + "/" + n, dir + "/lib" + n + ".so", dir + "/" + n + ".so", dir + "/lib" + n,
                                      dir + "/lib" + lower + ".so"};
    for (const std::string& c : candidates) {
        if (!exists(c)) continue;
        void* h = dlopen(c.c_str(), kOpenFlags);
        if (h) {
            *handle = h;
            return 1;
        }
    }
    return 0;
}

void* getSymbol(void* handle, const char* symbol) { return handle && symbol ? dlsym(handle, symbol) : nullptr; }

void freeLibrary(void* handle) {
    if (handle) dlclose(handle);
}

// Both tables' forms take their table first.
int objLoadLibrary(_GFTPgfifServices*, const char* name, void** handle) { return loadLibrary(name, handle); }
void* objGetSymbol(_GFTPgfifServices*, void* handle, const char* symbol) { return getSymbol(handle, symbol); }
void objFreeLibrary(_GFTPgfifServices*, void* handle) { freeLibrary(handle); }
int genLoadLibrary(tag_TPZAPIServices*, const char* name, void** handle) { return loadLibrary(name, handle); }
void* genGetSymbol(tag_TPZAPIServices*, void* handle, const char* symbol) { return getSymbol(handle, symbol); }
void genFreeLibrary(tag_TPZAPIServices*, void* handle) { freeLibrary(handle); }

}  // namespace

void installObjectLibrarySlots(_GFTPgfifServices* t) {
    t->GFloadLibrary = objLoadLibrary;
    t->GFgetSymbol = objGetSymbol;
    t->GFfreeLibrary = objFreeLibrary;
}

void installLibrarySlots(tag_TPZAPIServices* g) {
    g->fpLoadLibrary = genLoadLibrary;
    g->fpGetSymbol = genGetSymbol;
    g->fpFreeLibrary = genFreeLibrary;
}

}  // namespace gfhost
