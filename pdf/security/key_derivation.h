// Password checks and file-key derivations of the standard security handler,
// revisions 2 to 6. Used by CPDFInitEncryptInfo; exposed for the tests.
#pragma once

#include <cstdint>

#include "pdf/security/security_handler.h"

// The /Encrypt values the derivations read, already checked for length:
// O and U hold at least 32 bytes (revisions 2 to 4) or 48 bytes (5 and 6),
// OE and UE at least 32 bytes (5 and 6; null otherwise).
struct PDFKeyInputs {
  const uint8_t* pO;
  const uint8_t* pU;
  const uint8_t* pOE;
  const uint8_t* pUE;
  const uint8_t* pDocID;
  uint32_t nDocIDLen;
  int32_t nP;
};

constexpr uint32_t kPDFMaxPasswordBytes = 127;

// Tries the empty password, then pszHostPassword when it is not empty.
// 1 when one is accepted (the key is then in abFileKey), -4 otherwise.
int32_t CPDFValidatePassword(PDFSecurity* security, const PDFKeyInputs* in, const char* pszHostPassword);

// Tries one candidate by nCryptMethod; for revisions 2 to 4 first as the owner
// password, then as the user password. 1 accepted, -4 refused.
int32_t CPDFMakeDecryptKey(PDFSecurity* security, const PDFKeyInputs* in, const uint8_t* candidate,
                           uint32_t candidateLength);

// Takes the candidate as the owner password and writes the 32-byte user
// password it unlocks. 1, or -4 when nCryptMethod is not 2, 3 or 4.
int32_t CPDFConvertToUserPassword(const PDFSecurity* security, const PDFKeyInputs* in, const uint8_t* candidate,
                                  uint32_t candidateLength, uint8_t out[32]);

// Checks the candidate as the user password (revisions 2 to 4); 1 and the file
// key in abFileKey, or -4.
int32_t CPDFMakeDecryptKey_R234(PDFSecurity* security, const PDFKeyInputs* in, const uint8_t* candidate,
                                uint32_t candidateLength);

// Revision 5 and 6 checks, owner password first; 1 and the 32-byte file key,
// or -4.
int32_t CPDFMakeDecryptKey_R5(PDFSecurity* security, const PDFKeyInputs* in, const uint8_t* candidate,
                              uint32_t candidateLength);
int32_t CPDFMakeDecryptKey_R6(PDFSecurity* security, const PDFKeyInputs* in, const uint8_t* candidate,
                              uint32_t candidateLength);

// The revision-6 hardened hash of password (cut to 127 bytes), the 8-byte
// salt and, when u48 is not null, the 48 bytes of U. 1, or -4 when the AES
// key set-up fails.
int32_t CPDFComputeHardenedHashR6(const uint8_t salt[8], const uint8_t* u48, const uint8_t* password,
                                  uint32_t passwordLength, uint8_t out[32]);
