// The two CRC-64 variants of the R2007 container and their seeding. Bytes are
// fed in the container's order: each group of 8 as 6, 7, 4, 5, 2, 3, 0, 1,
// a shorter final group in its own order.
#pragma once
#include <cstddef>
#include <cstdint>

namespace draftmoor {

// ECMA-182 polynomial, most significant bit first; the result is complemented.
uint64_t dwgCrc64Normal(const uint8_t* data, size_t length, uint64_t start);
// 0xAD93D23594C935A9 in reflected form, least significant bit first.
uint64_t dwgCrc64Reflected(const uint8_t* data, size_t length, uint64_t start);

// Start values of the file header's CRCs and of the page CRCs for a range of
// the given length (the seed is 0 at every call site of the format).
uint64_t dwgCrc64HeaderStart(uint64_t seed, uint64_t length);
uint64_t dwgCrc64PageStart(uint64_t seed, uint64_t length);

// The order in which the bytes of a final group of r (1..8) bytes are fed.
const uint8_t* dwgCrc64GroupOrder(size_t r);

}  // namespace draftmoor
