// The converter's heap and output primitives: every block comes from the
// services heap, every byte of output goes through callback code 2.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>

#include "html/context.h"

void* htmAlloc(TAG_HTMLCnv* ctx, int64_t size);             // zeroed; null on failure
void* htmRealloc(TAG_HTMLCnv* ctx, void* block, int64_t size);  // null frees the old block
void htmFree(TAG_HTMLCnv* ctx, void* block);
template <class T>
void htmFreeField(TAG_HTMLCnv* ctx, T*& field) {
    htmFree(ctx, field);
    field = nullptr;
}
char* htm_strdup(TAG_HTMLCnv* ctx, const char* text);
char* htmDupBytes(TAG_HTMLCnv* ctx, const char* bytes, size_t n);  // NUL-terminated copy

// One write through the host's callback: 1 written, 0 failed.
int htmWrite(TAG_HTMLCnv* ctx, const char* bytes, size_t n);
inline int htmWrite(TAG_HTMLCnv* ctx, const std::string& s) { return htmWrite(ctx, s.data(), s.size()); }
int htmWriteStr(TAG_HTMLCnv* ctx, const char* text);

// Writes of the mode and font operations: held back in the tab text while a
// tab table collects it, written otherwise.
int htmOut(TAG_HTMLCnv* ctx, const std::string& s);
int htm_CopyText(TAG_HTMLCnv* ctx, const uint8_t* bytes, int32_t count);

// printf into a std::string.
std::string htmFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Escapes a text for an attribute value or element content: the markup
// characters become references, the invalid control characters go, trail
// bytes of double-byte characters are kept.
std::string htmEscape(TAG_HTMLCnv* ctx, const char* text);
std::string htmEscape(TAG_HTMLCnv* ctx, const char* text, size_t n);
// A text the host gave in the document's character set, converted to the
// output character set and escaped for the output encoding.
bool htmConvertHostText(TAG_HTMLCnv* ctx, const char* text, std::string* out);

// A font name made safe inside font-family:'...' (CSS escapes).
std::string htmCssFontName(const char* name);

// Colour bytes of 0x00BBGGRR.
inline unsigned htmRed(uint32_t c) { return c & 0xFF; }
inline unsigned htmGreen(uint32_t c) { return (c >> 8) & 0xFF; }
inline unsigned htmBlue(uint32_t c) { return (c >> 16) & 0xFF; }
// The style flags of the current paragraph style (0 without one).
inline uint32_t htmParaStyleFlags(const TAG_HTMLCnv* ctx) { return ctx->pParaStyles ? ctx->pParaStyles->nFlags : 0; }
inline bool htmStyleSuppressed(const TAG_HTMLCnv* ctx) {
    return (ctx->nCharStyleFlags & 0x200) || (htmParaStyleFlags(ctx) & 0x200);
}
inline bool htmStyleRaw(const TAG_HTMLCnv* ctx) { return (ctx->nCharStyleFlags & 0x1) || (htmParaStyleFlags(ctx) & 0x1); }
inline bool htmAnyStyleSheet(const TAG_HTMLCnv* ctx) { return ctx->bInlineCSS || ctx->bExternalCSS; }
