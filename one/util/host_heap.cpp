/*
 * Passes allocation and release to the host's functions with its heap context, so a block must be
 * freed through the same table that gave it.
 */
#include "one/util/host_heap.h"

#include <cstdint>

#include "common/gf_services.h"

namespace jotbinder {

void* HostMalloc(tag_TPZAPIServices* gen, uint64_t size) {
    if (gen == nullptr || gen->fpMalloc == nullptr || size > uint64_t(INT64_MAX)) return nullptr;
    return gen->fpMalloc(gen->pHeapCtx, int64_t(size));
}

void HostFree(tag_TPZAPIServices* gen, void* block) {
    if (block == nullptr || gen == nullptr || gen->fpFree == nullptr) return;
    gen->fpFree(gen->pHeapCtx, block);
}

}  // namespace jotbinder
