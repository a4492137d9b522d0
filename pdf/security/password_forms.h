// The byte forms a host's password is tried in: as given, then the form the
// revision hashes (PDFDocEncoding for revisions 2 to 4, SASLprep for 5 and 6)
// when the host's text is UTF-8 that differs from it.
#pragma once
#include <cstdint>

#include "pdf/security/key_derivation.h"

struct PDFPasswordForm {
  uint8_t abBytes[kPDFMaxPasswordBytes + 1];
  uint32_t nLength;
};

// The UTF-8 text in PDFDocEncoding; false when it is not UTF-8, holds a
// character PDFDocEncoding lacks, or equals the text's own bytes.
bool PDFPasswordToPDFDoc(const char* text, PDFPasswordForm* out);

// The UTF-8 text prepared by the SASLprep profile (RFC 4013), cut to the
// password limit; false when the profile refuses it or it equals the text.
bool PDFPasswordToSASLprep(const char* text, PDFPasswordForm* out);
