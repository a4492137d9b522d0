// The password candidates and the trials made for each of them.
#include <cstring>

#include "pdf/result_codes.h"
#include "pdf/security/key_derivation.h"
#include "pdf/security/password_forms.h"
#include "pdf/security/secure_zero.h"

int32_t CPDFMakeDecryptKey(PDFSecurity* security, const PDFKeyInputs* in, const uint8_t* candidate,
                           uint32_t candidateLength) {
  switch (security->nCryptMethod) {
    case 2:
    case 3:
    case 4: {
      uint8_t user[32];
      int32_t result = PDF_MALFORMED;
      if (CPDFConvertToUserPassword(security, in, candidate, candidateLength, user) == 1) {
        // The recovered password already has 32 bytes, so PadPassword takes it over unchanged.
        result = CPDFMakeDecryptKey_R234(security, in, user, 32);
      }
      PDFSecureZero(user, sizeof user);
      if (result == 1) return 1;
      // The same bytes are now tried as the user password. Any result other than 1, including the
      // 0 for a null candidate with a length, becomes -4.
      return CPDFMakeDecryptKey_R234(security, in, candidate, candidateLength) == 1 ? 1 : PDF_MALFORMED;
    }
    case 5:
      return CPDFMakeDecryptKey_R5(security, in, candidate, candidateLength) == 1 ? 1 : PDF_MALFORMED;
    case 6:
      return CPDFMakeDecryptKey_R6(security, in, candidate, candidateLength) == 1 ? 1 : PDF_MALFORMED;
    default:
      return PDF_MALFORMED;
  }
}

int32_t CPDFValidatePassword(PDFSecurity* security, const PDFKeyInputs* in, const char* pszHostPassword) {
  static const uint8_t kEmpty[1] = {0};
  // A document that opens with the empty password is accepted here without looking at the host
  // password.
  if (CPDFMakeDecryptKey(security, in, kEmpty, 0) == 1) return 1;
  if (pszHostPassword == nullptr || pszHostPassword[0] == 0) return PDF_MALFORMED;
  PDFPasswordForm form{};
  while (form.nLength < kPDFMaxPasswordBytes && pszHostPassword[form.nLength] != 0) {
    form.abBytes[form.nLength] = static_cast<uint8_t>(pszHostPassword[form.nLength]);
    ++form.nLength;
  }
  int32_t result = CPDFMakeDecryptKey(security, in, form.abBytes, form.nLength);
  // The bytes as given first; then, for a UTF-8 password, the form the
  // revision hashes.
  if (result != 1) {
    // Both converters start again from the host text, not from the bytes in form, and return false
    // when they fail or yield the text unchanged, which spares a repeated trial. For revisions 2
    // to 4, "é" is tried first as C3 A9 and then as the single byte E9.
    const bool converted = security->nCryptMethod >= 5 ? PDFPasswordToSASLprep(pszHostPassword, &form)
                                                       : PDFPasswordToPDFDoc(pszHostPassword, &form);
    if (converted) result = CPDFMakeDecryptKey(security, in, form.abBytes, form.nLength);
  }
  PDFSecureZero(&form, sizeof form);
  return result == 1 ? 1 : PDF_MALFORMED;
}
