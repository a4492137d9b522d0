// The LZ variant of the R2007 pages.
#pragma once
#include <cstddef>
#include <cstdint>

namespace draftmoor {

// Decompresses in[0..inLen) into out (room for expected bytes); *produced
// gets the bytes written. Status 0, or 6 for a literal run or copy that would
// pass the expected size, reach past the input or start before the output.
int dwgR21Decompress(const uint8_t* in, size_t inLen, uint8_t* out, size_t expected, size_t* produced);

// Literal runs are stored shuffled: the source index, within a run of n
// bytes, of the run's output byte i.
size_t dwgR21LiteralSource(size_t n, size_t i);

}  // namespace draftmoor
