// The replacement allocation functions: malloc and free underneath, with one
// failure that a test can arm.
#include "platform/testing/failing_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace docsuite::testing {
namespace {

// Set together with the countdown when a failure is armed, and cleared when it is disarmed.
std::atomic<bool> g_hostHeapToo{false};

// Allocations that still succeed before the armed failure; -1: none armed.
std::atomic<int64_t> g_countdown{-1};
// Kept apart from the countdown, which is -1 both when nothing was armed and after the failure has
// happened.
std::atomic<bool> g_failed{false};

// Counts one request. Armed with 2, successive requests see 2, 1 and 0: two succeed, the third
// fails and leaves -1, so later ones pass.
bool failNow() {
    int64_t c = g_countdown.load(std::memory_order_relaxed);
    while (c >= 0) {
        // A lost exchange reloads c and tries again, so no two threads take the same count and
        // just one sees 0.
        if (g_countdown.compare_exchange_weak(c, c - 1, std::memory_order_relaxed)) {
            if (c != 0) return false;
            g_failed.store(true, std::memory_order_relaxed);
            return true;
        }
    }
    return false;
}

// malloc(0) may return null, which operator new would report as a failure.
void* allocate(std::size_t n) { return std::malloc(n != 0 ? n : 1); }

}  // namespace

void FailAllocationAfter(int64_t skip, Allocations which) {
    g_hostHeapToo.store(which == Allocations::NewAndHostHeap, std::memory_order_relaxed);
    g_failed.store(false, std::memory_order_relaxed);
    // A negative skip would read as disarmed, so it becomes 0 and the next counted request fails.
    g_countdown.store(skip < 0 ? 0 : skip, std::memory_order_relaxed);
}

bool StopFailingAllocations() {
    g_countdown.store(-1, std::memory_order_relaxed);
    g_hostHeapToo.store(false, std::memory_order_relaxed);
    return g_failed.exchange(false, std::memory_order_relaxed);
}

}  // namespace docsuite::testing

// The host heap asks this before each request (a weak reference there).
extern "C" bool docsuite_host_allocation_fails() {
    // The flag is tested first, so host heap requests leave the countdown alone under
    // Allocations::New.
    return docsuite::testing::g_hostHeapToo.load(std::memory_order_relaxed) && docsuite::testing::failNow();
}

using docsuite::testing::allocate;
using docsuite::testing::failNow;

void* operator new(std::size_t n) {
    void* p = failNow() ? nullptr : allocate(n);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
// Counted once, inside the operator new it calls.
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return failNow() ? nullptr : allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return failNow() ? nullptr : allocate(n); }
// Each form of new takes its memory from malloc, so each delete must use free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
