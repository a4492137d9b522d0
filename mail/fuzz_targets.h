// The reader's inner decoders, fed directly by the fuzz target.
#pragma once
#include <cstddef>
#include <cstdint>

namespace wrapsack {

// Runs the RTF decompressor and S/MIME unwrapping on the bytes.
void fuzzDirectEntries(const uint8_t* data, size_t size);

}  // namespace wrapsack
