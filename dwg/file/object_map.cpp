// The object map: entries in file order, and an index sorted by handle so that
// a lookup never scans. Where handles repeat, the first entry in map order wins.
#include <algorithm>

#include "dwg/bits/bitstream.h"
#include "dwg/file/r15_file.h"

namespace draftmoor {
namespace {
constexpr uint32_t kMapFirstCapacity = 1024;
constexpr uint32_t kMaxMapEntries = 0x7FFFFFFF / sizeof(DwgMapEntry);
}  // namespace

int dwgMapAppend(GFTPDWGsGlobal* g, uint64_t handle, int64_t location) {
    if (g->nObjects == g->nObjectMapCap) {
        if (g->nObjectMapCap >= kMaxMapEntries) return kNoMemory;
        uint64_t cap = g->nObjectMapCap == 0 ? kMapFirstCapacity : uint64_t(g->nObjectMapCap) * 2;
        if (cap > kMaxMapEntries) cap = kMaxMapEntries;
        void* grown = g->pObj->GFresize(g->pObj, g->pObjectMap, int64_t(cap * sizeof(DwgMapEntry)));
        if (grown == nullptr) {
            ErrorLog("dwgR15ObjectMap(): GFIF.GFrealloc() failed");
            return kNoMemory;
        }
        g->pObjectMap = static_cast<DwgMapEntry*>(grown);
        g->nObjectMapCap = uint32_t(cap);
    }
    g->pObjectMap[g->nObjects++] = DwgMapEntry{handle, location};
    return kOk;
}

int dwgMapIndex(GFTPDWGsGlobal* g) {
    dwgFree(g, g->pMapByHandle);
    g->pMapByHandle = nullptr;
    if (g->nObjects == 0) return kOk;
    auto* index = static_cast<uint32_t*>(g->pObj->GFmalloc(g->pObj, int64_t(g->nObjects) * 4));
    if (index == nullptr) return kNoMemory;
    for (uint32_t i = 0; i < g->nObjects; ++i) index[i] = i;
    const DwgMapEntry* map = g->pObjectMap;
    std::stable_sort(index, index + g->nObjects,
                     [map](uint32_t a, uint32_t b) { return map[a].handle < map[b].handle; });
    g->pMapByHandle = index;
    return kOk;
}

const DwgMapEntry* dwgMapFind(const GFTPDWGsGlobal* g, uint64_t handle) {
    if (g->pMapByHandle == nullptr) return nullptr;
    const DwgMapEntry* map = g->pObjectMap;
    const uint32_t* first = g->pMapByHandle;
    const uint32_t* last = first + g->nObjects;
    const uint32_t* it =
        std::lower_bound(first, last, handle, [map](uint32_t i, uint64_t h) { return map[i].handle < h; });
    if (it == last || map[*it].handle != handle) return nullptr;
    return &map[*it];
}

int dwgR15ObjectMap(GFTPDWGsGlobal* g) {
    const uint32_t sectionStart = g->nStart;
    const uint32_t sectionEnd = g->nEnd;
    g->nPos = sectionStart;
    g->nBit = 0;
    const int64_t streamSize = g->header.pIOobj ? g->header.pIOobj->llSize : 0;
    while (g->nPos < sectionEnd) {
        const uint32_t blockStart = g->nPos;
        uint16_t s;
        int st = dwgBERawShort(g, &s);
        if (st != kOk) return st;
        if (s < 2 || s > 2036) {
            ErrorLog("dwgR15ObjectMap(): bad block size");
            return kMalformed;
        }
        const uint32_t blockEnd = blockStart + s;
        if (uint64_t(blockEnd) + 2 > sectionEnd) return kMalformed;
        if (dwgBufCRC(g, blockStart, s, 0xC0C1, 0, true) != kOk) {
            ErrorLog("dwgR15ObjectMap(): dwgBufCRC() failed");
            if (g->bGraphics) return kMalformed;
        }
        // Entries are read within the block only.
        const uint32_t savedEnd = g->nEnd;
        g->nEnd = blockEnd;
        uint64_t handle = 0;
        int64_t location = 0;
        while (g->nPos < blockEnd) {
            int64_t dh, dl;
            st = dwgModularChar(g, false, &dh);
            if (st == kOk) st = dwgModularChar(g, true, &dl);
            if (st != kOk) {
                g->nEnd = savedEnd;
                return st;
            }
            handle += uint64_t(dh);
            if ((dl > 0 && location > INT64_MAX - dl) || (dl < 0 && location < INT64_MIN - dl)) {
                g->nEnd = savedEnd;
                return kMalformed;
            }
            location += dl;
            if (location < 0 || (g->nVersion < kVerR2004 && streamSize > 0 && location > streamSize)) {
                g->nEnd = savedEnd;
                ErrorLog("dwgR15ObjectMap(): bad location");
                return kMalformed;
            }
            st = dwgMapAppend(g, handle, location);
            if (st != kOk) {
                g->nEnd = savedEnd;
                return st;
            }
        }
        g->nEnd = savedEnd;
        g->nPos = blockEnd + 2;
        g->nBit = 0;
    }
    return dwgMapIndex(g);
}

}  // namespace draftmoor
