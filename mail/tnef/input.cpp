#include "mail/tnef/input.h"

#include <algorithm>
#include <cstddef>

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

namespace {

RangeStream* range(_GFTPIOobj64* s) { return reinterpret_cast<RangeStream*>(s); }

int rangeOpen(_GFTPIOobj64* s) { return s ? 1 : 0; }
int rangeClose(_GFTPIOobj64* s) { return s ? 1 : 0; }
int rangeWrite(_GFTPIOobj64*, const void*, int) { return 0; }
int64_t rangeTell(_GFTPIOobj64* s) { return s ? range(s)->position : -1; }

int rangeRead(_GFTPIOobj64* s, void* buffer, int n) {
    if (!s || !buffer || n <= 0) return 0;
    RangeStream* r = range(s);
    if (r->position >= r->length) return 0;
    const int64_t want = std::min<int64_t>(n, r->length - r->position);
    if (!seekTo(r->source, r->start + r->position)) return 0;
    const int64_t got = readFully(r->source, buffer, want);
    r->position += got;
    return int(got);
}

int rangeSeek(_GFTPIOobj64* s, int64_t offset, int origin) {
    if (!s) return 0;
    RangeStream* r = range(s);
    const int64_t base = origin == GFSEEK_END ? r->length : origin == 1 ? r->position : 0;
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return 0;
    r->position = base + offset;
    return 1;
}

}  // namespace

RangeStream::RangeStream(_GFTPIOobj64* from, int64_t first, int64_t bytes)
    : source(from), start(first), length(std::max<int64_t>(bytes, 0)) {
    static_assert(offsetof(RangeStream, io) == 0);
    io.llSize = length;
    io.qnOpenFunc = rangeOpen;
    io.qnReadFunc = rangeRead;
    io.qnWriteFunc = rangeWrite;
    io.qnSeekFunc = rangeSeek;
    io.qnTellFunc = rangeTell;
    io.qnCloseFunc = rangeClose;
}

}  // namespace wrapsack
