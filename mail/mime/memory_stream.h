// A stream object over a growing byte buffer of the reader's own: the
// temporary streams of S/MIME and MIME processing. Reopening keeps the bytes
// (open rewinds), so a stream can be written, closed and read again.
#pragma once
#include <cstdint>
#include <vector>

#include "common/gf_stream.h"

namespace wrapsack {

struct MemoryStream {
    _GFTPIOobj io{};
    std::vector<uint8_t> data;
    size_t pos = 0;
};

// A new stream (its release slot deletes it), or null.
_GFTPIOobj* newMemoryStream();
// The bytes of a stream made by newMemoryStream.
std::vector<uint8_t>& memoryStreamBytes(_GFTPIOobj* s);

}  // namespace wrapsack
