// OS layer: libraries and memory. Allocation sizes are limited to 31 bits.
#include <dlfcn.h>

#include <cstdlib>

#include "common/rqvos/rqvos.h"

namespace {
// Passes library loading and memory requests to the system, with an upper limit of 2147483647
// bytes checked by the malloc, calloc and realloc wrappers, which return null beyond it.
constexpr uint64_t kMaxBlock = 0x7FFFFFFF;
}

extern "C" {

void* rqvos_dlopen(const char* path, int flags) { return dlopen(path, flags); }
void* rqvos_dlsym(void* handle, const char* name) { return dlsym(handle, name); }
int rqvos_dlclose(void* handle) { return dlclose(handle); }
char* rqvos_dlerror(void) { return dlerror(); }

void* rqvos_malloc(size_t size) {
    if (size == 0 || size > kMaxBlock) return nullptr;
    return malloc(size);
}

void* rqvos_calloc(size_t count, size_t size) {
    if (count == 0 || size == 0 || count > kMaxBlock || size > kMaxBlock) return nullptr;
    // Both factors are within 31 bits here, so the 64-bit product can't wrap; 65536 * 32768 is one
    // over the limit and refused.
    if (uint64_t(count) * uint64_t(size) > kMaxBlock) return nullptr;
    return calloc(count, size);
}

void* rqvos_realloc(void* block, size_t size) {
    // A refused size leaves the old block allocated and still the caller's.
    if (size > kMaxBlock) return nullptr;
    if (block == nullptr) return malloc(size);
    return realloc(block, size);
}

void* rqvos_Saferealloc(void* block, size_t size) {
    // Unlike rqvos_realloc, a refused or zero size frees the block, so the caller must not use it
    // again.
    if (size > kMaxBlock || size == 0) {
        free(block);
        return nullptr;
    }
    return realloc(block, size);
}

void* rqvos_valloc(size_t size) { return malloc(size); }

void rqvos_free(void* block) {
    if (block != nullptr) free(block);
}

void rqvos_dummy(void) {}

void rqvos_exit(int status) { exit(status); }

}  // extern "C"
