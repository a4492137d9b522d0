// Host heaps: plain malloc with a header that records the block size and the
// heap it belongs to, so that live blocks can be counted, resizes need no
// lookup, and a block handed to the other table's heap is caught.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/host_state.h"

namespace gfhost {
namespace {

struct alignas(16) BlockHeader {
    int64_t size;
    uint64_t magic;
};
// One mark per heap (the kind's value); 0 marks a freed block.
constexpr uint64_t kObjectMagic = uint64_t(HeapKind::Objects);
constexpr uint64_t kGeneralMagic = uint64_t(HeapKind::General);
constexpr uint64_t magicOf(HeapKind kind) { return uint64_t(kind); }
// Requests above this are refused: no document legitimately needs a 4 GiB block.
constexpr int64_t kMaxBlock = int64_t(1) << 32;

std::atomic<int64_t> g_live{0};

// The header of a block of the given heap. A block of the other heap, or one
// that is not ours at all, is a plug-in bug worth stopping on.
BlockHeader* headerOf(void* block, HeapKind kind) {
    auto* h = static_cast<BlockHeader*>(block) - 1;
    if (h->magic == magicOf(kind)) return h;
    if (h->magic == kObjectMagic || h->magic == kGeneralMagic)
        fprintf(stderr, "gfhost: a block of the %s heap reached the %s heap\n",
                h->magic == kGeneralMagic ? "general services'" : "object services'",
                kind == HeapKind::General ? "general services'" : "object services'");
    abort();
}

}  // namespace

void* heapAlloc(int64_t size, HeapKind kind) {
    if (size < 0 || size > kMaxBlock) return nullptr;
    auto* h = static_cast<BlockHeader*>(malloc(sizeof(BlockHeader) + size_t(size)));
    if (!h) return nullptr;
    h->size = size;
    h->magic = magicOf(kind);
    ++g_live;
    return h + 1;
}

void* heapCalloc(int64_t count, int64_t size, HeapKind kind) {
    if (count < 0 || size < 0) return nullptr;
    if (size != 0 && count > kMaxBlock / size) return nullptr;
    // calloc rather than malloc and memset: the pages of a large block come
    // zeroed from the system and stay untouched (not resident) until written.
    auto* h = static_cast<BlockHeader*>(calloc(1, sizeof(BlockHeader) + size_t(count * size)));
    if (!h) return nullptr;
    h->size = count * size;
    h->magic = magicOf(kind);
    ++g_live;
    return h + 1;
}

void* heapResize(void* block, int64_t size, HeapKind kind) {
    if (!block) return heapAlloc(size, kind);
    BlockHeader* h = headerOf(block, kind);
    if (size < 0 || size > kMaxBlock) return nullptr;
    h->magic = 0;
    auto* n = static_cast<BlockHeader*>(realloc(h, sizeof(BlockHeader) + size_t(size)));
    if (!n) {
        h->magic = magicOf(kind);
        return nullptr;
    }
    n->size = size;
    n->magic = magicOf(kind);
    return n + 1;
}

void heapFree(void* block, HeapKind kind) {
    if (!block) return;
    BlockHeader* h = headerOf(block, kind);
    h->magic = 0;
    --g_live;
    free(h);
}

void heapFreeAny(void* block) {
    if (!block) return;
    auto* h = static_cast<BlockHeader*>(block) - 1;
    heapFree(block, h->magic == kGeneralMagic ? HeapKind::General : HeapKind::Objects);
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
constexpr HeapKind kGen = HeapKind::General;
void* genMalloc(void*, int64_t size) { return heapAlloc(size, kGen); }
void genFree(void*, void* block) { heapFree(block, kGen); }
void* genCalloc(void*, int64_t count, int64_t size) { return heapCalloc(count, size, kGen); }
void* genRealloc(void*, void* block, int64_t size) { return heapResize(block, size, kGen); }
// fpRealloc: on failure the caller no longer holds the old block.
void* genReallocOrFree(void*, void* block, int64_t size) {
    void* n = heapResize(block, size, kGen);
    if (!n) heapFree(block, kGen);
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
