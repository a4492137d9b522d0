// The cache of iconv descriptors: a few slots under one lock, held only while
// a slot is looked up or handed back, never while a descriptor converts.
#include "platform/host/iconv_descriptors.h"

#include <cstring>

#include "platform/host/thread_sharing.h"

namespace gfhost {

namespace {

constexpr int kSlots = 8;
constexpr size_t kNameRoom = 32;

struct Slot {
    char from[kNameRoom] = {};
    char to[kNameRoom] = {};
    iconv_t cd = nullptr;  // nullptr: an empty slot
    bool busy = false;
};

// The slots live as long as the code that uses them: the destructor closes
// them when the process ends or the library carrying the host is unloaded,
// and a descriptor asked for after that is opened and closed each time.
struct Cache {
    PoolLock lock;
    Slot slots[kSlots];
    int next = 0;  // the slot given up next when all are taken
    bool closed = false;
    ~Cache() {
        lock.lock();
        for (Slot& s : slots)
            if (s.cd && !s.busy) iconv_close(s.cd);
        closed = true;
        lock.unlock();
    }
};

constinit Cache cache;

// glibc's decoders of the Unicode forms that read a byte-order mark keep the
// byte order it gives through a reset, so a descriptor from one of them
// would read the next text in the last one's order: those are not kept.
bool keepsByteOrder(const char* from) {
    char name[kNameRoom];
    size_t n = 0;
    for (const char* p = from; *p && n + 1 < sizeof name && !(p[0] == '/' && p[1] == '/'); ++p)
        if ((*p >= '0' && *p <= '9') || (*p >= 'A' && *p <= 'Z')) name[n++] = *p;
        else if (*p >= 'a' && *p <= 'z') name[n++] = char(*p - 'a' + 'A');
    name[n] = 0;
    return strcmp(name, "UTF16") == 0 || strcmp(name, "UTF32") == 0 || strcmp(name, "UNICODE") == 0 ||
           strcmp(name, "CSUNICODE") == 0;
}

bool cacheable(const char* to, const char* from) {
    return strlen(to) < kNameRoom && strlen(from) < kNameRoom && !keepsByteOrder(from);
}

}  // namespace

IconvDescriptor::IconvDescriptor(const char* to, const char* from) : cd_(iconv_t(-1)) {
    if (!cacheable(to, from)) {
        cd_ = iconv_open(to, from);
        return;
    }
    cache.lock.lock();
    for (int i = 0; i < kSlots && !cache.closed; ++i) {
        Slot& s = cache.slots[i];
        if (s.cd && !s.busy && strcmp(s.from, from) == 0 && strcmp(s.to, to) == 0) {
            s.busy = true;
            cd_ = s.cd;
            slot_ = i;
            break;
        }
    }
    cache.lock.unlock();
    if (slot_ >= 0) return;
    cd_ = iconv_open(to, from);
    if (cd_ == iconv_t(-1)) return;
    iconv_t evicted = nullptr;
    cache.lock.lock();
    if (!cache.closed) {
        int free = -1;
        for (int i = 0; i < kSlots && free < 0; ++i)
            if (!cache.slots[i].cd) free = i;
        for (int k = 0; k < kSlots && free < 0; ++k) {
            const int i = (cache.next + k) % kSlots;
            if (!cache.slots[i].busy) {
                free = i;
                evicted = cache.slots[i].cd;
                cache.next = (i + 1) % kSlots;
            }
        }
        if (free >= 0) {
            Slot& s = cache.slots[free];
            strcpy(s.from, from);
            strcpy(s.to, to);
            s.cd = cd_;
            s.busy = true;
            slot_ = free;
        }
    }
    cache.lock.unlock();
    if (evicted) iconv_close(evicted);
}

IconvDescriptor::~IconvDescriptor() {
    if (cd_ == iconv_t(-1)) return;
    if (slot_ < 0) {
        iconv_close(cd_);
        return;
    }
    cache.lock.lock();
    const bool closed = cache.closed;
    cache.slots[slot_].busy = false;
    cache.lock.unlock();
    if (closed) iconv_close(cd_);
}

}  // namespace gfhost
