// Text helpers of the document model. Text comes in two forms: 8-bit text
// ending with a 0 byte (documents before version 11) and UTF-16 text, little-
// endian 16-bit units ending with a 0 unit (version 11). UTF-16 text inside
// document data or a caller's buffer is handled as byte pairs, as it may be
// unaligned. Every copy that reads document data takes the source's end and
// stops there as it stops at a terminator. Sizes given to the copies count
// characters or units including the terminator's place.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <cwchar>

namespace plancraft {

// A name holder: a 256-byte inline buffer, or a heap block (array allocator)
// once more is needed.
class lstr {
public:
    lstr() : ptr_(inline_), cap_(sizeof inline_) { inline_[0] = inline_[1] = 0; }
    ~lstr() { release(); }
    lstr(const lstr&) = delete;
    lstr& operator=(const lstr&) = delete;

    uint8_t* data() { return ptr_; }
    const uint8_t* data() const { return ptr_; }
    size_t capacity() const { return cap_; }
    // Makes the capacity at least n bytes (contents not kept), zero-filled.
    void reserve(size_t n);
    void swap(lstr& other);

private:
    void release();
    uint8_t inline_[256];
    uint8_t* ptr_;
    size_t cap_;
};

// UTF-16 units as byte pairs.
inline uint16_t UnitAt(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline void PutUnit(uint8_t* p, uint16_t u) {
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
}

uint16_t* _vsdWcsCpy(uint16_t* dst, const uint16_t* src);
size_t _vsdWcsLen(const uint16_t* s);
uint16_t* _vsdWcsCat(uint16_t* dst, const uint16_t* src);
char* _vsdIToA(int value, char* buffer, int radix);
uint16_t* _vsdIToW(int value, uint16_t* buffer, int radix);
size_t _vsdWcsFtime(uint16_t* dst, size_t maxSize, const wchar_t* format, const struct tm* t);
size_t _vsdMbsToWcs(uint16_t* dst, const char* src, size_t length);
size_t _vsdWcsToMbs(char* dst, const uint16_t* src, size_t length);
char* _vsdStrUpr(char* s);
char* _vsdStrLwr(char* s);
uint16_t* _vsdWcsUpr(uint16_t* s);
uint16_t* _vsdWcsLwr(uint16_t* s);
void ErrorLog(const char* message);
// ctime's text as UTF-16 units in one process-wide buffer of 26 units.
const uint16_t* _wctime(const long* time);

// Copies until the terminator, the source's end, or n - 1 characters, then
// terminates; the number copied. n = 0 writes nothing.
size_t CopyString(const uint8_t* src, const uint8_t* srcEnd, uint8_t* dst, size_t n);
size_t CopyUnicode(const uint8_t* src, const uint8_t* srcEnd, uint8_t* dst, size_t n);
// As above; the cursor advances by the number copied plus one (past the
// terminator when the text fitted; n = 0 leaves it). A copy cut by the
// source's end advances to the end.
size_t CopyBytesAsString(const uint8_t** cursor, const uint8_t* end, uint8_t* dst, size_t n);
// The cursor advances past the terminator when the copy stopped at it, by the
// units copied when it stopped after n - 1 units.
size_t CopyBytesAsUnicode(const uint8_t** cursor, const uint8_t* end, uint8_t* dst, size_t n);
// Copies min(n - 1, c) characters (units); when that is not 0 and the last
// copied is 0, returns it; otherwise terminates and returns the count + 1.
size_t CopyFormulaDataAsString(const uint8_t* src, size_t c, uint8_t* dst, size_t n);
size_t CopyFormulaDataAsUnicode(const uint8_t* src, size_t c, uint8_t* dst, size_t n);
size_t StringLength(const char* s);
size_t UnicodeLength(const uint16_t* s);
size_t StringLengthMax(const char* s, int maximum);
size_t UnicodeLengthMax(const uint16_t* s, int maximum);
size_t StringAdd(char* dst, size_t capacity, const char* src);
int StringCompare(const char* a, const char* b);
void ConvertStringToUnicode(const char* src, uint8_t* dst, size_t n);

}  // namespace plancraft
