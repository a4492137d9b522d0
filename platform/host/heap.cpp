// Host heaps: plain malloc with a header that records the block size and the
// heap it belongs to, so that live blocks can be counted, resizes need no
// lookup, and a block handed to the other table's heap is caught. Large
// blocks are mapped by the host itself (the last one freed is kept for the
// next), and drawing objects come from a pool of their own.
#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/host/block_pool.h"
#include "platform/host/host_state.h"

namespace gfhost {
namespace {

struct alignas(16) BlockHeader {
    int64_t size;
    uint64_t magic;
};
// How a block is held: a malloc chunk, a mapping of its own, a pool slot.
enum class Storage : uint64_t { Malloc, Mapped, Pooled };
// One mark per heap and storage: the kind's value for a malloc chunk, its top
// byte changed for the others; 0 marks a freed block.
constexpr uint64_t magicOf(HeapKind kind, Storage storage = Storage::Malloc) {
    return uint64_t(kind) ^ (uint64_t(storage) << 56);
}
// Requests above this are refused: no document legitimately needs a 4 GiB block.
constexpr int64_t kMaxBlock = int64_t(1) << 32;

SharedCount g_live;

}  // namespace
}  // namespace gfhost

// Tests that make allocations fail on purpose define this hook (see
// platform/testing/failing_new.h); true makes the next heap request fail.
extern "C" bool docsuite_host_allocation_fails() __attribute__((weak));

namespace gfhost {
namespace {

bool failedOnPurpose() { return docsuite_host_allocation_fails != nullptr && docsuite_host_allocation_fails(); }

// The heap and storage a mark stands for; false for anything else. The two
// kinds share their top byte, which the storage changes.
static_assert(uint64_t(HeapKind::Objects) >> 56 == uint64_t(HeapKind::General) >> 56);
bool markOf(uint64_t magic, HeapKind* kind, Storage* storage) {
    const uint64_t s = (magic >> 56) ^ (uint64_t(HeapKind::Objects) >> 56);
    if (s > uint64_t(Storage::Pooled)) return false;
    const uint64_t k = magic ^ (s << 56);
    if (k != uint64_t(HeapKind::Objects) && k != uint64_t(HeapKind::General)) return false;
    *kind = HeapKind(k);
    *storage = Storage(s);
    return true;
}

const char* heapName(HeapKind kind) { return kind == HeapKind::General ? "general services'" : "object services'"; }

// The header of a block of the given heap, and how the block is held. A block
// of the other heap, or one that is not ours at all, is a plug-in bug worth
// stopping on.
BlockHeader* headerOf(void* block, HeapKind kind, Storage* storage) {
    auto* h = static_cast<BlockHeader*>(block) - 1;
    HeapKind owner;
    if (markOf(h->magic, &owner, storage)) {
        if (owner == kind) return h;
        fprintf(stderr, "gfhost: a block of the %s heap reached the %s heap\n", heapName(owner), heapName(kind));
    }
    abort();
}

// Drawing objects are all of one size and a document makes and drops them by
// the ten thousand: they come from slabs of their own, packed in the order
// they are made, and never pass through malloc's bins. The pool lives as long
// as the process (blocks may be freed from static destructors).
PoolLock g_objectsLock;
BlockPool& objectPool() {
    static BlockPool* pool = new BlockPool(sizeof(BlockHeader) + sizeof(_GFTPobject));
    return *pool;
}

// Large blocks. malloc serves blocks above its largest mapping threshold
// (32 MiB) as fresh mappings and unmaps them on free, so every such request
// faults each of its pages in anew (fault, zeroing, accounting), while smaller
// blocks come back warm from the heap; a run ten times as long then costs far
// more than ten times as much. The host maps these blocks itself and keeps the
// last one freed (up to kKeptMax) to serve the next large request. The
// sanitizer build leaves them to malloc, which tracks every use.
#if defined(__SANITIZE_ADDRESS__)
constexpr int64_t kLargeBlock = kMaxBlock + 1;
#else
constexpr int64_t kLargeBlock = int64_t(32) << 20;
#endif
constexpr size_t kKeptMax = size_t(1) << 30;

// Ahead of the block header of a mapped block: the mapping's length.
struct alignas(16) MappingHeader {
    size_t length;
};
constexpr size_t kMappedOverhead = sizeof(MappingHeader) + sizeof(BlockHeader);

std::mutex g_keptLock;
MappingHeader* g_kept = nullptr;  // the idle mapping, or none

size_t mappingLength(int64_t size) {
    const size_t page = 4096;
    return (kMappedOverhead + size_t(size) + page - 1) / page * page;
}

MappingHeader* mappingOf(BlockHeader* h) { return reinterpret_cast<MappingHeader*>(h) - 1; }

// A mapping for size bytes: the kept one when it fits without holding more
// than four times the request, else a new one. zero asks for zeroed bytes
// (a new mapping is zero already).
BlockHeader* mapLarge(int64_t size, bool zero, HeapKind kind) {
    const size_t length = mappingLength(size);
    MappingHeader* m = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_keptLock);
        if (g_kept && g_kept->length >= length && g_kept->length / 4 <= length) std::swap(m, g_kept);
    }
    if (m) {
        if (zero) memset(m + 1, 0, sizeof(BlockHeader) + size_t(size));
    } else {
        void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return nullptr;
        madvise(p, length, MADV_HUGEPAGE);  // fewer, larger faults where the system allows it
        m = static_cast<MappingHeader*>(p);
        m->length = length;
    }
    auto* h = reinterpret_cast<BlockHeader*>(m + 1);
    h->size = size;
    h->magic = magicOf(kind, Storage::Mapped);
    return h;
}

// Keeps a freed mapping for the next large block (giving back the one kept
// before), or unmaps it when it is too large to hold idle.
void unmapLarge(BlockHeader* h) {
    MappingHeader* m = mappingOf(h);
    if (m->length > kKeptMax) {
        munmap(m, m->length);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(g_keptLock);
        std::swap(m, g_kept);
    }
    if (m) munmap(m, m->length);
}

// Small blocks. A reader makes and drops the small blocks of its objects (a
// run's text, a font record) by the hundred at a time, while a form is read,
// and malloc's per-thread cache holds only a few blocks of each size: the
// rest go through its bins, split on the way out and coalesced on the way
// back. Freed small blocks are kept here instead, in lists by size, up to
// kKeptSmallBytes in all, and serve the next requests of their size. Every
// block that malloc holds has room for its header and size rounded up to 16
// bytes, so a kept block serves any request of that rounded size. The
// sanitizer build leaves them to malloc, which tracks every use.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kSmallBlock = 0;
#else
constexpr size_t kSmallBlock = 512;  // bytes with the header
#endif
constexpr size_t kKeptSmallBytes = size_t(1) << 20;

struct KeptBlock {
    KeptBlock* next;
};
PoolLock g_keptSmallLock;
KeptBlock* g_keptSmall[kSmallBlock / 16 + 1] = {};
size_t g_keptSmallBytes = 0;
// Set once the kept blocks are released: blocks freed after that (from later
// static destructors) go straight back to malloc.
bool g_keptSmallClosed = false;

// Gives the kept blocks back to malloc when the heap goes away: at exit, or
// when the library that holds this heap is unloaded, which would otherwise
// lose them with the lists.
struct KeptSmallRelease {
    ~KeptSmallRelease() {
        std::lock_guard<PoolLock> lock(g_keptSmallLock);
        g_keptSmallClosed = true;
        for (KeptBlock*& head : g_keptSmall) {
            while (KeptBlock* k = head) {
                head = k->next;
                free(k);
            }
        }
        g_keptSmallBytes = 0;
    }
} g_keptSmallRelease;

// What malloc gives a block of size bytes: the header and the size, rounded up to 16.
size_t mallocBytes(int64_t size) { return (sizeof(BlockHeader) + size_t(size) + 15) & ~size_t(15); }

BlockHeader* takeKept(size_t bytes) {
    if (bytes > kSmallBlock) return nullptr;
    std::lock_guard<PoolLock> lock(g_keptSmallLock);
    KeptBlock*& head = g_keptSmall[bytes / 16];
    KeptBlock* k = head;
    if (!k) return nullptr;
    head = k->next;
    g_keptSmallBytes -= bytes;
    return reinterpret_cast<BlockHeader*>(k);
}

// Keeps a freed block (its mark already cleared) when it is small and there
// is room; false when it is to go back to malloc.
bool keepSmall(BlockHeader* h) {
    const size_t bytes = mallocBytes(h->size);
    if (bytes > kSmallBlock) return false;
    std::lock_guard<PoolLock> lock(g_keptSmallLock);
    if (g_keptSmallClosed || g_keptSmallBytes + bytes > kKeptSmallBytes) return false;
    auto* k = reinterpret_cast<KeptBlock*>(h);
    k->next = g_keptSmall[bytes / 16];
    g_keptSmall[bytes / 16] = k;
    g_keptSmallBytes += bytes;
    return true;
}

BlockHeader* newBlock(int64_t size, bool zero, HeapKind kind) {
    if (size >= kLargeBlock) return mapLarge(size, zero, kind);
    const size_t bytes = mallocBytes(size);
    BlockHeader* h = takeKept(bytes);
    if (h) {
        if (zero) memset(h + 1, 0, size_t(size));
    } else {
        // calloc rather than malloc and memset: the pages of a large block come
        // zeroed from the system and stay untouched (not resident) until written.
        h = static_cast<BlockHeader*>(zero ? calloc(1, bytes) : malloc(bytes));
    }
    if (!h) return nullptr;
    h->size = size;
    h->magic = magicOf(kind);
    return h;
}

// Resizes a mapped block: in place while it fits its mapping, else by moving
// the mapping (no copy of the bytes).
void* resizeMapped(BlockHeader* h, int64_t size) {
    MappingHeader* m = mappingOf(h);
    const size_t length = mappingLength(size);
    if (length > m->length) {
        void* p = mremap(m, m->length, length, MREMAP_MAYMOVE);
        if (p == MAP_FAILED) return nullptr;
        m = static_cast<MappingHeader*>(p);
        m->length = length;
        h = reinterpret_cast<BlockHeader*>(m + 1);
    }
    h->size = size;
    return h + 1;
}

}  // namespace

void* heapAlloc(int64_t size, HeapKind kind) {
    if (size < 0 || size > kMaxBlock || failedOnPurpose()) return nullptr;
    BlockHeader* h = newBlock(size, false, kind);
    if (!h) return nullptr;
    g_live.add(1);
    return h + 1;
}

void* heapCalloc(int64_t count, int64_t size, HeapKind kind) {
    if (count < 0 || size < 0) return nullptr;
    if (size != 0 && count > kMaxBlock / size) return nullptr;
    if (failedOnPurpose()) return nullptr;
    BlockHeader* h = newBlock(count * size, true, kind);
    if (!h) return nullptr;
    g_live.add(1);
    return h + 1;
}

void* heapObjectBlock() {
    if (failedOnPurpose()) return nullptr;
    void* p;
    {
        std::lock_guard<PoolLock> lock(g_objectsLock);
        p = objectPool().allocate();
    }
    if (!p) return nullptr;
    auto* h = static_cast<BlockHeader*>(p);
    h->size = sizeof(_GFTPobject);
    h->magic = magicOf(HeapKind::Objects, Storage::Pooled);
    g_live.add(1);
    return h + 1;
}

void* heapResize(void* block, int64_t size, HeapKind kind) {
    if (!block) return heapAlloc(size, kind);
    Storage storage;
    BlockHeader* h = headerOf(block, kind, &storage);
    if (size < 0 || size > kMaxBlock || (size > h->size && failedOnPurpose())) return nullptr;
    if (storage == Storage::Mapped) return resizeMapped(h, size);
    if (storage == Storage::Pooled) {
        // Out of the pool into a block of its own.
        void* n = heapAlloc(size, kind);
        if (!n) return nullptr;
        memcpy(n, block, size_t(std::min<int64_t>(size, h->size)));
        heapFree(block, kind);
        return n;
    }
    h->magic = 0;
    auto* n = static_cast<BlockHeader*>(realloc(h, mallocBytes(size)));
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
    Storage storage;
    BlockHeader* h = headerOf(block, kind, &storage);
    h->magic = 0;
    g_live.add(-1);
    if (storage == Storage::Mapped) {
        unmapLarge(h);
    } else if (storage == Storage::Pooled) {
        std::lock_guard<PoolLock> lock(g_objectsLock);
        objectPool().release(h);
    } else if (!keepSmall(h)) {
        free(h);
    }
}

void heapFreeAny(void* block) {
    if (!block) return;
    auto* h = static_cast<BlockHeader*>(block) - 1;
    HeapKind kind = HeapKind::Objects;
    Storage storage;
    markOf(h->magic, &kind, &storage);  // not ours: heapFree stops on it
    heapFree(block, kind);
}

// Readers build a document out of hundreds of thousands of small blocks and
// free them all at close, and malloc's defaults make a large document cost
// well over its share:
// - its fast bins leave small blocks uncoalesced and sweep all of them up
//   whenever a large block is asked for or freed, a sweep that for a large
//   document walks tens of megabytes from main memory. Without fast bins a
//   block is coalesced as it is freed, while it and its neighbours are still
//   in cache (the per-thread caches in front of the bins stay);
// - it hands a freed heap top above twice its current mapping threshold back
//   to the system, so the next document of that size faults every page in
//   again, while a smaller one reuses warm pages. The thresholds are fixed at
//   the largest values malloc would adapt to by itself (32 MiB mappings, a
//   64 MiB top); blocks from kLargeBlock on are the host's own mappings.
void tuneProcessHeap() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MXFAST, 0);
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
    });
#endif
}

int64_t heapLiveBlocks() { return g_live.get(); }
void heapCountPooled(int64_t delta) { g_live.add(delta); }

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
