// Host heap: plain malloc with a header that records the block size, so that
// live blocks can be counted and resizes need no lookup.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/host/host_state.h"

namespace gfhost {
namespace {

struct alignas(16) BlockHeader {
    int64_t size;
    uint64_t magic;
};
constexpr uint64_t kMagic = 0x6766686f73746870ull;
// Requests above this are refused: no document legitimately needs a 4 GiB block.
constexpr int64_t kMaxBlock = int64_t(1) << 32;

std::atomic<int64_t> g_live{0};

BlockHeader* headerOf(void* block) {
    auto* h = static_cast<BlockHeader*>(block) - 1;
    if (h->magic != kMagic) abort();  // a block that is not ours: a plug-in bug worth stopping on
    return h;
}

}  // namespace

void* heapAlloc(int64_t size) {
    if (size < 0 || size > kMaxBlock) return nullptr;
    auto* h = static_cast<BlockHeader*>(malloc(sizeof(BlockHeader) + size_t(size)));
    if (!h) return nullptr;
    h->size = size;
    h->magic = kMagic;
    ++g_live;
    return h + 1;
}

void* heapCalloc(int64_t count, int64_t size) {
    if (count < 0 || size < 0) return nullptr;
    if (size != 0 && count > kMaxBlock / size) return nullptr;
    // calloc rather than malloc and memset: the pages of a large block come
    // zeroed from the system and stay untouched (not resident) until written.
    auto* h = static_cast<BlockHeader*>(calloc(1, sizeof(BlockHeader) + size_t(count * size)));
    if (!h) return nullptr;
    h->size = count * size;
    h->magic = kMagic;
    ++g_live;
    return h + 1;
}

void* heapResize(void* block, int64_t size) {
    if (!block) return heapAlloc(size);
    if (size < 0 || size > kMaxBlock) return nullptr;
    BlockHeader* h = headerOf(block);
    h->magic = 0;
    auto* n = static_cast<BlockHeader*>(realloc(h, sizeof(BlockHeader) + size_t(size)));
    if (!n) {
        h->magic = kMagic;
        return nullptr;
    }
    n->size = size;
    n->magic = kMagic;
    return n + 1;
}

void heapFree(void* block) {
    if (!block) return;
    BlockHeader* h = headerOf(block);
    h->magic = 0;
    --g_live;
    free(h);
}

int64_t heapLiveBlocks() { return g_live.load(); }

namespace {
void* objMalloc(_GFTPgfifServices*, int64_t size) { return heapAlloc(size); }
void* objCalloc(_GFTPgfifServices*, int64_t count, int64_t size) { return heapCalloc(count, size); }
void* objResize(_GFTPgfifServices*, void* block, int64_t size) { return heapResize(block, size); }
// A failed resize frees the block, so a caller that keeps only the result
// leaks nothing.
void* objRealloc(_GFTPgfifServices*, void* block, int64_t size) {
    void* r = heapResize(block, size);
    if (!r && block) heapFree(block);
    return r;
}
void objFree(_GFTPgfifServices*, void* block) { heapFree(block); }
void* genMalloc(void*, int64_t size) { return heapAlloc(size); }
void genFree(void*, void* block) { heapFree(block); }
void* genCalloc(void*, int64_t count, int64_t size) { return heapCalloc(count, size); }
void* genRealloc(void*, void* block, int64_t size) { return heapResize(block, size); }
// fpRealloc: on failure the caller no longer holds the old block.
void* genReallocOrFree(void*, void* block, int64_t size) {
    void* n = heapResize(block, size);
    if (!n) heapFree(block);
    return n;
}
}  // namespace

void installHeapSlots(_GFTPgfifServices* t, tag_TPZAPIServices* g) {
    t->GFmalloc = objMalloc;
    t->GFcalloc = objCalloc;
    t->GFresize = objResize;
    t->GFrealloc = objRealloc;
    t->GFfree = objFree;
    g->fpMalloc = genMalloc;
    g->fpFree = genFree;
    g->fpCalloc = genCalloc;
    g->fpSafeRealloc = genRealloc;
    g->fpRealloc = genReallocOrFree;
}

}  // namespace gfhost
