// The converter's heap and output primitives: every block comes from the
// services heap, every byte of output goes through callback code 2.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "common/markup/markup_text.h"
#include "xml/context.h"

void* xmlAlloc(TAG_Tagloom* ctx, int64_t size);  // zeroed; null on failure
void* xmlRealloc(TAG_Tagloom* ctx, void* block, int64_t size);
void xmlFree(TAG_Tagloom* ctx, void* block);
template <class T>
void xmlFreeField(TAG_Tagloom* ctx, T*& field) {
    xmlFree(ctx, field);
    field = nullptr;
}
char* xmlStrdup(TAG_Tagloom* ctx, const char* text);
char* xmlDupBytes(TAG_Tagloom* ctx, const char* bytes, size_t n);  // NUL-terminated copy
// Grows an array of `T` from *cap to *cap + step records, the new ones zeroed.
bool xmlGrow(TAG_Tagloom* ctx, void** array, int32_t* cap, int32_t step, size_t recordSize);

// One write through the host's callback: 1 written, 0 failed. Empty texts
// are not written.
int xmlWrite(TAG_Tagloom* ctx, const char* bytes, size_t n);
inline int xmlWrite(TAG_Tagloom* ctx, const std::string& s) { return xmlWrite(ctx, s.data(), s.size()); }
inline int xmlWriteStr(TAG_Tagloom* ctx, const char* text) { return xmlWrite(ctx, text, strlen(text)); }

// An attribute value or element text: markup characters as references,
// invalid control characters dropped.
inline std::string xmlEsc(TAG_Tagloom* ctx, const char* text) {
    return text ? mkEscape(ctx->pServices, text, strlen(text)) : std::string();
}
// A text the host gave (bookmark, zone, note names; link targets): converted
// from `charset` when `convert` asks for it, and escaped.
bool xmlHostText(TAG_Tagloom* ctx, const char* text, size_t n, uint32_t charset, int convert, std::string* out);

// A name usable as an XML element name: letters, digits, '-', '_' and '.'
// stay, anything else becomes '_', a first character that cannot start a
// name gets a '_' before it.
std::string xmlElementName(const char* text);

inline unsigned xmlRed(uint64_t c) { return unsigned(c & 0xFF); }
inline unsigned xmlGreen(uint64_t c) { return unsigned((c >> 8) & 0xFF); }
inline unsigned xmlBlue(uint64_t c) { return unsigned((c >> 16) & 0xFF); }
inline std::string xmlColour(uint64_t c) { return mkFormat("#%.2x%.2x%.2x", xmlRed(c), xmlGreen(c), xmlBlue(c)); }

inline uint32_t xmlParaStyleFlags(const TAG_Tagloom* ctx) { return ctx->pParaStyles ? ctx->pParaStyles->nFlags : 0; }
inline bool xmlSuppressed(const TAG_Tagloom* ctx) { return (ctx->nCharStyleFlags & 0x200) || (xmlParaStyleFlags(ctx) & 0x200); }
inline bool xmlRaw(const TAG_Tagloom* ctx) { return (ctx->nCharStyleFlags & 0x1) || (xmlParaStyleFlags(ctx) & 0x1); }
inline bool xmlModesSuppressed(const TAG_Tagloom* ctx) {
    return (ctx->nCharStyleFlags & 0x201) || (xmlParaStyleFlags(ctx) & 0x201);
}
// Style-sheet classes wrap the paragraphs (class mode).
inline bool xmlClassMode(const TAG_Tagloom* ctx) { return !ctx->bAttributeMode && ctx->bExternalCSS; }
inline bool xmlModeZero(const TAG_Tagloom* ctx) { return !ctx->pOptions || ctx->pOptions->nMode == 0; }
inline uint32_t xmlConfigBits(const TAG_Tagloom* ctx) { return ctx->pOptions ? ctx->pOptions->nConfigBits : 0; }
// The output encodings 51 to 54 write text runs whole.
inline bool xmlWideEncoding(const TAG_Tagloom* ctx) {
    return ctx->pOptions && ctx->pOptions->nOutputEncoding >= 51 && ctx->pOptions->nOutputEncoding <= 54;
}
