// The writing side of the later containers' codecs, for fixtures: each page
// compressed as literal runs, Reed-Solomon parity and interleaving.
#pragma once
#include <cstdint>
#include <vector>

#include "dwg/codec/reed_solomon.h"

namespace dwgtest {

// R2004 family: one literal run (split at the 0x8000 limit) and the end opcode.
std::vector<uint8_t> R18CompressLiteral(const std::vector<uint8_t>& data);
// R2007: one literal run, stored shuffled as the decompressor expects.
std::vector<uint8_t> R21CompressLiteral(const std::vector<uint8_t>& data);

// A codeword: the k data bytes, then the 2t parity bytes.
void RsEncode(const draftmoor::DwgRsCodec* codec, const uint8_t* data, uint8_t codeword[255]);
// Data cut into codewords of k bytes (the last zero-padded), encoded and
// interleaved: byte j of codeword i at j * n + i.
std::vector<uint8_t> RsEncodeInterleaved(const draftmoor::DwgRsCodec* codec, const std::vector<uint8_t>& data,
                                         size_t* codewords = nullptr);
// The codecs of the container: data pages and system pages.
const draftmoor::DwgRsCodec* RsDataCodec();
const draftmoor::DwgRsCodec* RsSystemCodec();

}  // namespace dwgtest
