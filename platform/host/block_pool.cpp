// Slabs of fixed-size blocks; see block_pool.h.
#include "platform/host/block_pool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace gfhost {

namespace {
constexpr size_t kSlabBytes = 64 * 1024;
constexpr size_t kMaxBlocks = kSlabBytes / 16;
}  // namespace

static_assert(kSlabBytes <= (size_t(1) << 16), "indexAt is exact for offsets and block sizes below 2^16");

struct BlockPool::Slab {
    Slab* prev = nullptr;  // neighbours in the list of slabs with a free block
    Slab* next = nullptr;
    bool partial = false;   // on that list
    uint32_t live = 0;      // blocks handed out
    uint32_t fresh = 0;     // blocks from here on were never handed out
    void* freed = nullptr;  // blocks given back, linked through their first word
    uint64_t bits[kMaxBlocks / 64] = {};  // one bit per live block
};

BlockPool::BlockPool(size_t blockSize) : blockSize_(std::max<size_t>(16, (blockSize + 15) / 16 * 16)) {
    firstOffset_ = (sizeof(Slab) + blockSize_ - 1) / blockSize_ * blockSize_;
    blocksPerSlab_ = (kSlabBytes - firstOffset_) / blockSize_;
    reciprocal_ = (uint64_t(1) << 32) / blockSize_ + 1;
}

BlockPool::~BlockPool() {
    for (uintptr_t a : slabs_) {
        POOL_UNPOISON(reinterpret_cast<void*>(a), kSlabBytes);
        free(reinterpret_cast<void*>(a));
    }
}

BlockPool::Slab* BlockPool::slabOf(const void* p) const {
    const uintptr_t base = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kSlabBytes - 1);
    auto it = std::lower_bound(slabs_.begin(), slabs_.end(), base);
    return it != slabs_.end() && *it == base ? reinterpret_cast<Slab*>(base) : nullptr;
}

// The index of the live block at p in slab s, or -1.
ptrdiff_t BlockPool::liveIndex(const Slab* s, const void* p) const {
    if (!s) return -1;
    size_t offset = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(s);
    if (offset < firstOffset_ || offset >= kSlabBytes) return -1;
    const size_t i = indexAt(offset - firstOffset_);
    if (i * blockSize_ != offset - firstOffset_) return -1;
    return i < blocksPerSlab_ && (s->bits[i / 64] >> (i % 64) & 1) != 0 ? ptrdiff_t(i) : -1;
}

bool BlockPool::isLive(const void* p) const { return liveIndex(slabOf(p), p) >= 0; }

BlockPool::Slab* BlockPool::newSlab() {
    if (spare_) return std::exchange(spare_, nullptr);
    void* p = aligned_alloc(kSlabBytes, kSlabBytes);
    if (!p) return nullptr;
    const auto a = reinterpret_cast<uintptr_t>(p);
    try {
        slabs_.insert(std::lower_bound(slabs_.begin(), slabs_.end(), a), a);
    } catch (const std::bad_alloc&) {
        free(p);
        return nullptr;
    }
    return new (p) Slab;
}

// An empty slab becomes the spare; when there is one already it goes back to
// the system.
void BlockPool::dropSlab(Slab* s) {
    unlinkPartial(s);
    const auto a = reinterpret_cast<uintptr_t>(s);
    POOL_UNPOISON(s, kSlabBytes);
    if (!spare_) {
        spare_ = new (s) Slab;
        return;
    }
    slabs_.erase(std::lower_bound(slabs_.begin(), slabs_.end(), a));
    free(s);
}

void BlockPool::unlinkPartial(Slab* s) {
    if (!s->partial) return;
    if (s->prev) s->prev->next = s->next;
    if (s->next) s->next->prev = s->prev;
    if (partial_ == s) partial_ = s->next;
    s->prev = s->next = nullptr;
    s->partial = false;
}

void* BlockPool::allocate() {
    Slab* s = partial_;
    if (!s) {
        s = newSlab();
        if (!s) return nullptr;
        s->partial = true;
        partial_ = s;
    }
    char* base = reinterpret_cast<char*>(s);
    void* b;
    if (s->freed) {
        b = s->freed;
        POOL_UNPOISON(b, blockSize_);
        s->freed = *static_cast<void**>(b);
    } else {
        b = base + firstOffset_ + size_t(s->fresh++) * blockSize_;
    }
    memset(b, 0, blockSize_);
    const size_t i = indexAt(size_t(static_cast<char*>(b) - base) - firstOffset_);
    s->bits[i / 64] |= uint64_t(1) << (i % 64);
    ++s->live;
    ++live_;
    if (!s->freed && s->fresh == blocksPerSlab_) unlinkPartial(s);
    return b;
}

void BlockPool::release(void* block) {
    if (!block) return;
    Slab* s = slabOf(block);
    const ptrdiff_t found = liveIndex(s, block);
    if (found < 0) abort();  // not a live block of ours: a caller bug worth stopping on
    const auto i = size_t(found);
    s->bits[i / 64] &= ~(uint64_t(1) << (i % 64));
    --live_;
    if (--s->live == 0) {
        dropSlab(s);
        return;
    }
    *static_cast<void**>(block) = s->freed;
    s->freed = block;
    // The link stays readable for the pool; the rest of a freed block is off
    // limits to everyone under the sanitizers.
    POOL_POISON(static_cast<char*>(block) + sizeof(void*), blockSize_ - sizeof(void*));
    if (!s->partial) {
        s->partial = true;
        s->next = partial_;
        if (partial_) partial_->prev = s;
        partial_ = s;
    }
}

}  // namespace gfhost
