// R13-R2000 file structure: the section locators and the envelopes of the
// header-variables and classes sections.
#include "dwg/file/r15_file.h"

#include <cstring>

#include "dwg/bits/bitstream.h"
#include "dwg/file/header_vars.h"
#include "dwg/file/summary.h"

namespace draftmoor {

const uint8_t kHeaderStartSentinel[16] = {0xCF, 0x7B, 0x1F, 0x23, 0xFD, 0xDE, 0x38, 0xA9,
                                          0x5F, 0x7C, 0x68, 0xB8, 0x4E, 0x6D, 0x33, 0x5F};
const uint8_t kHeaderEndSentinel[16] = {0x30, 0x84, 0xE0, 0xDC, 0x02, 0x21, 0xC7, 0x56,
                                        0xA0, 0x83, 0x97, 0x47, 0xB1, 0x92, 0xCC, 0xA0};
const uint8_t kClassesStartSentinel[16] = {0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5,
                                           0xC0, 0xDC, 0xF4, 0x5F, 0xE7, 0xCF, 0xB6, 0x8A};
const uint8_t kClassesEndSentinel[16] = {0x72, 0x5E, 0x3B, 0x47, 0x3B, 0x56, 0x07, 0x3A,
                                         0x3F, 0x23, 0x0B, 0xA0, 0x18, 0x30, 0x49, 0x75};
const uint8_t kFileStartSentinel[16] = {0x95, 0xA0, 0x4E, 0x28, 0x99, 0x82, 0x1A, 0xE5,
                                        0x5E, 0x41, 0xE0, 0x5F, 0x9D, 0x3A, 0x4D, 0x00};

namespace {

constexpr uint32_t kLocatorTableOffset = 0x19;
constexpr uint32_t kLocatorSize = 9;
constexpr uint16_t kSectionCrcSeed = 0xC0C1;
// Final XOR of the file-start CRC, by the number of locator records (3 to 6).
constexpr uint16_t kLocatorCrcXor[4] = {0xA598, 0x8101, 0x3CC4, 0x8461};
// Fallback location of a header or classes section the locators leave out.
constexpr uint32_t kMissingSectionFallback = 25;

uint32_t le32At(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

struct Locator {
    bool present = false;
    uint32_t offset = kMissingSectionFallback;
    uint32_t size = kMissingSectionFallback;
};

}  // namespace

int dwgSectionEnvelope(GFTPDWGsGlobal* g, const uint8_t start[16], const uint8_t end[16], uint32_t minSize,
                       uint32_t* dataSize) {
    const uint32_t base = g->nStart;
    g->nPos = base;
    g->nBit = 0;
    uint8_t sentinel[16];
    int s = dwgBufBytes(g, sentinel, 16);
    if (s != kOk) return s;
    if (memcmp(sentinel, start, 16) != 0) {
        ErrorLog("dwgR15Header(): Invalid rgbSentinel...");
        return kMalformed;
    }
    g->nPos = base + 16;
    uint64_t size;
    s = dwgRawLong(g, &size);
    if (s != kOk) return s;
    const uint32_t extra = g->nVersion >= kVerR2010 ? 4 : 0;
    if (extra) {
        s = dwgRawLong(g, nullptr);
        if (s != kOk) return s;
    }
    const uint64_t window = g->nEnd - base;
    if (size < minSize || int32_t(size) < 0 || size > window) return kMalformed;
    const uint64_t sectionEnd = uint64_t(base) + 38 + extra + size;
    if (sectionEnd > g->nEnd) return kMalformed;
    g->nEnd = uint32_t(sectionEnd);
    if (memcmp(g->pBuf + sectionEnd - 16, end, 16) != 0) {
        ErrorLog("dwgR15Header(): Invalid end rgbSentinel...");
        return kMalformed;
    }
    if (dwgBufCRC(g, base + 16, uint32_t(4 + extra + size), kSectionCrcSeed, 0, false) != kOk) {
        ErrorLog("dwgR15Header(): dwgBufCRC() failed");
        return kMalformed;
    }
    g->nPos = base + 20 + extra;
    g->nBit = 0;
    *dataSize = uint32_t(size);
    return kOk;
}

int dwgR15Header(GFTPDWGsGlobal* g, tag_RQSummaryInfoEx* summary) {
    uint32_t size;
    int s = dwgSectionEnvelope(g, kHeaderStartSentinel, kHeaderEndSentinel, 0, &size);
    if (s != kOk) return s;
    if (summary != nullptr) {
        uint8_t cp[2] = {uint8_t(uint16_t(g->nCodePage)), uint8_t(uint16_t(g->nCodePage) >> 8)};
        s = dwgSumInfo(g->pObj, summary, RQSLOT_CODEPAGE, "DWGCODEPAGE", RQSUM_INTEGER, cp, 2);
        if (s != kOk) return s;
    } else if (!g->bGraphics) {
        return kOk;
    }
    return dwgHeaderVariables(g, summary);
}

int dwgR15Class(GFTPDWGsGlobal* g) {
    uint32_t size;
    int s = dwgSectionEnvelope(g, kClassesStartSentinel, kClassesEndSentinel, 1, &size);
    if (s != kOk) return s;
    const uint32_t sectionStart = g->nStart;
    uint64_t endBit = (uint64_t(sectionStart) + size + 18) * 8;
    // From R2007 on the names are in the section's string stream, which the
    // data's size in bits, counted from here, ends.
    const bool stream = g->nVersion >= kVerR2007;
    uint64_t cursor = 0, streamEnd = 0;
    if (stream) {
        const uint64_t from = dwgBitPos(g);
        uint64_t bits;
        s = dwgRawLong(g, &bits);
        if (s != kOk) return s;
        const uint64_t here = dwgBitPos(g);
        bool present = false;
        if (bits > uint64_t(g->nEnd) * 8 - from) return kMalformed;
        s = dwgStringStreamBounds(g, from + bits, here, &present, &cursor, &streamEnd);
        if (s != kOk) return s;
        if (!present) return kMalformed;
        endBit = cursor;
        dwgSetBitPos(g, here);
    }
    uint64_t maxClass = 32767;
    if (g->nVersion >= kVerR2004) {
        s = dwgBitLong(g, &maxClass);
        if (s != kOk) return s;
        if (maxClass > 32767) return kMalformed;
        s = dwgBit(g, nullptr);
        if (s != kOk) return s;
    }
    while (dwgBitPos(g) < endBit) {
        uint16_t number;
        s = dwgBitShort(g, &number);
        if (s != kOk) return s;
        if (int16_t(number) < 0 || (maxClass >= 1 && number > maxClass)) return kMalformed;
        s = dwgBitShort(g, nullptr);  // proxy flags
        bool unicode = stream;
        uint8_t* name = nullptr;
        uint32_t nameLen = 0;
        if (stream) {
            // Application and implementation names are skipped whatever their length.
            for (int k = 0; k < 2 && s == kOk; ++k) {
                uint8_t* skipped = nullptr;
                s = dwgStreamText(g, &cursor, streamEnd, nullptr, &skipped, nullptr);
                dwgFree(g, skipped);
            }
            if (s == kOk) s = dwgStreamText(g, &cursor, streamEnd, nullptr, &name, &nameLen);
            // DXF class names are ASCII: kept as 8-bit text, so that the
            // class mapping applies to them as to older drawings.
            bool ascii = name != nullptr && nameLen % 2 == 0;
            for (uint32_t k = 0; ascii && k < nameLen; k += 2) ascii = name[k] < 0x80 && name[k + 1] == 0;
            if (s == kOk && ascii) {
                uint32_t n = 0;
                for (uint32_t k = 0; k < nameLen; k += 2)
                    if (name[k] != 0) name[n++] = name[k];
                name[n] = 0;
                nameLen = n;
                unicode = false;
            }
        } else {
            if (s == kOk) s = dwgVariableText(g, nullptr, nullptr, nullptr, nullptr);
            if (s == kOk) s = dwgVariableText(g, nullptr, nullptr, nullptr, nullptr);
            if (s == kOk) s = dwgVariableText(g, &unicode, nullptr, &name, &nameLen);
        }
        uint16_t itemClass = 0;
        if (s == kOk) s = dwgBit(g, nullptr);
        if (s == kOk) s = dwgBitShort(g, &itemClass);
        if (s == kOk && g->nVersion >= kVerR2004) {
            for (int i = 0; i < 5 && s == kOk; ++i) s = dwgBitLong(g, nullptr);
        }
        if (s != kOk) {
            dwgFree(g, name);
            return s;
        }
        if (g->nClasses >= 0xFFFF) {
            dwgFree(g, name);
            return kMalformed;
        }
        void* grown = g->pObj->GFresize(g->pObj, g->pClasses, int64_t(g->nClasses + 1) * int64_t(sizeof(DwgClass)));
        if (grown == nullptr) {
            dwgFree(g, name);
            ErrorLog("dwgR15Class(): GFIF.GFrealloc() failed");
            return kNoMemory;
        }
        g->pClasses = static_cast<DwgClass*>(grown);
        DwgClass& c = g->pClasses[g->nClasses++];
        c.nNumber = number;
        c.pName = nullptr;
        c.nNameLen = 0;
        c.bUnicode = unicode ? 1 : 0;
        c.bEntity = itemClass == kEntityItemClass ? 1 : 0;
        if (name != nullptr && nameLen > 0) {
            c.pName = name;
            c.nNameLen = nameLen;
        } else {
            dwgFree(g, name);
        }
    }
    return kOk;
}

int dwgR15Init(GFTPDWGsGlobal* g) {
    g->nPos = 0x15;
    g->nBit = 0;
    uint64_t n;
    int s = dwgRawLong(g, &n);
    if (s != kOk) return s;
    if (n == 0 || n * kLocatorSize + 18 > 0xFFFFFFFFull) return kMalformed;
    if (n < 3 || n > 6) {
        ErrorLog("dwgR15Init(): bad number of section locators");
        return kMalformed;
    }
    s = dwgReadBuf(g, -1, uint32_t(n * kLocatorSize + 18));
    if (s != kOk) return s;
    g->nStart = 0;
    if (memcmp(g->pBuf + g->nEnd - 16, kFileStartSentinel, 16) != 0) {
        ErrorLog("dwgR15Init(): Invalid rgbSentinel...");
        return kMalformed;
    }
    const uint32_t crcAt = kLocatorTableOffset + uint32_t(n) * kLocatorSize;
    if (dwgBufCRC(g, 0, crcAt, 0, kLocatorCrcXor[n - 3], false) != kOk) {
        ErrorLog("dwgR15Init(): dwgBufCRC() failed");
        return kMalformed;
    }
    Locator loc[3];
    const int64_t streamSize = g->header.pIOobj->llSize;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* rec = g->pBuf + kLocatorTableOffset + i * kLocatorSize;
        uint8_t number = rec[0];
        uint32_t offset = le32At(rec + 1);
        uint32_t size = le32At(rec + 5);
        if (streamSize > 0 && int64_t(offset) > streamSize) return kMalformed;
        if (number < 3 && !loc[number].present) {
            loc[number].present = true;
            loc[number].offset = offset;
            loc[number].size = size;
        }
    }
    if (!loc[2].present) {
        ErrorLog("dwgR15Init(): no object map locator");
        return kMalformed;
    }
    for (const Locator& l : loc) {
        if (streamSize > 0 && int64_t(l.offset) + int64_t(l.size) > streamSize) return kMalformed;
    }
    s = dwgReadBuf(g, loc[0].offset, loc[0].size);
    if (s != kOk) return s;
    s = dwgR15Header(g, nullptr);
    if (s != kOk) return s;
    g->nHeaderOffset = loc[0].offset;
    g->nHeaderSize = loc[0].size;

    s = dwgReadBuf(g, loc[1].offset, loc[1].size);
    if (s != kOk) return s;
    if (dwgR15Class(g) != kOk) ErrorLog("dwgR15Init(): dwgR15Class() failed");

    s = dwgReadBuf(g, loc[2].offset, loc[2].size);
    if (s != kOk) return s;
    return dwgR15ObjectMap(g);
}

int dwgR15SumInfo(GFTPDWGsGlobal* g, tag_RQSummaryInfoEx* summary) {
    if (g->nHeaderSize == 0) return kMalformed;
    int s = dwgReadBuf(g, g->nHeaderOffset, g->nHeaderSize);
    if (s != kOk) return s;
    return dwgR15Header(g, summary);
}

}  // namespace draftmoor
