/*
 * Strings reach the host through htmOut or htmWrite: htmOut diverts them into the tab text buffer
 * while four context flags are all set, and htmWrite runs them through pNesting, when there is
 * one, before the callback. The buffer's pointer, used length and capacity sit in the context and
 * must change together. htm_CopyText only adds to a buffer that already exists, and gives it up
 * when it cannot grow.
 */
#include "html/writer.h"

#include <cstdio>
#include <cstring>

#include "common/markup/markup_escape.h"
#include "common/markup/markup_text.h"
#include "common/markup/nesting.h"

// A request of zero or less becomes one byte, so a null result means failure and not an empty
// request.
void* htmAlloc(TAG_HTMLCnv* ctx, int64_t size) {
    tag_TPZAPIServices* s = ctx->pServices;
    return s->fpCalloc(&s->pHeapCtx, 1, size < 1 ? 1 : size);
}

void* htmRealloc(TAG_HTMLCnv* ctx, void* block, int64_t size) {
    tag_TPZAPIServices* s = ctx->pServices;
    if (s->fpRealloc) return s->fpRealloc(&s->pHeapCtx, block, size);
    void* n = s->fpSafeRealloc ? s->fpSafeRealloc(&s->pHeapCtx, block, size) : nullptr;
    // The old block goes when no new one came, so the caller must drop its pointer.
    if (!n && block) s->fpFree(&s->pHeapCtx, block);
    return n;
}

void htmFree(TAG_HTMLCnv* ctx, void* block) {
    if (block) ctx->pServices->fpFree(&ctx->pServices->pHeapCtx, block);
}

// The extra byte is already zero from htmAlloc and serves as the terminator. With n at 0 nothing
// is read from bytes, and the result is an empty string.
char* htmDupBytes(TAG_HTMLCnv* ctx, const char* bytes, size_t n) {
    char* c = static_cast<char*>(htmAlloc(ctx, int64_t(n) + 1));
    if (c && n) memcpy(c, bytes, n);
    return c;
}

char* htm_strdup(TAG_HTMLCnv* ctx, const char* text) { return text ? htmDupBytes(ctx, text, strlen(text)) : nullptr; }

int htmWrite(TAG_HTMLCnv* ctx, const char* bytes, size_t n) {
    if (n == 0) return 1;
    if (n > 0xFFFFFFFFu) return 0;
    if (!ctx->pNesting) return ctx->fpCallback(ctx->pHost, cbWrite, const_cast<char*>(bytes), n) ? 1 : 0;
    std::string out;
    ctx->pNesting->feed(bytes, n, &out);
    // The nesting stage may produce nothing for this piece; that counts as written, and the host
    // is not called.
    if (out.empty()) return 1;
    return ctx->fpCallback(ctx->pHost, cbWrite, out.data(), out.size()) ? 1 : 0;
}

int htmWriteStr(TAG_HTMLCnv* ctx, const char* text) { return htmWrite(ctx, text, strlen(text)); }

int htm_CopyText(TAG_HTMLCnv* ctx, const uint8_t* bytes, int32_t count) {
    if (!ctx->pTabText || count < 0) return 0;
    // Summed in 64 bits so it cannot wrap, with one byte for the terminator. With 10 used, count 5
    // and capacity 12, need is 16: the block grows to 16, used becomes 15 and the zero lands at
    // index 15.
    int64_t need = int64_t(ctx->nTabTextUsed) + count + 1;
    if (need > ctx->nTabTextCap) {
        // Grow by what is missing, the capacity kept in 32 bits.
        if (need > INT32_MAX) {
            htmFreeField(ctx, ctx->pTabText);
            ctx->nTabTextCap = ctx->nTabTextUsed = 0;
            return 0;
        }
        char* n = static_cast<char*>(htmRealloc(ctx, ctx->pTabText, need));
        if (!n) {
            // Only cleared, not freed, because htmRealloc has disposed of the block. Later calls
            // then stop at the null test above.
            ctx->pTabText = nullptr;
            ctx->nTabTextCap = ctx->nTabTextUsed = 0;
            return 0;
        }
        ctx->pTabText = n;
        ctx->nTabTextCap = int32_t(need);
    }
    memcpy(ctx->pTabText + ctx->nTabTextUsed, bytes, size_t(count));
    ctx->nTabTextUsed += count;
    ctx->pTabText[ctx->nTabTextUsed] = 0;
    return 1;
}

int htmOut(TAG_HTMLCnv* ctx, const std::string& s) {
    if (ctx->bKeepTabText && ctx->bInTabTable && ctx->bTabTextOverflow && ctx->bTabTextPending) {
        htm_CopyText(ctx, reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size()));
        return 1;  // text that does not fit is dropped; the operation goes on
    }
    return htmWrite(ctx, s);
}

std::string htmFormat(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string r = mkVFormat(fmt, ap);
    va_end(ap);
    return r;
}

std::string htmEscape(TAG_HTMLCnv* ctx, const char* text, size_t n) { return mkEscape(ctx->pServices, text, n); }

std::string htmEscape(TAG_HTMLCnv* ctx, const char* text) { return text ? htmEscape(ctx, text, strlen(text)) : std::string(); }

bool htmConvertHostText(TAG_HTMLCnv* ctx, const char* text, std::string* out) {
    out->clear();
    if (!text || !*text) return true;
    // The length scan stops at 1,048,576 bytes, so a longer text is converted only up to there.
    tag_RQ_I18NSTR in{const_cast<char*>(text), int32_t(strnlen(text, 1 << 20)), 0}, res{};
    if (!xmlConvertText(ctx->pServices, ctx->pOptions, &in, &res, 0, 1)) return false;
    // The result is copied by its length, then its buffer, which this function owns, goes back to
    // the services heap.
    out->assign(res.pcString, size_t(res.nLength));
    htmFree(ctx, res.pcString);
    return true;
}
