// The record buffer every record passes through, and the point writer of
// polyline and polygon records.
#include <algorithm>
#include <climits>
#include <cstring>

#include "common/saturate.h"
#include "emf/writer.h"

// Writes past the record buffer, so anything buffered has to be flushed first to keep the file in
// order. A failure only returns 0 here; setting bStreamFailed is left to the caller, as
// EMFtFlushBuf does.
int32_t EMFtWriteStream(EMFtTarget* t, const void* data, int64_t n) {
    _GFTPIOobj* s = t->hdr.pIOobj;
    if (!s || !s->qnWriteFunc) return 0;
    const auto* p = static_cast<const uint8_t*>(data);
    // The stream writes at most INT_MAX bytes per call.
    while (n > 0) {
        // A length of 3221225472 bytes goes out as 2147483647 and then 1073741825.
        int chunk = int(std::min<int64_t>(n, INT_MAX));
        if (s->qnWriteFunc(s, p, chunk) == 0) return 0;
        p += chunk;
        n -= chunk;
    }
    return 1;
}

// Once bStreamFailed is set, every later flush fails without touching the stream. An empty buffer
// counts as success and causes no write.
int32_t EMFtFlushBuf(EMFtTarget* t) {
    if (t->bStreamFailed) return 0;
    if (t->nFill <= 0) return 1;
    if (!EMFtWriteStream(t, t->pBuf, t->nFill)) {
        t->bStreamFailed = 1;
        return 0;
    }
    t->nFill = 0;
    return 1;
}

// The payload excludes the 8 header bytes but the size field includes them, so a payload of 4 is
// stored as 12. The caller must then append exactly that many bytes.
int32_t EMFtOutHeader(EMFtTarget* t, uint32_t type, int32_t payload) {
    if (t->bStreamFailed || payload < 0 || payload > INT32_MAX - 8) return 0;
    // Earlier records are written out when this one does not fit behind them. A record larger than
    // the whole buffer still starts here and spills out as it is appended.
    if (int64_t(t->nFill) + payload + 8 > EMFT_BUF_USABLE && t->nFill > 0) {
        if (!EMFtFlushBuf(t)) return 0;
    }
    EMFtPutU32(t, type);
    EMFtPutU32(t, uint32_t(payload) + 8);
    t->nRecords++;
    return t->bStreamFailed ? 0 : 1;
}

// Every append keeps within the allocated buffer: should a caller append more
// than it made room for, the buffer is written out first (bytes stay in order),
// and a failed write is remembered so that the record's caller fails.
void EMFtPutBytes(EMFtTarget* t, const void* data, int32_t n) {
    if (n <= 0 || t->bStreamFailed) return;
    if (t->nFill + n > EMFT_BUF_ALLOC) {
        EMFtPutStreamed(t, data, n);
        return;
    }
    memcpy(t->pBuf + t->nFill, data, size_t(n));
    t->nFill += n;
}

void EMFtPutU32(EMFtTarget* t, uint32_t v) {
    // Shifting fixes little-endian order on any host: 0x008800C6 becomes C6 00 88 00.
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    EMFtPutBytes(t, b, 4);
}
void EMFtPutI32(EMFtTarget* t, int32_t v) { EMFtPutU32(t, uint32_t(v)); }
void EMFtPutU16(EMFtTarget* t, uint16_t v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    EMFtPutBytes(t, b, 2);
}
void EMFtPutZeros(EMFtTarget* t, int32_t n) {
    static const uint8_t zeros[64] = {};
    while (n > 0) {
        int32_t k = std::min<int32_t>(n, int32_t(sizeof(zeros)));
        EMFtPutBytes(t, zeros, k);
        n -= k;
    }
}

int32_t EMFtPutStreamed(EMFtTarget* t, const void* data, int64_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0 && !t->bStreamFailed) {
        // EMFtPutBytes may have filled the buffer beyond EMFT_BUF_USABLE, so flushing first keeps
        // room from being zero or negative.
        if (t->nFill >= EMFT_BUF_USABLE && !EMFtFlushBuf(t)) break;
        int32_t room = EMFT_BUF_USABLE - t->nFill;
        int32_t k = int32_t(std::min<int64_t>(n, room));
        memcpy(t->pBuf + t->nFill, p, size_t(k));
        t->nFill += k;
        p += k;
        n -= k;
    }
    return t->bStreamFailed ? 0 : 1;
}

// The corners may come in any order: for {30, 5, 10, 40}, x gives 10 and 30, y 40 is flipped into
// out[1] and y 5 into out[3].
void EMFtBoxToRect(const EMFtTarget* t, const int32_t box[4], int32_t out[4]) {
    out[0] = std::min(box[0], box[2]);
    out[1] = EMFtFlipY(t, std::max(box[1], box[3]));
    out[2] = std::max(box[0], box[2]);
    out[3] = EMFtFlipY(t, std::min(box[1], box[3]));
}

// Appends 20 + 8 * n bytes, 44 for three points, which the record's declared payload must cover. A
// null list is written as zero bounds and a zero count.
int32_t EMFtOutPts(EMFtTarget* t, const _GFTPptsList* list) {
    uint32_t n = list ? list->nCount : 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    if (n > 0) {
        // The extremes start reversed so that the first point replaces them all.
        int32_t minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
        for (uint32_t i = 0; i < n; ++i) {
            int32_t x = list->pts[i].x, y = EMFtFlipY(t, list->pts[i].y);
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        // The bounds with a margin of 10, held in 32 bits at the coordinate limits.
        left = docsuite::SaturateCast<int32_t>(double(minX) - 10);
        top = docsuite::SaturateCast<int32_t>(double(minY) - 10);
        right = docsuite::SaturateCast<int32_t>(double(maxX) + 10);
        bottom = docsuite::SaturateCast<int32_t>(double(maxY) + 10);
    }
    EMFtPutI32(t, left);
    EMFtPutI32(t, top);
    EMFtPutI32(t, right);
    EMFtPutI32(t, bottom);
    EMFtPutU32(t, n);
    if (int64_t(t->nFill) + 8 * int64_t(n) < EMFT_BUF_USABLE) {
        for (uint32_t i = 0; i < n; ++i) {
            EMFtPutI32(t, list->pts[i].x);
            EMFtPutI32(t, EMFtFlipY(t, list->pts[i].y));
        }
    } else {
        for (uint32_t i = 0; i < n && !t->bStreamFailed; ++i) {
            // A point takes 8 bytes, so flushing at this level keeps both coordinates within the
            // usable part.
            if (t->nFill >= EMFT_BUF_USABLE - 8 && !EMFtFlushBuf(t)) break;
            EMFtPutI32(t, list->pts[i].x);
            EMFtPutI32(t, EMFtFlipY(t, list->pts[i].y));
        }
    }
    return t->bStreamFailed ? 0 : 1;
}
