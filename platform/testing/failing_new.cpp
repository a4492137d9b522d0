// The replacement allocation functions: malloc and free underneath, with one
// failure that a test can arm.
#include "platform/testing/failing_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The leak checker's switches, present in sanitizer builds only. What a
// failing call leaves behind on the failure path is not counted as a leak:
// the tests look for calls that crash or let an exception out.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace docsuite::testing {
namespace {

std::atomic<bool> g_leaksIgnored{false};

// Allocations that still succeed before the armed failure; -1: none armed.
std::atomic<int64_t> g_countdown{-1};
std::atomic<bool> g_failed{false};

bool failNow() {
    int64_t c = g_countdown.load(std::memory_order_relaxed);
    while (c >= 0) {
        if (g_countdown.compare_exchange_weak(c, c - 1, std::memory_order_relaxed)) {
            if (c != 0) return false;
            g_failed.store(true, std::memory_order_relaxed);
            return true;
        }
    }
    return false;
}

void* allocate(std::size_t n) { return std::malloc(n != 0 ? n : 1); }

}  // namespace

void FailAllocationAfter(int64_t skip) {
    if (__lsan_disable != nullptr && !g_leaksIgnored.exchange(true)) __lsan_disable();
    g_failed.store(false, std::memory_order_relaxed);
    g_countdown.store(skip < 0 ? 0 : skip, std::memory_order_relaxed);
}

bool StopFailingAllocations() {
    g_countdown.store(-1, std::memory_order_relaxed);
    if (__lsan_enable != nullptr && g_leaksIgnored.exchange(false)) __lsan_enable();
    return g_failed.exchange(false, std::memory_order_relaxed);
}

}  // namespace docsuite::testing

using docsuite::testing::allocate;
using docsuite::testing::failNow;

void* operator new(std::size_t n) {
    void* p = failNow() ? nullptr : allocate(n);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return failNow() ? nullptr : allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return failNow() ? nullptr : allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
