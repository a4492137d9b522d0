#include "mail/tnef/input.h"

#include <algorithm>

namespace wrapsack {

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
uint64_t le64(const uint8_t* p) { return uint64_t(le32(p)) | (uint64_t(le32(p + 4)) << 32); }

bool seekTo(_GFTPIOobj64* s, int64_t position) {
    return s && s->qnSeekFunc && position >= 0 && s->qnSeekFunc(s, position, GFSEEK_SET) != 0;
}

int64_t readFully(_GFTPIOobj64* s, void* buffer, int64_t n) {
    if (!s || !s->qnReadFunc || n <= 0) return 0;
    auto* p = static_cast<uint8_t*>(buffer);
    int64_t got = 0;
    while (got < n) {
        int want = int(std::min<int64_t>(n - got, 1 << 20));
        int r = s->qnReadFunc(s, p + got, want);
        if (r <= 0) break;
        got += std::min(r, want);
    }
    return got;
}

int64_t readAt(TnefContext* c, int64_t position, void* buffer, int64_t n) {
    if (!seekTo(c->input, position)) return -1;
    return readFully(c->input, buffer, n);
}

int64_t bytesLeft(const TnefContext* c, int64_t position) {
    return position >= c->inputSize ? 0 : c->inputSize - position;
}

CopyEnd copyStream(_GFTPIOobj64* in, _GFTPIOobj64* out, int64_t length, int64_t* copied) {
    uint8_t buf[kCopyBlock];
    *copied = 0;
    while (length < 0 || *copied < length) {
        int want = length < 0 ? kCopyBlock : int(std::min<int64_t>(kCopyBlock, length - *copied));
        int r = in->qnReadFunc ? in->qnReadFunc(in, buf, want) : 0;
        if (r <= 0) return length < 0 ? CopyEnd::Complete : CopyEnd::ShortRead;
        r = std::min(r, want);
        if (!out->qnWriteFunc || out->qnWriteFunc(out, buf, r) != r) return CopyEnd::WriteFailed;
        *copied += r;
    }
    return CopyEnd::Complete;
}

int64_t streamSize(_GFTPIOobj64* s) {
    if (!s || !s->qnSeekFunc || !s->qnTellFunc) return -1;
    if (!s->qnSeekFunc(s, 0, GFSEEK_END)) return -1;
    int64_t n = s->qnTellFunc(s);
    s->qnSeekFunc(s, 0, GFSEEK_SET);
    return n;
}

}  // namespace wrapsack
