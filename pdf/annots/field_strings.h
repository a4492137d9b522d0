// The strings of form fields: a list that keeps them, and the readers of a
// field's value (a string, an array of strings, or a reference to either)
// and of a choice field's options, each string decoded (literal or
// hexadecimal) and decrypted as a string of the object that holds it.
#pragma once
#include <cstdint>

#include "pdf/syntax/string_buffer.h"

struct PDFContext;

// Strings kept one after another in one buffer, with their offsets in a
// second: adding is amortised, and each string is had by its index.
class PDFStringList {
public:
    explicit PDFStringList(PDFContext* ctx) : ctx_(ctx) {}
    ~PDFStringList();
    PDFStringList(const PDFStringList&) = delete;
    PDFStringList& operator=(const PDFStringList&) = delete;

    // 1, or 0 when memory fails.
    int Add(const char* bytes, int32_t length);
    int32_t Count() const { return count_; }
    const char* Bytes(int32_t index) const { return bytes_.pBase + Offset(index); }
    int32_t Length(int32_t index) const { return Offset(index + 1) - Offset(index); }

private:
    int32_t Offset(int32_t index) const;
    PDFContext* ctx_;
    PDFStringBuffer bytes_{};
    PDFStringBuffer offsets_{};  // count_ + 1 offsets into bytes_
    int32_t count_ = 0;
};

// The strings of the value that starts at text (up to end): a string gives
// one, an array each of its strings (other elements passed over), a
// reference those of the object it names. At most limit strings are kept.
// Strings are decrypted with objnum, the object that holds the value (a
// referenced object's own number for what is read from it). 1 (the list may
// stay empty: a name, a number), -4 an unclosed string or array, 0 fatal.
int PDFReadFieldStrings(PDFContext* ctx, const char* text, const char* end, int32_t objnum, int32_t limit,
                        PDFStringList* out);

// The options of a choice field's /Opt value at text: each element a pair
// array of export value and display text (further strings in the same
// array are further pairs; a lone last string stands for both), or a
// single string that is both. exports and displays receive the same count.
// 1, -4 unclosed, 0 fatal.
int PDFReadFieldOptions(PDFContext* ctx, const char* text, const char* end, int32_t objnum, PDFStringList* exports,
                        PDFStringList* displays);
