/*
 * Turns little-endian UTF-16 into windows-1252 bytes when that character set is asked for, and
 * into UTF-8 for every other value, 0 included. The loop in tnefUnicodeToX reads one unit or
 * surrogate pair at a time and hands the code point to one of two encoders, which yield bytes for
 * a local string. That string is then copied through the context's services, so the block returned
 * outlives it.
 */
#include "mail/subfiles/text_convert.h"

#include <string>

#include "mail/tnef/heap.h"
#include "mail/tnef/input.h"
#include "mail/tnef/tnef.h"

namespace wrapsack {
namespace {

// windows-1252's characters in 0x80..0x9F.
const uint16_t kCp1252High[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                  0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                  0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char toCp1252(uint32_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return char(u);
    // The index gives the byte: 0x20AC at 0 becomes 0x80, and 0x2122 at 25 becomes 0x99.
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] && kCp1252High[i] == u) return char(0x80 + i);
    return '?';
}

void appendUtf8(std::string* s, uint32_t c) {
    if (c < 0x80) {
        s->push_back(char(c));
    } else if (c < 0x800) {
        s->push_back(char(0xC0 | (c >> 6)));
        s->push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        s->push_back(char(0xE0 | (c >> 12)));
        s->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        s->push_back(char(0x80 | (c & 0x3F)));
    } else {
        s->push_back(char(0xF0 | (c >> 18)));
        s->push_back(char(0x80 | ((c >> 12) & 0x3F)));
        s->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        s->push_back(char(0x80 | (c & 0x3F)));
    }
}

}  // namespace

char* tnefUnicodeToX(TnefContext* c, const uint8_t* text, int32_t byteLength, uint32_t* outLength, uint32_t charset) {
    if (outLength) *outLength = 0;
    if (!c || !text || byteLength < 2) return nullptr;
    std::string out;
    // An odd last byte is dropped by the division.
    int32_t units = byteLength / 2;
    for (int32_t i = 0; i < units; ++i) {
        uint32_t u = le16(text + 2 * i);
        if (u == 0) break;
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
            uint32_t lo = le16(text + 2 * (i + 1));
            if (lo >= 0xDC00 && lo < 0xE000) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            }
        }
        if (charset == CHARSET_WINDOWS_1252) out.push_back(toCp1252(u));
        else appendUtf8(&out, u);
    }
    if (out.empty()) return nullptr;
    char* block = Heap::services(c->services).copy(out.data(), int64_t(out.size()));
    // The length stays 0 when the copy fails, so it never describes a null block.
    if (block && outLength) *outLength = uint32_t(out.size());
    return block;
}

}  // namespace wrapsack
