// Raw values and the bit codes (B, BB, 3B, BS, BL, BLL, BD, DD, BE, BT, OT),
// modular values, handles and sentinels.
#include <cmath>
#include <cstring>

#include "dwg/bits/bitstream.h"

namespace draftmoor {
namespace {

// Decodes the values of a DWG bit stream through the cursor that nPos and nBit form in the reader
// context. Codes of up to 8 bits go through readBits and whole bytes through readBytes, which also
// works at an unaligned position; both check the range before they move the cursor. Most coded
// types read a short prefix that selects a constant, a shortened value or a full raw value. Calls
// must follow the field order of the stream, since each successful read leaves the cursor at the
// next field. A compound read that fails can leave the cursor partway through.
void advance(GFTPDWGsGlobal* g, uint32_t bits) {
    // From bit 6, a 3-bit read makes a total of 9, so nPos grows by 1 and nBit becomes 1.
    uint32_t total = g->nBit + bits;
    g->nPos += total >> 3;
    g->nBit = total & 7;
}

// Up to 8 bits, most significant first.
int readBits(GFTPDWGsGlobal* g, uint32_t bits, uint8_t* v) {
    if (g->nPos < g->nStart || g->nBit > 7) return kMalformed;
    uint64_t end = dwgBitPos(g) + bits;
    if (end > uint64_t(g->nEnd) * 8) return kMalformed;
    // Two bytes form a 16-bit window, which is enough because 7 used bits plus 8 wanted ones make
    // 15. The second byte is loaded only below nEnd, so a read ending in the last byte stays
    // inside the buffer.
    uint32_t word = uint32_t(g->pBuf[g->nPos]) << 8;
    if (uint64_t(g->nPos) + 1 < g->nEnd) word |= g->pBuf[g->nPos + 1];
    uint8_t value = uint8_t((word >> (16 - g->nBit - bits)) & ((1u << bits) - 1));
    advance(g, bits);
    if (v != nullptr) *v = value;
    return kOk;
}

int readBytes(GFTPDWGsGlobal* g, uint8_t* out, uint32_t n) {
    int s = dwgBufBytes(g, out, n);
    if (s != kOk) return s;
    // dwgBufBytes only peeks, so the cursor moves here, after success. nBit keeps its value
    // because whole bytes were taken.
    g->nPos += n;
    return kOk;
}

uint16_t le16(const uint8_t* b) { return uint16_t(b[0] | (b[1] << 8)); }
uint32_t le32(const uint8_t* b) { return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24); }
uint64_t le64(const uint8_t* b) { return uint64_t(le32(b)) | (uint64_t(le32(b + 4)) << 32); }

void toBytes(double d, uint8_t out[8]) {
    uint64_t bits;
    memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; ++i) out[i] = uint8_t(bits >> (8 * i));
}

}  // namespace

double dwgDoubleFromBytes(const uint8_t b[8]) {
    uint64_t bits = le64(b);
    bool negative = (bits >> 63) != 0;
    int exponent = int((bits >> 52) & 0x7FF);
    uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    double value;
    if (exponent == 0x7FF) {
        value = fraction == 0 ? INFINITY : NAN;
    } else if (exponent < 52) {
        value = 0.0;
    } else {
        value = std::ldexp(double(fraction | (uint64_t(1) << 52)), exponent - 1075);
    }
    return negative ? -value : value;
}

int dwgRawChar(GFTPDWGsGlobal* g, uint8_t* v) {
    uint8_t b;
    int s = readBytes(g, &b, 1);
    if (s == kOk && v) *v = b;
    return s;
}

int dwgRawShort(GFTPDWGsGlobal* g, uint16_t* v) {
    uint8_t b[2];
    int s = readBytes(g, b, 2);
    if (s == kOk && v) *v = le16(b);
    return s;
}

// Most significant byte first: bytes 12 34 (hex) give 0x1234, where dwgRawShort gives 0x3412.
int dwgBERawShort(GFTPDWGsGlobal* g, uint16_t* v) {
    uint8_t b[2];
    int s = readBytes(g, b, 2);
    if (s == kOk && v) *v = uint16_t((b[0] << 8) | b[1]);
    return s;
}

int dwgRawLong(GFTPDWGsGlobal* g, uint64_t* v) {
    uint8_t b[4];
    int s = readBytes(g, b, 4);
    if (s == kOk && v) *v = le32(b);
    return s;
}

int dwgRawLongLong(GFTPDWGsGlobal* g, uint64_t* v) {
    uint8_t b[8];
    int s = readBytes(g, b, 8);
    if (s == kOk && v) *v = le64(b);
    return s;
}

int dwgRawDouble(GFTPDWGsGlobal* g, double* v) {
    uint8_t b[8];
    int s = readBytes(g, b, 8);
    if (s == kOk && v) *v = dwgDoubleFromBytes(b);
    return s;
}

// When the second read fails, the first output has already been written.
int dwg2RawDouble(GFTPDWGsGlobal* g, double* a, double* b) {
    int s = dwgRawDouble(g, a);
    return s != kOk ? s : dwgRawDouble(g, b);
}

int dwgBit(GFTPDWGsGlobal* g, uint8_t* v) { return readBits(g, 1, v); }
int dwgBitBit(GFTPDWGsGlobal* g, uint8_t* v) { return readBits(g, 2, v); }

// Counts leading one bits, up to three, as a mask: 0 gives 0, 10 gives 1, 110 gives 3 and 111
// gives 7. The ending zero is consumed, but after three ones there is none to consume.
int dwg3Bit(GFTPDWGsGlobal* g, uint16_t* v) {
    uint16_t value = 0;
    for (int i = 0; i < 3; ++i) {
        uint8_t bit;
        int s = readBits(g, 1, &bit);
        if (s != kOk) return s;
        if (!bit) break;
        value = uint16_t((value << 1) | 1);
    }
    if (v) *v = value;
    return kOk;
}

// Prefix 0 is followed by a full short and 1 by one unsigned byte; 2 stands for 0 and 3 for 256,
// with no further data.
int dwgBitShort(GFTPDWGsGlobal* g, uint16_t* v) {
    uint8_t c;
    int s = readBits(g, 2, &c);
    if (s != kOk) return s;
    uint16_t value = 0;
    if (c == 0) {
        s = dwgRawShort(g, &value);
    } else if (c == 1) {
        uint8_t b = 0;
        s = dwgRawChar(g, &b);
        value = b;
    } else if (c == 3) {
        value = 256;
    }
    if (s == kOk && v) *v = value;
    if (s != kOk) ErrorLog("dwgBitShort(): dwgRawShort() failed");
    return s;
}

int dwgObjType(GFTPDWGsGlobal* g, uint16_t* v) {
    uint8_t c;
    int s = readBits(g, 2, &c);
    if (s != kOk) return s;
    uint16_t value = 0;
    if (c <= 1) {
        uint8_t b = 0;
        s = dwgRawChar(g, &b);
        // Code 1 shifts the byte range up by 0x1F0, so byte 0x10 means type 0x200. Codes 2 and 3
        // both take a full short.
        value = uint16_t(b + (c == 1 ? 0x1F0 : 0));
    } else {
        s = dwgRawShort(g, &value);
    }
    if (s == kOk && v) *v = value;
    return s;
}

// Same prefixes as dwgBitShort with a 4-byte long, except that 3 is an error. Code 2 leaves the
// value at 0.
int dwgBitLong(GFTPDWGsGlobal* g, uint64_t* v) {
    uint8_t c;
    int s = readBits(g, 2, &c);
    if (s != kOk) return s;
    uint64_t value = 0;
    if (c == 0) {
        s = dwgRawLong(g, &value);
    } else if (c == 1) {
        uint8_t b = 0;
        s = dwgRawChar(g, &b);
        value = b;
    } else if (c == 3) {
        ErrorLog("dwgBitLong(): invalid code 3");
        return kMalformed;
    }
    if (s == kOk && v) *v = value;
    return s;
}

int dwgBitLongLong(GFTPDWGsGlobal* g, uint64_t* v) {
    // The byte count is three plain bits, as the R2010+ files store it (the
    // R2013 header's first value reads right only so).
    uint16_t k = 0;
    for (int i = 0; i < 3; ++i) {
        uint8_t b;
        int s = dwgBit(g, &b);
        if (s != kOk) return s;
        k = uint16_t((k << 1) | b);
    }
    int s = kOk;
    uint64_t value = 0;
    for (uint16_t i = 0; i < k; ++i) {
        uint8_t b;
        s = dwgRawChar(g, &b);
        if (s != kOk) return s;
        // Bytes arrive least significant first. The count is at most 7, so the shift stays at 48
        // or less.
        value |= uint64_t(b) << (8 * i);
    }
    if (v) *v = value;
    return kOk;
}

int dwgBitDouble(GFTPDWGsGlobal* g, double* v) {
    uint8_t c;
    int s = readBits(g, 2, &c);
    if (s != kOk) return s;
    double value = 0.0;
    if (c == 0) {
        s = dwgRawDouble(g, &value);
    } else if (c == 1) {
        value = 1.0;
    } else if (c == 3) {
        value = -1.0;
    }
    if (s == kOk && v) *v = value;
    return s;
}

int dwg2BitDouble(GFTPDWGsGlobal* g, double* a, double* b) {
    int s = dwgBitDouble(g, a);
    return s != kOk ? s : dwgBitDouble(g, b);
}

int dwg3BitDouble(GFTPDWGsGlobal* g, double* a, double* b, double* c) {
    int s = dwgBitDouble(g, a);
    if (s == kOk) s = dwgBitDouble(g, b);
    if (s == kOk) s = dwgBitDouble(g, c);
    return s;
}

// Patches the byte image of the default. Code 0 keeps it unchanged, 1 replaces the low four bytes,
// 2 the low six, and 3 reads a whole double. The default must be the one the encoder used, since
// the kept bytes come from it.
int dwgBitDoubleDefault(GFTPDWGsGlobal* g, double def, double* v) {
    uint8_t c;
    int s = readBits(g, 2, &c);
    if (s != kOk) return s;
    uint8_t image[8];
    toBytes(def, image);
    double value = def;
    if (c == 1) {
        s = readBytes(g, image, 4);
        value = dwgDoubleFromBytes(image);
    } else if (c == 2) {
        uint8_t six[6];
        s = readBytes(g, six, 6);
        // The stream holds bytes 4 and 5 of the double first, then bytes 0 to 3; bytes 6 and 7
        // stay those of the default.
        image[4] = six[0];
        image[5] = six[1];
        memcpy(image, six + 2, 4);
        value = dwgDoubleFromBytes(image);
    } else if (c == 3) {
        s = dwgRawDouble(g, &value);
    }
    if (s == kOk && v) *v = value;
    return s;
}

int dwg2BitDoubleDefault(GFTPDWGsGlobal* g, double defA, double defB, double* a, double* b) {
    int s = dwgBitDoubleDefault(g, defA, a);
    return s != kOk ? s : dwgBitDoubleDefault(g, defB, b);
}

// From R2000 on, a leading 1 bit stands for the direction (0, 0, 1) with no doubles stored. Older
// versions have no such bit, so reading one there would shift the fields that follow.
int dwgBitExtrusion(GFTPDWGsGlobal* g, double* x, double* y, double* z) {
    if (g->nVersion >= kVerR2000) {
        uint8_t bit;
        int s = dwgBit(g, &bit);
        if (s != kOk) return s;
        if (bit) {
            if (x) *x = 0.0;
            if (y) *y = 0.0;
            if (z) *z = 1.0;
            return kOk;
        }
    }
    return dwg3BitDouble(g, x, y, z);
}

int dwgBitThickness(GFTPDWGsGlobal* g, double* v) {
    if (g->nVersion >= kVerR2000) {
        uint8_t bit;
        int s = dwgBit(g, &bit);
        if (s != kOk) return s;
        if (bit) {
            if (v) *v = 0.0;
            return kOk;
        }
    }
    return dwgBitDouble(g, v);
}

// Modular values: groups of 7 (or 15) bits, low group first; bits that would
// land beyond the 64-bit result are consumed and dropped.
static int readModular(GFTPDWGsGlobal* g, bool isSigned, bool wide, int64_t* v) {
    if (g->nPos < g->nStart) return kMalformed;
    // Modular values start on a byte boundary, so the rest of a partly read byte is dropped.
    if (g->nBit != 0) {
        g->nBit = 0;
        g->nPos += 1;
    }
    const uint32_t unit = wide ? 2 : 1;
    const uint32_t groupBits = wide ? 15 : 7;
    const uint32_t more = wide ? 0x8000u : 0x80u;
    const uint32_t sign = wide ? 0x4000u : 0x40u;
    uint64_t value = 0;
    uint32_t shift = 0;
    for (;;) {
        if (uint64_t(g->nPos) + unit > g->nEnd) return kMalformed;
        uint32_t word = g->pBuf[g->nPos];
        if (wide) word |= uint32_t(g->pBuf[g->nPos + 1]) << 8;
        g->nPos += unit;
        uint32_t data = word & (more - 1);
        bool last = (word & more) == 0;
        bool negative = false;
        // Only the last group carries a sign, in its highest data bit, which must be cleared
        // before the magnitude is joined. A signed 0x41 gives magnitude 1 and thus -1; unsigned,
        // it is 65.
        if (last && isSigned && (data & sign)) {
            data &= ~sign;
            negative = true;
        }
        // Shifting a 64-bit value by 64 or more is undefined in C++, so later groups are read but
        // not merged. Bytes 0x82 0x01 give 2 + (1 << 7) = 130.
        if (shift < 64) value |= uint64_t(data) << shift;
        shift += groupBits;
        if (last) {
            int64_t result = int64_t(value);
            if (negative) result = int64_t(0 - value);
            if (v) *v = result;
            return kOk;
        }
    }
}

int dwgModularChar(GFTPDWGsGlobal* g, bool isSigned, int64_t* v) { return readModular(g, isSigned, false, v); }
int dwgModularShort(GFTPDWGsGlobal* g, bool isSigned, int64_t* v) { return readModular(g, isSigned, true, v); }

// The first byte holds the reference code in its high four bits and the byte count in its low
// four. The value bytes follow, most significant first. Codes 6 to 12 resolve against hObject, so
// it must be set before such a handle is read.
int dwgHandle(GFTPDWGsGlobal* g, uint64_t* v) {
    uint8_t b;
    int s = readBits(g, 8, &b);
    if (s != kOk) return s;
    uint8_t code = b >> 4;
    uint8_t counter = b & 0x0F;
    // Checked before the skip below, which moves nPos without a read of its own.
    if (dwgBitPos(g) + uint64_t(counter) * 8 > uint64_t(g->nEnd) * 8) return kMalformed;
    if (v == nullptr) {
        g->nPos += counter;
        return kOk;
    }
    uint64_t value = 0;
    for (uint8_t i = 0; i < counter; ++i) {
        uint8_t c;
        s = readBits(g, 8, &c);
        if (s != kOk) return s;
        value = (value << 8) | c;  // a counter above 8 keeps the low 64 bits
    }
    switch (code) {
        case 0: case 1: case 2: case 3: case 4: case 5: *v = value; break;
        // Codes 6 and 8 mean the next and previous handle; value bytes, if present, are consumed
        // but ignored.
        case 6: *v = g->hObject + 1; break;
        case 8: *v = g->hObject - 1; break;
        case 10: *v = g->hObject + value; break;
        case 12: *v = g->hObject - value; break;
        default:
            ErrorLog("dwgHandle(): invalid reference code");
            return kMalformed;
    }
    return kOk;
}

// Aligns to a byte boundary and returns the 16 bytes; comparing them with the expected sentinel is
// left to the caller.
int dwgSentinel(GFTPDWGsGlobal* g, uint8_t out[16]) {
    if (g->nBit != 0) {
        g->nBit = 0;
        g->nPos += 1;
    }
    return readBytes(g, out, 16);
}

}  // namespace draftmoor
