/*
 * Computes an MD5 digest from data fed in pieces, and does the same for a file read in 1024-byte
 * chunks. calculate() collects bytes in a 64-byte buffer and runs Transform() on each full block,
 * which folds it into the four state words. get() sends the padding and the message length through
 * calculate() too, then writes out the state. The bit count doubles as the buffer's fill level, so
 * the pieces must come in message order.
 */
#include "html/pictures/md5.h"

#include <cstdio>
#include <cstring>

CMD5Checksum::CMD5Checksum() : abBuffer{}, anCount{0, 0}, anState{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void CMD5Checksum::ByteToDWord(uint32_t* out, const uint8_t* in, uint32_t length) {
    // length counts bytes and must be a multiple of 4. Shifts put the low byte first, so 01 02 03
    // 04 gives 0x04030201 on any machine.
    for (uint32_t i = 0, j = 0; j < length; ++i, j += 4)
        out[i] = uint32_t(in[j]) | uint32_t(in[j + 1]) << 8 | uint32_t(in[j + 2]) << 16 | uint32_t(in[j + 3]) << 24;
}

void CMD5Checksum::DWordToByte(uint8_t* out, const uint32_t* in, uint32_t length) {
    for (uint32_t i = 0, j = 0; j < length; ++i, j += 4) {
        out[j] = uint8_t(in[i]);
        out[j + 1] = uint8_t(in[i] >> 8);
        out[j + 2] = uint8_t(in[i] >> 16);
        out[j + 3] = uint8_t(in[i] >> 24);
    }
}

namespace {
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

const uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// The row is the round, the column the step modulo 4. Shifts run from 4 to 23, so Left() never
// shifts by 32, which C++ leaves undefined.
const int kS[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
}  // namespace

void CMD5Checksum::Transform(const uint8_t block[64]) {
    uint32_t x[16];
    ByteToDWord(x, block, 64);
    uint32_t a = anState[0], b = anState[1], c = anState[2], d = anState[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int k;
        switch (i / 16) {
        case 0: f = F(b, c, d); k = i; break;
        // k picks the message word: step 16 takes word 1, step 17 word 6, and each round visits
        // all 16 words once.
        case 1: f = G(b, c, d); k = (5 * i + 1) % 16; break;
        case 2: f = H(b, c, d); k = (3 * i + 5) % 16; break;
        default: f = I(b, c, d); k = (7 * i) % 16; break;
        }
        uint32_t na = b + Left(a + f + x[k] + kT[i], kS[i / 16][i % 4]);
        a = d;
        d = c;
        c = b;
        b = na;
    }
    anState[0] += a;
    anState[1] += b;
    anState[2] += c;
    anState[3] += d;
}

void CMD5Checksum::calculate(const uint8_t* data, uint32_t length) {
    uint32_t index = (anCount[0] >> 3) & 0x3F;
    uint32_t bits = length << 3;
    // An unsigned sum smaller than its addend has wrapped, so the high word gets a carry; length
    // >> 29 adds the bits that length << 3 drops.
    if ((anCount[0] += bits) < bits) ++anCount[1];
    anCount[1] += length >> 29;
    uint32_t part = 64 - index;
    uint32_t i = 0;
    if (length >= part) {
        memcpy(abBuffer + index, data, part);
        Transform(abBuffer);
        for (i = part; i + 63 < length; i += 64) Transform(data + i);
        index = 0;
    }
    memcpy(abBuffer + index, data + i, length - i);
}

void CMD5Checksum::get(uint8_t digest[16]) {
    uint8_t bits[8];
    // Saved first, because the padding call below also advances anCount.
    DWordToByte(bits, anCount, 8);
    uint32_t index = (anCount[0] >> 3) & 0x3F;
    // Padding stops 8 bytes short of a block end: with 3 bytes held it is 53, and 3 + 53 + 8 = 64;
    // with 60 held it is 60, filling 128.
    uint32_t pad = index < 56 ? 56 - index : 120 - index;
    uint8_t padding[64] = {0x80};
    calculate(padding, pad);
    calculate(bits, 8);
    DWordToByte(digest, anState, 16);
}

int getMD5Checksum(const char* path, uint8_t digest[16]) {
    FILE* f = path ? fopen(path, "rb") : nullptr;
    if (!f) return 0;
    CMD5Checksum md5;
    uint8_t buf[1024];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) md5.calculate(buf, uint32_t(n));
    md5.get(digest);
    fclose(f);
    return 1;
}
