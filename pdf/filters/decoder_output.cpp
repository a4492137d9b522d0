// Output helpers shared by the decoders: take the input aside, append with
// geometric growth, and keep every output inside the decompression limit.
#include <cstring>

#include "decoders.h"
#include "pdf/result_codes.h"

// Copies the bytes and keeps buffer's block for the output. There is one strInput per context, so
// its content lasts only until the next call.
int32_t PDFFilterTakeInput(PDFFilterContext* fc, PDFFilterBuffer* buffer) {
    const char* data = buffer->nLength > 0 ? buffer->pData : nullptr;
    if (!PDFFilterBufferAssign(fc, &fc->strInput, data, buffer->nLength > 0 ? buffer->nLength : 0)) return 0;
    if (buffer->pBase) {
        buffer->pData = buffer->pBase;
        buffer->nLength = 0;
    }
    return 1;
}

int32_t PDFFilterMakeRoom(PDFFilterContext* fc, PDFFilterBuffer* out, int64_t count) {
    int64_t length = out->pBase ? out->nLength : 0;
    int64_t needed = length + count + 1;  // and the NUL
    // The limit counts data without the NUL: with a limit of 1024, exactly 1024 bytes still fit.
    if (length + count > fc->nDecodeLimit) return PDF_MALFORMED;
    if (out->pBase && needed <= out->nCapacity - (out->pData - out->pBase)) return 1;
    // Data may start past pBase. Sliding them to the front regains that space and may save an
    // allocation.
    if (out->pBase && out->pData != out->pBase) {
        std::memmove(out->pBase, out->pData, static_cast<size_t>(out->nLength));
        out->pData = out->pBase;
        if (needed <= out->nCapacity) return 1;
    }
    // Doubling keeps the cost of many small appends linear.
    int64_t want = needed;
    if (out->pBase && want < int64_t(out->nCapacity) * 2) want = int64_t(out->nCapacity) * 2;
    if (want > fc->nDecodeLimit + 1) want = fc->nDecodeLimit + 1;
    if (want < needed) want = needed;
    return PDFFilterBufferReserve(fc, out, want);
}

// The source must not lie inside out, whose block may be moved or freed before the copy.
int32_t PDFFilterAppend(PDFFilterContext* fc, PDFFilterBuffer* out, const void* bytes, int64_t count) {
    if (count <= 0) return 1;
    int32_t r = PDFFilterMakeRoom(fc, out, count);
    if (r != 1) return r;
    std::memcpy(out->pData + out->nLength, bytes, static_cast<size_t>(count));
    out->nLength += static_cast<int32_t>(count);
    return 1;
}

void PDFFilterTerminate(PDFFilterBuffer* out) {
    // A view with capacity 0 fails this test, so no NUL is written into bytes that the buffer does
    // not own.
    if (out->pBase && out->nLength < out->nCapacity - (out->pData - out->pBase)) out->pData[out->nLength] = 0;
}
