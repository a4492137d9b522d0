// ASCIIHexDecode: pairs of hexadecimal digits, white space ignored, ">" ends.
#include "decoders.h"
#include "pdf/base/char_class.h"
#include "pdf/result_codes.h"

namespace {

}  // namespace

int32_t CPDFAsciiHexDecoding(PDFFilterContext* fc, PDFFilterBuffer* buffer) {
    if (buffer->nLength < 1) return PDF_MALFORMED;
    if (!PDFFilterTakeInput(fc, buffer)) return 0;
    const uint8_t* in = reinterpret_cast<const uint8_t*>(fc->strInput.pData);
    int32_t n = fc->strInput.nLength;
    // The output is at most half the input, plus one byte for an odd digit.
    int32_t r = PDFFilterMakeRoom(fc, buffer, n / 2 + 1);
    if (r != 1) return r;
    uint8_t* out = reinterpret_cast<uint8_t*>(buffer->pData);
    int32_t len = 0;
    int32_t i = 0;
    for (;;) {
        while (i < n && PDFIsWhite(in[i])) ++i;
        if (i >= n) break;
        int hi = PDFHexValue(in[i++]);
        if (hi < 0) break;  // ">" or any other character ends the data
        while (i < n && PDFIsWhite(in[i])) ++i;
        int lo = i < n ? PDFHexValue(in[i]) : PDF_NONE;
        if (lo >= 0) ++i;
        out[len++] = uint8_t(hi << 4 | (lo < 0 ? 0 : lo));
        if (lo < 0) break;
    }
    buffer->nLength = len;
    PDFFilterTerminate(buffer);
    return 1;
}
