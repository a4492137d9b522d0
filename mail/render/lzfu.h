// Compressed RTF (the published "LZFu" format): a 16-byte header of compressed
// size, raw size, compression type and CRC, then the data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wrapsack {

constexpr uint32_t kLzfuMagic = 0x75465A4C;  // "LZFu", compressed
constexpr uint32_t kMelaMagic = 0x414C454D;  // "MELA", stored
constexpr size_t kLzfuHeader = 16;
constexpr size_t kLzfuDictionary = 207;

enum class RtfForm { Decompressed, Stored, AsIs };

// The RTF of a compressed-RTF value. The CRC is not checked; a raw size
// larger than the compressed bytes can produce is cut to what they can.
RtfForm decompressRtf(const uint8_t* data, size_t n, std::vector<uint8_t>* out);

// The LZFu decompression proper, of the bytes after the header.
void lzfuDecompress(const uint8_t* data, size_t n, uint32_t rawSize, std::vector<uint8_t>* out);

}  // namespace wrapsack
