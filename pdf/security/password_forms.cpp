// Password forms: UTF-8 to PDFDocEncoding, and SASLprep through libidn's
// stringprep profile.
#include "pdf/security/password_forms.h"

#include <stringprep.h>

#include <cstdlib>
#include <cstring>

#include "pdf/base/pdfdoc_encoding.h"
#include "pdf/security/secure_zero.h"

namespace {

// One UTF-8 character at *p; false on a malformed, overlong or surrogate form.
bool NextUtf8(const unsigned char*& p, uint32_t* unicode) {
  // The high bits of the first byte give the number of bytes to follow, and p moves on success
  // alone.
  const unsigned char c = *p;
  int extra;
  uint32_t value;
  if (c < 0x80) {
    *unicode = c;
    ++p;
    return true;
  }
  if ((c & 0xE0) == 0xC0) {
    extra = 1;
    value = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2;
    value = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3;
    value = c & 0x07;
  } else {
    return false;
  }
  for (int i = 1; i <= extra; ++i) {
    // The terminating zero is not a continuation byte, so a character cut off by the end of the
    // text is refused before anything beyond it is read.
    if ((p[i] & 0xC0) != 0x80) return false;
    // Each further byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
    value = (value << 6) | (p[i] & 0x3F);
  }
  static const uint32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
  // The minimum for each length refuses overlong forms, such as C0 AF for 0x2F.
  if (value < kMinimum[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *unicode = value;
  p += extra + 1;
  return true;
}

bool SameAsText(const char* text, const PDFPasswordForm& form) {
  return std::strlen(text) == form.nLength && std::memcmp(text, form.abBytes, form.nLength) == 0;
}

}  // namespace

bool PDFPasswordToPDFDoc(const char* text, PDFPasswordForm* out) {
  out->nLength = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  // The limit counts encoded bytes, one per character, so the UTF-8 text read may be longer than
  // 127 bytes.
  while (*p != 0 && out->nLength < kPDFMaxPasswordBytes) {
    uint32_t unicode = 0;
    uint8_t code = 0;
    if (!NextUtf8(p, &unicode) || !PDFDocEncodingFromUnicode(unicode, &code)) {
      PDFSecureZero(out, sizeof *out);
      return false;
    }
    out->abBytes[out->nLength++] = code;
  }
  out->abBytes[out->nLength] = 0;
  // Unchanged text counts as no conversion, because the caller has already tried those bytes.
  if (SameAsText(text, *out)) {
    PDFSecureZero(out, sizeof *out);
    return false;
  }
  return true;
}

bool PDFPasswordToSASLprep(const char* text, PDFPasswordForm* out) {
  out->nLength = 0;
  char* prepared = nullptr;
  // The flag makes libidn refuse code points that its Unicode tables leave unassigned. On success
  // the library allocates the result, and this function must free it.
  if (stringprep_profile(text, &prepared, "SASLprep", STRINGPREP_NO_UNASSIGNED) != STRINGPREP_OK ||
      prepared == nullptr) {
    std::free(prepared);
    return false;
  }
  const size_t n = std::strlen(prepared);
  out->nLength = static_cast<uint32_t>(n < kPDFMaxPasswordBytes ? n : kPDFMaxPasswordBytes);
  std::memcpy(out->abBytes, prepared, out->nLength);
  out->abBytes[out->nLength] = 0;
  // The wipe has to come before the free, or the prepared password would stay in released heap
  // memory.
  PDFSecureZero(prepared, n);
  std::free(prepared);
  if (SameAsText(text, *out)) {
    PDFSecureZero(out, sizeof *out);
    return false;
  }
  return true;
}
