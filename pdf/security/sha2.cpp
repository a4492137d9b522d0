/*
 * Computes SHA-256, SHA-384 and SHA-512 over messages fed in pieces of any size. A context holds
 * the chaining words, a count of message bytes and one partly filled block; the fill level is not
 * stored but taken from the count. Update compresses each block as soon as it is complete, and the
 * final step pads the rest, appends the bit length and writes the chaining words out in big-endian
 * order. SHA-384 and SHA-512 share one context type and all code but their starting words and
 * digest length. The order is Init, any number of Updates, then Final.
 */
#include "pdf/security/sha2.h"

#include <cstring>

#include "pdf/security/secure_zero.h"

namespace {

constexpr uint32_t kK256[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr uint64_t kK512[80] = {
    0x428a2f98d728ae22ULL, 0x7137449123ef65cdULL, 0xb5c0fbcfec4d3b2fULL, 0xe9b5dba58189dbbcULL,
    0x3956c25bf348b538ULL, 0x59f111f1b605d019ULL, 0x923f82a4af194f9bULL, 0xab1c5ed5da6d8118ULL,
    0xd807aa98a3030242ULL, 0x12835b0145706fbeULL, 0x243185be4ee4b28cULL, 0x550c7dc3d5ffb4e2ULL,
    0x72be5d74f27b896fULL, 0x80deb1fe3b1696b1ULL, 0x9bdc06a725c71235ULL, 0xc19bf174cf692694ULL,
    0xe49b69c19ef14ad2ULL, 0xefbe4786384f25e3ULL, 0x0fc19dc68b8cd5b5ULL, 0x240ca1cc77ac9c65ULL,
    0x2de92c6f592b0275ULL, 0x4a7484aa6ea6e483ULL, 0x5cb0a9dcbd41fbd4ULL, 0x76f988da831153b5ULL,
    0x983e5152ee66dfabULL, 0xa831c66d2db43210ULL, 0xb00327c898fb213fULL, 0xbf597fc7beef0ee4ULL,
    0xc6e00bf33da88fc2ULL, 0xd5a79147930aa725ULL, 0x06ca6351e003826fULL, 0x142929670a0e6e70ULL,
    0x27b70a8546d22ffcULL, 0x2e1b21385c26c926ULL, 0x4d2c6dfc5ac42aedULL, 0x53380d139d95b3dfULL,
    0x650a73548baf63deULL, 0x766a0abb3c77b2a8ULL, 0x81c2c92e47edaee6ULL, 0x92722c851482353bULL,
    0xa2bfe8a14cf10364ULL, 0xa81a664bbc423001ULL, 0xc24b8b70d0f89791ULL, 0xc76c51a30654be30ULL,
    0xd192e819d6ef5218ULL, 0xd69906245565a910ULL, 0xf40e35855771202aULL, 0x106aa07032bbd1b8ULL,
    0x19a4c116b8d2d0c8ULL, 0x1e376c085141ab53ULL, 0x2748774cdf8eeb99ULL, 0x34b0bcb5e19b48a8ULL,
    0x391c0cb3c5c95a63ULL, 0x4ed8aa4ae3418acbULL, 0x5b9cca4f7763e373ULL, 0x682e6ff3d6b2b8a3ULL,
    0x748f82ee5defb2fcULL, 0x78a5636f43172f60ULL, 0x84c87814a1f0ab72ULL, 0x8cc702081a6439ecULL,
    0x90befffa23631e28ULL, 0xa4506cebde82bde9ULL, 0xbef9a3f7b2c67915ULL, 0xc67178f2e372532bULL,
    0xca273eceea26619cULL, 0xd186b8c721c0c207ULL, 0xeada7dd6cde0eb1eULL, 0xf57d4f7fee6ed178ULL,
    0x06f067aa72176fbaULL, 0x0a637dc5a2c898a6ULL, 0x113f9804bef90daeULL, 0x1b710b35131c471bULL,
    0x28db77f523047d84ULL, 0x32caab7b40c72493ULL, 0x3c9ebe0a15c9bebcULL, 0x431d67c49c100d4cULL,
    0x4cc5d4becb3e42b6ULL, 0x597f299cfc657e2aULL, 0x5fcb6fab3ad6faecULL, 0x6c44198c4a475817ULL};

// n must be 1 to 31 here and 1 to 63 in the 64-bit form: with n = 0 the left shift would equal the
// word width, which is undefined.
inline uint32_t Rotr32(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
inline uint64_t Rotr64(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

void Transform256(uint32_t state[8], const uint8_t block[64]) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    // Words are read big-endian whatever the host's byte order: 61 62 63 80 becomes 0x61626380.
    // The casts come before the shifts because a byte promotes to signed int, and one of 0x80 or
    // more shifted by 24 would reach the sign bit.
    w[i] = (static_cast<uint32_t>(block[4 * i]) << 24) | (static_cast<uint32_t>(block[4 * i + 1]) << 16) |
           (static_cast<uint32_t>(block[4 * i + 2]) << 8) | block[4 * i + 3];
  }
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = Rotr32(w[i - 15], 7) ^ Rotr32(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = Rotr32(w[i - 2], 17) ^ Rotr32(w[i - 2], 19) ^ (w[i - 2] >> 10);
    // The sum wraps modulo 2^32 as the algorithm requires; unsigned arithmetic makes that well
    // defined.
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t t1 = h + (Rotr32(e, 6) ^ Rotr32(e, 11) ^ Rotr32(e, 25)) + ((e & f) ^ (~e & g)) + kK256[i] + w[i];
    const uint32_t t2 = (Rotr32(a, 2) ^ Rotr32(a, 13) ^ Rotr32(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // The variables move down from h to a so that each takes its neighbour's old value. e needs d
    // before the next line overwrites it, and t1 and t2 were computed before any of the moves.
    h = g; g = f; f = e; e = d + t1;
    d = c; c = b; b = a; a = t1 + t2;
  }
  // Adding the block's result to the previous chaining value, rather than replacing it, links this
  // block to those before it.
  state[0] += a; state[1] += b; state[2] += c; state[3] += d;
  state[4] += e; state[5] += f; state[6] += g; state[7] += h;
}

// The buffer is left unset, since a count of zero means that none of its bytes are read before
// they are written.
void Sha512Start(Sha512Context* context, const uint64_t iv[8]) {
  std::memcpy(context->state, iv, sizeof context->state);
  context->count[0] = 0;
  context->count[1] = 0;
}

// Pads the message, compresses the last block(s) and writes the first
// digestLength bytes of the big-endian chaining words.
void Sha512Finish(Sha512Context* context, uint8_t* digest, int digestLength) {
  // This is at most 127, because Sha512_Update compresses a full buffer at once, so the 0x80
  // marker always has room.
  const uint32_t used = static_cast<uint32_t>(context->count[0] & 127);
  context->buffer[used] = 0x80;
  // The length field occupies bytes 112 to 127. With 111 bytes used the marker takes byte 111 and
  // the length still fits; with 112 it does not, so bytes 113 to 127 are zeroed, that block is
  // compressed, and the length goes into a further block.
  if (used >= 112) {
    std::memset(context->buffer + used + 1, 0, 127 - used);
    transform512(context->state, context->buffer);
    std::memset(context->buffer, 0, 112);
  } else {
    std::memset(context->buffer + used + 1, 0, 111 - used);
  }
  // The 128-bit byte count is multiplied by 8, so the top three bits of the low half move into the
  // high half.
  const uint64_t bitsHigh = (context->count[1] << 3) | (context->count[0] >> 61);
  const uint64_t bitsLow = context->count[0] << 3;
  for (int i = 0; i < 8; ++i) {
    context->buffer[112 + i] = static_cast<uint8_t>(bitsHigh >> (56 - 8 * i));
    context->buffer[120 + i] = static_cast<uint8_t>(bitsLow >> (56 - 8 * i));
  }
  transform512(context->state, context->buffer);
  // Each word gives eight bytes, highest first: digest byte 9 is state[1] >> 48. A length of 48
  // therefore takes the first six words.
  for (int i = 0; i < digestLength; ++i) digest[i] = static_cast<uint8_t>(context->state[i / 8] >> (56 - 8 * (i % 8)));
  // The wipe also removes the chaining words, so an Init call must come before the context takes
  // another message.
  PDFSecureZero(context, sizeof *context);
}

}  // namespace

void Sha256_Init(Sha256Context* context) {
  static const uint32_t kIv[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::memcpy(context->state, kIv, sizeof kIv);
  context->count = 0;
}

void Sha256_Update(Sha256Context* context, const uint8_t* data, uint64_t length) {
  // The fill level has to be read before the count is advanced on the next line.
  uint32_t used = static_cast<uint32_t>(context->count & 63);
  context->count += length;
  while (length > 0) {
    // Takes what fits in the block or what is left, whichever is smaller. With 60 bytes buffered
    // and 10 arriving, 4 complete the block, which is compressed, and 6 start the next one.
    const uint64_t take = (64 - used < length) ? 64 - used : length;
    std::memcpy(context->buffer + used, data, static_cast<size_t>(take));
    used += static_cast<uint32_t>(take);
    data += take;
    length -= take;
    if (used == 64) {
      Transform256(context->state, context->buffer);
      used = 0;
    }
  }
}

void Sha256_Final(Sha256Context* context, uint8_t digest[32]) {
  const uint64_t bits = context->count << 3;
  uint32_t used = static_cast<uint32_t>(context->count & 63);
  context->buffer[used++] = 0x80;
  // used already includes the marker here. A 55-byte tail gives 56 and leaves exactly the eight
  // length bytes; a 56-byte tail gives 57, so this block is filled with zeros and compressed, and
  // the length goes into another.
  if (used > 56) {
    std::memset(context->buffer + used, 0, 64 - used);
    Transform256(context->state, context->buffer);
    used = 0;
  }
  std::memset(context->buffer + used, 0, 56 - used);
  for (int i = 0; i < 8; ++i) context->buffer[56 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  Transform256(context->state, context->buffer);
  for (int i = 0; i < 32; ++i) digest[i] = static_cast<uint8_t>(context->state[i / 4] >> (24 - 8 * (i % 4)));
  PDFSecureZero(context, sizeof *context);
  // The wipe left zeros in the chaining words, so the starting values are loaded again for the
  // next message.
  Sha256_Init(context);
}

// Reads the block byte by byte, so it needs no alignment and Sha512_Update can pass the caller's
// memory directly.
void transform512(uint64_t state[8], const uint8_t block[128]) {
  uint64_t w[80];
  for (int i = 0; i < 16; ++i) {
    uint64_t v = 0;
    for (int k = 0; k < 8; ++k) v = (v << 8) | block[8 * i + k];
    w[i] = v;
  }
  for (int i = 16; i < 80; ++i) {
    const uint64_t s0 = Rotr64(w[i - 15], 1) ^ Rotr64(w[i - 15], 8) ^ (w[i - 15] >> 7);
    const uint64_t s1 = Rotr64(w[i - 2], 19) ^ Rotr64(w[i - 2], 61) ^ (w[i - 2] >> 6);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 80; ++i) {
    const uint64_t t1 = h + (Rotr64(e, 14) ^ Rotr64(e, 18) ^ Rotr64(e, 41)) + ((e & f) ^ (~e & g)) + kK512[i] + w[i];
    const uint64_t t2 = (Rotr64(a, 28) ^ Rotr64(a, 34) ^ Rotr64(a, 39)) + ((a & b) ^ (a & c) ^ (b & c));
    // The same order matters as in Transform256: each variable must be copied before it is
    // overwritten.
    h = g; g = f; f = e; e = d + t1;
    d = c; c = b; b = a; a = t1 + t2;
  }
  state[0] += a; state[1] += b; state[2] += c; state[3] += d;
  state[4] += e; state[5] += f; state[6] += g; state[7] += h;
}

void Sha512_Init(Sha512Context* context) {
  static const uint64_t kIv[8] = {0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL,
                                  0xa54ff53a5f1d36f1ULL, 0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL,
                                  0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL};
  Sha512Start(context, kIv);
}

void Sha384_Init(Sha512Context* context) {
  static const uint64_t kIv[8] = {0xcbbb9d5dc1059ed8ULL, 0x629a292a367cd507ULL, 0x9159015a3070dd17ULL,
                                  0x152fecd8f70e5939ULL, 0x67332667ffc00b31ULL, 0x8eb44a8768581511ULL,
                                  0xdb0c2e0d64f98fa7ULL, 0x47b5481dbefa4fa4ULL};
  Sha512Start(context, kIv);
}

void Sha512_Update(Sha512Context* context, const uint8_t* data, uint64_t length) {
  uint32_t used = static_cast<uint32_t>(context->count[0] & 127);
  const uint64_t before = context->count[0];
  context->count[0] += length;
  // An unsigned sum smaller than its starting value has wrapped, so one is carried into the high
  // half.
  if (context->count[0] < before) context->count[1]++;
  // With length 0 the loop is skipped and data is never touched.
  while (length > 0) {
    // Whole blocks bypass the buffer, but not while it holds earlier bytes, which must be
    // compressed first. With 100 bytes buffered and 300 arriving, 28 fill the buffer, 256 are
    // compressed in place and 16 are buffered.
    if (used == 0 && length >= 128) {
      transform512(context->state, data);
      data += 128;
      length -= 128;
      continue;
    }
    const uint64_t take = (128 - used < length) ? 128 - used : length;
    std::memcpy(context->buffer + used, data, static_cast<size_t>(take));
    used += static_cast<uint32_t>(take);
    data += take;
    length -= take;
    if (used == 128) {
      transform512(context->state, context->buffer);
      used = 0;
    }
  }
}

void Sha384_Update(Sha512Context* context, const uint8_t* data, uint64_t length) {
  Sha512_Update(context, data, length);
}

void Sha512_Final(Sha512Context* context, uint8_t digest[64]) { Sha512Finish(context, digest, 64); }

void Sha384_Final(Sha512Context* context, uint8_t digest[48]) { Sha512Finish(context, digest, 48); }
