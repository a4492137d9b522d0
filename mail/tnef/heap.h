// The two allocators the reader uses: the services table's heap, and a
// caller's allocator for blocks handed back to the caller.
#pragma once
#include <cstdint>
#include <cstring>

#include "common/container_reader.h"

namespace wrapsack {

class Heap {
public:
    static Heap services(tag_TPZAPIServices* s) { return Heap(s, nullptr); }
    static Heap caller(tag_RQCTNHeap* h) { return Heap(h ? h->pServices : nullptr, h ? h->pAllocator : nullptr); }

    void* alloc(int64_t size) const {
        if (size < 0) return nullptr;
        if (a_) return size > INT32_MAX ? nullptr : a_->fpAlloc(a_, int32_t(size));
        return s_ && s_->fpMalloc ? s_->fpMalloc(&s_->pHeapCtx, size) : nullptr;
    }
    void* calloc(int64_t count, int64_t size) const {
        if (count < 0 || size < 0 || (size && count > INT32_MAX / size)) return nullptr;
        if (a_) {
            if (a_->fpCalloc) return a_->fpCalloc(a_, int32_t(count), int32_t(size));
            void* p = alloc(count * size);
            if (p) memset(p, 0, size_t(count * size));
            return p;
        }
        return s_ && s_->fpCalloc ? s_->fpCalloc(&s_->pHeapCtx, count, size) : nullptr;
    }
    void free(void* p) const {
        if (!p) return;
        if (a_) {
            if (a_->fpFree) a_->fpFree(a_, p);
        } else if (s_ && s_->fpFree) {
            s_->fpFree(&s_->pHeapCtx, p);
        }
    }
    // A NUL-terminated copy of n bytes, with room for two NULs after them.
    char* copy(const void* bytes, int64_t n) const {
        if (n < 0 || n > INT32_MAX - 2) return nullptr;
        char* p = static_cast<char*>(alloc(n + 2));
        if (!p) return nullptr;
        if (n) memcpy(p, bytes, size_t(n));
        p[n] = 0;
        p[n + 1] = 0;
        return p;
    }
    char* copy(const char* text) const { return text ? copy(text, int64_t(strlen(text))) : nullptr; }
    // The caller's allocator object, or null for the services heap.
    tag_RQAllocator* allocator() const { return a_; }
    bool valid() const { return a_ ? a_->fpAlloc != nullptr : s_ != nullptr; }

private:
    Heap(tag_TPZAPIServices* s, tag_RQAllocator* a) : s_(s), a_(a) {}
    tag_TPZAPIServices* s_;
    tag_RQAllocator* a_;
};

// A caller's heap record usable for handing blocks back.
inline bool callerHeapUsable(const tag_RQCTNHeap* h) { return h && h->pServices && h->pAllocator && h->pAllocator->fpAlloc; }

}  // namespace wrapsack
