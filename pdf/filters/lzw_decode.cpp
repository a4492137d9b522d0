// LZWDecode: variable-width codes, most significant bit first, from 9 to 12
// bits; 256 clears the table, 257 ends the data. With /EarlyChange 1 (the
// default) the width grows one code early.
#include <cstring>

#include "decoders.h"
#include "pdf/result_codes.h"

namespace {

constexpr int kClear = 256;
constexpr int kEndOfData = 257;
constexpr int kFirstFree = 258;
constexpr int kTableSize = 4096;

struct LZWTable {
    uint16_t prefix[kTableSize];  // code of the string without its last byte
    uint8_t last[kTableSize];     // last byte of the string
    uint8_t first[kTableSize];    // first byte of the string
    uint16_t length[kTableSize];  // length of the string
};

struct BitReader {
    const uint8_t* data;
    int64_t size;
    int64_t pos = 0;
    uint32_t bits = 0;
    int held = 0;

    // The next code of width bits, or -1 when the input has no bits left.
    int read(int width) {
        while (held < width) {
            if (pos >= size) return PDF_NONE;
            bits = (bits << 8) | data[pos++];
            held += 8;
        }
        held -= width;
        return int((bits >> held) & ((1u << width) - 1));
    }
};

// Writes the string of code to out (room already made).
void Emit(const LZWTable& t, int code, uint8_t* out) {
    for (int i = t.length[code] - 1; i >= 0; --i) {
        out[i] = t.last[code];
        code = t.prefix[code];
    }
}

}  // namespace

int32_t CPDFLZWDecoding(PDFFilterContext* fc, PDFFilterBuffer* buffer) {
    if (!PDFFilterTakeInput(fc, buffer)) return 0;
    const int early = fc->parms.nDPEarlyChange != 0 ? 1 : 0;

    tag_TPZAPIServices* gen = fc->pGenServices;
    LZWTable* t = static_cast<LZWTable*>(gen->fpMalloc(&gen->pHeapCtx, sizeof(LZWTable)));
    if (!t) return 0;
    for (int i = 0; i < 256; ++i) {
        t->prefix[i] = 0;
        t->last[i] = t->first[i] = uint8_t(i);
        t->length[i] = 1;
    }

    BitReader in{reinterpret_cast<const uint8_t*>(fc->strInput.pData), fc->strInput.nLength};
    int width = 9;
    int next = kFirstFree;
    int prev = -1;  // no previous string right after a clear code
    int32_t result = 1;
    for (;;) {
        int code = in.read(width);
        if (code < 0 || code == kEndOfData) break;
        if (code == kClear) {
            width = 9;
            next = kFirstFree;
            prev = -1;
            continue;
        }
        if (prev < 0) {
            // The first code after a clear must be a single byte.
            if (code > 255) {
                result = PDF_MALFORMED;
                break;
            }
        } else if (code > next || (code == next && next >= kTableSize)) {
            result = PDF_MALFORMED;  // a code that is not in the table
            break;
        } else if (next < kTableSize) {
            // The new entry: the previous string and the first byte of this one
            // (of the previous string itself for the code not yet defined).
            t->prefix[next] = uint16_t(prev);
            t->first[next] = t->first[prev];
            t->last[next] = code == next ? t->first[prev] : t->first[code];
            t->length[next] = uint16_t(t->length[prev] + 1);
            ++next;
        }
        int32_t r = PDFFilterMakeRoom(fc, buffer, t->length[code]);
        if (r != 1) {
            result = r;
            break;
        }
        Emit(*t, code, reinterpret_cast<uint8_t*>(buffer->pData + buffer->nLength));
        buffer->nLength += t->length[code];
        prev = code;
        if (next + early >= (1 << width) && width < 12) ++width;
    }
    gen->fpFree(&gen->pHeapCtx, t);
    if (result != 1) return result;
    if (buffer->nLength < 1) return PDF_MALFORMED;
    PDFFilterTerminate(buffer);
    return buffer->nLength;
}
