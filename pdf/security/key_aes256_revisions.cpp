// File key and password checks of revisions 5 and 6 (AES-256 documents).
#include <cstring>

#include "pdf/result_codes.h"
#include "pdf/security/aes_second.h"
#include "pdf/security/aes_table.h"
#include "pdf/security/key_derivation.h"
#include "pdf/security/secure_zero.h"
#include "pdf/security/sha2.h"

namespace {

// SHA-256 of the candidate, 8 salt bytes and, when given, 48 bytes of U.
void Sha256Check(const uint8_t* candidate, uint32_t length, const uint8_t* salt, const uint8_t* u48,
                 uint8_t out[32]) {
  Sha256Context sha;
  Sha256_Init(&sha);
  if (length > 0) Sha256_Update(&sha, candidate, length);
  Sha256_Update(&sha, salt, 8);
  if (u48) Sha256_Update(&sha, u48, 48);
  Sha256_Final(&sha, out);
}

// Revision 5: CBC decryption of the 32-byte encrypted key under the
// intermediate key, zero IV, no padding, with the constant-table AES.
bool DecryptKeyR5(const uint8_t key[32], const uint8_t encrypted[32], uint8_t out[32]) {
  AESTableContext ctx;
  if (aes_dec_key(key, 32, &ctx) != 1) return false;
  uint8_t chain[16] = {};
  for (int b = 0; b < 2; ++b) {
    uint8_t plain[16];
    aes_dec_blk(encrypted + 16 * b, plain, &ctx);
    for (int i = 0; i < 16; ++i) out[16 * b + i] = static_cast<uint8_t>(plain[i] ^ chain[i]);
    std::memcpy(chain, encrypted + 16 * b, 16);
    PDFSecureZero(plain, sizeof plain);
  }
  PDFSecureZero(&ctx, sizeof ctx);
  return true;
}

// Revision 6: the same with the second AES set.
bool DecryptKeyR6(const uint8_t key[32], const uint8_t encrypted[32], uint8_t out[32]) {
  AESSecondContext ctx;
  if (CPDFAesSetkeyDec(&ctx, key, 256) != 0) return false;
  uint8_t iv[16] = {};
  const bool ok = CPDFAesCryptCbc(&ctx, 0, 32, iv, encrypted, out) == 0;
  PDFSecureZero(&ctx, sizeof ctx);
  return ok;
}

using HashFn = int32_t (*)(const uint8_t* candidate, uint32_t length, const uint8_t* salt, const uint8_t* u48,
                           uint8_t out[32]);

int32_t HashR5(const uint8_t* candidate, uint32_t length, const uint8_t* salt, const uint8_t* u48, uint8_t out[32]) {
  Sha256Check(candidate, length, salt, u48, out);
  return 1;
}

int32_t HashR6(const uint8_t* candidate, uint32_t length, const uint8_t* salt, const uint8_t* u48, uint8_t out[32]) {
  return CPDFComputeHardenedHashR6(salt, u48, candidate, length, out);
}

// Owner check against O, then user check against U; the matching one gives
// the intermediate key that decrypts OE or UE into the file key.
int32_t MakeKeyAes256(PDFSecurity* security, const PDFKeyInputs* in, const uint8_t* candidate, uint32_t length,
                      HashFn hash, bool (*decrypt)(const uint8_t*, const uint8_t*, uint8_t*)) {
  if (candidate == nullptr && length > 0) return 0;
  if (length > kPDFMaxPasswordBytes) length = kPDFMaxPasswordBytes;
  uint8_t h[32];
  const uint8_t* encrypted = nullptr;
  uint8_t intermediate[32];
  if (hash(candidate, length, in->pO + 32, in->pU, h) == 1 && std::memcmp(h, in->pO, 32) == 0) {
    if (hash(candidate, length, in->pO + 40, in->pU, intermediate) == 1) encrypted = in->pOE;
  } else if (hash(candidate, length, in->pU + 32, nullptr, h) == 1 && std::memcmp(h, in->pU, 32) == 0) {
    if (hash(candidate, length, in->pU + 40, nullptr, intermediate) == 1) encrypted = in->pUE;
  }
  PDFSecureZero(h, sizeof h);
  int32_t result = PDF_MALFORMED;
  if (encrypted != nullptr && decrypt(intermediate, encrypted, security->abFileKey)) result = 1;
  PDFSecureZero(intermediate, sizeof intermediate);
  return result;
}

}  // namespace

int32_t CPDFMakeDecryptKey_R5(PDFSecurity* security, const PDFKeyInputs* in, const uint8_t* candidate,
                              uint32_t candidateLength) {
  return MakeKeyAes256(security, in, candidate, candidateLength, HashR5, DecryptKeyR5);
}

int32_t CPDFMakeDecryptKey_R6(PDFSecurity* security, const PDFKeyInputs* in, const uint8_t* candidate,
                              uint32_t candidateLength) {
  return MakeKeyAes256(security, in, candidate, candidateLength, HashR6, DecryptKeyR6);
}
