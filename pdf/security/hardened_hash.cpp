// The revision-6 hardened hash: rounds of AES-128-CBC encryption and
// SHA-256/384/512 chosen by the data, at least 64 of them.
#include <cstring>

#include "pdf/result_codes.h"
#include "pdf/security/aes_second.h"
#include "pdf/security/key_derivation.h"
#include "pdf/security/secure_zero.h"
#include "pdf/security/sha2.h"

namespace {

// The longest K1 is 127 password bytes, a 64-byte SHA-512 digest as K and 48 bytes of U, 239 in
// all.
constexpr uint32_t kMaxK1 = kPDFMaxPasswordBytes + 64 + 48;
constexpr uint32_t kWorkBytes = 64 * kMaxK1;  // 15,296

}  // namespace

int32_t CPDFComputeHardenedHashR6(const uint8_t salt[8], const uint8_t* u48, const uint8_t* password,
                                  uint32_t passwordLength, uint8_t out[32]) {
  // The cut comes before any use of the length, because work has room for 64 copies of K1 with at
  // most 127 password bytes.
  if (passwordLength > kPDFMaxPasswordBytes) passwordLength = kPDFMaxPasswordBytes;
  const uint32_t uLength = u48 ? 48 : 0;

  uint8_t k[64];
  uint32_t kLength = 32;
  Sha256Context sha256;
  Sha256_Init(&sha256);
  if (passwordLength > 0) Sha256_Update(&sha256, password, passwordLength);
  Sha256_Update(&sha256, salt, 8);
  if (uLength) Sha256_Update(&sha256, u48, uLength);
  Sha256_Final(&sha256, k);

  uint8_t work[kWorkBytes];
  int32_t result = 1;
  int32_t rounds = 0;
  int32_t last = 0;
  // The last byte of E decides when to stop once 64 rounds are done: after round 64 a value of 32
  // ends the loop and 33 asks for another round. A byte is at most 255, so round 287 is the latest
  // possible end.
  while (rounds < 64 || last > rounds - 32) {
    // K1 = password, K, U; E = AES-128-CBC(64 copies of K1).
    const uint32_t k1Length = passwordLength + kLength + uLength;
    uint8_t* k1 = work;
    if (passwordLength > 0) std::memcpy(k1, password, passwordLength);
    std::memcpy(k1 + passwordLength, k, kLength);
    if (uLength) std::memcpy(k1 + passwordLength + kLength, u48, uLength);
    for (uint32_t i = 1; i < 64; ++i) std::memcpy(work + i * k1Length, k1, k1Length);
    // With a 5-byte password, a 32-byte K and no U, K1 has 37 bytes and E 2,368, or 148 whole
    // blocks, so no padding is needed.
    const uint32_t eLength = 64 * k1Length;  // a multiple of 16 since 64 is

    AESSecondContext aes;
    if (CPDFAesSetkeyEnc(&aes, k, 128) != 0) {
      result = PDF_MALFORMED;
      break;
    }
    uint8_t chain[16];
    // K holds at least 32 bytes in each round, so bytes 0 to 15 can be the key and 16 to 31 the
    // IV.
    std::memcpy(chain, k + 16, 16);
    for (uint32_t pos = 0; pos < eLength; pos += 16) {
      uint8_t* block = work + pos;
      for (int i = 0; i < 16; ++i) block[i] ^= chain[i];
      CPDFAesCryptEcb(&aes, 1, block, block);
      std::memcpy(chain, block, 16);
    }
    PDFSecureZero(&aes, sizeof aes);

    // As 256 leaves 1 when divided by 3, the byte sum has the same remainder as the 16 bytes read
    // as one big number.
    uint32_t sum = 0;
    for (int i = 0; i < 16; ++i) sum += work[i];
    switch (sum % 3) {
      case 0: {
        Sha256_Update(&sha256, work, eLength);
        Sha256_Final(&sha256, k);
        kLength = 32;
        break;
      }
      case 1: {
        Sha512Context sha;
        Sha384_Init(&sha);
        Sha384_Update(&sha, work, eLength);
        Sha384_Final(&sha, k);
        kLength = 48;
        break;
      }
      default: {
        Sha512Context sha;
        Sha512_Init(&sha);
        Sha512_Update(&sha, work, eLength);
        Sha512_Final(&sha, k);
        kLength = 64;
        break;
      }
    }
    last = work[eLength - 1];
    ++rounds;
  }
  PDFSecureZero(work, sizeof work);
  if (result == 1) std::memcpy(out, k, 32);
  PDFSecureZero(k, sizeof k);
  PDFSecureZero(&sha256, sizeof sha256);
  return result;
}
