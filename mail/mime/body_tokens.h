// The body of a MIME message as plain text: the EML reader's body tokens
// walked through the handlers of the outside plain-text converter, whose
// output reaches a stream through the converter callback.
#pragma once
#include <cstdint>

#include "mail/tnef/tnef_types.h"

namespace wrapsack {

// The converter callback's host record: the body part's character set, then
// the stream the converter's output goes to.
struct PlainHost {
    uint32_t charset;
    _GFTPIOobj64* output;
};

// Code 2 writes to the host's stream (1 without one), 23 answers 0, 25
// stores the host's character set at buffer and answers 0, any other code 1.
int plainCallback(void* host, uint32_t code, void* buffer, uint64_t length);

// The EML reader's seventh slot: a chunk of body tokens (mode 3 first, then 2).
using ReadBodyTokensFunc = uint32_t (*)(void* container, int32_t part, uint8_t* buffer, uint32_t* length,
                                        int32_t* progress, uint32_t capacity, uint32_t mode);

struct BodyPart {
    uint32_t charset = 0;    // of the first part
    uint32_t bigEndian = 0;  // its two-byte text is big-endian
};

// Loads the plain-text converter and converts the body into output (open):
// 0; 1 the converter cannot be loaded; 2 memory; 4 a malformed token or a
// failing handler; 16 the converter gives no context; 23 its interface entry
// is missing; a failing token read's own result. The services' output
// character set and byte-order flag are restored on every return.
uint32_t convertBodyTokens(tag_TPZAPIServices* s, void* container, ReadBodyTokensFunc read, const BodyPart& part,
                           int32_t charset, _GFTPIOobj64* output);

}  // namespace wrapsack
