// Loading of one stored object: a plain copy, or the LZ77 form of a 4096-byte
// ring with 3 to 18-byte copies and a flag byte for each eight items, with or
// without a length prefix.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plancraft {

// Input cursor over the stored bytes.
struct CMemPos {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t position = 0;
};

// Growing output buffer; the decoders append to it. A buffer with a cap
// stops taking bytes once it holds that many (the rest is not wanted).
struct CAutoMem {
    std::vector<uint8_t> bytes;
    size_t cap = SIZE_MAX;
    // Appends the byte and gives the new used count; a buffer that cannot
    // grow (its size plus the 64 spare bytes would reach 2^31, or memory is
    // short) throws the used count as an unsigned int.
    uint32_t mputc(uint8_t byte);
};

// Work buffers carry 64 spare bytes; sizes whose value plus these reaches
// 2^31 are refused.
inline constexpr uint64_t kWorkSpare = 64;
inline constexpr uint64_t kWorkLimit = uint64_t(1) << 31;
inline constexpr uint32_t kRingSize = 4096;

// Decodes from the input position to the end of the input; bytes produced.
size_t UncompressDataTo(CMemPos& in, CAutoMem& out);
// Decodes whole groups of eight items until at least `wanted` bytes are out
// or the input ends; bytes produced. out must hold wanted + 144 bytes.
size_t UncompressData(CMemPos& in, uint8_t* out, size_t wanted);
// The u32 of the first four decoded bytes (0 when fewer decode).
uint32_t UncompressObjSize(CMemPos& in);

struct UncompressLimits {
    // Largest length prefix accepted (0: only the 2^31 limit).
    uint64_t maxLength = 0;
    // Bytes this object may still produce, lowered by what it produced; an
    // object that would pass it fails. Null: no budget.
    uint64_t* budget = nullptr;
};

// 1 with the object's data in *out; 0 on failure (*out empty).
int UncompressObject(const uint8_t* stored, unsigned int length, unsigned short format, std::vector<uint8_t>* out,
                     const UncompressLimits& limits = {});

// A copy of the bytes; throws int 0 when the size is out of range or memory is short.
std::vector<uint8_t> CopyUncompressed(const uint8_t* bytes, size_t size);

// The block (from the standard allocator, or null) resized to size + 64
// bytes; null when size + 64 reaches 2^31 or memory is short, the block
// then unchanged and still the caller's.
void* ResizeMemory(void* block, unsigned long size);

// Copy items: count bytes read one at a time from the 4096-byte ring at the
// source position (modulo the ring) and written to the ring at the write
// position, which advances, and to the output, so that a copy overlapping
// what it writes repeats it. The plain form writes count bytes at out; the
// buffer form appends them (and throws as mputc does).
void copySequence(char* ring, int source, int& write, uint8_t* out, int count);
void copySequenceTo(char* ring, int source, int& write, CAutoMem& out, int count);

}  // namespace plancraft
