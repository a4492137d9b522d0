// Building sections from their pages, and reading them through the section
// readers of the file structure.
#include "dwg/file/sections.h"

#include <cstring>

#include "dwg/bits/bitstream.h"
#include "dwg/file/r15_file.h"

namespace draftmoor {

// Builds whole sections of a DWG container out of their pages and makes them the buffer that
// record readers work on. A page decoder, passed in as a function, leaves its bytes in
// g->pDecompBuf, and dwgBuildSection copies them from there to the page's start offset.
// dwgReadStructureSections lends such blocks to the header, class and object map readers through
// SectionAsBuffer, while dwgLoadObjectsSection installs its block as the lasting read buffer.
// dwgSectionObject checks locations against the size recorded by that call, so the objects section
// has to be loaded first.
uint32_t dwgLe32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint64_t dwgLe64(const uint8_t* p) { return uint64_t(dwgLe32(p)) | (uint64_t(dwgLe32(p + 4)) << 32); }

const DwgSection* dwgFindSection(const GFTPDWGsGlobal* g, const char* name) {
    for (uint32_t i = 0; i < g->nSections; ++i)
        if (strcmp(g->pSections[i].szName, name) == 0) return &g->pSections[i];
    return nullptr;
}

// Old content is dropped, not carried over, so the space has to be reserved before decoding into
// it. Zeroing the size first keeps it in step with the pointer when the allocation fails. The 1024
// extra bytes count as capacity: after a request for 4096, one for 5120 reuses the block.
int dwgDecompReserve(GFTPDWGsGlobal* g, uint64_t n) {
    if (n > kMaxPageBytes) return kMalformed;
    if (g->pDecompBuf != nullptr && g->nDecompSize >= n) return kOk;
    dwgFree(g, g->pDecompBuf);
    g->nDecompSize = 0;
    g->pDecompBuf = static_cast<uint8_t*>(g->pObj->GFmalloc(g->pObj, int64_t(n + 1024)));
    if (g->pDecompBuf == nullptr) return kNoMemory;
    g->nDecompSize = uint32_t(n + 1024);
    return kOk;
}

int dwgReadRaw(GFTPDWGsGlobal* g, int64_t offset, uint64_t n, uint8_t* dest) {
    _GFTPIOobj* io = g->header.pIOobj;
    const int64_t streamSize = io->llSize;
    // A stream size of 0 or less skips the upper bounds, and the byte count below then catches a
    // short read. Subtracting instead of adding avoids overflow: with 100 bytes in the stream and
    // offset 90, n = 20 exceeds the 10 left.
    if (offset < 0 || (streamSize > 0 && (uint64_t(offset) > uint64_t(streamSize) ||
                                          n > uint64_t(streamSize) - uint64_t(offset))))
        return kMalformed;
    if (io->qnSeekFunc(io, offset, GFSEEK_SET) == 0) return kMalformed;
    uint64_t got = 0;
    while (got < n) {
        uint64_t chunk = n - got;
        // The length is passed as an int, so a large read goes in pieces of at most 1 GiB.
        if (chunk > 0x40000000u) chunk = 0x40000000u;
        int r = io->qnReadFunc(io, dest + got, int(chunk));
        if (r <= 0) break;
        got += uint64_t(r);
    }
    if (got < n) {
        ErrorLog("dwgReadRaw(): qnReadFunc() failed");
        return kMalformed;
    }
    return kOk;
}

int dwgReadRaw(GFTPDWGsGlobal* g, int64_t offset, uint64_t n, std::vector<uint8_t>* dest) {
    const int64_t streamSize = g->header.pIOobj->llSize;
    // A length beyond a known stream size is refused before memory is taken for it.
    if (n > 0x7FFFFFFF || (streamSize > 0 && n > uint64_t(streamSize))) return kMalformed;
    dest->resize(size_t(n));
    return dwgReadRaw(g, offset, n, dest->data());
}

int dwgBuildSection(GFTPDWGsGlobal* g, const DwgSection& s, DwgPageDecoder decode, uint8_t** data,
                    uint64_t* size) {
    *data = nullptr;
    *size = 0;
    uint64_t packed = 0;
    for (uint32_t i = 0; i < s.nPageCount; ++i) packed += s.pPages[i].nDataSize;
    // Pages holding 1000 bytes allow 1000 * 256 + 65536 = 321536 bytes. The second limit keeps the
    // size and its spare byte within the 32-bit buffer fields.
    if (s.nSize > packed * kSectionBombRatio + kSectionSlack || s.nSize > 0x7FFFFFF0) {
        ErrorLog("dwgBuildSection(): section larger than its pages can give");
        return kMalformed;
    }
    // Zeroed, so gaps between pages read as zeros; one spare byte follows the section.
    auto* block = static_cast<uint8_t*>(g->pObj->GFcalloc(g->pObj, 1, int64_t(s.nSize) + 1));
    if (block == nullptr) return kNoMemory;
    // The block goes with a decoder that fails or throws.
    try {
        for (uint32_t i = 0; i < s.nPageCount; ++i) {
            const DwgSectionPage& p = s.pPages[i];
            uint64_t produced = 0;
            int st = decode(g, s, p, &produced);
            if (st != kOk) {
                dwgFree(g, block);
                return st;
            }
            // Also keeps the subtraction below from wrapping. In a section of 100 bytes, a page at
            // offset 90 that yields 32 bytes has 10 copied.
            if (p.nStartOffset >= s.nSize) continue;
            uint64_t n = produced;
            if (n > s.nSize - p.nStartOffset) n = s.nSize - p.nStartOffset;
            memcpy(block + p.nStartOffset, g->pDecompBuf, size_t(n));
        }
    } catch (...) {
        dwgFree(g, block);
        throw;
    }
    *data = block;
    *size = s.nSize;
    return kOk;
}

// Borrows the block without owning it: whoever built it frees it, after this object has put the
// old buffer back.
SectionAsBuffer::SectionAsBuffer(GFTPDWGsGlobal* g, uint8_t* data, uint64_t size)
    : g_(g), buf_(g->pBuf), size_(g->nBufSize), pos_(g->nPos), start_(g->nStart), end_(g->nEnd), bit_(g->nBit) {
    g->pBuf = data;
    g->nBufSize = uint32_t(size);
    g->nPos = g->nStart = g->nBit = 0;
    g->nEnd = uint32_t(size);
}

SectionAsBuffer::~SectionAsBuffer() {
    g_->pBuf = buf_;
    g_->nBufSize = size_;
    g_->nPos = pos_;
    g_->nStart = start_;
    g_->nEnd = end_;
    g_->nBit = bit_;
}

int dwgReadStructureSections(GFTPDWGsGlobal* g, DwgPageDecoder decode) {
    for (uint32_t i = 0; i < g->nSections; ++i) {
        const DwgSection& s = g->pSections[i];
        const bool header = strcmp(s.szName, kSectionHeader) == 0;
        const bool classes = strcmp(s.szName, kSectionClasses) == 0;
        const bool handles = strcmp(s.szName, kSectionHandles) == 0;
        if (!header && !classes && !handles) continue;
        uint8_t* data = nullptr;
        uint64_t size = 0;
        int st = dwgBuildSection(g, s, decode, &data, &size);
        if (st != kOk) return st;
        try {
            SectionAsBuffer as(g, data, size);
            if (header) {
                if (dwgR15Header(g, nullptr) != kOk) ErrorLog("dwgR18Init(): dwgR15Header() failed");
            } else if (classes) {
                if (dwgR15Class(g) != kOk) ErrorLog("dwgR18Init(): dwgR15Class() failed");
            } else {
                st = dwgR15ObjectMap(g);
                if (st != kOk) ErrorLog("dwgR18Init(): dwgR15ObjectMap() failed");
            }
        } catch (...) {
            dwgFree(g, data);
            throw;
        }
        // The try block has ended, so the context no longer reads from this block. The first
        // header section passes to the context; other blocks are freed.
        if (header && g->pHeaderData == nullptr) {
            g->pHeaderData = data;
            g->nHeaderDataSize = size;
        } else {
            dwgFree(g, data);
        }
        // A failed object map is tolerated as long as the context has objects.
        if (handles && st != kOk && g->nObjects == 0) return st;
    }
    if (g->nObjects > 0 && g->pMapByHandle == nullptr) return dwgMapIndex(g);
    return kOk;
}

int dwgLoadObjectsSection(GFTPDWGsGlobal* g, DwgPageDecoder decode) {
    const DwgSection* s = dwgFindSection(g, kSectionObjects);
    if (s == nullptr) {
        ErrorLog("dwgR18Init(): no objects section");
        return g->nObjects == 0 ? kOk : kBadArgument;
    }
    uint8_t* data = nullptr;
    uint64_t size = 0;
    int st = dwgBuildSection(g, *s, decode, &data, &size);
    if (st != kOk) return st;
    // The previous buffer is released only after the build succeeded, so a failed build leaves it
    // in place.
    dwgFree(g, g->pBuf);
    g->pBuf = data;
    g->nBufSize = uint32_t(size + 1);
    g->nStart = g->nPos = g->nBit = 0;
    g->nEnd = uint32_t(size);
    g->nObjectsSize = size;
    return kOk;
}

int dwgSectionObject(GFTPDWGsGlobal* g, const DwgMapEntry* entry, int64_t* location) {
    if (entry->location < 0 || uint64_t(entry->location) >= g->nObjectsSize) {
        ErrorLog("dwgR18LoadObject(): object outside the objects section");
        return kBadArgument;
    }
    // Widens the window to the whole section again, whatever an earlier read left there.
    g->nStart = 0;
    g->nEnd = uint32_t(g->nObjectsSize);
    *location = entry->location;
    return kOk;
}

}  // namespace draftmoor
