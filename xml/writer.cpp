/*
 * Wraps the host's heap and write callback, and turns host text into forms that can go into XML.
 * Output passes through the nesting filter when the context has one, so what reaches the host can
 * differ from what was handed in. Failures come back as null, false or 0, and callers have to pass
 * them on.
 */
#include "xml/writer.h"

#include <strings.h>

#include "common/markup/markup_escape.h"
#include "common/markup/nesting.h"

void* xmlAlloc(TAG_Tagloom* ctx, int64_t size) {
    tag_TPZAPIServices* s = ctx->pServices;
    return s->fpCalloc(&s->pHeapCtx, 1, size < 1 ? 1 : size);
}

void* xmlRealloc(TAG_Tagloom* ctx, void* block, int64_t size) {
    tag_TPZAPIServices* s = ctx->pServices;
    return s->fpRealloc(&s->pHeapCtx, block, size < 1 ? 1 : size);
}

void xmlFree(TAG_Tagloom* ctx, void* block) {
    if (block) ctx->pServices->fpFree(&ctx->pServices->pHeapCtx, block);
}

// The zeroed extra byte is the terminator, so the source needs none.
char* xmlDupBytes(TAG_Tagloom* ctx, const char* bytes, size_t n) {
    char* c = static_cast<char*>(xmlAlloc(ctx, int64_t(n) + 1));
    if (c && n) memcpy(c, bytes, n);
    return c;
}

char* xmlStrdup(TAG_Tagloom* ctx, const char* text) { return text ? xmlDupBytes(ctx, text, strlen(text)) : nullptr; }

bool xmlGrow(TAG_Tagloom* ctx, void** array, int32_t* cap, int32_t step, size_t recordSize) {
    const int64_t n = int64_t(*cap) + step;
    // On failure the caller's pointer and capacity stay unchanged. From capacity 5 with step 5 and
    // 4-byte records, 40 bytes are requested and bytes 20 to 39 zeroed.
    void* b = xmlRealloc(ctx, *array, n * int64_t(recordSize));
    if (!b) return false;
    memset(static_cast<char*>(b) + size_t(*cap) * recordSize, 0, size_t(step) * recordSize);
    *array = b;
    *cap = int32_t(n);
    return true;
}

int xmlWrite(TAG_Tagloom* ctx, const char* bytes, size_t n) {
    if (n == 0) return 1;
    if (n > 0xFFFFFFFFu) return 0;
    if (!ctx->pNesting) return ctx->fpCallback(ctx->pHost, cbWrite, const_cast<char*>(bytes), n) ? 1 : 0;
    std::string out;
    ctx->pNesting->feed(bytes, n, &out);
    // The filter may give nothing out for this input; that counts as success.
    if (out.empty()) return 1;
    return ctx->fpCallback(ctx->pHost, cbWrite, out.data(), out.size()) ? 1 : 0;
}

bool xmlHostText(TAG_Tagloom* ctx, const char* text, size_t n, uint32_t charset, int convert, std::string* out) {
    out->clear();
    if (!text || n == 0) return true;
    std::string copy(text, n);
    tag_RQ_I18NSTR in{copy.data(), int32_t(n), 0}, res{};
    if (!xmlConvertText(ctx->pServices, ctx->pOptions, &in, &res, charset, convert)) return false;
    out->assign(res.pcString, size_t(res.nLength));
    // The converted text is a block from the services heap, so it is freed once copied.
    xmlFree(ctx, res.pcString);
    return true;
}

// Works byte by byte: "1st item" becomes "_1st_item", and a null or empty text becomes "_".
std::string xmlElementName(const char* text) {
    std::string r;
    for (const char* p = text; p && *p; ++p) {
        char c = *p;
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                  c == '.';
        r += ok ? c : '_';
    }
    // A character put in front rather than a string inserted: GCC 12 at -O3
    // warns falsely about the latter.
    if (r.empty() || !((r[0] >= 'a' && r[0] <= 'z') || (r[0] >= 'A' && r[0] <= 'Z') || r[0] == '_')) r.insert(r.begin(), '_');
    // XML reserves names starting with "xml" in any letter case, so "XmlData" becomes "_XmlData".
    if (r.size() >= 3 && strncasecmp(r.c_str(), "xml", 3) == 0) r.insert(r.begin(), '_');
    return r;
}
