// The OLE stream parsers the reader exports for callers that read attachment
// storages themselves: the same routines the OLE extraction uses, with the
// caller's allocator for the strings they return (the services heap when no
// allocator is given). No exception leaves them.
#include <cstdint>

#include "mail/ole/ole_streams_process.h"

#define WRAPSACK_EXPORT extern "C" __attribute__((visibility("default")))

using wrapsack::MAIL_BAD_ARGUMENT;
using wrapsack::MAIL_NO_MEMORY;

namespace {

wrapsack::Heap heapOf(tag_TPZAPIServices* s, tag_RQAllocator* a) {
    tag_RQCTNHeap h{s, a};
    return wrapsack::Heap::caller(&h);
}

template <typename R, typename F>
R guarded(F f, R onThrow) {
    try {
        return f();
    } catch (...) {
        return onThrow;
    }
}

// A buffer the parsers may read: bytes present, or none at all.
bool readable(const uint8_t* b, uint32_t n) { return b || n == 0; }

}  // namespace

WRAPSACK_EXPORT uint32_t oleProcessCompObjStream(tag_TPZAPIServices* s, const uint8_t* b, uint32_t n,
                                                 int32_t* mainOffset) {
    if (!mainOffset || !readable(b, n)) return MAIL_BAD_ARGUMENT;
    return guarded([&] { return wrapsack::oleProcessCompObjStream(s, b, n, mainOffset); }, uint32_t(MAIL_NO_MEMORY));
}

WRAPSACK_EXPORT uint32_t oleProcessOle10NativeStreamEx(tag_TPZAPIServices* s, tag_RQAllocator* a, const uint8_t* b,
                                                       uint32_t n, int32_t* mainOffset, int64_t* dataLength,
                                                       char** name) {
    if (!mainOffset || !readable(b, n)) return MAIL_BAD_ARGUMENT;
    return guarded(
        [&] { return wrapsack::oleProcessOle10NativeStreamEx(s, heapOf(s, a), b, n, mainOffset, dataLength, name); },
        uint32_t(MAIL_NO_MEMORY));
}

WRAPSACK_EXPORT uint32_t oleProcessOle10NativeStream(tag_TPZAPIServices* s, tag_RQAllocator* a, const uint8_t* b,
                                                     uint32_t n, int32_t* mainOffset, char** name) {
    if (!mainOffset || !readable(b, n)) return MAIL_BAD_ARGUMENT;
    return guarded([&] { return wrapsack::oleProcessOle10NativeStream(s, heapOf(s, a), b, n, mainOffset, name); },
                   uint32_t(MAIL_NO_MEMORY));
}

WRAPSACK_EXPORT uint32_t oleProcessOleStream(tag_TPZAPIServices* s, tag_RQAllocator* a, const uint8_t* b, uint32_t n,
                                             int32_t which, char** out, char** second) {
    if (!out || !readable(b, n)) return MAIL_BAD_ARGUMENT;
    return guarded([&] { return wrapsack::oleProcessOleStream(s, heapOf(s, a), b, n, which, out, second); },
                   uint32_t(MAIL_NO_MEMORY));
}

WRAPSACK_EXPORT uint32_t oleProcessString(tag_TPZAPIServices* s, tag_RQAllocator* a, const char* source, char** out) {
    return guarded([&] { return wrapsack::oleProcessString(s, heapOf(s, a), source, out); }, uint32_t(MAIL_NO_MEMORY));
}

WRAPSACK_EXPORT uint32_t oleProcessAttachDescStream(tag_TPZAPIServices* s, tag_RQAllocator* a, const uint8_t* b,
                                                    uint32_t n, char** name) {
    if (!name || !readable(b, n)) return MAIL_BAD_ARGUMENT;
    return guarded([&] { return wrapsack::oleProcessAttachDescStream(s, heapOf(s, a), b, n, name); },
                   uint32_t(MAIL_NO_MEMORY));
}

WRAPSACK_EXPORT uint32_t oleProcessLinkInfoStream(tag_TPZAPIServices* s, tag_RQAllocator* a, const uint8_t* b,
                                                  uint32_t n, char** out) {
    if (!out || !readable(b, n)) return MAIL_BAD_ARGUMENT;
    return guarded([&] { return wrapsack::oleProcessLinkInfoStream(s, heapOf(s, a), b, n, out); },
                   uint32_t(MAIL_NO_MEMORY));
}

WRAPSACK_EXPORT int32_t oleGetExternalFNameInOle10NativeStream(tag_TPZAPIServices* s, tag_RQAllocator* a,
                                                               const uint8_t* b, uint32_t n, char** out) {
    if (!out || !readable(b, n)) return 0;
    return guarded([&] { return wrapsack::oleGetExternalFNameInOle10NativeStream(s, heapOf(s, a), b, n, out); },
                   int32_t(0));
}

WRAPSACK_EXPORT int32_t FileNameCheck(char* name, int32_t length) { return wrapsack::FileNameCheck(name, length); }

WRAPSACK_EXPORT int32_t isValidNameChar(char c) { return wrapsack::isValidNameChar(c); }
