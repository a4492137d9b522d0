#include "pdf/content/inline_image.h"

#include <cstring>

#include "pdf/content/interpreter.h"
#include "pdf/context.h"
#include "pdf/content/image_paint.h"
#include "pdf/syntax/lexer.h"

namespace {

bool Is(const char* tok, const char* a, const char* b) { return strcmp(tok, a) == 0 || strcmp(tok, b) == 0; }

int Components(const char* name) {
    if (Is(name, "/G", "/DeviceGray") || Is(name, "/I", "/Indexed")) return 1;
    if (Is(name, "/RGB", "/DeviceRGB")) return 3;
    if (Is(name, "/CMYK", "/DeviceCMYK")) return 4;
    return 0;
}

}  // namespace

int64_t PDFInlineImageDataSize(const char* dict, int64_t length) {
    int64_t w = -1, h = -1, bpc = -1;
    int comps = 0;
    bool mask = false, filter = false;
    const char* p = dict;
    const char* end = dict + length;
    char key[PDF_TOKEN_BUF], val[PDF_TOKEN_BUF];
    while (p < end) {
        const char* next = nullptr;
        int32_t span = static_cast<int32_t>(end - p > INT32_MAX ? INT32_MAX : end - p);
        if (CPDFGetNextToken(p, &next, key, span) != 1) break;
        p = next;
        if (key[0] != '/') continue;
        span = static_cast<int32_t>(end - p > INT32_MAX ? INT32_MAX : end - p);
        if (CPDFGetNextToken(p, &next, val, span) != 1) break;
        if (Is(key, "/F", "/Filter")) {
            filter = true;
        } else if (Is(key, "/W", "/Width")) {
            p = next;
            if (CPDFIsNumericString(val)) w = PDFTokenToInt(val);
        } else if (Is(key, "/H", "/Height")) {
            p = next;
            if (CPDFIsNumericString(val)) h = PDFTokenToInt(val);
        } else if (Is(key, "/BPC", "/BitsPerComponent")) {
            p = next;
            if (CPDFIsNumericString(val)) bpc = PDFTokenToInt(val);
        } else if (Is(key, "/IM", "/ImageMask")) {
            p = next;
            mask = strcmp(val, "true") == 0;
        } else if (Is(key, "/CS", "/ColorSpace")) {
            if (val[0] == '[') {
                // [/I base hival lookup]: one component
                const char* n2 = nullptr;
                char first[PDF_TOKEN_BUF];
                span = static_cast<int32_t>(end - next > INT32_MAX ? INT32_MAX : end - next);
                if (CPDFGetNextToken(next, &n2, first, span) == 1 && Is(first, "/I", "/Indexed")) comps = 1;
            } else {
                p = next;
                comps = Components(val);
            }
        }
    }
    if (filter) return PDF_NONE;
    if (mask) {
        comps = 1;
        bpc = 1;
    }
    if (comps == 0 || w < 1 || h < 1 || bpc < 1 || bpc > 16 || w > (1 << 24) || h > (1 << 24)) return PDF_NONE;
    int64_t row = (w * comps * bpc + 7) / 8;
    if (row > (int64_t(1) << 31) / h) return PDF_NONE;
    return row * h;
}

int PDFInlineImageStep(PDFContext* ctx, const char* opStart) {
    PDFContentState& cs = ctx->content;
    PDFStringBuffer& rd = ctx->text.strRead;
    const char* from = rd.pData;
    const char* end = from + rd.nLength;
    const bool pageContent = (cs.nResScope == 1 && cs.nFormLevel < 0) || PDFContentWaits(ctx);
    auto noEnd = [&]() {
        if (pageContent) return CPDFInCompleteOperation(ctx, opStart, end - 1);
        rd.nLength = 0;  // the rest of the form is image data
        return PDF_MALFORMED;
    };
    if (rd.nLength <= 0) return noEnd();
    // The dictionary runs to the token ID.
    const char* id = PDFStrStrText("ID", 1, from, rd.nLength);
    while (id != nullptr && !(id + 2 == end || PDFIsWhite(static_cast<unsigned char>(id[2])))) {
        id = PDFStrStrText("ID", 1, id + 1, end - id - 1);
    }
    if (id == nullptr) return noEnd();
    const char* data = id + 2;
    if (data < end) ++data;  // the one white-space byte after ID
    const char* ei = nullptr;
    int64_t size = PDFInlineImageDataSize(from, id - from);
    if (size >= 0 && size <= end - data) {
        const char* after = data + size;
        ei = PDFStrStrText("EI", 1, after, end - after);
    }
    // Without a known size: EI only as a token between white space.
    if (ei == nullptr) ei = PDFStrStrText("EI", 1, data, end - data);
    if (ei == nullptr) return noEnd();
    int64_t n = ei + 3 - from;
    if (n > end - from) n = end - from;
    if (PDFStringAssign(ctx, &cs.strOperand, from, n) == 0) return 0;
    rd.pData += n;
    rd.nLength -= static_cast<int32_t>(n);
    cs.bInlineImage = 1;
    int r = XPDFProInLineImg(ctx);
    cs.bInlineImage = 0;
    if (r == 0) return 0;
    return r;
}
