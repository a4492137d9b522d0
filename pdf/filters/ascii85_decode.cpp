// ASCII85Decode: groups of five digits "!" to "u" make four bytes, "z" four
// zero bytes, "~>" ends the data.
#include "decoders.h"
#include "pdf/base/char_class.h"
#include "pdf/result_codes.h"

namespace {

// White space, and the backspace and delete bytes some producers leave in.
bool IsSkipped(uint8_t c) { return PDFIsWhite(c) || c == 8 || c == 127; }

}  // namespace

int32_t CPDFAscii85DecodingNEW(PDFFilterContext* fc, PDFFilterBuffer* buffer) {
    if (!PDFFilterTakeInput(fc, buffer)) return 0;
    const uint8_t* in = reinterpret_cast<const uint8_t*>(fc->strInput.pData);
    int32_t n = fc->strInput.nLength;
    uint32_t digits[5];
    int count = 0;
    for (int32_t i = 0; i < n; ++i) {
        uint8_t c = in[i];
        if (IsSkipped(c)) continue;
        if (c == '~') {
            if (i + 1 >= n || in[i + 1] != '>') return PDF_MALFORMED;
            break;
        }
        if (c == 'z') {
            if (count != 0) return PDF_MALFORMED;
            static const uint8_t zeros[4] = {0, 0, 0, 0};
            int32_t r = PDFFilterAppend(fc, buffer, zeros, 4);
            if (r != 1) return r;
            continue;
        }
        if (c < '!' || c > 'u') return PDF_MALFORMED;
        digits[count++] = c - 33u;
        if (count == 5) {
            uint32_t v = (((digits[0] * 85u + digits[1]) * 85u + digits[2]) * 85u + digits[3]) * 85u + digits[4];
            uint8_t bytes[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
            int32_t r = PDFFilterAppend(fc, buffer, bytes, 4);
            if (r != 1) return r;
            count = 0;
        }
    }
    if (count >= 2) {
        // The missing digits count as 0 and the value is rounded up by one unit
        // of the first missing place, so that the kept bytes come out exact.
        uint64_t v = 0, unit = 1;
        for (int k = 0; k < 5; ++k) v = v * 85 + (k < count ? digits[k] : 0);
        for (int k = count; k < 5; ++k) unit *= 85;
        v += unit;
        uint8_t bytes[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        int32_t r = PDFFilterAppend(fc, buffer, bytes, count - 1);
        if (r != 1) return r;
    }
    if (buffer->nLength < 1) return PDF_MALFORMED;
    PDFFilterTerminate(buffer);
    return buffer->nLength;
}
