/*
 * Holds names in a buffer that starts inline and moves to the heap, and copies, measures, converts
 * and formats 8-bit and UTF-16 text. The cursor copies run the plain bounded copies, then work out
 * from the count where the cursor goes; both integer formatters share one digit routine.
 * Conversions that need the C library go through wchar_t, whose width need not be 16 bits. Copies
 * that take no size rely on a terminated source and enough room at the destination.
 */
#include "vsd/data/strings.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <new>
#include <vector>

namespace plancraft {

void lstr::release() {
    if (ptr_ != inline_) delete[] ptr_;
    ptr_ = inline_;
    cap_ = sizeof inline_;
}

void lstr::reserve(size_t n) {
    if (n <= cap_) return;
    // Releasing first points the holder back at its inline buffer, so it stays valid if new
    // throws.
    release();
    ptr_ = new uint8_t[n]();
    cap_ = n;
}

// An inline buffer is part of its object, so a pointer to it cannot change hands: inline bytes are
// copied, heap blocks change owner, and each ptr_ ends at its own inline_ or at a block it owns.
void lstr::swap(lstr& other) {
    const bool mineInline = ptr_ == inline_, theirsInline = other.ptr_ == other.inline_;
    if (!mineInline && !theirsInline) {
        std::swap(ptr_, other.ptr_);
    } else if (mineInline && theirsInline) {
        uint8_t tmp[sizeof inline_];
        std::memcpy(tmp, inline_, sizeof tmp);
        std::memcpy(inline_, other.inline_, sizeof tmp);
        std::memcpy(other.inline_, tmp, sizeof tmp);
    } else if (mineInline) {
        std::memcpy(other.inline_, inline_, sizeof inline_);
        ptr_ = other.ptr_;
        other.ptr_ = other.inline_;
    } else {
        std::memcpy(inline_, other.inline_, sizeof inline_);
        other.ptr_ = ptr_;
        ptr_ = inline_;
    }
    std::swap(cap_, other.cap_);
}

uint16_t* _vsdWcsCpy(uint16_t* dst, const uint16_t* src) {
    size_t i = 0;
    do dst[i] = src[i];
    while (src[i++] != 0);
    return dst;
}

size_t _vsdWcsLen(const uint16_t* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

uint16_t* _vsdWcsCat(uint16_t* dst, const uint16_t* src) {
    _vsdWcsCpy(dst + _vsdWcsLen(dst), src);
    return dst;
}

namespace {

const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// The digits of value in radix, most significant first, into out (at least 34 bytes).
size_t FormatInt(int value, char* out, int radix) {
    if (radix < 2 || radix > 36) radix = 10;
    uint32_t mag = uint32_t(value);
    size_t n = 0;
    // Only radix 10 gets a sign; other radixes print the 32-bit two's complement, so -255 in radix
    // 16 is ffffff01. Negating as unsigned also holds for INT_MIN, whose magnitude does not fit an
    // int.
    if (value < 0 && radix == 10) {
        out[n++] = '-';
        mag = 0u - mag;
    }
    char rev[33];
    size_t k = 0;
    // Runs at least once, so 0 still gives a digit.
    do {
        rev[k++] = kDigits[mag % uint32_t(radix)];
        mag /= uint32_t(radix);
    } while (mag);
    while (k) out[n++] = rev[--k];
    out[n] = 0;
    return n;
}

}  // namespace

char* _vsdIToA(int value, char* buffer, int radix) {
    FormatInt(value, buffer, radix);
    return buffer;
}

uint16_t* _vsdIToW(int value, uint16_t* buffer, int radix) {
    char tmp[40];
    size_t n = FormatInt(value, tmp, radix);
    for (size_t i = 0; i <= n; ++i) buffer[i] = uint8_t(tmp[i]);
    return buffer;
}

size_t _vsdWcsFtime(uint16_t* dst, size_t maxSize, const wchar_t* format, const struct tm* t) {
    wchar_t scratch[258];
    size_t limit = maxSize < 258 ? maxSize : 258;
    // Without a destination the call only measures, with all of scratch to format in.
    if (!dst || maxSize == 0) limit = 258;
    // wcsftime gives 0 when the text and its terminator do not fit limit; dst then becomes an
    // empty string.
    size_t n = std::wcsftime(scratch, limit, format, t);
    if (!dst || maxSize == 0) return n;
    for (size_t i = 0; i < n; ++i) dst[i] = uint16_t(scratch[i]);
    dst[n] = 0;
    return n;
}

// dst needs length + 1 units, as mbstowcs may give length characters and the terminator follows
// them. An invalid sequence leaves dst empty and returns size_t(-1).
size_t _vsdMbsToWcs(uint16_t* dst, const char* src, size_t length) {
    std::vector<wchar_t> wide(length + 1, 0);
    size_t n = std::mbstowcs(wide.data(), src, length);
    if (n == size_t(-1)) {
        dst[0] = 0;
        return n;
    }
    for (size_t i = 0; i < n; ++i) dst[i] = uint16_t(wide[i]);
    dst[n] = 0;
    return n;
}

size_t _vsdWcsToMbs(char* dst, const uint16_t* src, size_t length) {
    size_t units = _vsdWcsLen(src);
    std::vector<wchar_t> wide(units + 1);
    for (size_t i = 0; i <= units; ++i) wide[i] = wchar_t(src[i]);
    return std::wcstombs(dst, wide.data(), length);
}

char* _vsdStrUpr(char* s) {
    // toupper is defined only for unsigned char values and EOF, hence the cast.
    for (char* p = s; *p; ++p) *p = char(std::toupper(static_cast<unsigned char>(*p)));
    return s;
}

char* _vsdStrLwr(char* s) {
    for (char* p = s; *p; ++p) *p = char(std::tolower(static_cast<unsigned char>(*p)));
    return s;
}

uint16_t* _vsdWcsUpr(uint16_t* s) {
    for (uint16_t* p = s; *p; ++p) *p = uint16_t(std::towupper(*p));
    return s;
}

uint16_t* _vsdWcsLwr(uint16_t* s) {
    for (uint16_t* p = s; *p; ++p) *p = uint16_t(std::towlower(*p));
    return s;
}

void ErrorLog(const char*) {}

const uint16_t* _wctime(const long* time) {
    // Each call overwrites the text of the one before, so a caller that keeps it must copy it.
    static uint16_t buffer[26];
    time_t t = time_t(*time);
    char text[64];
    const char* c = ctime_r(&t, text);
    buffer[0] = 0;
    if (c) {
        size_t i = 0;
        for (; i < 25 && c[i]; ++i) buffer[i] = static_cast<unsigned char>(c[i]);
        buffer[i] = 0;
    }
    return buffer;
}

size_t CopyString(const uint8_t* src, const uint8_t* srcEnd, uint8_t* dst, size_t n) {
    if (n == 0) return 0;
    size_t i = 0;
    // Both bounds are tested before src[i] is read; i + 1 < n keeps a place for the terminator.
    while (i + 1 < n && src + i < srcEnd && src[i] != 0) {
        dst[i] = src[i];
        ++i;
    }
    dst[i] = 0;
    return i;
}

size_t CopyUnicode(const uint8_t* src, const uint8_t* srcEnd, uint8_t* dst, size_t n) {
    if (n == 0) return 0;
    size_t i = 0;
    // A unit is read only when both its bytes lie before srcEnd: the 3 bytes x, 0, y give one
    // unit.
    while (i + 1 < n && srcEnd - src >= ptrdiff_t(2 * i + 2) && UnitAt(src + 2 * i) != 0) {
        dst[2 * i] = src[2 * i];
        dst[2 * i + 1] = src[2 * i + 1];
        ++i;
    }
    PutUnit(dst + 2 * i, 0);
    return i;
}

size_t CopyBytesAsString(const uint8_t** cursor, const uint8_t* end, uint8_t* dst, size_t n) {
    if (n == 0) return 0;
    size_t copied = CopyString(*cursor, end, dst, n);
    // When no terminator comes before end, copied + 1 passes it by one, so the cursor is held at
    // end.
    const uint8_t* next = *cursor + copied + 1;
    *cursor = next > end ? end : next;
    return copied;
}

size_t CopyBytesAsUnicode(const uint8_t** cursor, const uint8_t* end, uint8_t* dst, size_t n) {
    if (n == 0) return 0;
    const uint8_t* src = *cursor;
    size_t copied = CopyUnicode(src, end, dst, n);
    const uint8_t* stop = src + 2 * copied;
    // Tested first, so text of exactly n - 1 units counts as stopped by the size: "ab" with n = 3
    // leaves the cursor on the terminator, not past it.
    if (copied + 1 == n) {
        *cursor = stop;  // stopped by the size
    } else if (end - stop >= 2 && UnitAt(stop) == 0) {
        *cursor = stop + 2;  // past the terminator
    } else {
        *cursor = end;  // cut by the source's end
    }
    return copied;
}

size_t CopyFormulaDataAsString(const uint8_t* src, size_t c, uint8_t* dst, size_t n) {
    if (n == 0) return 0;
    // There is no source end here: c characters must be readable at src. Zeros before the last
    // copied character do not stop the copy, and c = 0 gives a lone terminator and the result 1.
    size_t k = n - 1 < c ? n - 1 : c;
    if (k) std::memcpy(dst, src, k);
    if (k && dst[k - 1] == 0) return k;
    dst[k] = 0;
    return k + 1;
}

size_t CopyFormulaDataAsUnicode(const uint8_t* src, size_t c, uint8_t* dst, size_t n) {
    if (n == 0) return 0;
    // n and c count units, so the byte offsets and sizes below are doubled.
    size_t k = n - 1 < c ? n - 1 : c;
    if (k) std::memcpy(dst, src, 2 * k);
    if (k && UnitAt(dst + 2 * (k - 1)) == 0) return k;
    PutUnit(dst + 2 * k, 0);
    return k + 1;
}

size_t StringLength(const char* s) { return std::strlen(s); }

size_t UnicodeLength(const uint16_t* s) { return _vsdWcsLen(s); }

// The maximum is tested before s[n] is read, so s needs no terminator within it; 0 or a negative
// maximum gives 0.
size_t StringLengthMax(const char* s, int maximum) {
    size_t n = 0;
    while (int(n) < maximum && s[n]) ++n;
    return n;
}

size_t UnicodeLengthMax(const uint16_t* s, int maximum) {
    size_t n = 0;
    while (int(n) < maximum && s[n]) ++n;
    return n;
}

size_t StringAdd(char* dst, size_t capacity, const char* src) {
    size_t len = std::strlen(dst);
    // A dst already at or over capacity is left as it is.
    if (len >= capacity) return len;
    while (*src && len + 1 < capacity) dst[len++] = *src++;
    dst[len] = 0;
    return len;
}

// The reverse of strcmp's convention: 1 means equal, 0 different.
int StringCompare(const char* a, const char* b) { return std::strcmp(a, b) == 0 ? 1 : 0; }

void ConvertStringToUnicode(const char* src, uint8_t* dst, size_t n) {
    if (n == 0) return;
    size_t i = 0;
    // The cast keeps bytes from 0x80 up from being sign-extended: 0xE9 becomes the unit 0x00E9.
    for (; i + 1 < n && src[i]; ++i) PutUnit(dst + 2 * i, static_cast<unsigned char>(src[i]));
    PutUnit(dst + 2 * i, 0);
}

}  // namespace plancraft
