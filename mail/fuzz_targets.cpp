#include "mail/fuzz_targets.h"

#include <vector>

#include "mail/render/lzfu.h"

namespace wrapsack {

void fuzzDirectEntries(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    decompressRtf(data, size, &out);
    // The bytes after the header taken as compressed data of any raw size.
    if (size > kLzfuHeader) lzfuDecompress(data + kLzfuHeader, size - kLzfuHeader, 0xFFFFFFFF, &out);
}

}  // namespace wrapsack
