// Unwrapping of signed PKCS #7 streams.
#pragma once
#include <cstdint>

#include "common/container_reader.h"

namespace wrapsack {

// The content embedded in a signed PKCS #7 stream into output: 0; 4 the input
// cannot be read or is empty; 8 no content (not signed data, or enveloped);
// 16 the output cannot be opened or written.
uint32_t cleanupSMIME(tag_TPZAPIServices* s, _GFTPIOobj64* input, _GFTPIOobj64* output);

}  // namespace wrapsack
