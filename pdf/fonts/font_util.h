// Small helpers shared by the font reading steps.
#pragma once
#include <cstdint>
#include <cstring>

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
