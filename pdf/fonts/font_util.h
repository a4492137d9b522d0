// Small helpers shared by the font reading steps.
#pragma once
#include <cstdint>
#include <cstring>

#include "pdf/heap.h"
#include "pdf/syntax/dict_access.h"
#include "pdf/syntax/lexer.h"
#include "pdf/syntax/string_buffer.h"

struct PDFContext;

inline bool PDFContains(const char* s, const char* sub) { return s != nullptr && std::strstr(s, sub) != nullptr; }
inline bool PDFStartsWith(const char* s, const char* prefix) {
    return s != nullptr && std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}
// Copies at most cap - 1 bytes and terminates.
inline void PDFCopyName(char* dst, const char* src, size_t cap) {
    size_t n = src == nullptr ? 0 : std::strlen(src);
    if (n >= cap) n = cap - 1;
    if (n > 0) std::memcpy(dst, src, n);
    dst[n] = '\0';
}
// The value of key in a buffer's text: 1, -3 absent, -4 malformed, 0 fatal.
int PDFFontTag(PDFContext* ctx, const char* key, const PDFStringBuffer* text, PDFTagValue* value);
// Loads object objnum and copies its text into out: 1, -4, 0, or the loader's other results.
int PDFLoadObjText(PDFContext* ctx, int32_t objnum, PDFStringBuffer* out);
// The text from the first "<<" of obj on as a dictionary into out (1), or -3 / -4 / 0.
int PDFDictOf(PDFContext* ctx, const PDFStringBuffer* obj, PDFStringBuffer* out);
// Makes room for row nMultiCount of the font's rows of further characters,
// zero-filled (row 0 stays unused); the caller counts it once filled. 1 or 0.
int PDFReserveMultiRow(PDFContext* ctx, struct PDFFontRecord* font);
// Gives code of the current font the characters chars (a ligature of Latin
// letters as its presentation form; the further characters of another
// sequence in a row of the font). 1, or 0 when memory fails.
int PDFSetCodeChars(PDFContext* ctx, int32_t code, const uint32_t* chars, int count);
// Copies count entries of src into *dst, growing it (to count entries at
// first when exactFirst, else to twice the count); 1 or 0.
template <typename T>
int PDFCopyEntries(PDFContext* ctx, T** dst, int32_t* cap, const T* src, int32_t count, bool exactFirst) {
    if (count <= 0) return 1;
    if (*dst == nullptr) {
        int64_t n = exactFirst ? count : static_cast<int64_t>(count) * 2;
        *dst = static_cast<T*>(PDFMalloc(ctx, PDFCheckedSize(n, sizeof(T))));
        if (*dst == nullptr) return 0;
        *cap = static_cast<int32_t>(n);
    } else if (*cap <= count) {
        int64_t n = static_cast<int64_t>(count) * 2;
        T* g = static_cast<T*>(PDFRealloc(ctx, *dst, PDFCheckedSize(n, sizeof(T))));
        if (g == nullptr) return 0;
        *dst = g;
        *cap = static_cast<int32_t>(n);
    }
    std::memcpy(*dst, src, sizeof(T) * count);
    return 1;
}

// A work buffer of 1,024 bytes, freed with the scope.
struct PDFWorkBuffer {
    PDFContext* ctx;
    PDFStringBuffer buf{};
    explicit PDFWorkBuffer(PDFContext* c);
    ~PDFWorkBuffer();
    bool ok() const { return buf.pBase != nullptr; }
    PDFWorkBuffer(const PDFWorkBuffer&) = delete;
    PDFWorkBuffer& operator=(const PDFWorkBuffer&) = delete;
};
