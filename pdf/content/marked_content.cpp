// Marked-content spans and their /ActualText.
#include <cstring>

#include "pdf/base/char_class.h"
#include "pdf/content/interpreter.h"
#include "pdf/context.h"
#include "pdf/syntax/lexer.h"
#include "pdf/syntax/string_values.h"

namespace {

// The nesting counted at most (deeper spans are passed over as one level).
constexpr int32_t kMostDepth = 1 << 20;

// The string after /ActualText in the dictionary text into strActualText as
// UTF-16BE (a text string, turned as every text string is). 1 when it holds
// text, PDF_NOT_FOUND when the dictionary has none, 0.
int ReadActualText(PDFContext* ctx, const char* dict, int32_t n) {
    PDFTextRunState& t = ctx->textRun;
    PDFStringBuffer& out = t.strActualText;
    PDFStringClear(&out);
    const char* end = dict + n;
    const char* key = static_cast<const char*>(memmem(dict, static_cast<size_t>(n), "/ActualText", 11));
    if (key == nullptr) return PDF_NOT_FOUND;
    const char* p = key + 11;
    while (p < end && PDFIsWhite(static_cast<unsigned char>(*p))) ++p;
    if (p >= end) return PDF_NOT_FOUND;
    // The string's bytes, in strActualText first.
    if (*p == '(') {
        const char* close = p + 1;
        if (CPDFGetParentheseContent(ctx, &close, end - 1) != 1) return PDF_NOT_FOUND;
        const int32_t len = static_cast<int32_t>(close - p - 2);
        if (len <= 0) return PDF_NOT_FOUND;
        if (PDFUnescapeInto(ctx, &out, p + 1, len, false) == 0) return 0;
    } else if (*p == '<' && !(p + 1 < end && p[1] == '<')) {
        const char* close = static_cast<const char*>(memchr(p, '>', static_cast<size_t>(end - p)));
        if (close == nullptr) return PDF_NOT_FOUND;
        if (PDFHexStringInto(ctx, &out, p + 1, close) == 0) return 0;
    } else {
        return PDF_NOT_FOUND;
    }
    const int r = PDFTextStringToUtf16(ctx, &out);
    if (r == 0) return 0;
    if (r != 1) return PDF_NOT_FOUND;
    return out.nLength > 0 ? 1 : PDF_NOT_FOUND;
}

}  // namespace

int PDFMarkedContentStep(PDFContext* ctx, const char* op) {
    PDFTextRunState& t = ctx->textRun;
    const bool textNext = t.bActualTextNext != 0;
    t.bActualTextNext = 0;
    if (op[0] == '<' && op[1] == '<' && op[2] == '\0') {
        // A dictionary operand: the properties of a span when BDC follows.
        const PDFStringBuffer& dict = ctx->content.strOperand;
        if (dict.pData == nullptr || dict.nLength <= 0) return 1;
        if (t.nActualTextDepth > 0) return 1;  // within a span, the outer text stands
        const int r = ReadActualText(ctx, dict.pData, dict.nLength);
        if (r == 0) return 0;
        t.bActualTextNext = r == 1;
        return 1;
    }
    if (op[0] == 'B' && op[1] == 'M' && op[2] == 'C' && op[3] == '\0') {
        if (t.nMarkedDepth < kMostDepth) ++t.nMarkedDepth;
        return 1;
    }
    if (op[0] == 'B' && op[1] == 'D' && op[2] == 'C' && op[3] == '\0') {
        if (t.nMarkedDepth < kMostDepth) ++t.nMarkedDepth;
        if (textNext && t.nActualTextDepth == 0) {
            t.nActualTextDepth = t.nMarkedDepth;
            t.bActualTextShown = 0;
        }
        return 1;
    }
    if (op[0] == 'E' && op[1] == 'M' && op[2] == 'C' && op[3] == '\0') {
        if (t.nMarkedDepth <= 0) return 1;
        if (t.nActualTextDepth == t.nMarkedDepth) {
            t.nActualTextDepth = 0;
            PDFStringClear(&t.strActualText);
        }
        --t.nMarkedDepth;
    }
    return 1;
}
