// The LZ77 variant of the R2004-family pages.
#pragma once
#include <cstddef>
#include <cstdint>

namespace draftmoor {

// Decompresses in[0..inLen) into out (room for expected bytes) up to the end
// opcode; *produced gets the bytes written. Status 0, or 4 for an opcode
// below 0x10, a read past the input, a literal length of 0x8000 or more, a
// copy from before the output's start or anything past the expected size.
int dwgR18Decompress(const uint8_t* in, size_t inLen, uint8_t* out, size_t expected, size_t* produced);

}  // namespace draftmoor
