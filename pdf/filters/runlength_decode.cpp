// RunLengthDecode: a length byte 0-127 copies the next n + 1 bytes, 129-255
// repeats the next byte 257 - n times, 128 ends the data.
#include <cstring>

#include "decoders.h"
#include "pdf/result_codes.h"

// The input moves to fc->strInput, and buffer then collects the output. Malformed data give -4 but
// leave what was decoded so far, terminated, in buffer.
int32_t CPDFRunLengthDecoding(PDFFilterContext* fc, PDFFilterBuffer* buffer) {
    if (buffer->nLength < 1) return PDF_MALFORMED;
    if (!PDFFilterTakeInput(fc, buffer)) return 0;
    const uint8_t* in = reinterpret_cast<const uint8_t*>(fc->strInput.pData);
    int32_t n = fc->strInput.nLength;
    int32_t i = 0;
    for (;;) {
        if (i >= n) {
            PDFFilterTerminate(buffer);
            return PDF_MALFORMED;  // no end-of-data byte
        }
        uint8_t b = in[i++];
        // Bytes after the end marker are ignored.
        if (b == 128) break;
        int32_t r;
        if (b < 128) {
            int32_t count = b + 1;
            // Compares with the bytes left, so a copy never reads past the input.
            if (n - i < count) {
                PDFFilterTerminate(buffer);
                return PDF_MALFORMED;
            }
            r = PDFFilterAppend(fc, buffer, in + i, count);
            i += count;
        } else {
            if (i >= n) {
                PDFFilterTerminate(buffer);
                return PDF_MALFORMED;
            }
            // 254 gives 3 copies; the range is 2 (255) to 128 (129).
            int32_t count = 257 - b;
            r = PDFFilterMakeRoom(fc, buffer, count);
            if (r == 1) {
                std::memset(buffer->pData + buffer->nLength, in[i], static_cast<size_t>(count));
                buffer->nLength += count;
            }
            ++i;
        }
        if (r != 1) return r;
    }
    // Data starting with 128 append nothing, so room must still be requested before terminating.
    if (!PDFFilterMakeRoom(fc, buffer, 0)) return 0;
    PDFFilterTerminate(buffer);
    return 1;
}
