// Reading the encryption dictionary: validation, key length, crypt filters,
// then the password trials.
#include <cstring>

#include "pdf/security/key_derivation.h"
#include "pdf/security/secure_zero.h"
#include "pdf/security/security_handler.h"

namespace {

constexpr uint32_t kMaxDocIDBytes = 500;

const char* Bare(const char* name) { return (name != nullptr && name[0] == '/') ? name + 1 : name; }

bool NameIs(const PDFNameValue& value, const char* expected) {
  return value.nState == kPDFValueGiven && value.pszName != nullptr && std::strcmp(Bare(value.pszName), expected) == 0;
}

int32_t Refuse(PDFSecurity* security) {
  PDFSecureZero(security, sizeof *security);
  security->bEncryptionRefused = 1;
  security->bEncryptMetadata = 1;
  return kPDFErrorEncryption;
}

bool HasBytes(const PDFStringValue& value, uint32_t minimum) {
  return value.nState == kPDFValueGiven && value.pData != nullptr && value.nLength >= minimum;
}

// Cipher of one /CF entry, by its /CFM and the revision; kPDFCipherUnusable when the pair
// cannot work (an AES-256 filter needs the revision-5/6 key, the others a
// key derived with MD5).
int32_t CipherForFilter(const PDFCryptFilterValues& filter, int32_t revision) {
  if (NameIs(filter.cfm, "None")) return kPDFCipherIdentity;
  if (revision == 4) {
    if (NameIs(filter.cfm, "V2")) return kPDFCipherRC4;
    if (NameIs(filter.cfm, "AESV3")) return kPDFCipherUnusable;
    return kPDFCipherAES128;
  }
  if (NameIs(filter.cfm, "V2") || NameIs(filter.cfm, "AESV2")) return kPDFCipherUnusable;
  return kPDFCipherAES256;
}

struct FilterChoice {
  int32_t nCipher;
  const PDFCryptFilterValues* pValues;  // null for Identity
};

// Resolves /StmF or /StrF: absent means Identity. false when the name is not
// usable (wrong type or not defined in /CF).
bool ResolveFilter(const PDFEncryptDict* dict, const PDFNameValue& name, int32_t revision, FilterChoice* out) {
  out->nCipher = kPDFCipherIdentity;
  out->pValues = nullptr;
  if (name.nState == kPDFValueAbsent || NameIs(name, "Identity")) return true;
  if (name.nState != kPDFValueGiven || name.pszName == nullptr) return false;
  const char* wanted = Bare(name.pszName);
  for (uint32_t i = 0; i < dict->nCryptFilters; ++i) {
    const PDFCryptFilterValues& f = dict->pCryptFilters[i];
    if (f.pszName != nullptr && std::strcmp(Bare(f.pszName), wanted) == 0) {
      out->nCipher = CipherForFilter(f, revision);
      out->pValues = &f;
      return out->nCipher != kPDFCipherUnusable;
    }
  }
  return false;
}

// Keeps the named filters for streams that carry their own /Crypt filter.
bool KeepNamedFilters(PDFSecurity* security, const PDFEncryptDict* dict, int32_t revision) {
  if (dict->nCryptFilters > 0 && dict->pCryptFilters == nullptr) return false;
  for (uint32_t i = 0; i < dict->nCryptFilters && security->nFilters < kPDFMaxCryptFilters; ++i) {
    const PDFCryptFilterValues& f = dict->pCryptFilters[i];
    if (f.pszName == nullptr) continue;
    const char* name = Bare(f.pszName);
    const size_t len = std::strlen(name);
    const int32_t cipher = CipherForFilter(f, revision);
    if (len == 0 || len >= kPDFMaxFilterName || cipher == kPDFCipherUnusable || std::strcmp(name, "Identity") == 0) continue;
    PDFCryptFilter& kept = security->aFilters[security->nFilters++];
    std::memcpy(kept.szName, name, len + 1);
    kept.nCipher = cipher;
  }
  return true;
}

// A filter in use whose key is needed when the document opens.
bool NeedsKeyAtOpen(const FilterChoice& choice) {
  if (choice.nCipher == kPDFCipherIdentity) return false;
  return !(choice.pValues != nullptr && NameIs(choice.pValues->authEvent, "EFOpen"));
}

// Key length in bytes for revisions 3 and 4; 0 when the value is unusable.
int32_t KeyBytesRc4Revisions(const PDFEncryptDict* dict, const FilterChoice& stm, const FilterChoice& str) {
  int64_t bits;
  if (dict->length.nState == kPDFValueGiven) {
    bits = dict->length.nValue;
  } else if (dict->length.nState == kPDFValueWrongType) {
    return 0;
  } else {
    // No top-level /Length: the crypt filter's own, which writers give in
    // bytes (16) or in bits (128).
    const PDFCryptFilterValues* f = stm.pValues ? stm.pValues : str.pValues;
    if (f == nullptr || f->length.nState != kPDFValueGiven) return 5;
    bits = f->length.nValue < 40 ? f->length.nValue * 8 : f->length.nValue;
  }
  if (bits % 8 != 0) return 5;
  const int64_t bytes = bits / 8;
  return (bytes >= 1 && bytes <= 16) ? static_cast<int32_t>(bytes) : 0;
}

}  // namespace

int32_t CPDFInitEncryptInfo(PDFSecurity* security, const PDFEncryptDict* dict, const char* pszHostPassword) {
  PDFSecureZero(security, sizeof *security);
  security->bEncryptMetadata = 1;
  if (dict == nullptr) return Refuse(security);
  if (!NameIs(dict->filter, "Standard")) return Refuse(security);
  if (dict->r.nState != kPDFValueGiven || dict->r.nValue < 2 || dict->r.nValue > 6) return Refuse(security);
  const int32_t revision = static_cast<int32_t>(dict->r.nValue);
  security->nCryptMethod = revision;

  const bool aes256 = revision >= 5;
  // Revisions 2 to 4 hash /O whole and check /U's first 16 bytes (all 32 for
  // revision 2); a shorter value is completed with zeros, as other readers do.
  // Revisions 5 and 6 need the hash and both salts of each.
  const uint32_t uBytes = aes256 ? 48 : (revision == 2 ? 32 : 16);
  const uint32_t oBytes = aes256 ? 48 : 1;
  if (!HasBytes(dict->o, oBytes) || !HasBytes(dict->u, uBytes)) return Refuse(security);
  if (aes256 && (!HasBytes(dict->oe, 32) || !HasBytes(dict->ue, 32))) return Refuse(security);
  if (dict->p.nState != kPDFValueGiven) return Refuse(security);

  uint8_t paddedO[32] = {};
  uint8_t paddedU[32] = {};
  PDFKeyInputs in{};
  in.pO = dict->o.pData;
  in.pU = dict->u.pData;
  if (!aes256) {
    std::memcpy(paddedO, dict->o.pData, dict->o.nLength < 32 ? dict->o.nLength : 32);
    std::memcpy(paddedU, dict->u.pData, dict->u.nLength < 32 ? dict->u.nLength : 32);
    in.pO = paddedO;
    in.pU = paddedU;
  }
  in.pOE = aes256 ? dict->oe.pData : nullptr;
  in.pUE = aes256 ? dict->ue.pData : nullptr;
  in.nP = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(dict->p.nValue) & 0xFFFFFFFFu));
  if (dict->docID.nState == kPDFValueGiven && dict->docID.pData != nullptr) {
    in.pDocID = dict->docID.pData;
    in.nDocIDLen = dict->docID.nLength < kMaxDocIDBytes ? dict->docID.nLength : kMaxDocIDBytes;
  }

  FilterChoice stm{kPDFCipherRC4, nullptr};
  FilterChoice str{kPDFCipherRC4, nullptr};
  if (revision >= 4) {
    if (dict->encryptMetadata.nState == kPDFValueGiven && !dict->encryptMetadata.bValue) {
      security->bEncryptMetadata = 0;
    }
    if (!ResolveFilter(dict, dict->stmF, revision, &stm) || !ResolveFilter(dict, dict->strF, revision, &str)) {
      return Refuse(security);
    }
    if (!KeepNamedFilters(security, dict, revision)) return Refuse(security);
  }
  security->nStreamCipher = stm.nCipher;
  security->nStringCipher = str.nCipher;

  if (revision == 2) {
    security->nKeyBytes = 5;
  } else if (aes256) {
    security->nKeyBytes = 32;
  } else {
    security->nKeyBytes = KeyBytesRc4Revisions(dict, stm, str);
    if (security->nKeyBytes == 0) return Refuse(security);
  }

  if (revision >= 4 && !NeedsKeyAtOpen(stm) && !NeedsKeyAtOpen(str)) {
    // Strings and streams are in the clear (Identity filters), or their key
    // is asked for only when embedded files are opened: no password needed.
    return 1;
  }

  if (CPDFValidatePassword(security, &in, pszHostPassword) != 1) return Refuse(security);
  security->bDecrypt = 1;
  return 1;
}

void PDFClearSecurity(PDFSecurity* security) {
  PDFSecureZero(security, sizeof *security);
}
