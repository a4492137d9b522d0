// The writing side of the later containers' codecs, for fixtures, written
// from the format: each page compressed as literal runs, Reed-Solomon parity
// and interleaving, the R2007 CRC-64s with their seeding.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dwgtest {

// R2004 family: one literal run (split at the 0x8000 limit) and the end opcode.
std::vector<uint8_t> R18CompressLiteral(const std::vector<uint8_t>& data);
// R2004 family, as AutoCAD packs pages: literal runs between copies of
// earlier bytes (greedy matches up to 0x7FFF bytes back), every opcode form.
// Empty when the data has fewer than 4 bytes or a stretch of 0x8000 bytes
// without any match.
std::vector<uint8_t> R18Compress(const std::vector<uint8_t>& data);
// R2007: one literal run, stored shuffled as the format keeps literal runs.
std::vector<uint8_t> R21CompressLiteral(const std::vector<uint8_t>& data);

// The two Reed-Solomon codes of the R2007 container: data pages (field
// polynomial 0x11D, t = 2) and the file header and system pages (0x169, t = 8).
enum class RsCode { kData, kSystem };
// Data bytes per codeword: 255 - 2t.
int RsDataBytes(RsCode code);
// A codeword: the k data bytes, then the 2t parity bytes; byte j is the
// coefficient of x^j and the codeword vanishes at alpha^1 .. alpha^2t.
void RsEncode(RsCode code, const uint8_t* data, uint8_t codeword[255]);
// Data cut into codewords of k bytes (the last zero-padded), encoded and
// interleaved: byte j of codeword i at j * n + i.
std::vector<uint8_t> RsEncodeInterleaved(RsCode code, const std::vector<uint8_t>& data, size_t* codewords = nullptr);

// The R2007 CRC-64s over n bytes fed in the format's order, with the file
// header's seeding (normal variant) and the pages' seeding (reflected).
uint64_t Crc64FileHeader(const uint8_t* data, size_t n);
uint64_t Crc64Page(const uint8_t* data, size_t n);

}  // namespace dwgtest
