// CRC-64 tables derived from their polynomials at first use.
#include "dwg/codec/crc64.h"

#include <array>

namespace draftmoor {
namespace {

// Computes two table-driven CRC-64 variants, and the start values for them, over bytes taken in a
// permuted order. A shared loop walks the input in groups of eight and hands one byte at a time to
// the variant's step, which looks it up in a table built during compilation. The register comes in
// as an argument and goes out as the result, so no state outlives a call.
constexpr uint64_t kNormalPoly = 0x42F0E1EBA9EA3693ull;
constexpr uint64_t kReflectedPoly = 0x95AC9329AC4BC9B5ull;

constexpr std::array<uint64_t, 256> normalTable() {
    std::array<uint64_t, 256> t{};
    for (uint64_t i = 0; i < 256; ++i) {
        uint64_t c = i << 56;
        // One byte goes through eight single-bit steps: for i = 1 the bit reaches the top after
        // seven shifts, and the eighth yields kNormalPoly itself.
        for (int k = 0; k < 8; ++k) c = (c & (1ull << 63)) ? (c << 1) ^ kNormalPoly : c << 1;
        t[i] = c;
    }
    return t;
}

constexpr std::array<uint64_t, 256> reflectedTable() {
    std::array<uint64_t, 256> t{};
    for (uint64_t i = 0; i < 256; ++i) {
        uint64_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kReflectedPoly : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr std::array<uint64_t, 256> kNormal = normalTable();
constexpr std::array<uint64_t, 256> kReflected = reflectedTable();

// Feeding orders of a group of r bytes; a whole group is row 8.
constexpr uint8_t kOrder[9][8] = {
    {},
    {0},
    {0, 1},
    {0, 1, 2},
    {2, 3, 0, 1},
    {2, 3, 0, 1, 4},
    {2, 3, 0, 1, 4, 5},
    {2, 3, 0, 1, 4, 5, 6},
    {6, 7, 4, 5, 2, 3, 0, 1},
};

template <class Step>
uint64_t feed(const uint8_t* data, size_t length, uint64_t crc, Step step) {
    size_t i = 0;
    for (; i + 8 <= length; i += 8)
        for (uint8_t k : kOrder[8]) crc = step(crc, data[i + k]);
    const size_t r = length - i;
    // With length 9, r is 1 and row 1 picks data[8]; with r = 0 no row is read.
    for (size_t k = 0; k < r; ++k) crc = step(crc, data[i + kOrder[r][k]]);
    return crc;
}

}  // namespace

const uint8_t* dwgCrc64GroupOrder(size_t r) { return r <= 8 ? kOrder[r] : nullptr; }

uint64_t dwgCrc64Normal(const uint8_t* data, size_t length, uint64_t start) {
    uint64_t crc = feed(data, length, start,
                        [](uint64_t c, uint8_t b) { return (c << 8) ^ kNormal[((c >> 56) ^ b) & 0xFF]; });
    // To continue a range, complement this result before passing it as start, and split only at
    // multiples of 8, because the feeding order restarts with each call.
    return ~crc;
}

uint64_t dwgCrc64Reflected(const uint8_t* data, size_t length, uint64_t start) {
    return feed(data, length, start, [](uint64_t c, uint8_t b) { return (c >> 8) ^ kReflected[(c ^ b) & 0xFF]; });
}

uint64_t dwgCrc64HeaderStart(uint64_t seed, uint64_t length) {
    const uint64_t x = seed + length;
    return 0xFFD960BEE1D87185ull + x * 0xFFFCBBF8560397F7ull - length;
}

uint64_t dwgCrc64PageStart(uint64_t seed, uint64_t length) {
    const uint64_t x = seed + length;
    const uint64_t a = x * 0x343FDull + 0x269EC3ull;
    // a is not cut to 32 bits: from x = 20057 on it is larger than that and also sets bits in the
    // upper half.
    return ~(((a * 0x343FDull + 0x269EC3ull) << 32) | a);
}

}  // namespace draftmoor
