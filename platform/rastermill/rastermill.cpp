// The inflate library: decodes zlib-format (FlateDecode) data into a block of
// the caller's general services heap.
//
// GFinflateZmembuf(services, data, count, cell, size): on entry *cell holds a
// zeroed heap block of *size bytes. On return *size is the number of decoded
// bytes in *cell, or 0 on failure. When the output does not fit, the block is
// returned full (*size unchanged) so that the caller can try again with a
// larger one. Data that breaks off or turns bad after some output yields the
// output decoded up to there, as damaged files often need.
//
// GFinflateZopen / GFinflateZread / GFinflateZclose decode the same data piece
// by piece, for a caller that must not hold the whole output: open over the
// data (which stay the caller's and unchanged until close), read pieces into
// the caller's room until a read gives 0, close.
#include <zlib.h>

#include <cstdint>
#include <new>

#include "common/gf_services.h"

namespace {

// The zlib header checked as inflate would check it (a deflate stream, a
// window of at most 32 KiB, no preset dictionary); the data after it are
// inflated raw, with the 32 KiB window inflate keeps whatever the header
// says: the Adler-32 sum after the data, which inflate would compute over
// every output byte, decides nothing here, since output that fails it is
// kept all the same.
bool HeaderOk(const uint8_t* data, int32_t count) {
    const unsigned cmf = data[0], flg = count > 1 ? data[1] : 0;
    return count >= 3 && (cmf * 256 + flg) % 31 == 0 && (cmf & 0x0f) == Z_DEFLATED && (cmf >> 4) <= 7 &&
           !(flg & 0x20);
}

struct PieceState {
    z_stream z;
    bool ended;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t GFinflateZmembuf(tag_TPZAPIServices* services,
                                                                          const uint8_t* data, int32_t count,
                                                                          void** cell, int64_t* size) {
    (void)services;
    if (!data || count < 1 || !cell || !*cell || !size || *size < 1) {
        if (size) *size = 0;
        return 0;
    }
    const int64_t capacity = *size;
    if (!HeaderOk(data, count)) {
        *size = 0;
        return 0;
    }
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        *size = 0;
        return 0;
    }
    z.next_in = const_cast<Bytef*>(data + 2);
    z.avail_in = static_cast<uInt>(count - 2);
    uint8_t* out = static_cast<uint8_t*>(*cell);
    int64_t produced = 0;
    int rc = Z_OK;
    while (produced < capacity) {
        int64_t room = capacity - produced;
        z.next_out = out + produced;
        z.avail_out = static_cast<uInt>(room > 0x40000000 ? 0x40000000 : room);
        uInt before = z.avail_out;
        rc = inflate(&z, Z_NO_FLUSH);
        produced += before - z.avail_out;
        if (rc != Z_OK) break;
        if (z.avail_in == 0 && z.avail_out != 0) break;  // input used up
    }
    inflateEnd(&z);
    if (rc == Z_STREAM_END || produced == capacity) {
        *size = produced;
        return 1;
    }
    *size = produced;  // broken off or bad data: what was decoded, 0 when nothing
    return produced > 0 ? 1 : 0;
}

// A piece-by-piece inflate over count bytes of data, or null when the data
// have no valid header or memory runs out.
extern "C" __attribute__((visibility("default"))) void* GFinflateZopen(tag_TPZAPIServices* services,
                                                                       const uint8_t* data, int32_t count) {
    (void)services;
    if (!data || count < 1 || !HeaderOk(data, count)) return nullptr;
    auto* st = new (std::nothrow) PieceState{};
    if (!st) return nullptr;
    if (inflateInit2(&st->z, -MAX_WBITS) != Z_OK) {
        delete st;
        return nullptr;
    }
    st->z.next_in = const_cast<Bytef*>(data + 2);
    st->z.avail_in = static_cast<uInt>(count - 2);
    return st;
}

// Decodes up to room bytes into out: the count written, 0 once the data are
// used up, end or break off, or turn bad (what could be decoded was given).
extern "C" __attribute__((visibility("default"))) int32_t GFinflateZread(void* state, uint8_t* out, int32_t room) {
    auto* st = static_cast<PieceState*>(state);
    if (!st || !out || room < 1 || st->ended) return 0;
    st->z.next_out = out;
    st->z.avail_out = static_cast<uInt>(room);
    while (st->z.avail_out > 0) {
        uInt before = st->z.avail_out;
        int rc = inflate(&st->z, Z_NO_FLUSH);
        if (rc != Z_OK || (st->z.avail_out == before && st->z.avail_in == 0)) {
            st->ended = true;
            break;
        }
    }
    return room - static_cast<int32_t>(st->z.avail_out);
}

extern "C" __attribute__((visibility("default"))) void GFinflateZclose(void* state) {
    auto* st = static_cast<PieceState*>(state);
    if (!st) return;
    inflateEnd(&st->z);
    delete st;
}
