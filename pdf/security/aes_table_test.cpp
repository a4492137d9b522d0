/*
 * Tests the block functions against published vectors and the CBC decryption against data
 * encrypted here. A small helper builds the cipher text from the block encryption, so the CBC
 * tests rely on that direction being right. They cover overlapping buffers, refused arguments and
 * the handling of the final padding.
 */
#include "pdf/security/aes_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pdf/security/aes_vectors_test.h"
#include "pdf/security/test_hex.h"

using sectest::FromHex;
using sectest::ToHex;

namespace {

TEST(AesTable, Fips197KnownAnswers) {
  for (const auto& v : sectest::kFips197) {
    const auto key = FromHex(v.key), plain = FromHex(v.plain), cipher = FromHex(v.cipher);
    AESTableContext enc, dec;
    ASSERT_EQ(aes_enc_key(key.data(), static_cast<uint32_t>(key.size()), &enc), 1);
    ASSERT_EQ(aes_dec_key(key.data(), static_cast<uint32_t>(key.size()), &dec), 1);
    uint8_t out[16];
    ASSERT_EQ(aes_enc_blk(plain.data(), out, &enc), 1);
    EXPECT_EQ(ToHex(out, 16), v.cipher) << v.key;
    // Decrypts the published cipher text instead of the result above, so each direction is checked
    // on its own.
    ASSERT_EQ(aes_dec_blk(cipher.data(), out, &dec), 1);
    EXPECT_EQ(ToHex(out, 16), v.plain) << v.key;
  }
}

// A schedule for the wrong direction and one left by a refused key must both be turned down by the
// block function.
TEST(AesTable, BlockOperationsCheckScheduleDirection) {
  const auto key = FromHex(sectest::kFips197[1].key);
  AESTableContext enc, bad;
  ASSERT_EQ(aes_enc_key(key.data(), 16, &enc), 1);
  uint8_t block[16] = {};
  EXPECT_EQ(aes_dec_blk(block, block, &enc), 0);
  // The failed set-up still clears the flags, which is why using this context on the next line is
  // well defined.
  EXPECT_EQ(aes_dec_key(key.data(), 15, &bad), 0);
  EXPECT_EQ(aes_dec_blk(block, block, &bad), 0);
}

// Encrypts with PKCS#7 padding, as a writer of encrypted PDF data does.
std::vector<uint8_t> CbcEncrypt(const std::vector<uint8_t>& key, const uint8_t iv[16], std::vector<uint8_t> plain,
                                bool pad = true) {
  if (pad) {
    // Always 1 to 16: text that already fills its blocks gets a whole extra block, so the last
    // byte can always be read as a count.
    const size_t n = 16 - plain.size() % 16;
    plain.insert(plain.end(), n, static_cast<uint8_t>(n));
  }
  AESTableContext enc;
  aes_enc_key(key.data(), static_cast<uint32_t>(key.size()), &enc);
  uint8_t chain[16];
  std::memcpy(chain, iv, 16);
  std::vector<uint8_t> out(plain.size());
  for (size_t pos = 0; pos < plain.size(); pos += 16) {
    uint8_t block[16];
    for (int i = 0; i < 16; ++i) block[i] = plain[pos + i] ^ chain[i];
    aes_enc_blk(block, out.data() + pos, &enc);
    // Each cipher block is mixed into the next plaintext block.
    std::memcpy(chain, out.data() + pos, 16);
  }
  return out;
}

// Sixteen different values, so bytes taken from the wrong position would change the result.
const uint8_t kIv[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Runs the same data through three buffer layouts, with a 16-byte and a 32-byte key. The text pads
// to 64 bytes, so the chaining passes through four blocks.
TEST(AesCbcDecrypt, SeparateInPlaceAndShiftedOutputAgree) {
  for (const char* keyHex : {sectest::kFips197[1].key, sectest::kFips197[3].key}) {
    const auto key = FromHex(keyHex);
    const auto plain = sectest::Bytes("BT /F1 12 Tf 72 712 Td (Hello, encrypted world) Tj ET");
    const auto cipher = CbcEncrypt(key, kIv, plain);
    const auto keyLen = static_cast<uint32_t>(key.size());
    const auto inLen = static_cast<uint32_t>(cipher.size());

    std::vector<uint8_t> separate(cipher.size());
    uint8_t* out = separate.data();
    // Carries the capacity in and the plaintext length out.
    uint32_t outLen = inLen;
    ASSERT_EQ(CPDFAESCBCDecrypt(kIv, 16, key.data(), keyLen, cipher.data(), inLen, &out, &outLen), 1);
    ASSERT_EQ(outLen, plain.size());
    EXPECT_EQ(std::vector<uint8_t>(separate.begin(), separate.begin() + outLen), plain);

    auto inplace = cipher;
    out = inplace.data();
    // Has to be reset: the previous call left the shorter plaintext length here, which would be
    // refused as too small a capacity.
    outLen = inLen;
    ASSERT_EQ(CPDFAESCBCDecrypt(kIv, 16, key.data(), keyLen, inplace.data(), inLen, &out, &outLen), 1);
    EXPECT_EQ(std::vector<uint8_t>(inplace.begin(), inplace.begin() + outLen), plain);

    // IV followed by the cipher text, plaintext written 16 bytes earlier.
    std::vector<uint8_t> shifted(kIv, kIv + 16);
    shifted.insert(shifted.end(), cipher.begin(), cipher.end());
    out = shifted.data();
    outLen = inLen;
    // The IV pointer is also the output start, so this passes only if the IV is copied before the
    // first block is written.
    ASSERT_EQ(CPDFAESCBCDecrypt(shifted.data(), 16, key.data(), keyLen, shifted.data() + 16, inLen, &out, &outLen), 1);
    EXPECT_EQ(std::vector<uint8_t>(shifted.begin(), shifted.begin() + outLen), plain);
  }
}

// Checks the return code, the length and the buffer, since a refusal must leave the last two as
// they were.
TEST(AesCbcDecrypt, RefusedArgumentsChangeNothing) {
  const auto key = FromHex(sectest::kFips197[1].key);
  // Twenty bytes take 12 bytes of padding.
  const auto cipher = CbcEncrypt(key, kIv, std::vector<uint8_t>(20, 'a'));  // 32 bytes
  struct Case {
    const char* what;
    uint32_t keyLen;
    uint32_t inLen;
    uint32_t ivLen;
    uint32_t capacity;
  };
  // Each row departs in one value from the valid set of 16, 32, 16 and 32, so the refusal can be
  // traced to that value.
  const Case cases[] = {
      {"input of 17 bytes", 16, 17, 16, 32},
      {"15-byte key", 15, 32, 16, 32},
      {"capacity below input", 16, 32, 16, 16},
      {"empty input", 16, 0, 16, 32},
      {"short IV", 16, 32, 15, 32},
      {"zero capacity", 16, 32, 16, 0},
  };
  for (const auto& c : cases) {
    // The filler is larger than the capacity, so a stray write past it would be noticed too.
    std::vector<uint8_t> buffer(64, 0xEE);
    uint8_t* out = buffer.data();
    uint32_t outLen = c.capacity;
    EXPECT_EQ(CPDFAESCBCDecrypt(kIv, c.ivLen, key.data(), c.keyLen, cipher.data(), c.inLen, &out, &outLen), -4)
        << c.what;
    EXPECT_EQ(outLen, c.capacity) << c.what;
    EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0xEE)) << c.what;
  }
  uint32_t outLen = 32;
  // The pointer to the output pointer is valid here; the buffer it names is null.
  uint8_t* none = nullptr;
  EXPECT_EQ(CPDFAESCBCDecrypt(kIv, 16, key.data(), 16, cipher.data(), 32, &none, &outLen), -4);
  EXPECT_EQ(CPDFAESCBCDecrypt(kIv, 16, nullptr, 16, cipher.data(), 32, &none, &outLen), -4);
}

// Encrypts hand-made last blocks without added padding, so the final byte is under the test's
// control.
TEST(AesCbcDecrypt, Padding) {
  const auto key = FromHex(sectest::kFips197[1].key);
  struct Case {
    const char* what;
    std::vector<uint8_t> plain;  // encrypted without adding padding
    int32_t result;
    uint32_t length;
  };
  std::vector<uint8_t> lastThree(16, 'q');
  // These two differ from the count 3 and must still be accepted; the result keeps 13 bytes.
  lastThree[13] = 0x55;
  lastThree[14] = 0x66;
  lastThree[15] = 3;
  std::vector<uint8_t> zeroLast(16, 'q');
  zeroLast[15] = 0;
  std::vector<uint8_t> bigLast(32, 'q');
  // One more than a block can hold, refused even though 32 bytes of data are present.
  bigLast[31] = 17;
  const Case cases[] = {
      {"sixteen bytes of 16", std::vector<uint8_t>(16, 16), 1, 0},
      {"last byte 3, other pad bytes unchecked", lastThree, 1, 13},
      {"last byte 0", zeroLast, -4, 0},
      {"last byte above a block", bigLast, -4, 0},
  };
  for (const auto& c : cases) {
    auto data = CbcEncrypt(key, kIv, c.plain, false);
    uint8_t* out = data.data();
    uint32_t outLen = static_cast<uint32_t>(data.size());
    // outLen is passed by value as the input length and by address as the capacity; the copy is
    // taken before the call can change it.
    EXPECT_EQ(CPDFAESCBCDecrypt(kIv, 16, key.data(), 16, data.data(), outLen, &out, &outLen), c.result) << c.what;
    EXPECT_EQ(outLen, c.length) << c.what;
    if (c.result == 1) {
      // On success the removed bytes must read as zero: 13 to 15 in the second case, the whole
      // block in the first.
      for (size_t i = c.length; i < data.size(); ++i) EXPECT_EQ(data[i], 0) << c.what << " byte " << i;
    }
  }
}

}  // namespace
