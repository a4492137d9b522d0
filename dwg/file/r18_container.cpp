// The R2004-family container: the scrambled file header, the page map, the
// section map, and the data pages of the sections.
#include <cstring>
#include <vector>

#include "dwg/bits/bitstream.h"
#include "dwg/codec/r18_decompress.h"
#include "dwg/file/containers.h"
#include "dwg/file/r15_file.h"
#include "dwg/file/sections.h"

namespace draftmoor {
namespace {

constexpr int64_t kFileHeaderAt = 0x80;
constexpr uint32_t kFileHeaderBytes = 0x6C;
constexpr int64_t kPagesStart = 0x100;
constexpr uint32_t kPageHeaderBytes = 32;
constexpr uint32_t kSystemHeaderBytes = 20;
constexpr uint32_t kPageMapType = 0x41630E3B;
constexpr uint32_t kSectionMapType = 0x4163003B;
constexpr uint32_t kDataPageType = 0x4163043B;
constexpr uint32_t kSystemMarker = 0x41630000;
constexpr uint32_t kPageMask = 0x4164536B;
constexpr uint32_t kCompressed = 2;
constexpr char kFileId[12] = "AcFssFcAJMB";
constexpr uint32_t kSectionNameBytes = 64;

void unscramble(uint8_t* p, uint32_t n) {
    uint32_t x = 1;
    for (uint32_t i = 0; i < n; ++i) {
        x = x * 214013u + 2531011u;
        p[i] ^= uint8_t(x >> 16);
    }
}

// Reads a system page (page map or section map) and decompresses it into out.
int systemPage(GFTPDWGsGlobal* g, int64_t offset, uint32_t type, std::vector<uint8_t>* out) {
    uint8_t head[kSystemHeaderBytes];
    int s = dwgReadRaw(g, offset, kSystemHeaderBytes, head);
    if (s != kOk) return s;
    if (dwgLe32(head) != type) {
        ErrorLog("dwgSection(): page of another type");
        return kBadArgument;
    }
    const uint32_t decompressed = dwgLe32(head + 4), compressed = dwgLe32(head + 8);
    if (dwgLe32(head + 12) != kCompressed || decompressed < 1 || compressed < 1 || decompressed > kMaxPageBytes)
        return kMalformed;
    std::vector<uint8_t> packed;
    s = dwgReadRaw(g, offset + kSystemHeaderBytes, compressed, &packed);
    if (s != kOk) return s;
    out->assign(decompressed, 0);
    size_t produced = 0;
    s = dwgR18Decompress(packed.data(), packed.size(), out->data(), decompressed, &produced);
    if (s != kOk) ErrorLog("dwgSection(): dwgR18DecompBuf() failed");
    return s;
}

const DwgPageEntry* pageById(const GFTPDWGsGlobal* g, int64_t id) {
    if (id < 1 || uint64_t(id) > g->nPageMap) return nullptr;
    const DwgPageEntry* e = &g->pPageMap[id - 1];
    return e->nSize > 0 ? e : nullptr;
}

// One data page of a section, decoded into the decoding buffer.
int dataPage(GFTPDWGsGlobal* g, const DwgSection& sec, const DwgSectionPage& page, uint64_t* produced) {
    *produced = 0;
    const DwgPageEntry* e = pageById(g, page.nPageId);
    if (e == nullptr) return kMalformed;
    uint8_t head[kPageHeaderBytes];
    int s = dwgReadRaw(g, e->nOffset, kPageHeaderBytes, head);
    if (s != kOk) return s;
    if ((dwgLe32(head) & 0xFFFF0000u) != kSystemMarker) {
        const uint32_t mask = uint32_t(e->nOffset) ^ kPageMask;
        for (uint32_t i = 0; i < kPageHeaderBytes; i += 4) {
            const uint32_t v = dwgLe32(head + i) ^ mask;
            memcpy(head + i, &v, 4);
        }
    }
    if (dwgLe32(head) != kDataPageType) {
        ErrorLog("dwgSection(): not a data page");
        return dwgLe32(head) == kPageMapType || dwgLe32(head) == kSectionMapType ? kBadArgument : kMalformed;
    }
    const uint32_t compressed = dwgLe32(head + 8);
    if (e->nSize < kPageHeaderBytes || compressed < 1 || compressed > e->nSize - kPageHeaderBytes) return kMalformed;
    std::vector<uint8_t> packed;
    s = dwgReadRaw(g, e->nOffset + kPageHeaderBytes, compressed, &packed);
    if (s != kOk) return s;
    const uint64_t room = sec.nCompressed == kCompressed ? sec.nMaxPageSize : compressed;
    s = dwgDecompReserve(g, room);
    if (s != kOk) return s;
    ++g->nPagesDecoded;
    if (sec.nCompressed != kCompressed) {
        memcpy(g->pDecompBuf, packed.data(), compressed);
        *produced = compressed;
        return kOk;
    }
    size_t n = 0;
    s = dwgR18Decompress(packed.data(), packed.size(), g->pDecompBuf, size_t(room), &n);
    if (s != kOk) {
        ErrorLog("dwgSection(): dwgR18DecompBuf() failed");
        return s;
    }
    *produced = n;
    return kOk;
}

int readPageMap(GFTPDWGsGlobal* g, const std::vector<uint8_t>& map, uint64_t pageCount) {
    auto* table = static_cast<DwgPageEntry*>(g->pObj->GFcalloc(g->pObj, int64_t(pageCount), sizeof(DwgPageEntry)));
    if (table == nullptr) return kNoMemory;
    g->pPageMap = table;
    g->nPageMap = uint32_t(pageCount);
    const int64_t streamSize = g->header.pIOobj->llSize;
    int64_t running = kPagesStart;
    size_t at = 0;
    while (at + 8 <= map.size()) {
        int32_t number = int32_t(dwgLe32(&map[at]));
        int32_t size = int32_t(dwgLe32(&map[at + 4]));
        at += 8;
        if (number < 0) {
            number = 0;
            at += 16;  // parent, left, right, zero
        }
        if (uint64_t(number) > pageCount || size < 1) return kMalformed;
        if (streamSize > 0 && (size > streamSize || running > streamSize)) return kMalformed;
        if (number > 0) {
            table[number - 1].nId = number;
            table[number - 1].nOffset = running;
            table[number - 1].nSize = uint64_t(size);
        }
        running += size;
    }
    return kOk;
}

int readSectionMap(GFTPDWGsGlobal* g, const std::vector<uint8_t>& map) {
    if (map.size() < 20) return kMalformed;
    const uint32_t count = dwgLe32(&map[0]);
    if (dwgLe32(&map[4]) != 2 || dwgLe32(&map[8]) != 0x7400 || dwgLe32(&map[12]) != 0) return kMalformed;
    constexpr size_t kDescriptionBytes = 32 + kSectionNameBytes;
    if (count > (map.size() - 20) / kDescriptionBytes) return kMalformed;
    if (count == 0) return kOk;
    g->pSections = static_cast<DwgSection*>(g->pObj->GFcalloc(g->pObj, count, sizeof(DwgSection)));
    if (g->pSections == nullptr) return kNoMemory;
    const int64_t streamSize = g->header.pIOobj->llSize;
    size_t at = 20;
    for (uint32_t i = 0; i < count; ++i) {
        if (at + kDescriptionBytes > map.size()) return kMalformed;
        DwgSection& s = g->pSections[g->nSections++];
        const uint8_t* d = &map[at];
        s.nSize = dwgLe32(d);
        s.nPageCount = dwgLe32(d + 8);
        s.nMaxPageSize = dwgLe32(d + 12);
        s.nCompressed = dwgLe32(d + 20);
        s.nEncrypted = dwgLe32(d + 28);
        memcpy(s.szName, d + 32, kSectionNameBytes);
        s.szName[kSectionNameBytes - 1] = 0;
        at += kDescriptionBytes;
        if (s.szName[0] != 0 && strncmp(s.szName, "AcDb:", 5) != 0) return kMalformed;
        if (s.nMaxPageSize > kMaxPageBytes) return kMalformed;
        if (s.nPageCount > (map.size() - at) / 16) return kMalformed;
        if (s.nPageCount == 0) continue;
        s.pPages = static_cast<DwgSectionPage*>(g->pObj->GFcalloc(g->pObj, s.nPageCount, sizeof(DwgSectionPage)));
        if (s.pPages == nullptr) return kNoMemory;
        for (uint32_t k = 0; k < s.nPageCount; ++k, at += 16) {
            DwgSectionPage& p = s.pPages[k];
            p.nPageId = dwgLe32(&map[at]);
            p.nDataSize = dwgLe32(&map[at + 4]);
            p.nStartOffset = dwgLe32(&map[at + 8]);
            if (p.nPageId < 1 || uint64_t(p.nPageId) > g->nPageMap) return kMalformed;
            if (streamSize > 0 && p.nDataSize > uint64_t(streamSize)) return kMalformed;
        }
    }
    return kOk;
}

}  // namespace

DwgPageDecoder dwgR18PageDecoder() { return dataPage; }

int dwgR18Init(GFTPDWGsGlobal* g) {
    uint8_t h[kFileHeaderBytes];
    int s = dwgReadRaw(g, kFileHeaderAt, kFileHeaderBytes, h);
    if (s != kOk) return s;
    unscramble(h, kFileHeaderBytes);
    if (memcmp(h, kFileId, sizeof kFileId) != 0) {
        ErrorLog("dwgR18Init(): Invalid file ID string...");
        return kMalformed;
    }
    const uint64_t pageCount = dwgLe32(h + 0x60);
    const int64_t streamSize = g->header.pIOobj->llSize;
    // Every page takes at least its 32-byte header in the file.
    const uint64_t mostPages = streamSize > 0 ? uint64_t(streamSize) / kPageHeaderBytes + 1 : 0x100000;
    if (pageCount < 1 || pageCount > mostPages) return kMalformed;
    const uint32_t lastPage = dwgLe32(h + 0x28), pageMapId = dwgLe32(h + 0x50), sectionMapId = dwgLe32(h + 0x5C);
    if (lastPage < 1 || lastPage > pageCount || pageMapId < 1 || pageMapId > pageCount || sectionMapId < 1 ||
        sectionMapId > pageCount)
        return kMalformed;
    const int64_t pageMapAt = int64_t(dwgLe32(h + 0x54)) + kPagesStart;

    std::vector<uint8_t> map;
    s = systemPage(g, pageMapAt, kPageMapType, &map);
    if (s != kOk) return s;
    s = readPageMap(g, map, pageCount);
    if (s != kOk) return s;
    if (g->pPageMap[pageMapId - 1].nOffset != pageMapAt) {
        ErrorLog("dwgR18Init(): page map not where the file header places it");
        return kBadArgument;
    }
    const DwgPageEntry* sm = pageById(g, sectionMapId);
    if (sm == nullptr) return kMalformed;
    s = systemPage(g, sm->nOffset, kSectionMapType, &map);
    if (s != kOk) return s;
    s = readSectionMap(g, map);
    if (s != kOk) return s;
    if (g->nSections == 0) return kOk;
    s = dwgReadStructureSections(g, dataPage);
    if (s != kOk) return s;
    return dwgLoadObjectsSection(g, dataPage);
}

int dwgR18LoadObject(GFTPDWGsGlobal* g, const DwgMapEntry* entry, int64_t* location) {
    return dwgSectionObject(g, entry, location);
}

}  // namespace draftmoor
