/*
 * Checks the cipher against published vectors, then its refusals, its CBC chaining and its key
 * set-up from several threads. Encryption and decryption use separate contexts throughout, since
 * each schedule serves one direction.
 */
#include "pdf/security/aes_second.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "pdf/security/aes_vectors_test.h"
#include "pdf/security/test_hex.h"

using sectest::FromHex;
using sectest::ToHex;

namespace {

TEST(AesSecond, Fips197KnownAnswersEcb) {
  for (const auto& v : sectest::kFips197) {
    const auto key = FromHex(v.key), plain = FromHex(v.plain), cipher = FromHex(v.cipher);
    const auto bits = static_cast<uint32_t>(key.size() * 8);
    AESSecondContext enc, dec;
    // ASSERT stops the test here, because a failed set-up would leave the context unfilled for the
    // block calls.
    ASSERT_EQ(CPDFAesSetkeyEnc(&enc, key.data(), bits), 0);
    ASSERT_EQ(CPDFAesSetkeyDec(&dec, key.data(), bits), 0);
    EXPECT_TRUE(PDFAesTablesReady());
    uint8_t out[16];
    CPDFAesCryptEcb(&enc, 1, plain.data(), out);
    EXPECT_EQ(ToHex(out, 16), v.cipher) << v.key;
    CPDFAesCryptEcb(&dec, 0, out, out);  // in place
    EXPECT_EQ(ToHex(out, 16), v.plain) << v.key;
  }
}

// The lengths include zero, one bit short of a valid size and one beyond the largest. The 512-bit
// case is harmless with this shorter key because the length is refused before the key is read.
TEST(AesSecond, RefusesOtherKeyLengths) {
  const auto key = FromHex(sectest::kFips197[3].key);
  AESSecondContext ctx;
  for (uint32_t bits : {0u, 64u, 160u, 255u, 512u}) {
    EXPECT_EQ(CPDFAesSetkeyEnc(&ctx, key.data(), bits), 1) << bits;
    EXPECT_EQ(CPDFAesSetkeyDec(&ctx, key.data(), bits), 1) << bits;
  }
}

TEST(AesSecond, CbcRoundTripUpdatesIv) {
  const auto key = FromHex(sectest::kFips197[3].key);
  AESSecondContext enc, dec;
  ASSERT_EQ(CPDFAesSetkeyEnc(&enc, key.data(), 256), 0);
  ASSERT_EQ(CPDFAesSetkeyDec(&dec, key.data(), 256), 0);
  std::vector<uint8_t> plain(64);
  // Distinct byte values make a swapped or repeated block show up in the comparison.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> cipher(64), back(64);
  uint8_t iv[16] = {};
  ASSERT_EQ(CPDFAesCryptCbc(&enc, 1, 64, iv, plain.data(), cipher.data()), 0);
  // After four blocks the iv must equal the last one, at bytes 48 to 63.
  EXPECT_EQ(ToHex(iv, 16), ToHex(cipher.data() + 48, 16));
  // The first block of CBC with a zero IV is the ECB encryption of the block.
  uint8_t first[16];
  CPDFAesCryptEcb(&enc, 1, plain.data(), first);
  EXPECT_EQ(ToHex(first, 16), ToHex(cipher.data(), 16));
  // Decryption needs a fresh copy of the starting iv, as the first call has overwritten the other.
  uint8_t iv2[16] = {};
  ASSERT_EQ(CPDFAesCryptCbc(&dec, 0, 64, iv2, cipher.data(), back.data()), 0);
  EXPECT_EQ(back, plain);
  // One byte over a block and an empty input are both refused.
  EXPECT_EQ(CPDFAesCryptCbc(&dec, 0, 17, iv2, cipher.data(), back.data()), 1);
  EXPECT_EQ(CPDFAesCryptCbc(&dec, 0, 0, iv2, cipher.data(), back.data()), 1);
}

TEST(AesSecond, ConcurrentKeySetupsAgree) {
  const auto& v = sectest::kFips197[3];
  const auto key = FromHex(v.key), plain = FromHex(v.plain);
  std::vector<std::string> results(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < results.size(); ++t) {
    // The index is captured by value because the loop goes on changing it; each thread then writes
    // its own result slot, so no lock is needed.
    threads.emplace_back([&, t] {
      AESSecondContext ctx;
      CPDFAesSetkeyEnc(&ctx, key.data(), 256);
      uint8_t out[16];
      CPDFAesCryptEcb(&ctx, 1, plain.data(), out);
      results[t] = ToHex(out, 16);
    });
  }
  // All results are complete only after the joins, so the comparison has to follow them.
  for (auto& th : threads) th.join();
  for (const auto& r : results) EXPECT_EQ(r, v.cipher);
}

}  // namespace
