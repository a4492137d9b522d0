// Fixed-size blocks carved out of slabs that are aligned to their own size,
// so that the slab holding any address is found by masking the address. Each
// slab records which of its blocks are live, so telling whether an arbitrary
// address is a live block reads only the pool's own memory, and the blocks
// handed out one after another sit next to each other.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace gfhost {

// The lock of a pool: its holders run a few dozen instructions, and a
// document makes and drops its objects by the hundred thousand from one
// thread, so taking it is one atomic exchange, not a call into the thread
// library. A waiter yields its time slice until the holder is done.
class PoolLock {
public:
    void lock() {
        while (held_.exchange(true, std::memory_order_acquire))
            while (held_.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
    void unlock() { held_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> held_{false};
};

class BlockPool {
public:
    // Blocks are blockSize rounded up to a multiple of 16, and 16-byte aligned.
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
    Slab* newSlab();
    void dropSlab(Slab* s);
    void unlinkPartial(Slab* s);

    size_t blockSize_;
    size_t firstOffset_;  // where the first block starts within a slab
    size_t blocksPerSlab_;
    std::vector<uintptr_t> slabs_;  // slab addresses, sorted
    Slab* partial_ = nullptr;       // slabs with a free block, most recent first
    Slab* spare_ = nullptr;         // one empty slab kept for the next growth
    int64_t live_ = 0;
};

}  // namespace gfhost
