// File key and password checks of revisions 2 to 4 (MD5 and RC4).
#include <cstring>

#include "pdf/result_codes.h"
#include "pdf/security/key_derivation.h"
#include "pdf/security/md5.h"
#include "pdf/security/rc4.h"
#include "pdf/security/secure_zero.h"

namespace {

// Besides filling short passwords, this is the plaintext that U must decrypt to in revision 2 and
// the start of the MD5 input behind U in revisions 3 and 4.
constexpr uint8_t kPasswordPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                          0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                          0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// The candidate's first 32 bytes, completed with the padding string.
void PadPassword(const uint8_t* candidate, uint32_t length, uint8_t out[32]) {
  // A 5-byte password is followed by the first 27 padding bytes, an empty one becomes the whole
  // padding string, and one of 32 bytes or more gets none.
  const uint32_t n = length < 32 ? length : 32;
  if (n > 0) std::memcpy(out, candidate, n);
  std::memcpy(out + n, kPasswordPadding, 32 - n);
}

// Key length n used by the RC4 steps: 5 for revision 2, nKeyBytes otherwise.
int32_t Rc4KeyBytes(const PDFSecurity* security) { return security->nCryptMethod == 2 ? 5 : security->nKeyBytes; }

// RC4 over 32 bytes 20 times, with the key XORed with 19 down to 0.
void Rc4TwentyRounds(const uint8_t* key, int32_t n, uint8_t data[32]) {
  uint8_t k[16];
  RC4State st;
  for (int i = 19; i >= 0; --i) {
    for (int32_t j = 0; j < n; ++j) k[j] = static_cast<uint8_t>(key[j] ^ i);
    // The state is prepared anew in each pass, since RC4 changes it while producing the keystream.
    // Callers must keep n within 1 to 16, the size of k.
    CPDFprepare_key(k, n, &st);
    CPDFarc4(data, 32, &st, data);
  }
  PDFSecureZero(k, sizeof k);
  PDFSecureZero(&st, sizeof st);
}

}  // namespace

// RC4 is its own inverse, so running it over O with the owner key gives back the padded user
// password. Nothing here tells a right candidate from a wrong one: both return 1, and the result
// must still pass CPDFMakeDecryptKey_R234.
int32_t CPDFConvertToUserPassword(const PDFSecurity* security, const PDFKeyInputs* in, const uint8_t* candidate,
                                  uint32_t candidateLength, uint8_t out[32]) {
  const int32_t method = security->nCryptMethod;
  if (method < 2 || method > 4) return PDF_MALFORMED;
  const int32_t n = Rc4KeyBytes(security);
  if (n < 1 || n > 16) return PDF_MALFORMED;
  uint8_t padded[32];
  uint8_t digest[16];
  PadPassword(candidate, candidateLength, padded);
  MD5Context md5;
  CPDFMD5Init(&md5);
  CPDFMD5Update(&md5, padded, 32);
  CPDFMD5Final(digest, &md5);
  if (method >= 3) {
    for (int i = 0; i < 50; ++i) {
      CPDFMD5Init(&md5);
      // The owner key rehashes all 16 digest bytes, whereas the file key loop in
      // CPDFMakeDecryptKey_R234 rehashes just the first n.
      CPDFMD5Update(&md5, digest, 16);
      CPDFMD5Final(digest, &md5);
    }
  }
  std::memcpy(out, in->pO, 32);
  if (method == 2) {
    RC4State st;
    CPDFprepare_key(digest, n, &st);
    CPDFarc4(out, 32, &st, out);
    PDFSecureZero(&st, sizeof st);
  } else {
    Rc4TwentyRounds(digest, n, out);
  }
  PDFSecureZero(padded, sizeof padded);
  PDFSecureZero(digest, sizeof digest);
  return 1;
}

int32_t CPDFMakeDecryptKey_R234(PDFSecurity* security, const PDFKeyInputs* in, const uint8_t* candidate,
                                uint32_t candidateLength) {
  if (candidate == nullptr && candidateLength > 0) return 0;
  const int32_t method = security->nCryptMethod;
  const int32_t n = Rc4KeyBytes(security);
  if (method < 2 || method > 4 || n < 1 || n > 16) return PDF_MALFORMED;

  uint8_t padded[32];
  uint8_t digest[16];
  PadPassword(candidate, candidateLength, padded);
  uint8_t p[4];
  // The shifts fix the byte order as low byte first on any host: nP = -4 gives FC FF FF FF.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(static_cast<uint32_t>(in->nP) >> (8 * i));
  MD5Context md5;
  CPDFMD5Init(&md5);
  // MD5 depends on the order of its input, so padded password, O, P, document ID and the metadata
  // marker must stay in this sequence.
  CPDFMD5Update(&md5, padded, 32);
  CPDFMD5Update(&md5, in->pO, 32);
  CPDFMD5Update(&md5, p, 4);
  if (in->nDocIDLen > 0) CPDFMD5Update(&md5, in->pDocID, in->nDocIDLen);
  if (method >= 4 && !security->bEncryptMetadata) {
    static const uint8_t kNoMetadata[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    CPDFMD5Update(&md5, kNoMetadata, 4);
  }
  CPDFMD5Final(digest, &md5);
  PDFSecureZero(padded, sizeof padded);

  uint8_t check[32];
  std::memcpy(check, in->pU, 32);
  bool accepted;
  if (method == 2) {
    RC4State st;
    // Revision 2 is checked by decrypting U with the 5-byte key, and all 32 bytes must equal the
    // padding string.
    CPDFprepare_key(digest, 5, &st);
    CPDFarc4(check, 32, &st, check);
    PDFSecureZero(&st, sizeof st);
    accepted = std::memcmp(check, kPasswordPadding, 32) == 0;
  } else {
    for (int i = 0; i < 50; ++i) {
      CPDFMD5Init(&md5);
      CPDFMD5Update(&md5, digest, static_cast<uint32_t>(n));
      CPDFMD5Final(digest, &md5);
    }
    uint8_t expected[16];
    // CPDFMD5Final leaves the context zeroed, so it must be initialised again before each new
    // digest.
    CPDFMD5Init(&md5);
    CPDFMD5Update(&md5, kPasswordPadding, 32);
    if (in->nDocIDLen > 0) CPDFMD5Update(&md5, in->pDocID, in->nDocIDLen);
    CPDFMD5Final(expected, &md5);
    Rc4TwentyRounds(digest, n, check);
    // Revisions 3 and 4 compare the first 16 bytes, the length of an MD5 digest, and the other
    // half of U plays no part in the decision.
    accepted = std::memcmp(check, expected, 16) == 0;
  }
  PDFSecureZero(check, sizeof check);
  if (accepted) {
    // The key field is written on acceptance alone, so a refused candidate leaves it as it was.
    // Clearing it first keeps the end of a longer earlier key from staying behind a 5-byte one.
    std::memset(security->abFileKey, 0, sizeof security->abFileKey);
    std::memcpy(security->abFileKey, digest, method == 2 ? 5 : 16);
  }
  PDFSecureZero(digest, sizeof digest);
  return accepted ? 1 : PDF_MALFORMED;
}
