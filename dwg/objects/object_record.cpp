// Decoding one object record: frame, CRC, type, handle, extended data,
// graphics, string stream, common entity data and handles.
#include "dwg/objects/object_record.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "dwg/bits/bitstream.h"
#include "dwg/file/containers.h"
#include "dwg/file/r15_file.h"
#include "dwg/text/text_emit.h"

namespace draftmoor {
namespace {

constexpr uint16_t kRecordCrcSeed = 0xC0C1;
constexpr uint32_t kFirstLoadBytes = 32;
constexpr uint32_t kHandleListSlack = 20;
constexpr uint32_t kHandleListGrowth = 10;
constexpr uint32_t kUtf16CharSet = 51;
constexpr uint32_t kMoreTextFlag = 0x10;

struct ClassRename {
    const char* name;
    uint16_t type;
};
constexpr ClassRename kClassTypes[] = {
    {"ACDBDICTIONARYWDFLT", 101}, {"ACDBPLACEHOLDER", 80}, {"DICTIONARYVAR", 100}, {"DICTIONARYWDFLT", 101},
    {"HATCH", 78},  {"IDBUFFER", 102}, {"IMAGE", 103},  {"IMAGEDEF", 104},  {"IMAGEDEF_REACTOR", 105},
    {"LWPOLYLINE", 77}, {"LAYOUT", 82}, {"PLOTSETTINGS", 42}, {"RASTERVARIABLES", 107},
};

bool sameClassName(const uint8_t* name, uint32_t len, const char* want) {
    size_t n = strlen(want);
    if (len != n || name[0] != uint8_t(want[0])) return false;
    for (size_t i = 1; i < n; ++i)
        if (toupper(name[i]) != want[i]) return false;
    return true;
}

int dwgClassObj(GFTPDWGsGlobal* g, uint16_t* type) {
    if (g->pClasses == nullptr) return kBadArgument;
    for (uint32_t i = 0; i < g->nClasses; ++i) {
        const DwgClass& c = g->pClasses[i];
        if (c.nNumber != *type) continue;
        if (c.pName == nullptr) return kOk;
        if (c.bUnicode) {
            ErrorLog("dwgClassObj(): Class name is Unicode");
            return kOk;
        }
        for (const ClassRename& r : kClassTypes) {
            if (sameClassName(c.pName, c.nNameLen, r.name)) {
                *type = r.type;
                break;
            }
        }
        return kOk;
    }
    return kBadArgument;
}

// An object of a class that no type stands for (a WIPEOUT, a proxy entity)
// is an entity when its class says so: it then carries the common entity
// data, and its links to the next entity of its block.
bool classIsEntity(const GFTPDWGsGlobal* g, uint16_t number) {
    for (uint32_t i = 0; g->pClasses != nullptr && i < g->nClasses; ++i)
        if (g->pClasses[i].nNumber == number) return g->pClasses[i].bEntity != 0;
    return false;
}

int appendHandle(GFTPDWGsGlobal* g, uint64_t h) {
    DwgObject& o = g->obj;
    if (o.nHandles == o.nHandleCap) {
        if (o.nHandleCap > 0x0FFFFFFF) return kNoMemory;
        // Grown by half again (at least ten entries), so that a record of many
        // handles (a block of all the drawing's entities) costs no copying
        // per handle.
        uint32_t cap = o.nHandleCap + std::max(kHandleListGrowth, o.nHandleCap / 2);
        void* grown = g->pObj->GFresize(g->pObj, o.pHandles, int64_t(cap) * 8);
        if (grown == nullptr) return kNoMemory;
        o.pHandles = static_cast<uint64_t*>(grown);
        o.nHandleCap = cap;
    }
    o.pHandles[o.nHandles++] = h;
    return kOk;
}

int readHandle(GFTPDWGsGlobal* g, uint64_t* out, const char* what) {
    uint64_t h;
    int s = dwgHandle(g, &h);
    if (s != kOk) {
        (void)what;
        ErrorLog("dwgCEHD(): dwgHandle() failed");
        return s;
    }
    s = appendHandle(g, h);
    if (s == kOk && out) *out = h;
    return s;
}

// The R2004+ entity colour: a BS of flags and index, then the true colour
// (0x8000) and the transparency (0x2000) as BL; 0x4000 names a colour book
// whose handle is in the handle stream.
int dwgEntityColor(GFTPDWGsGlobal* g, uint8_t* book) {
    uint16_t v;
    int s = dwgBitShort(g, &v);
    if (s != kOk) return s;
    if (v & 0x8000) s = dwgBitLong(g, nullptr);
    if (s == kOk && (v & 0x2000)) s = dwgBitLong(g, nullptr);
    *book = (v & 0x4000) ? 1 : 0;
    return s;
}

// The string stream of an R2007+ record (text-only mode): its strings go to
// the text emitter; the record is finished afterwards.
int dwgStringStream(GFTPDWGsGlobal* g, uint64_t handleStreamBit, uint64_t dataStartBit, bool* handled) {
    *handled = false;
    bool present = false;
    uint64_t stringsStart = 0, wordStart = 0;
    int s = dwgStringStreamBounds(g, handleStreamBit, dataStartBit, &present, &stringsStart, &wordStart);
    if (s != kOk) return s;
    g->obj.bStringStream = present ? 1 : 0;
    if (!present) return kOk;
    dwgSetBitPos(g, stringsStart);
    bool first_string = true;
    while (dwgBitPos(g) < wordStart) {
        uint8_t* text = nullptr;
        uint32_t len = 0;
        s = dwgUnicodeText(g, nullptr, &text, &len);
        if (s == kOk && dwgBitPos(g) > wordStart) s = kMalformed;
        if (s != kOk) {
            dwgFree(g, text);
            ErrorLog("dwgObject(): dwgStringStream() failed");
            return s;
        }
        // Only the record's first string counts as its text, even when it is
        // empty (an attribute without a value); the rest (tags, prompts) only
        // on request.
        bool wanted = first_string || (g->pGen->nPGFlags & kMoreTextFlag) != 0;
        first_string = false;
        if (text != nullptr && len > 0 && wanted) {
            s = dwgSaveText(g->pGen, g->pObj, &g->pMainObjList, &text, len, g->obj.nType == kTypeMtext,
                            kUtf16CharSet);
        }
        dwgFree(g, text);
        if (s != kOk) return s;
    }
    *handled = true;
    return kOk;
}

// Steps after the handle: extended data, graphics, data size, string stream,
// common data, handles and the type handler.
int decodeBody(GFTPDWGsGlobal* g, uint32_t dataStart, uint64_t bitSize, uint64_t handleStreamBits) {
    DwgObject& o = g->obj;
    const uint32_t v = g->nVersion;
    o.bEntity = dwgIsEntityType(o.nType) || (o.nType >= kFirstClassNumber && classIsEntity(g, o.nType)) ? 1 : 0;
    // Extended data.
    for (;;) {
        uint16_t size;
        int s = dwgBitShort(g, &size);
        if (s != kOk) return s;
        if (size == 0) break;
        s = dwgHandle(g, nullptr);
        if (s == kOk) s = dwgSkipBits(g, uint64_t(size) * 8);
        if (s != kOk) {
            ErrorLog("dwgObject(): extended data beyond the record");
            return kMalformed;
        }
    }
    // Graphics: skipped by its size in bytes from the bit position.
    if (o.bEntity) {
        uint8_t has;
        int s = dwgBit(g, &has);
        if (s != kOk) return s;
        if (has) {
            uint64_t size;
            s = v >= kVerR2010 ? dwgBitLongLong(g, &size) : dwgRawLong(g, &size);
            if (s != kOk) return s;
            if (size > g->nEnd || dwgSkipBits(g, size * 8) != kOk) {
                ErrorLog("dwgObject(): graphics beyond the record");
                return kMalformed;
            }
        }
    }
    if (v <= kVerR14) {
        uint64_t bits;
        int s = dwgRawLong(g, &bits);
        if (s != kOk) return s;
        if (bits < 1 || (bits + 7) / 8 > uint64_t(o.nRecordEnd - o.nRecordStart)) return kMalformed;
        bitSize = bits;
        o.nBitSize = uint32_t(bits);
    }
    uint64_t hsBit;
    if (bitSize > 0) {
        hsBit = uint64_t(dataStart) * 8 + bitSize;
    } else if (v >= kVerR2010) {
        hsBit = uint64_t(o.nDataEnd) * 8 - handleStreamBits;
    } else {
        return kBadArgument;
    }
    if (hsBit > uint64_t(o.nDataEnd) * 8) return kMalformed;
    o.nHandlePos = uint32_t(hsBit >> 3);
    o.nHandleBit = uint32_t(hsBit & 7);

    if (v >= kVerR2007) {
        uint64_t here = dwgBitPos(g);
        bool handled = false;
        if (!g->bGraphics) {
            int s = dwgStringStream(g, hsBit, uint64_t(dataStart) * 8, &handled);
            if (s != kOk) return s;
            if (handled) return kOk;
        }
        dwgSetBitPos(g, here);
    }

    // Common data.
    if (o.bEntity) {
        int s = dwgBitBit(g, &o.nEntMode);
        if (s != kOk) return s;
        if (g->bGraphics) {
            if (o.nEntMode == 3) return kMalformed;
            o.bPaperSpace = o.nEntMode == 2 ? 0 : 1;
        }
    }
    {
        int s;
        if (v == kVerR2004 || v >= kVerR2010) {
            uint16_t n;
            s = dwgBitShort(g, &n);
            o.nReactors = n;
        } else {
            uint64_t n;
            s = dwgBitLong(g, &n);
            o.nReactors = n >= 65536 ? 0 : int64_t(n);
        }
        if (s != kOk) return s;
    }
    if (!o.bEntity) {
        if (v >= kVerR2004) {
            int s = dwgBit(g, &o.bNoXDict);
            if (s != kOk) return s;
        }
    } else {
        int s = kOk;
        if (v <= kVerR14) s = dwgBit(g, &o.bByLayerLtype);
        if (s == kOk && v < kVerR2007) s = dwgBit(g, &o.bNoLinks);
        if (s == kOk) s = v < kVerR2004 ? dwgCmColor(g, nullptr, nullptr, nullptr) : dwgEntityColor(g, &o.bColorBook);
        if (s == kOk) s = dwgBitDouble(g, nullptr);
        if (s == kOk && v >= kVerR2000) {
            s = dwgBitBit(g, &o.nLtypeFlags);
            if (s == kOk) s = dwgBitBit(g, &o.nPlotFlags);
        }
        if (s == kOk && v >= kVerR2007) {
            s = dwgBitBit(g, &o.nMaterialFlags);
            if (s == kOk) s = dwgRawChar(g, nullptr);
        }
        if (s == kOk && v >= kVerR2010) {
            for (int i = 0; i < 3 && s == kOk; ++i) s = dwgBit(g, &o.aVisualFlags[i]);
        }
        if (s == kOk) s = dwgBitShort(g, nullptr);
        if (s == kOk && v >= kVerR2000) s = dwgRawChar(g, nullptr);
        if (s != kOk) return s;
    }

    // Handles, read up to the end of the object data.
    const uint64_t dataPos = dwgBitPos(g);
    const uint64_t handleBits = uint64_t(o.nDataEnd) * 8 - hsBit;
    if (o.nReactors < 0 || uint64_t(o.nReactors) * 8 > handleBits) return kMalformed;
    dwgSetBitPos(g, hsBit);
    g->hObject = o.hHandle;
    const uint32_t want = uint32_t(o.nReactors) + kHandleListSlack;
    if (o.nHandleCap < want) {
        dwgFree(g, o.pHandles);
        o.pHandles = static_cast<uint64_t*>(g->pObj->GFmalloc(g->pObj, int64_t(want) * 8));
        o.nHandleCap = o.pHandles ? want : 0;
        if (o.pHandles == nullptr) return kNoMemory;
    }
    o.nHandles = 0;
    o.nCommonHandles = 0;
    const uint32_t savedEnd = g->nEnd;
    g->nEnd = o.nDataEnd;
    int s = kOk;
    bool commonFailed = false;
    if (o.nEntMode == 0) {
        uint64_t owner = 0;
        s = readHandle(g, &owner, "owner");
        // An entity of the block whose header was decoded last is in paper
        // space only when that block is the paper-space block.
        if (s == kOk && o.bEntity && g->bGraphics && g->nCurBlock >= 1 && g->nCurBlock <= g->nBlocks &&
            g->pBlocks[g->nCurBlock - 1].header == owner)
            o.bPaperSpace = g->pBlocks[g->nCurBlock - 1].paperSpace;
    }
    for (int64_t i = 0; s == kOk && i < o.nReactors; ++i) s = readHandle(g, nullptr, "reactor");
    if (s == kOk && !o.bNoXDict) s = readHandle(g, &o.hXDict, "xdict");
    if (s == kOk) o.nCommonHandles = int32_t(o.nHandles);
    if (s != kOk) {
        g->nEnd = savedEnd;
        return s == kNoMemory ? s : kMalformed;
    }
    if (o.bEntity) {
        int r = kOk;
        if (v <= kVerR14) {
            r = readHandle(g, nullptr, "LAYER");
            if (r == kOk && !o.bByLayerLtype) r = readHandle(g, nullptr, "LTYPE");
        }
        if (r == kOk) {
            if (o.bNoLinks) {
                o.hNextEntity = o.hHandle + 1;
            } else {
                r = readHandle(g, nullptr, "PREV");
                if (r == kOk) r = readHandle(g, &o.hNextEntity, "NEXT");
            }
        }
        if (r == kOk && v >= kVerR2004 && o.bColorBook) r = readHandle(g, &o.hColorBook, "COLORBOOK");
        if (r == kOk && v >= kVerR2000) {
            r = readHandle(g, nullptr, "LAYER");
            if (r == kOk && o.nLtypeFlags == 3) r = readHandle(g, nullptr, "LTYPE");
        }
        if (r == kOk && v >= kVerR2007 && o.nMaterialFlags == 3) r = readHandle(g, nullptr, "MATERIAL");
        if (r == kOk && v >= kVerR2000 && o.nPlotFlags == 3) r = readHandle(g, nullptr, "PLOTSTYLE");
        for (int i = 0; r == kOk && v >= kVerR2010 && i < 3; ++i)
            if (o.aVisualFlags[i]) r = readHandle(g, nullptr, "VISUALSTYLE");
        if (r == kNoMemory) {
            g->nEnd = savedEnd;
            return r;
        }
        commonFailed = r != kOk;
    }
    o.nEntityHandles = int32_t(o.nHandles);
    if (!commonFailed) {
        while (g->nPos < o.nDataEnd) {
            uint64_t h;
            if (dwgHandle(g, &h) != kOk) break;
            s = appendHandle(g, h);
            if (s != kOk) {
                g->nEnd = savedEnd;
                return s;
            }
        }
    }
    g->nEnd = savedEnd;
    dwgSetBitPos(g, dataPos);
    s = dwgObjectData(g);
    if (s != kOk) ErrorLog("dwgObject(): dwgObjectData() failed");
    return s;
}

}  // namespace

bool dwgIsEntityType(uint16_t t) {
    if (t == kTypeProxyEntity) return true;  // what an application of its own drew, kept as a proxy
    if (t > 111) return false;
    return (t >= 1 && t <= 8) || (t >= 10 && t <= 41) || (t >= 44 && t <= 47) || t == 74 || t == 77 || t == 78 ||
           t == 103 || t == 111;
}

bool dwgIsTextType(uint16_t t) {
    return t == kTypeText || t == kTypeAttrib || t == kTypeAttdef || t == kTypeMtext || t == kTypeXrecord;
}

int dwgGetObject(GFTPDWGsGlobal* g, uint64_t handle) {
    if (g->nObjects == 0) return kNothingFound;
    const DwgMapEntry* e = dwgMapFind(g, handle);
    if (e == nullptr) return kBadArgument;
    return dwgLoadObject(g, e);
}

static int loadRecord(GFTPDWGsGlobal* g, const DwgMapEntry* entry) {
    const uint32_t v = g->nVersion;
    DwgObject& o = g->obj;
    const int64_t streamSize = g->header.pIOobj->llSize;
    if (v >= kVerR13 && v <= kVerR2000) {
        if (entry->location < 0) return kBadArgument;
        uint32_t first = kFirstLoadBytes;
        if (streamSize > 0) {
            if (entry->location >= streamSize) return kMalformed;
            if (streamSize - entry->location < first) first = uint32_t(streamSize - entry->location);
        }
        int s = dwgReadBuf(g, entry->location, first);
        if (s != kOk) return s;
    } else if (v == kVerR2004 || v == kVerR2010 || v == kVerR2013 || v == kVerR2007) {
        int64_t location = 0;
        int s = v == kVerR2007 ? dwgR21LoadObject(g, entry, &location) : dwgR18LoadObject(g, entry, &location);
        if (s != kOk) return s;
        if (location < 0) return kBadArgument;
        if (uint64_t(location) + g->nStart >= g->nEnd) return kMalformed;
        g->nPos = uint32_t(location) + g->nStart;
        g->nBit = 0;
    } else {
        return kUnsupported;
    }
    // Frame.
    const uint32_t windowEnd = g->nEnd;
    o.nRecordStart = g->nPos;
    int64_t size;
    int s = dwgModularShort(g, false, &size);
    if (s != kOk) return s;
    // A record in the file itself is no larger than the file; one in the
    // decompressed objects section of the later containers may well be (a
    // long polyline packs small), and is bounded by that section below.
    const bool inFile = v <= kVerR2000;
    if (size < 1 || size > 0x7FFFFFF0 || (inFile && streamSize > 0 && size > streamSize)) return kMalformed;
    const uint32_t dataStart = g->nPos;
    const uint64_t recordEnd = uint64_t(dataStart) + uint64_t(size) + 2;
    if (recordEnd > 0xFFFFFFF0ull) return kMalformed;
    if (recordEnd > g->nEnd) {
        if (v > kVerR2000) return kMalformed;
        s = dwgReadBuf(g, -1, uint32_t(recordEnd - g->nEnd));
        if (s != kOk) return s;
    }
    g->nStart = o.nRecordStart;
    g->nEnd = uint32_t(recordEnd);
    o.nRecordEnd = uint32_t(recordEnd);
    o.nDataStart = dataStart;
    o.nDataEnd = uint32_t(recordEnd - 2);
    o.nDataSize = uint32_t(size);
    // CRC over the size and the data.
    if (dwgBufCRC(g, o.nRecordStart, o.nDataEnd - o.nRecordStart, kRecordCrcSeed, 0, false) != kOk &&
        v <= kVerR2007) {
        ErrorLog("dwgObject(): dwgBufCRC() failed");
        return kMalformed;
    }
    o.nType = 0;
    o.nRawType = 0;
    o.hHandle = 0;
    g->nPos = dataStart;
    g->nBit = 0;
    // Data fields are never read from the CRC.
    g->nEnd = o.nDataEnd;
    uint64_t handleStreamBits = 0;
    uint16_t type;
    if (v >= kVerR2010) {
        int64_t h;
        s = dwgModularChar(g, false, &h);
        if (s != kOk) return s;
        // The size counts the bytes after this field: the record reaches as
        // many bytes further as the field takes.
        const uint64_t grown = recordEnd + (g->nPos - dataStart);
        if (grown > windowEnd) return kMalformed;
        o.nRecordEnd = uint32_t(grown);
        o.nDataEnd = uint32_t(grown - 2);
        g->nStart = o.nRecordStart;
        g->nEnd = o.nDataEnd;
        if (h < 1 || uint64_t(h) / 8 > grown - o.nRecordStart || uint64_t(h) > uint64_t(size) * 8) return kMalformed;
        handleStreamBits = uint64_t(h);
        s = dwgObjType(g, &type);
    } else {
        s = dwgBitShort(g, &type);
    }
    if (s != kOk) return s;
    o.nRawType = type;
    if (type >= kFirstClassNumber && dwgClassObj(g, &type) != kOk) {
        ErrorLog("dwgObject(): dwgClassObj() failed");
        return kBadArgument;
    }
    uint64_t bitSize = 0;
    if (v >= kVerR2000 && v <= kVerR2007) {
        s = dwgRawLong(g, &bitSize);
        if (s != kOk) return s;
        if (bitSize < 1 || (bitSize + 7) / 8 > recordEnd - o.nRecordStart) return kMalformed;
        o.nBitSize = uint32_t(bitSize);
    } else {
        o.nBitSize = 0;
    }
    uint64_t handle;
    s = dwgHandle(g, &handle);
    if (s != kOk) return s;
    if (entry->handle != 0 && entry->handle != handle) {
        ErrorLog("dwgObject(): handle differs from the object map");
        return kMalformed;
    }
    o.nType = type;
    o.hHandle = handle;
    g->hObject = handle;
    o.bEntity = 0;
    o.bStringStream = 0;
    o.nEntMode = 0;
    o.nReactors = 0;
    o.bNoXDict = 0;
    o.bByLayerLtype = 0;
    o.bNoLinks = 0;
    o.nLtypeFlags = o.nPlotFlags = o.nMaterialFlags = 0;
    o.aVisualFlags[0] = o.aVisualFlags[1] = o.aVisualFlags[2] = 0;
    o.nHandles = 0;
    o.nCommonHandles = 0;
    o.hXDict = 0;
    o.hNextEntity = 0;
    o.hColorBook = 0;
    o.bColorBook = 0;
    o.bPaperSpace = 0;
    o.nEntityHandles = 0;
    if (!g->bGraphics && !dwgIsTextType(type)) return kOk;
    return decodeBody(g, dataStart, bitSize, handleStreamBits);
}

int dwgLoadObject(GFTPDWGsGlobal* g, const DwgMapEntry* entry) {
    if (g->nVersion > kVerR2013) return kUnsupported;
    const uint32_t savedStart = g->nStart;
    const uint32_t savedEnd = g->nEnd;
    int s = loadRecord(g, entry);
    g->nStart = savedStart;
    g->nEnd = savedEnd;
    return s;
}

int dwgR15Text(GFTPDWGsGlobal* g) {
    for (uint32_t i = 0; i < g->nObjects; ++i) {
        int s = dwgLoadObject(g, &g->pObjectMap[i]);
        if (s == kMalformed || s == kBadArgument) {
            ErrorLog("dwgR15Text(): Bad object ignored");
            continue;
        }
        if (s != kOk) return s;
    }
    return kOk;
}

}  // namespace draftmoor
