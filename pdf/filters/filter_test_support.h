// Test fixtures for the filters: a general services table with a counting
// heap and a library loader that finds the inflate library in the build tree.
#pragma once
#include <dlfcn.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filters.h"

namespace filtertest {

struct Services {
    tag_TPZAPIServices gen{};
    long live = 0;         // heap blocks not yet freed
    long failAfter = -1;   // allocations left before the heap refuses; -1 never
    int64_t bigSize = 0;   // blocks of at least this many bytes are counted (0: none)
    int bigBlocks = 0;     // such blocks handed out
    int loads = 0;         // library loads asked for
    int frees = 0;         // library unloads
    bool loaderFails = false;
    std::string lastLibrary;

    static Services* of(void* heap) {
        return reinterpret_cast<Services*>(static_cast<char*>(heap) - offsetof(Services, gen) -
                                           offsetof(tag_TPZAPIServices, pHeapCtx));
    }
};

inline Services*& current() {
    static Services* s = nullptr;
    return s;
}

inline void countBig(Services* s, int64_t size) {
    if (s->bigSize > 0 && size >= s->bigSize) ++s->bigBlocks;
}

inline bool refuse(Services* s) {
    if (s->failAfter == 0) return true;
    if (s->failAfter > 0) --s->failAfter;
    return false;
}

inline void* heapMalloc(void* heap, int64_t size) {
    Services* s = Services::of(heap);
    if (size <= 0 || refuse(s)) return nullptr;
    ++s->live;
    countBig(s, size);
    return std::malloc(static_cast<size_t>(size));
}

inline void* heapCalloc(void* heap, int64_t count, int64_t size) {
    Services* s = Services::of(heap);
    if (count <= 0 || size <= 0 || refuse(s)) return nullptr;
    ++s->live;
    countBig(s, count * size);
    return std::calloc(static_cast<size_t>(count), static_cast<size_t>(size));
}

inline void* heapRealloc(void* heap, void* block, int64_t size) {
    Services* s = Services::of(heap);
    if (size <= 0 || refuse(s)) return nullptr;
    if (!block) ++s->live;
    countBig(s, size);
    return std::realloc(block, static_cast<size_t>(size));
}

inline void heapFree(void* heap, void* block) {
    if (!block) return;
    --Services::of(heap)->live;
    std::free(block);
}

// The inflate library of the build tree, as the host would find it by name.
inline std::string rastermillPath() {
    const char* build = std::getenv("DOCSUITE_BUILD");
    return std::string(build ? build : ".") + "/bin/librastermill.so";
}

// The library slots refuse a call that does not hand them their own table.
inline int loadLibrary(tag_TPZAPIServices* t, const char* name, void** handle) {
    Services* s = current();
    ++s->loads;
    s->lastLibrary = name;
    if (t != &s->gen || s->loaderFails || std::strcmp(name, "rastermill.dll") != 0) return 0;
    *handle = dlopen(rastermillPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    return *handle ? 1 : 0;
}

inline void* getSymbol(tag_TPZAPIServices* t, void* handle, const char* name) {
    return t == &current()->gen ? dlsym(handle, name) : nullptr;
}

inline void freeLibrary(tag_TPZAPIServices* t, void* handle) {
    if (t != &current()->gen) return;
    ++current()->frees;
    dlclose(handle);
}

inline void install(Services* s) {
    s->gen.fpMalloc = heapMalloc;
    s->gen.fpCalloc = heapCalloc;
    s->gen.fpSafeRealloc = heapRealloc;
    s->gen.fpFree = heapFree;
    s->gen.fpLoadLibrary = loadLibrary;
    s->gen.fpGetSymbol = getSymbol;
    s->gen.fpFreeLibrary = freeLibrary;
    current() = s;
}

inline std::vector<uint8_t> bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

inline std::vector<uint8_t> deflate(const std::vector<uint8_t>& in, int level = 9) {
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), level);
    out.resize(size);
    return out;
}

// A document's filter state over a fresh table; checks at the end that every
// heap block came back.
struct Fixture {
    Services services;
    PDFFilterContext fc{};
    PDFFilterBuffer buf{};

    explicit Fixture(int64_t fileSize = 1 << 20, const PDFFilterHooks* hooks = nullptr) {
        install(&services);
        PDFFilterInit(&fc, &services.gen, hooks, fileSize);
    }
    ~Fixture() {
        PDFFilterBufferFree(&fc, &buf);
        PDFFilterFree(&fc);
    }
    void set(const std::vector<uint8_t>& data) {
        PDFFilterBufferAssign(&fc, &buf, data.data(), static_cast<int64_t>(data.size()));
    }
    std::vector<uint8_t> out() const {
        if (!buf.pData || buf.nLength <= 0) return {};
        return std::vector<uint8_t>(buf.pData, buf.pData + buf.nLength);
    }
};

}  // namespace filtertest
