// The inflate library: decodes zlib-format (FlateDecode) data into a block of
// the caller's general services heap.
//
// GFinflateZmembuf(services, data, count, cell, size): on entry *cell holds a
// zeroed heap block of *size bytes. On return *size is the number of decoded
// bytes in *cell, or 0 on failure. When the output does not fit, the block is
// returned full (*size unchanged) so that the caller can try again with a
// larger one. Data that breaks off or turns bad after some output yields the
// output decoded up to there, as damaged files often need.
#include <zlib.h>

#include <cstdint>

#include "common/gf_services.h"

extern "C" __attribute__((visibility("default"))) int32_t GFinflateZmembuf(tag_TPZAPIServices* services,
                                                                          const uint8_t* data, int32_t count,
                                                                          void** cell, int64_t* size) {
    (void)services;
    if (!data || count < 1 || !cell || !*cell || !size || *size < 1) {
        if (size) *size = 0;
        return 0;
    }
    const int64_t capacity = *size;
    // The zlib header is checked here as inflate would check it (a deflate
    // stream, a window of at most 32 KiB, no preset dictionary), and the data
    // after it is inflated raw, with the 32 KiB window inflate keeps whatever
    // the header says: the Adler-32 sum after the data, which inflate would
    // compute over every output byte, decides nothing here, since output that
    // fails it is kept all the same.
    const unsigned cmf = data[0], flg = count > 1 ? data[1] : 0;
    if (count < 3 || (cmf * 256 + flg) % 31 != 0 || (cmf & 0x0f) != Z_DEFLATED || (cmf >> 4) > 7 || (flg & 0x20)) {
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
