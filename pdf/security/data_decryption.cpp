// Decryption of strings and streams with the per-object key.
#include <cstring>

#include "pdf/result_codes.h"
#include "pdf/security/aes_table.h"
#include "pdf/security/md5.h"
#include "pdf/security/rc4.h"
#include "pdf/security/secure_zero.h"
#include "pdf/security/security_handler.h"

namespace {

// MD5 of the file key, the object and generation numbers and, for AES-128,
// "sAlT"; returns the object key length.
uint32_t ObjectKey(const PDFSecurity* security, uint32_t objectNumber, uint32_t generation, bool aes,
                   uint8_t key[16]) {
  const uint32_t n = security->nCryptMethod == 2 ? 5 : static_cast<uint32_t>(security->nKeyBytes);
  // Room for the longest case. KeyBytesRc4Revisions refuses keys above 16 bytes, and the 32-byte
  // key of revisions 5 and 6 does not come through here, because DecryptWith uses it directly.
  uint8_t material[16 + 5 + 4];
  std::memcpy(material, security->abFileKey, n);
  // Low three bytes of the object number, then the low two of the generation, lowest byte first:
  // object 300, generation 0 adds 2C 01 00 00 00.
  material[n] = static_cast<uint8_t>(objectNumber);
  material[n + 1] = static_cast<uint8_t>(objectNumber >> 8);
  material[n + 2] = static_cast<uint8_t>(objectNumber >> 16);
  material[n + 3] = static_cast<uint8_t>(generation);
  material[n + 4] = static_cast<uint8_t>(generation >> 8);
  uint32_t used = n + 5;
  if (aes) {
    std::memcpy(material + used, "sAlT", 4);
    used += 4;
  }
  MD5Context md5;
  CPDFMD5Init(&md5);
  CPDFMD5Update(&md5, material, used);
  CPDFMD5Final(key, &md5);
  // The buffer begins with the file key, so it is wiped before its stack space is reused.
  PDFSecureZero(material, sizeof material);
  const uint32_t length = n + (aes ? 9 : 5);
  // MD5 yields 16 bytes, so a longer sum is cut: with RC4 a 5-byte file key gives 10 bytes, and a
  // 16-byte one gives 16 instead of 21.
  return length < 16 ? length : 16;
}

// AES-CBC data: a 16-byte IV, then whole blocks; the plaintext goes to the
// start of the buffer. Anything else empties the data.
int32_t DecryptAes(const uint8_t* key, uint32_t keyLength, uint8_t* data, uint32_t* length) {
  const uint32_t total = *length;
  // 32 is the IV plus one block; padding adds at least one byte, so even empty text fills a block.
  if (total < 32 || (total - 16) % 16 != 0) {
    *length = 0;
    return PDF_MALFORMED;
  }
  uint8_t* out = data;
  uint32_t outLength = total - 16;
  if (CPDFAESCBCDecrypt(data, 16, key, keyLength, data + 16, total - 16, &out, &outLength) != 1) {
    *length = 0;
    return PDF_MALFORMED;
  }
  *length = outLength;
  return 1;
}

int32_t DecryptWith(const PDFSecurity* security, int32_t cipher, uint8_t* data, uint32_t* length,
                    uint32_t objectNumber, uint32_t generation) {
  if (data == nullptr && *length > 0) return PDF_MALFORMED;
  uint8_t key[16];
  int32_t result;
  switch (cipher) {
    case kPDFCipherRC4: {
      const uint32_t keyLength = ObjectKey(security, objectNumber, generation, false, key);
      RC4State st;
      CPDFprepare_key(key, static_cast<int32_t>(keyLength), &st);
      CPDFarc4(data, *length, &st, data);
      PDFSecureZero(&st, sizeof st);
      result = 1;
      break;
    }
    case kPDFCipherAES128: {
      const uint32_t keyLength = ObjectKey(security, objectNumber, generation, true, key);
      result = DecryptAes(key, keyLength, data, length);
      break;
    }
    case kPDFCipherAES256:
      // AES-256 uses the file key as it stands for each object, so key stays unset and leaves
      // nothing to wipe.
      return DecryptAes(security->abFileKey, 32, data, length);
    default:
      // Identity ends here, with data and length untouched.
      return PDF_NOT_FOUND;
  }
  PDFSecureZero(key, sizeof key);
  return result;
}

}  // namespace

int32_t PDFDecryptString(const PDFSecurity* security, uint8_t* data, uint32_t* length, uint32_t objectNumber,
                          uint32_t generation) {
  // bDecrypt is 0 after a refusal and also when the document opened without a key; the data then
  // stays as it is.
  if (security == nullptr || length == nullptr || !security->bDecrypt) return PDF_NOT_FOUND;
  return DecryptWith(security, security->nStringCipher, data, length, objectNumber, generation);
}

int32_t PDFDecryptStream(const PDFSecurity* security, uint8_t* data, uint32_t* length, uint32_t objectNumber,
                          uint32_t generation, int32_t streamKind, const char* pszCryptFilter) {
  if (security == nullptr || length == nullptr || !security->bDecrypt) return PDF_NOT_FOUND;
  if (streamKind == kPDFStreamXRef) return PDF_NOT_FOUND;
  // Comes before the filter lookup, so metadata left in the clear stays untouched even when the
  // stream names a filter of its own.
  if (streamKind == kPDFStreamMetadata && !security->bEncryptMetadata) return PDF_NOT_FOUND;
  int32_t cipher = security->nStreamCipher;
  if (pszCryptFilter != nullptr) {
    const char* name = pszCryptFilter[0] == '/' ? pszCryptFilter + 1 : pszCryptFilter;
    if (std::strcmp(name, "Identity") == 0) return PDF_NOT_FOUND;
    // A filter named by the stream replaces the default cipher. The -1 remains when the name is
    // not among those kept at opening; the data is then emptied rather than handed back still
    // encrypted.
    cipher = -1;
    for (uint32_t i = 0; i < security->nFilters; ++i) {
      if (std::strcmp(security->aFilters[i].szName, name) == 0) cipher = security->aFilters[i].nCipher;
    }
    if (cipher < 0) {
      *length = 0;
      return PDF_MALFORMED;
    }
  }
  return DecryptWith(security, cipher, data, length, objectNumber, generation);
}
