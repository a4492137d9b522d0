// The string stream of R2007+ records and sections: its flag bit ends the
// data, the size words end at the flag, and the string data ends at the
// size words.
#include "dwg/bits/bitstream.h"

namespace draftmoor {

int dwgStringStreamBounds(GFTPDWGsGlobal* g, uint64_t endBit, uint64_t minBit, bool* present, uint64_t* start,
                          uint64_t* end) {
    *present = false;
    *start = *end = 0;
    if (endBit < minBit + 1) return kMalformed;
    const uint64_t flagBit = endBit - 1;
    dwgSetBitPos(g, flagBit);
    uint8_t flag;
    int s = dwgBit(g, &flag);
    if (s != kOk) return s;
    if (!flag) return kOk;
    if (flagBit < minBit + 16) return kMalformed;
    uint64_t wordStart = flagBit - 16;
    dwgSetBitPos(g, wordStart);
    uint16_t first;
    s = dwgRawShort(g, &first);
    if (s != kOk) return s;
    uint64_t size = first & 0x7FFF;
    if (first & 0x8000) {
        if (wordStart < minBit + 16) return kMalformed;
        wordStart -= 16;
        dwgSetBitPos(g, wordStart);
        uint16_t second;
        s = dwgRawShort(g, &second);
        if (s != kOk) return s;
        size += uint64_t(second) * 32768;
    }
    if (size > wordStart || wordStart - size < minBit) return kMalformed;
    *present = true;
    *start = wordStart - size;
    *end = wordStart;
    return kOk;
}

int dwgStreamText(GFTPDWGsGlobal* g, uint64_t* cursor, uint64_t end, uint16_t* count, uint8_t** text,
                  uint32_t* size) {
    const uint64_t here = dwgBitPos(g);
    dwgSetBitPos(g, *cursor);
    int s = dwgUnicodeText(g, count, text, size);
    if (s == kOk && dwgBitPos(g) > end) s = kMalformed;
    *cursor = dwgBitPos(g);
    dwgSetBitPos(g, here);
    return s;
}

}  // namespace draftmoor
