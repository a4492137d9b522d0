// Locks and counts of the host's heaps, which a document uses from one thread
// hundreds of thousands of times: while the process has a single thread,
// taking a lock or changing a count is a plain store, with no locked
// instruction; once a second thread starts, both are atomic. The C library
// tells whether the process has ever started a thread, and the thread that
// starts one is the only one running until then, so no lock or count is
// taken the plain way while another thread could see it.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

#if defined(__has_include)
#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#define GFHOST_HAS_SINGLE_THREADED 1
#endif
#endif

namespace gfhost {

// Whether the process runs one thread only (and always has).
inline bool singleThreaded() {
#if defined(GFHOST_HAS_SINGLE_THREADED)
    return __libc_single_threaded != 0;
#else
    return false;
#endif
}

// The lock of a pool: its holders run a few dozen instructions, so taking it
// is one atomic exchange, not a call into the thread library. A waiter
// yields its time slice until the holder is done.
class PoolLock {
public:
    void lock() {
        if (singleThreaded()) {
            held_.store(true, std::memory_order_relaxed);
            return;
        }
        while (held_.exchange(true, std::memory_order_acquire))
            while (held_.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
    void unlock() { held_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> held_{false};
};

// A count that any thread may change and read.
class SharedCount {
public:
    void add(int64_t delta) {
        if (singleThreaded())
            value_.store(value_.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
        else
            value_.fetch_add(delta, std::memory_order_relaxed);
    }
    int64_t get() const { return value_.load(std::memory_order_relaxed); }

private:
    std::atomic<int64_t> value_{0};
};

}  // namespace gfhost
