// JBIG2Decode: wraps the embedded segments, after the document's global
// segments, into a stand-alone JBIG2 file of sequential organisation.
#include <cstring>

#include "decoders.h"
#include "pdf/result_codes.h"

namespace {

void PutU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// A segment header without data: number, flags, referred-to byte, page, length 0.
void PutEmptySegment(uint8_t* p, uint32_t number, uint8_t flags, uint8_t referred, uint8_t page) {
    PutU32(p, number);
    p[4] = flags;
    p[5] = referred;
    p[6] = page;
    PutU32(p + 7, 0);
}

}  // namespace

int32_t CPDFJBIG2Decode(PDFFilterContext* fc, PDFFilterBuffer* buffer) {
    static const uint8_t kFileId[8] = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};
    int64_t g = fc->strJbig2Globals.pBase ? fc->strJbig2Globals.nLength : 0;
    int64_t d = buffer->nLength > 0 ? buffer->nLength : 0;
    int64_t total = g + d + 35;
    if (total > fc->nDecodeLimit || total > kMaxDecodedBytes) return PDF_MALFORMED;
    if (!PDFFilterTakeInput(fc, buffer)) return 0;
    if (!PDFFilterBufferReserve(fc, buffer, total + 1)) return 0;
    uint8_t* p = reinterpret_cast<uint8_t*>(buffer->pBase);
    std::memcpy(p, kFileId, 8);
    p[8] = 0x01;  // sequential, page count known
    PutU32(p + 9, 1);
    if (g > 0) std::memcpy(p + 13, fc->strJbig2Globals.pData, static_cast<size_t>(g));
    if (d > 0) std::memcpy(p + 13 + g, fc->strInput.pData, static_cast<size_t>(d));
    PutEmptySegment(p + 13 + g + d, 3, 0x31, 0x00, 1);  // end of page
    PutEmptySegment(p + 24 + g + d, 4, 0x33, 0x01, 0);  // end of file
    buffer->pData = buffer->pBase;
    buffer->nLength = static_cast<int32_t>(total);
    buffer->pBase[total] = 0;
    PDFFilterBufferFree(fc, &fc->strJbig2Globals);
    return buffer->nLength;
}
