#include "mail/mime/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace wrapsack {
namespace {

MemoryStream* self(_GFTPIOobj* s) { return reinterpret_cast<MemoryStream*>(s); }

int msOpen(_GFTPIOobj* s) {
    self(s)->pos = 0;
    return 1;
}
int msRead(_GFTPIOobj* s, void* buf, int n) {
    MemoryStream* m = self(s);
    if (!buf || n <= 0 || m->pos >= m->data.size()) return 0;
    size_t k = std::min(size_t(n), m->data.size() - m->pos);
    memcpy(buf, m->data.data() + m->pos, k);
    m->pos += k;
    return int(k);
}
int msWrite(_GFTPIOobj* s, const void* buf, int n) {
    MemoryStream* m = self(s);
    if (n < 0 || (!buf && n)) return 0;
    try {
        if (m->pos + size_t(n) > m->data.size()) m->data.resize(m->pos + size_t(n));
    } catch (...) {
        return 0;
    }
    if (n) memcpy(m->data.data() + m->pos, buf, size_t(n));
    m->pos += size_t(n);
    s->llSize = int64_t(m->data.size());
    return n;
}
int msSeek(_GFTPIOobj* s, int64_t off, int origin) {
    MemoryStream* m = self(s);
    int64_t base = origin == GFSEEK_END ? int64_t(m->data.size()) : origin == 1 ? int64_t(m->pos) : 0;
    if ((off > 0 && base > INT64_MAX - off) || base + off < 0) return 0;
    m->pos = size_t(base + off);
    return 1;
}
int64_t msTell(_GFTPIOobj* s) { return int64_t(self(s)->pos); }
int msClose(_GFTPIOobj*) { return 1; }
void msRelease(_GFTPIOobj* s) { delete self(s); }

}  // namespace

_GFTPIOobj* newMemoryStream() {
    auto* m = new (std::nothrow) MemoryStream;
    if (!m) return nullptr;
    m->io.qnOpenFunc = msOpen;
    m->io.qnReadFunc = msRead;
    m->io.qnWriteFunc = msWrite;
    m->io.qnSeekFunc = msSeek;
    m->io.qnTellFunc = msTell;
    m->io.qnCloseFunc = msClose;
    m->io.qnReleaseFunc = msRelease;
    return &m->io;
}

std::vector<uint8_t>& memoryStreamBytes(_GFTPIOobj* s) { return self(s)->data; }

}  // namespace wrapsack
