// Fixed-size blocks carved out of slabs that are aligned to their own size,
// so that the slab holding any address is found by masking the address. Each
// slab records which of its blocks are live, so telling whether an arbitrary
// address is a live block reads only the pool's own memory, and the blocks
// handed out one after another sit next to each other.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host/thread_sharing.h"

namespace gfhost {

class BlockPool {
public:
    // Blocks are blockSize rounded up to a multiple of 16, and 16-byte aligned;
    // several fit a slab of 64 KiB.
    explicit BlockPool(size_t blockSize);
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // A zeroed block, or null when no memory can be had.
    void* allocate();
    // Gives back a block from allocate (null is ignored).
    void release(void* block);
    // Whether p is the start of a live block of this pool.
    bool isLive(const void* p) const;
    int64_t live() const { return live_; }

private:
    struct Slab;
    Slab* slabOf(const void* p) const;
    ptrdiff_t liveIndex(const Slab* s, const void* p) const;
    // The index of the block holding the byte at an offset from the first block.
    size_t indexAt(size_t offset) const { return size_t((uint64_t(offset) * reciprocal_) >> 32); }
    Slab* newSlab();
    void dropSlab(Slab* s);
    void unlinkPartial(Slab* s);

    size_t blockSize_;
    size_t firstOffset_;  // where the first block starts within a slab
    size_t blocksPerSlab_;
    // 2^32 / blockSize_, rounded up: offset * reciprocal_ >> 32 is the exact
    // quotient of any offset within a slab (both below 2^16), without a
    // division.
    uint64_t reciprocal_;
    std::vector<uintptr_t> slabs_;  // slab addresses, sorted
    Slab* partial_ = nullptr;       // slabs with a free block, most recent first
    Slab* spare_ = nullptr;         // one empty slab kept for the next growth
    int64_t live_ = 0;
};

}  // namespace gfhost
