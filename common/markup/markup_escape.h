// Text escaping and character-set conversion for markup output, shared by the
// HTML converter, the XML converter and the export driver (each links this
// library into its own plug-in).
#pragma once
#include <cstdint>

#include "common/gf_services.h"
#include "common/i18n.h"
#include "common/stream_options.h"

// Converts a text run from `charset` into the services' output character set
// (when `convert` asks for it) and escapes it for the options' output
// encoding. On success out holds a new services-heap block (NUL-terminated)
// that the caller frees with fpFree; in may be rewritten in place (byte order)
// but is never freed. Returns 1, or 0 on failure.
int xmlConvertText(tag_TPZAPIServices* services, const tag_RQXSAOpenStreamOptions* options, tag_RQ_I18NSTR* in,
                   tag_RQ_I18NSTR* out, tagRQCharSet charset, int convert);

// Whether a body text run must be converted: its set, the one a charset
// token named or else the one the options declare for the document, is
// known and not the output character set. Runs of no declared set are
// passed on as they are.
bool xmlBodyTextForeign(const tag_TPZAPIServices* services, const tag_RQXSAOpenStreamOptions* options,
                        tagRQCharSet textCharSet);

// UTF-8 text: drops invalid control characters and writes the five markup
// characters as references; bytes that form no UTF-8 are read as
// windows-1252 and written as UTF-8. out receives a new heap block,
// NUL-terminated.
int xmlUTF8toXML(tag_TPZAPIServices* services, const tag_RQ_I18NSTR* in, tag_RQ_I18NSTR* out);

// UTF-7 text: markup characters, written directly or inside base64 runs, come
// out as references; invalid control characters are dropped. out receives a
// new heap block, NUL-terminated.
int xmlUTF7toXML(tag_TPZAPIServices* services, const tag_RQ_I18NSTR* in, tag_RQ_I18NSTR* out);

// Copies in to out's buffer (capacity at least in's length) without the
// invalid control characters; out's length is the number kept.
void xmlRemoveInvalidControlChars(const tag_RQ_I18NSTR* in, tag_RQ_I18NSTR* out);

// Escaping of text in any other 8-bit or multi-byte character set (trail
// bytes of double-byte characters are left alone) and of two-byte Unicode
// text (51 host order, 52 by its byte-order mark, big-endian without one).
int xmlEscapeBytes(tag_TPZAPIServices* services, const tag_RQ_I18NSTR* in, tag_RQ_I18NSTR* out,
                   tagRQCharSet charset);
int xmlEscapeWide(tag_TPZAPIServices* services, const tag_RQ_I18NSTR* in, tag_RQ_I18NSTR* out,
                  tagRQCharSet charset);

// One of the 29 bytes below 0x20 that XML 1.0 does not allow.
constexpr bool xmlIsInvalidControl(uint32_t c) { return c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D; }

// Whether a byte can end a double-byte character. Every double-byte set's
// second bytes lie from 0x40 on (0x7F excepted), above every markup and
// control character, so a lead byte before anything else stands alone and
// the byte after it is escaped or dropped as itself.
constexpr bool xmlIsTrailByte(uint32_t c) { return c >= 0x40 && c != 0x7F && c <= 0xFF; }

// The reference of a markup character, or nullptr for any other character.
constexpr const char* xmlMarkupReference(uint32_t c) {
    switch (c) {
    case '"': return "&#34;";
    case '&': return "&amp;";
    case '\'': return "&#39;";
    case '<': return "&#60;";
    case '>': return "&#62;";
    default: return nullptr;
    }
}

// Services-heap helpers over the table's heap context.
inline void* xmlHeapAlloc(tag_TPZAPIServices* s, int64_t size) {
    return s->fpCalloc ? s->fpCalloc(&s->pHeapCtx, 1, size) : nullptr;
}
inline void xmlHeapFree(tag_TPZAPIServices* s, void* block) {
    if (block) s->fpFree(&s->pHeapCtx, block);
}
