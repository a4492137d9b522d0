// The read buffer: loads from the host's stream, byte peeks at a bit position,
// and the CRC-16 check.
#include <cstring>

#include "dwg/bits/bitstream.h"

namespace draftmoor {
namespace {

// Fills the reader's buffer from the host stream and offers byte peeks, cursor moves and a CRC-16
// check on it. dwgReadBuf must succeed first, as it sets nEnd, the limit the other range checks
// use. Peeks leave the cursor alone, so callers that consume bytes move it themselves.
constexpr uint32_t kGrowthSlack = 1024;
constexpr int64_t kMaxBufferBytes = 0x7FFFFFFF;

// The table is built once, on the first call, by the initializer of a static local. Entry 1, for
// example, ends as 0xC0C1 after eight shift steps.
const uint16_t* crcTable() {
    static uint16_t table[256];
    static bool ready = [] {
        for (uint32_t i = 0; i < 256; ++i) {
            uint16_t c = uint16_t(i);
            for (int k = 0; k < 8; ++k) c = (c & 1) ? uint16_t((c >> 1) ^ 0xA001) : uint16_t(c >> 1);
            table[i] = c;
        }
        return true;
    }();
    (void)ready;
    return table;
}

}  // namespace

void ErrorLog(const char*) {}

void dwgFree(GFTPDWGsGlobal* g, void* block) {
    if (block != nullptr) g->pObj->GFfree(g->pObj, block);
}

// Copies n bytes from the cursor without moving it. With a null out, only the range is checked.
int dwgBufBytes(GFTPDWGsGlobal* g, uint8_t* out, uint32_t n) {
    if (g->nPos < g->nStart || g->nBit > 7 || uint64_t(g->nPos) + n > g->nEnd) return kMalformed;
    const uint8_t* p = g->pBuf + g->nPos;
    if (g->nBit == 0) {
        if (out != nullptr && n > 0) memcpy(out, p, n);
        return kOk;
    }
    if (out == nullptr) return kOk;
    uint32_t b = g->nBit;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t hi = uint8_t(p[i] << b);
        // At an unaligned position each output byte joins two neighbours. Past the last byte, zero
        // bits stand in for the second one.
        uint8_t lo = (uint64_t(g->nPos) + i + 1 < g->nEnd) ? uint8_t(p[i + 1] >> (8 - b)) : 0;
        out[i] = uint8_t(hi | lo);
    }
    return kOk;
}

// An offset of 0 or more seeks and replaces the content; a negative one appends at nEnd from the
// stream's current position.
int dwgReadBuf(GFTPDWGsGlobal* g, int64_t offset, uint32_t n) {
    _GFTPIOobj* io = g->header.pIOobj;
    uint32_t target;
    bool wasEmpty;
    if (offset >= 0) {
        if (io->qnSeekFunc(io, offset, GFSEEK_SET) == 0) {
            ErrorLog("dwgReadBuf(): qnSeekFunc() failed");
            return kMalformed;
        }
        g->nStart = g->nEnd = g->nBit = 0;
        target = 0;
        wasEmpty = true;
    } else {
        wasEmpty = g->nEnd == 0;
        g->nStart = g->nEnd;
        target = g->nEnd;
    }
    uint64_t need = uint64_t(target) + n;
    if (need > g->nBufSize) {
        uint64_t want = need + kGrowthSlack;
        if (want > uint64_t(kMaxBufferBytes)) return kMalformed;
        void* grown = g->pObj->GFresize(g->pObj, g->pBuf, int64_t(want));
        if (grown == nullptr) {
            // After a failed resize the block is released and its size cleared, so later range
            // checks fail instead of using it.
            dwgFree(g, g->pBuf);
            g->pBuf = nullptr;
            g->nBufSize = 0;
            g->nStart = g->nEnd = g->nPos = g->nBit = 0;
            ErrorLog("dwgReadBuf(): GFIF.GFrealloc() failed");
            return kNoMemory;
        }
        g->pBuf = static_cast<uint8_t*>(grown);
        g->nBufSize = uint32_t(want);
    }
    uint32_t got = 0;
    while (got < n) {
        uint32_t chunk = n - got;
        // Keeps the request within the int parameter of the read function.
        if (chunk > 0x40000000u) chunk = 0x40000000u;
        int r = io->qnReadFunc(io, g->pBuf + target + got, int(chunk));
        if (r <= 0) break;
        got += uint32_t(r);
    }
    if (got < n) {
        ErrorLog("dwgReadBuf(): qnReadFunc() failed");
        return kMalformed;
    }
    if (wasEmpty) g->nPos = g->nBit = 0;
    // nEnd is raised only after a full read, so bytes of a short read stay outside the valid
    // range.
    g->nEnd = target + n;
    return kOk;
}

// The seed is the running value, so a range can be checked in pieces by passing each result on as
// the next seed.
uint16_t dwgCRC16(const uint8_t* data, uint32_t length, uint16_t seed) {
    const uint16_t* t = crcTable();
    uint16_t crc = seed;
    for (uint32_t i = 0; i < length; ++i) crc = uint16_t((crc >> 8) ^ t[(crc ^ data[i]) & 0xFF]);
    return crc;
}

// start counts from the buffer's beginning, not the cursor, and length leaves out the two stored
// CRC bytes that follow the data.
int dwgBufCRC(GFTPDWGsGlobal* g, uint32_t start, uint32_t length, uint16_t seed, uint16_t xorValue, bool bigEndian) {
    if (uint64_t(start) + length + 2 > g->nEnd) return kMalformed;
    uint16_t crc = uint16_t(dwgCRC16(g->pBuf + start, length, seed) ^ xorValue);
    const uint8_t* s = g->pBuf + start + length;
    uint16_t stored = bigEndian ? uint16_t((s[0] << 8) | s[1]) : uint16_t(s[0] | (s[1] << 8));
    return crc == stored ? kOk : kMalformed;
}

int dwgSkipBits(GFTPDWGsGlobal* g, uint64_t bits) {
    uint64_t pos = dwgBitPos(g) + bits;
    // Landing exactly on the end is allowed; on failure the cursor stays put.
    if (pos > uint64_t(g->nEnd) * 8) return kMalformed;
    dwgSetBitPos(g, pos);
    return kOk;
}

void dwgSetBitPos(GFTPDWGsGlobal* g, uint64_t bitPos) {
    g->nPos = uint32_t(bitPos >> 3);
    g->nBit = uint32_t(bitPos & 7);
}

}  // namespace draftmoor
