// The round tables are computed by the compiler from the field arithmetic of
// GF(2^8), so they are constant data shared safely by every thread.
#include "pdf/security/aes_table.h"

#include <array>
#include <cstring>

#include "pdf/result_codes.h"
#include "pdf/security/secure_zero.h"

namespace {

using Table = std::array<uint32_t, 256>;

// Multiplies by 2 in the field; when the top bit is shifted out, 0x1B is XORed in to bring the
// result back to eight bits.
constexpr uint8_t XTime(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

// Shift-and-add multiplication: a is doubled for each bit of b and added to r where the bit is
// set. With b = 3 the result is a ^ XTime(a); a zero operand gives 0.
constexpr uint8_t GfMul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = XTime(a);
    b >>= 1;
  }
  return r;
}

// Derives the substitution box from powers of 3, which run through all 255 non-zero field
// elements.
constexpr std::array<uint8_t, 256> MakeSbox() {
  std::array<uint8_t, 256> pow{}, log{}, s{};
  uint8_t x = 1;
  for (int i = 0; i < 255; ++i) {
    pow[i] = x;
    log[x] = static_cast<uint8_t>(i);
    x = static_cast<uint8_t>(x ^ XTime(x));  // multiply by the generator 3
  }
  for (int i = 0; i < 256; ++i) {
    // The inverse of 3^n is 3^(255-n). The modulo is needed for i = 1, whose logarithm is 0 and
    // would otherwise select the unfilled pow[255]. Zero is mapped to itself.
    uint8_t inv = (i == 0) ? 0 : pow[(255 - log[i]) % 255];
    uint8_t b = inv;
    uint8_t res = 0x63;
    // XORs the inverse and its rotations by 1 to 4 bits into 0x63. For i = 1 that is 0x63 ^ 0x1F =
    // 0x7C.
    for (int k = 0; k < 5; ++k) {
      res ^= b;
      b = static_cast<uint8_t>((b << 1) | (b >> 7));
    }
    s[i] = res;
  }
  return s;
}

constexpr std::array<uint8_t, 256> kSbox = MakeSbox();

// Each value occurs once in kSbox, so this fills every entry; r[0x63] is 0 because kSbox[0] is
// 0x63.
constexpr std::array<uint8_t, 256> MakeInvSbox() {
  std::array<uint8_t, 256> r{};
  for (int i = 0; i < 256; ++i) r[kSbox[i]] = static_cast<uint8_t>(i);
  return r;
}

constexpr std::array<uint8_t, 256> kInvSbox = MakeInvSbox();

// The first byte goes to the top of the word. Load, Store, Byte and the tables all depend on this
// order.
constexpr uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return (static_cast<uint32_t>(b0) << 24) | (static_cast<uint32_t>(b1) << 16) |
         (static_cast<uint32_t>(b2) << 8) | b3;
}

// n counts bytes, from 0 to 3. Zero is handled apart because shifting a 32-bit value by 32 is
// undefined.
constexpr uint32_t RotR8(uint32_t w, int n) { return n == 0 ? w : (w >> (8 * n)) | (w << (32 - 8 * n)); }

// Forward round table, rotation r: MixColumns column of S[x] as a word.
constexpr Table MakeForward(int r) {
  Table t{};
  for (int i = 0; i < 256; ++i) {
    const uint8_t s = kSbox[i];
    // Entry 0 has s = 0x63, giving 0xC66363A5 for r = 0 and 0xA5C66363 for r = 1.
    t[i] = RotR8(Word(GfMul(s, 2), s, s, GfMul(s, 3)), r);
  }
  return t;
}

// Joins the inverse substitution with the inverse column mixing. Entry 0x7C substitutes to 1 and
// so holds the bare factors, 0x0E090D0B for r = 0.
constexpr Table MakeInverse(int r) {
  Table t{};
  for (int i = 0; i < 256; ++i) {
    const uint8_t s = kInvSbox[i];
    t[i] = RotR8(Word(GfMul(s, 14), GfMul(s, 9), GfMul(s, 13), GfMul(s, 11)), r);
  }
  return t;
}

// Last-round tables: the substituted byte alone, in byte position r.
constexpr Table MakeLast(const std::array<uint8_t, 256>& box, int r) {
  Table t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint32_t>(box[i]) << (24 - 8 * r);
  return t;
}

// InvMixColumns of a byte in position r, used to turn an encryption key
// schedule into the schedule of the equivalent inverse cipher.
constexpr Table MakeInvMix(int r) {
  Table t{};
  for (int i = 0; i < 256; ++i) {
    // The index is used directly, without a box: round keys need the column mixing but no
    // substitution.
    const uint8_t s = static_cast<uint8_t>(i);
    t[i] = RotR8(Word(GfMul(s, 14), GfMul(s, 9), GfMul(s, 13), GfMul(s, 11)), r);
  }
  return t;
}

constexpr Table kFT[4] = {MakeForward(0), MakeForward(1), MakeForward(2), MakeForward(3)};
// These also serve the key expansion, through SubWord.
constexpr Table kFL[4] = {MakeLast(kSbox, 0), MakeLast(kSbox, 1), MakeLast(kSbox, 2), MakeLast(kSbox, 3)};
constexpr Table kIT[4] = {MakeInverse(0), MakeInverse(1), MakeInverse(2), MakeInverse(3)};
constexpr Table kIL[4] = {MakeLast(kInvSbox, 0), MakeLast(kInvSbox, 1), MakeLast(kInvSbox, 2),
                          MakeLast(kInvSbox, 3)};
constexpr Table kIM[4] = {MakeInvMix(0), MakeInvMix(1), MakeInvMix(2), MakeInvMix(3)};

// Successive doublings of 1, kept in the top byte to match the word order. Ten are enough: a
// 16-byte key uses the last one at word 40, and longer keys use fewer.
constexpr uint32_t kRcon[10] = {0x01000000, 0x02000000, 0x04000000, 0x08000000, 0x10000000,
                                0x20000000, 0x40000000, 0x80000000, 0x1B000000, 0x36000000};

// The sum of the block size and one direction value marks a usable schedule, so a context cleared
// to 0 fits neither direction.
constexpr uint32_t kFlagBlock = 16;
constexpr uint32_t kFlagEncrypt = 1;
constexpr uint32_t kFlagDecrypt = 2;

// Byte 0 is the most significant one, the first in memory.
inline uint8_t Byte(uint32_t w, int n) { return static_cast<uint8_t>(w >> (24 - 8 * n)); }

inline uint32_t Load(const uint8_t* p) { return Word(p[0], p[1], p[2], p[3]); }

inline void Store(uint8_t* p, uint32_t w) {
  p[0] = static_cast<uint8_t>(w >> 24);
  p[1] = static_cast<uint8_t>(w >> 16);
  p[2] = static_cast<uint8_t>(w >> 8);
  p[3] = static_cast<uint8_t>(w);
}

// The four looked-up values occupy different bytes, so OR joins them without interference.
inline uint32_t SubWord(uint32_t w) {
  return kFL[0][Byte(w, 0)] | kFL[1][Byte(w, 1)] | kFL[2][Byte(w, 2)] | kFL[3][Byte(w, 3)];
}

// Takes the length in bytes. The result 0 doubles as the sign of an unsupported key.
uint32_t RoundsFor(uint32_t keyLength) {
  switch (keyLength) {
    case 16: return 10;
    case 24: return 12;
    case 32: return 14;
    default: return 0;
  }
}

// Writes the encryption schedule, which both directions start from, and leaves flags at 0 for the
// caller to set once its own work is done.
bool ExpandKey(const uint8_t* key, uint32_t keyLength, AESTableContext* context) {
  const uint32_t rounds = RoundsFor(keyLength);
  // Cleared before the checks, so a reused context whose new key is refused cannot go on working
  // with the old one.
  context->flags = 0;
  context->rounds = 0;
  if (key == nullptr || rounds == 0) return false;
  const uint32_t nk = keyLength / 4;
  const uint32_t total = 4 * (rounds + 1);
  for (uint32_t i = 0; i < nk; ++i) context->ks[i] = Load(key + 4 * i);
  for (uint32_t i = nk; i < total; ++i) {
    uint32_t t = context->ks[i - 1];
    if (i % nk == 0) {
      // Rotates the first byte to the end, substitutes, then adds the round constant.
      t = SubWord((t << 8) | (t >> 24)) ^ kRcon[i / nk - 1];
    } else if (nk > 6 && i % nk == 4) {
      // The additional substitution that only 32-byte keys have, at words 12, 20, 28 and so on.
      t = SubWord(t);
    }
    context->ks[i] = context->ks[i - nk] ^ t;
  }
  context->rounds = rounds;
  return true;
}

}  // namespace

int32_t aes_enc_key(const uint8_t* key, uint32_t keyLength, AESTableContext* context) {
  if (!ExpandKey(key, keyLength, context)) return 0;
  context->flags = kFlagBlock + kFlagEncrypt;
  return 1;
}

int32_t aes_dec_key(const uint8_t* key, uint32_t keyLength, AESTableContext* context) {
  if (!ExpandKey(key, keyLength, context)) return 0;
  const uint32_t rounds = context->rounds;
  // Reverse the round-key order and apply InvMixColumns to the inner round keys.
  for (uint32_t i = 0, j = 4 * rounds; i < j; i += 4, j -= 4) {
    // With 10 rounds the groups at 0 and 40 trade places, then 4 and 36, until both indexes meet
    // at 20. The round count is even for each key size, so a middle group always stays where it
    // is.
    for (uint32_t k = 0; k < 4; ++k) {
      const uint32_t t = context->ks[i + k];
      context->ks[i + k] = context->ks[j + k];
      context->ks[j + k] = t;
    }
  }
  // Starts at 4 and stops before the last group, because the outer round keys are added without
  // column mixing.
  for (uint32_t i = 4; i < 4 * rounds; ++i) {
    const uint32_t w = context->ks[i];
    context->ks[i] = kIM[0][Byte(w, 0)] ^ kIM[1][Byte(w, 1)] ^ kIM[2][Byte(w, 2)] ^ kIM[3][Byte(w, 3)];
  }
  // Set last, once the schedule really is in decryption form.
  context->flags = kFlagBlock + kFlagDecrypt;
  return 1;
}

// All four input words are loaded before the first Store, so output may be the input block.
int32_t aes_enc_blk(const uint8_t input[16], uint8_t output[16], const AESTableContext* context) {
  if (context->flags != kFlagBlock + kFlagEncrypt) return 0;
  const uint32_t* rk = context->ks;
  uint32_t s0 = Load(input) ^ rk[0], s1 = Load(input + 4) ^ rk[1];
  uint32_t s2 = Load(input + 8) ^ rk[2], s3 = Load(input + 12) ^ rk[3];
  for (uint32_t r = 1; r < context->rounds; ++r) {
    rk += 4;
    // Byte n is taken from column c + n, which folds the row shift into the lookups.
    const uint32_t t0 = kFT[0][Byte(s0, 0)] ^ kFT[1][Byte(s1, 1)] ^ kFT[2][Byte(s2, 2)] ^ kFT[3][Byte(s3, 3)] ^ rk[0];
    const uint32_t t1 = kFT[0][Byte(s1, 0)] ^ kFT[1][Byte(s2, 1)] ^ kFT[2][Byte(s3, 2)] ^ kFT[3][Byte(s0, 3)] ^ rk[1];
    const uint32_t t2 = kFT[0][Byte(s2, 0)] ^ kFT[1][Byte(s3, 1)] ^ kFT[2][Byte(s0, 2)] ^ kFT[3][Byte(s1, 3)] ^ rk[2];
    const uint32_t t3 = kFT[0][Byte(s3, 0)] ^ kFT[1][Byte(s0, 1)] ^ kFT[2][Byte(s1, 2)] ^ kFT[3][Byte(s2, 3)] ^ rk[3];
    s0 = t0; s1 = t1; s2 = t2; s3 = t3;
  }
  rk += 4;
  // The last round leaves out column mixing, hence the substitution-only tables.
  Store(output, kFL[0][Byte(s0, 0)] ^ kFL[1][Byte(s1, 1)] ^ kFL[2][Byte(s2, 2)] ^ kFL[3][Byte(s3, 3)] ^ rk[0]);
  Store(output + 4, kFL[0][Byte(s1, 0)] ^ kFL[1][Byte(s2, 1)] ^ kFL[2][Byte(s3, 2)] ^ kFL[3][Byte(s0, 3)] ^ rk[1]);
  Store(output + 8, kFL[0][Byte(s2, 0)] ^ kFL[1][Byte(s3, 1)] ^ kFL[2][Byte(s0, 2)] ^ kFL[3][Byte(s1, 3)] ^ rk[2]);
  Store(output + 12, kFL[0][Byte(s3, 0)] ^ kFL[1][Byte(s0, 1)] ^ kFL[2][Byte(s1, 2)] ^ kFL[3][Byte(s2, 3)] ^ rk[3]);
  return 1;
}

int32_t aes_dec_blk(const uint8_t input[16], uint8_t output[16], const AESTableContext* context) {
  if (context->flags != kFlagBlock + kFlagDecrypt) return 0;
  const uint32_t* rk = context->ks;
  uint32_t s0 = Load(input) ^ rk[0], s1 = Load(input + 4) ^ rk[1];
  uint32_t s2 = Load(input + 8) ^ rk[2], s3 = Load(input + 12) ^ rk[3];
  for (uint32_t r = 1; r < context->rounds; ++r) {
    rk += 4;
    // The columns are taken in the order 0, 3, 2, 1, the reverse of the encryption shift.
    const uint32_t t0 = kIT[0][Byte(s0, 0)] ^ kIT[1][Byte(s3, 1)] ^ kIT[2][Byte(s2, 2)] ^ kIT[3][Byte(s1, 3)] ^ rk[0];
    const uint32_t t1 = kIT[0][Byte(s1, 0)] ^ kIT[1][Byte(s0, 1)] ^ kIT[2][Byte(s3, 2)] ^ kIT[3][Byte(s2, 3)] ^ rk[1];
    const uint32_t t2 = kIT[0][Byte(s2, 0)] ^ kIT[1][Byte(s1, 1)] ^ kIT[2][Byte(s0, 2)] ^ kIT[3][Byte(s3, 3)] ^ rk[2];
    const uint32_t t3 = kIT[0][Byte(s3, 0)] ^ kIT[1][Byte(s2, 1)] ^ kIT[2][Byte(s1, 2)] ^ kIT[3][Byte(s0, 3)] ^ rk[3];
    s0 = t0; s1 = t1; s2 = t2; s3 = t3;
  }
  rk += 4;
  Store(output, kIL[0][Byte(s0, 0)] ^ kIL[1][Byte(s3, 1)] ^ kIL[2][Byte(s2, 2)] ^ kIL[3][Byte(s1, 3)] ^ rk[0]);
  Store(output + 4, kIL[0][Byte(s1, 0)] ^ kIL[1][Byte(s0, 1)] ^ kIL[2][Byte(s3, 2)] ^ kIL[3][Byte(s2, 3)] ^ rk[1]);
  Store(output + 8, kIL[0][Byte(s2, 0)] ^ kIL[1][Byte(s1, 1)] ^ kIL[2][Byte(s0, 2)] ^ kIL[3][Byte(s3, 3)] ^ rk[2]);
  Store(output + 12, kIL[0][Byte(s3, 0)] ^ kIL[1][Byte(s2, 1)] ^ kIL[2][Byte(s1, 2)] ^ kIL[3][Byte(s0, 3)] ^ rk[3]);
  return 1;
}

int32_t CPDFAESCBCDecrypt(const uint8_t* iv, uint32_t ivLength, const uint8_t* key, uint32_t keyLength,
                          const uint8_t* input, uint32_t inputLength, uint8_t** output,
                          uint32_t* outputLength) {
  // The pointers are tested before *output and *outputLength are read further down, and every
  // refusal comes before the first write.
  if (key == nullptr || input == nullptr || output == nullptr || outputLength == nullptr) return PDF_MALFORMED;
  if (keyLength == 0 || inputLength == 0 || iv == nullptr || ivLength < 16) return PDF_MALFORMED;
  if (RoundsFor(keyLength) == 0 || inputLength % 16 != 0) return PDF_MALFORMED;
  if (*output == nullptr || *outputLength == 0 || *outputLength < inputLength) return PDF_MALFORMED;

  AESTableContext context;
  if (aes_dec_key(key, keyLength, &context) != 1) return PDF_MALFORMED;
  uint8_t* out = *output;
  uint8_t chain[16];
  uint8_t cipher[16];
  // Copied because iv may lie where the output begins; the first plaintext block would then
  // overwrite it.
  std::memcpy(chain, iv, 16);
  // pos cannot wrap: inputLength is a multiple of 16, so the loop ends exactly on it.
  for (uint32_t pos = 0; pos < inputLength; pos += 16) {
    // Keep the cipher block before writing: the output may overlap the input.
    std::memcpy(cipher, input + pos, 16);
    uint8_t plain[16];
    aes_dec_blk(cipher, plain, &context);
    for (int i = 0; i < 16; ++i) out[pos + i] = static_cast<uint8_t>(plain[i] ^ chain[i]);
    // The saved cipher block, not the buffer, becomes the next chaining value, as the buffer may
    // hold plaintext by now.
    std::memcpy(chain, cipher, 16);
  }
  // Placed before the padding check so that both ways out leave no round keys on the stack.
  PDFSecureZero(&context, sizeof context);

  const uint32_t pad = out[inputLength - 1];
  // With pad limited to 16 and at least one block present, the subtraction below cannot go under
  // the start of the buffer.
  if (pad == 0 || pad > 16) {
    *outputLength = 0;
    return PDF_MALFORMED;
  }
  // For 32 decrypted bytes ending in 12, bytes 20 to 31 are cleared and the length becomes 20. A
  // single block of padding gives length 0 and still counts as success.
  std::memset(out + inputLength - pad, 0, pad);
  *outputLength = inputLength - pad;
  return 1;
}
