// The R2007 container: the Reed-Solomon coded file header, the page map and
// sections map in system pages, and the data pages of the sections, each
// checked by its CRC-64.
#include <algorithm>
#include <cstring>
#include <vector>

#include "dwg/bits/bitstream.h"
#include "dwg/codec/crc64.h"
#include "dwg/codec/r21_decompress.h"
#include "dwg/codec/reed_solomon.h"
#include "dwg/file/containers.h"
#include "dwg/file/r15_file.h"
#include "dwg/file/sections.h"

namespace draftmoor {
namespace {

// The header takes 0x400 bytes from 0x80, so the page area starts at 0x480; dwgR21Init sets
// nPageBase from these two values.
constexpr int64_t kFileHeaderAt = 0x80;
constexpr uint32_t kFileHeaderBytes = 0x400;
// Three codewords of 255 bytes are 765 bytes, which fit in the 0x400 bytes read. They decode to 3
// * 239 = 717 bytes, and the rest of the 0x3D8 byte buffer stays zero.
constexpr uint32_t kFileHeaderCodewords = 3;
constexpr uint32_t kHeaderDataBytes = 0x3D8;
constexpr uint32_t kHeaderRecordBytes = 0x110;
// The last eight bytes of the 0x110 byte record.
constexpr uint32_t kHeaderRecordCrcAt = 0x108;
constexpr uint64_t kHeaderSize = 0x70;
constexpr size_t kSectionNameLimit = 63;
// 128 bytes are 64 UTF-16 units, which kSectionNameLimit then cuts to 63.
constexpr size_t kSectionNameBytesUsed = 128;

// Coefficients run from the lowest power up, and x^8 is implied because eight entries have no
// place for it.
const uint8_t kDataPoly[8] = {1, 0, 1, 1, 1, 0, 0, 0};    // x^8 + x^4 + x^3 + x^2 + 1
const uint8_t kSystemPoly[8] = {1, 0, 0, 1, 0, 1, 1, 0};  // x^8 + x^6 + x^5 + x^3 + 1

// Has to run before any page or the file header is read. The data codec corrects 2 wrong bytes in
// a codeword and the system codec 8, which costs 4 and 16 check bytes and leaves the 251 and 239
// data bytes that loadPage counts with. On failure, what was allocated stays attached to g.
int decodeInit(GFTPDWGsGlobal* g) {
    for (int i = 0; i < 2; ++i) {
        DwgRsCodec*& c = i == 0 ? g->pRsData : g->pRsSystem;
        c = static_cast<DwgRsCodec*>(g->pObj->GFcalloc(g->pObj, 1, sizeof(DwgRsCodec)));
        if (c == nullptr) return kNoMemory;
        if (rs_generate(c, i == 0 ? kDataPoly : kSystemPoly, i == 0 ? 2 : 8) != 0) {
            ErrorLog(i == 0 ? "dwgR21DecodeInit(): rs_generate() failed (polyData)"
                            : "dwgR21DecodeInit(): rs_generate() failed (polySys)");
            return kBadArgument;
        }
    }
    return kOk;
}

// An expected value of 0 means that there is nothing to compare. dataPage depends on this, as it
// has no CRC to give for the decompressed bytes.
bool crcMatches(const uint8_t* data, size_t n, uint64_t expected, bool reflected) {
    if (expected == 0) return true;
    const uint64_t got = reflected ? dwgCrc64Reflected(data, n, dwgCrc64PageStart(0, n))
                                   : dwgCrc64Normal(data, n, dwgCrc64HeaderStart(0, n));
    return got == expected;
}

// Equal compressed and decompressed sizes mean that the page is stored as it is. The factor counts
// for system pages alone, where it says how many times the data is repeated before coding.
struct PageRequest {
    int64_t offset;        // from nPageBase
    uint64_t pageSize;     // data pages: bytes in the file; 0 for a system page
    uint64_t compressed;
    uint64_t decompressed;
    uint64_t compressedCrc;
    uint64_t decompressedCrc;
    uint64_t factor;
};

// Loads, corrects, checks and decompresses one page into out.
int loadPage(GFTPDWGsGlobal* g, const PageRequest& r, std::vector<uint8_t>* out) {
    if (r.compressed < 1 || r.decompressed < 1 || r.compressed > kMaxPageBytes || r.decompressed > kMaxPageBytes)
        return kMalformed;
    // The coded data is padded to a multiple of eight, so 13 bytes count as 16. The CRC and the
    // decompressor still use the unpadded length.
    const uint64_t c = (r.compressed + 7) & ~uint64_t(7);
    const DwgRsCodec* codec = r.pageSize > 0 ? g->pRsData : g->pRsSystem;
    if (codec == nullptr) {
        ErrorLog("dwgR21DecodeBuf(): RS decoder not initialized");
        return kBadArgument;
    }
    uint64_t n, readSize;
    if (r.pageSize > 0) {
        // Codewords needed, rounded up: 1000 bytes give 1250 / 251 = 4 codewords, which hold 1004.
        // The bytes to read come from the page map.
        n = (c + 250) / 251;
        readSize = r.pageSize;
    } else {
        if (r.factor > 0x10000) return kMalformed;
        // Repeated data is coded as one run: 400 bytes with factor 3 are 1200, so 1438 / 239 = 6
        // codewords. Their 1530 bytes are then rounded up to 1536, a multiple of 256, to get the
        // size in the file.
        n = (c * r.factor + 238) / 239;
        readSize = (n * 255 + 255) & ~uint64_t(255);
    }
    // The decoder gets raw without its length, so the bytes read must cover n whole codewords. A
    // page map entry that is too small for its section page stops here.
    if (n < 1 || readSize < 1 || readSize > 0xFFFFFFFF || n * 255 > readSize) return kMalformed;
    std::vector<uint8_t> raw;
    int s = dwgReadRaw(g, g->nPageBase + r.offset, readSize, &raw);
    if (s != kOk) return s;
    std::vector<uint8_t> decoded(size_t(n) * size_t(codec->k));
    // No result is taken from the decoder. A codeword with more wrong bytes than the code corrects
    // shows up as a CRC mismatch in the next check.
    dwgRsDecodeInterleaved(codec, raw.data(), size_t(n), decoded.data(), decoded.size());
    if (r.compressed > decoded.size()) return kMalformed;
    if (!crcMatches(decoded.data(), size_t(r.compressed), r.compressedCrc, true)) {
        ErrorLog("dwgR21LoadPage(): dwgR21BufCRC() failed (compressed page CRC)");
        return kMalformed;
    }
    if (r.compressed == r.decompressed) {
        decoded.resize(size_t(r.compressed));
        *out = std::move(decoded);
    } else {
        // Sized and zeroed in advance, so bytes that the stream does not produce stay zero. The
        // CRC below runs over the full size, not over the produced count.
        out->assign(size_t(r.decompressed), 0);
        size_t produced = 0;
        s = dwgR21Decompress(decoded.data(), size_t(r.compressed), out->data(), out->size(), &produced);
        if (s != kOk) {
            ErrorLog("dwgR21DecompBuf(): decompress() failed");
            return s;
        }
    }
    if (!crcMatches(out->data(), out->size(), r.decompressedCrc, true)) {
        ErrorLog("dwgR21LoadPage(): dwgR21BufCRC() failed (decompressed page CRC)");
        return kMalformed;
    }
    return kOk;
}

// The page table is sorted by id once read (entries of one id keep their
// order), so that finding a page takes no scan.
const DwgPageEntry* pageById(const GFTPDWGsGlobal* g, int64_t id) {
    // Needs the sorted table that readPageMap leaves. lower_bound lands on the first entry of the
    // id, and the loop passes over entries of size 0, which include the slots that readPageMap
    // never filled. Null when no entry with a size is left.
    const DwgPageEntry* first = g->pPageMap;
    const DwgPageEntry* end = first + g->nPageMap;
    for (const DwgPageEntry* e = std::lower_bound(
             first, end, id, [](const DwgPageEntry& a, int64_t want) { return a.nId < want; });
         e != end && e->nId == id; ++e)
        if (e->nSize > 0) return e;
    return nullptr;
}

// Hands its result over in g->pDecompBuf, from the start of the buffer, so a caller must use or
// copy one page before asking for the next. After a failure *produced is 0.
int dataPage(GFTPDWGsGlobal* g, const DwgSection&, const DwgSectionPage& p, uint64_t* produced) {
    *produced = 0;
    const DwgPageEntry* e = pageById(g, p.nPageId);
    if (e == nullptr) {
        ErrorLog("dwgR21LoadObject(): page id not in the page map");
        return kBadArgument;
    }
    // The size in the file comes from the page map, the other sizes and the CRC from the section's
    // page entry. pageById returns no entry of size 0, so loadPage picks the data codec here. The
    // closing 0 and 1 stand for no second CRC and no repetition.
    PageRequest r{e->nOffset, e->nSize, p.nDataSize, p.nUncompSize, p.nCrc, 0, 1};
    std::vector<uint8_t> data;
    int s = loadPage(g, r, &data);
    if (s != kOk) return s;
    s = dwgDecompReserve(g, data.size());
    if (s != kOk) return s;
    memcpy(g->pDecompBuf, data.data(), data.size());
    // Counted after the copy, so failed pages do not enter the number.
    ++g->nPagesDecoded;
    *produced = data.size();
    return kOk;
}

// What the later steps need from the header record. The page map is found by its offset, but the
// sections map by a page id, so the page map must be read first.
struct HeaderRecord {
    uint64_t fileSize, pagesMapCrcCompr, pagesMapFactor, pagesMapOffset, pagesMapSizeCompr, pagesMapSizeSrc;
    uint64_t pagesAmount, pagesMaxId, pagesMapCrcSrc;
    uint64_t sectionsMapCrcSrc, sectionsMapSizeCompr, sectionsMap2Id, sectionsMapId, sectionsMapSizeSrc;
    uint64_t sectionsMapCrcCompr, sectionsMapFactor;
};

// Undoes the layers from the outside in: Reed-Solomon coding, then optional compression, then the
// record itself. The compressed form and the record have separate CRCs.
int readFileHeader(GFTPDWGsGlobal* g, HeaderRecord* h) {
    std::vector<uint8_t> raw;
    int s = dwgReadRaw(g, kFileHeaderAt, kFileHeaderBytes, &raw);
    if (s != kOk) return s;
    std::vector<uint8_t> d(kHeaderDataBytes, 0);
    dwgRsDecodeInterleaved(g->pRsSystem, raw.data(), kFileHeaderCodewords, d.data(),
                           kFileHeaderCodewords * size_t(g->pRsSystem->k));
    const uint64_t crc = dwgLe64(&d[0x10]);
    const uint32_t compressed = dwgLe32(&d[0x18]);
    // The payload starts at 0x20, so at most 0x3B8 bytes can follow. This keeps both the CRC and
    // the decompressor inside d.
    if (compressed > kHeaderDataBytes - 0x20) return kMalformed;
    if (compressed > 0 && dwgCrc64Normal(&d[0x20], compressed, dwgCrc64HeaderStart(0, compressed)) != crc) {
        ErrorLog("dwgR21Init(): dwgR21BufCRC() failed (header CRC64)");
        return kMalformed;
    }
    std::vector<uint8_t> rec(kHeaderRecordBytes, 0);
    if (compressed > 0) {
        size_t produced = 0;
        s = dwgR21Decompress(&d[0x20], compressed, rec.data(), rec.size(), &produced);
        if (s != kOk) return s;
    } else {
        // A length of 0 means that the record is stored plain. The payload CRC is not checked
        // then, and the record's own CRC below is the one that decides.
        memcpy(rec.data(), &d[0x20], kHeaderRecordBytes);
    }
    const uint64_t recCrc = dwgLe64(&rec[kHeaderRecordCrcAt]);
    // The CRC was taken with its own field at zero, so the value must be saved first and the field
    // cleared before the sum is made.
    memset(&rec[kHeaderRecordCrcAt], 0, 8);
    if (dwgCrc64Normal(rec.data(), rec.size(), dwgCrc64HeaderStart(0, rec.size())) != recCrc) {
        ErrorLog("dwgR21Init(): dwgR21BufCRC() failed (header record CRC64)");
        return kMalformed;
    }
    auto at = [&](size_t o) { return dwgLe64(&rec[o]); };
    if (at(0x00) != kHeaderSize) return kMalformed;
    h->fileSize = at(0x08);
    h->pagesMapCrcCompr = at(0x10);
    h->pagesMapFactor = at(0x18);
    h->pagesMapOffset = at(0x38);
    h->pagesMapSizeCompr = at(0x50);
    h->pagesMapSizeSrc = at(0x58);
    h->pagesAmount = at(0x60);
    h->pagesMaxId = at(0x68);
    h->pagesMapCrcSrc = at(0x80);
    h->sectionsMapCrcSrc = at(0xA8);
    h->sectionsMapSizeCompr = at(0xB0);
    h->sectionsMap2Id = at(0xB8);
    h->sectionsMapId = at(0xC0);
    h->sectionsMapSizeSrc = at(0xC8);
    h->sectionsMapCrcCompr = at(0xD0);
    h->sectionsMapFactor = at(0xD8);
    const int64_t streamSize = g->header.pIOobj->llSize;
    // A file cut short or with bytes added is refused here, before a page is loaded. With a stream
    // size of 0 or less there is nothing to compare.
    if (streamSize > 0 && h->fileSize != uint64_t(streamSize)) return kMalformed;
    return kOk;
}

// The map holds pairs of size and id but no offsets: an offset is the sum of the sizes before it.
// Sizes 0x400, 0x200 and 0x100 put the pages at 0, 0x400 and 0x600 from nPageBase.
int readPageMap(GFTPDWGsGlobal* g, const HeaderRecord& h, const std::vector<uint8_t>& map) {
    // An entry takes at least eight bytes, so the map's length bounds the count and with it the
    // allocation.
    if (h.pagesAmount < 1 || h.pagesAmount > map.size() / 8) return kMalformed;
    g->pPageMap = static_cast<DwgPageEntry*>(g->pObj->GFcalloc(g->pObj, int64_t(h.pagesAmount), sizeof(DwgPageEntry)));
    if (g->pPageMap == nullptr) return kNoMemory;
    g->nPageMap = uint32_t(h.pagesAmount);
    const int64_t streamSize = g->header.pIOobj->llSize;
    uint64_t running = 0;
    size_t at = 0;
    for (uint64_t i = 0; i < h.pagesAmount && at + 8 <= map.size(); ++i) {
        const uint64_t size = dwgLe64(&map[at]);
        at += 8;
        // An entry of size 0 is a single word with no id after it. It still uses up an index, and
        // its slot stays zero.
        if (size == 0) continue;
        if (at + 8 > map.size()) return kMalformed;
        int64_t id = int64_t(dwgLe64(&map[at]));
        at += 8;
        if (id < 0) id = -id;
        // With a known stream size, both terms of the running sum stay bounded, so it cannot wrap
        // around.
        if (streamSize > 0 && (size > uint64_t(streamSize) || running > uint64_t(streamSize))) return kMalformed;
        // An entry whose id is above the maximum gets no slot, but its size is still added below,
        // since the pages after it lie behind its bytes.
        if (uint64_t(id) <= h.pagesMaxId) {
            DwgPageEntry& e = g->pPageMap[i];
            e.nId = id;
            e.nSize = size;
            e.nOffset = int64_t(running);
        }
        running += size;
    }
    // Must come after the loop, because the offsets depend on file order. Slots left at zero have
    // id 0 and move to the front.
    std::stable_sort(g->pPageMap, g->pPageMap + g->nPageMap,
                     [](const DwgPageEntry& a, const DwgPageEntry& b) { return a.nId < b.nId; });
    return kOk;
}

// A section is a record of eight words, its name in UTF-16, then seven words for each of its
// pages. Lengths are compared with what is left of the map before at moves on, so the reads stay
// inside it. A tail shorter than a record ends the loop.
int readSectionsMap(GFTPDWGsGlobal* g, const std::vector<uint8_t>& map) {
    const int64_t streamSize = g->header.pIOobj->llSize;
    size_t at = 0;
    constexpr size_t kRecordBytes = 8 * 8;
    constexpr size_t kPageBytes = 7 * 8;
    uint32_t cap = 0;
    while (at + kRecordBytes <= map.size()) {
        const uint8_t* r = &map[at];
        const uint64_t nameLength = dwgLe64(r + 32), pages = dwgLe64(r + 56);
        if (nameLength > 0xFFFFFFFF || pages > 0xFFFFFFFF) return kMalformed;
        at += kRecordBytes;
        if (nameLength > map.size() - at) return kMalformed;
        const uint8_t* name = map.data() + at;
        at += size_t(nameLength);
        // Dividing the remaining bytes avoids a product that could overflow, and bounds the page
        // allocation below by the map's length.
        if (pages > (map.size() - at) / kPageBytes) return kMalformed;
        if (g->nSections == cap) {
            cap += 100;
            // The array may move, so the reference s is taken after this. The old pointer is
            // replaced only once the call has succeeded.
            void* grown = g->pObj->GFresize(g->pObj, g->pSections, int64_t(cap) * int64_t(sizeof(DwgSection)));
            if (grown == nullptr) return kNoMemory;
            g->pSections = static_cast<DwgSection*>(grown);
        }
        DwgSection& s = g->pSections[g->nSections++];
        // Cleared as soon as it is counted: if a later step returns early, the section has a null
        // pPages and not a stray pointer.
        memset(&s, 0, sizeof s);
        s.nSize = dwgLe64(r);
        s.nMaxPageSize = dwgLe64(r + 8);
        s.nEncrypted = uint32_t(dwgLe64(r + 16));
        s.nEncoding = uint32_t(dwgLe64(r + 48));
        s.nCompressed = 2;
        size_t used = size_t(nameLength < kSectionNameBytesUsed ? nameLength : kSectionNameBytesUsed) / 2;
        if (used > kSectionNameLimit) used = kSectionNameLimit;
        for (size_t k = 0; k < used; ++k) {
            // Keeps the low byte of each UTF-16 unit, enough to compare with plain ASCII names.
            // The memset above supplies the terminating zero.
            const char ch = char(name[2 * k]);
            if (ch == 0) break;
            s.szName[k] = ch;
        }
        s.nPageCount = uint32_t(pages);
        if (pages == 0) continue;
        s.pPages = static_cast<DwgSectionPage*>(g->pObj->GFcalloc(g->pObj, int64_t(pages), sizeof(DwgSectionPage)));
        if (s.pPages == nullptr) return kNoMemory;
        for (uint64_t k = 0; k < pages; ++k, at += kPageBytes) {
            const uint8_t* p = &map[at];
            DwgSectionPage& page = s.pPages[k];
            page.nStartOffset = dwgLe64(p);
            page.nUncompSize = dwgLe64(p + 8);
            page.nPageId = int64_t(dwgLe64(p + 16));
            page.nDataSize = dwgLe64(p + 32);
            page.nCrc = dwgLe64(p + 48);
            if (streamSize > 0 && page.nDataSize > uint64_t(streamSize)) return kMalformed;
            if (page.nUncompSize > kMaxPageBytes) return kMalformed;
        }
    }
    return kOk;
}

}  // namespace

DwgPageDecoder dwgR21PageDecoder() { return dataPage; }

// The steps build on one another: the codecs decode the header, the header locates the page map,
// the page map locates the sections map, and the sections need both maps to find their pages. The
// first failure is returned, with g left as far as it was filled.
int dwgR21Init(GFTPDWGsGlobal* g) {
    int s = decodeInit(g);
    if (s != kOk) return s;
    HeaderRecord h{};
    s = readFileHeader(g, &h);
    if (s != kOk) return s;
    // Must be set before the first loadPage, which adds it to the requested offset.
    g->nPageBase = kFileHeaderAt + kFileHeaderBytes;
    std::vector<uint8_t> map;
    PageRequest pm{int64_t(h.pagesMapOffset), 0, h.pagesMapSizeCompr, h.pagesMapSizeSrc,
                   h.pagesMapCrcCompr, h.pagesMapCrcSrc, h.pagesMapFactor};
    // Keeps the sum of nPageBase and the offset far from the limit of a signed 64-bit value.
    if (h.pagesMapOffset > 0x7FFFFFFFFFFFull) return kMalformed;
    s = loadPage(g, pm, &map);
    if (s != kOk) {
        ErrorLog("dwgR21PageMap(): dwgR21LoadPage() failed");
        return s;
    }
    s = readPageMap(g, h, map);
    if (s != kOk) return s;
    const DwgPageEntry* sm = nullptr;
    // The second id is tried when the first gives no usable page. Ids that do not fit in a signed
    // value are passed over, as the page table holds signed ids.
    for (uint64_t id : {h.sectionsMapId, h.sectionsMap2Id}) {
        if (id > uint64_t(INT64_MAX)) continue;
        // Entries of one id lie next to each other after sorting, so stepping forward visits the
        // duplicates. An entry at offset 0 is not accepted as the sections map.
        for (const DwgPageEntry* e = pageById(g, int64_t(id)); e != nullptr && e < g->pPageMap + g->nPageMap &&
                                                               e->nId == int64_t(id) && sm == nullptr;
             ++e)
            if (e->nOffset != 0) sm = e;
        if (sm != nullptr) break;
    }
    if (sm == nullptr) return kMalformed;
    PageRequest sr{sm->nOffset, 0, h.sectionsMapSizeCompr, h.sectionsMapSizeSrc,
                   h.sectionsMapCrcCompr, h.sectionsMapCrcSrc, h.sectionsMapFactor};
    // The vector is used again for the sections map; readPageMap has already copied what it needs
    // into g->pPageMap.
    s = loadPage(g, sr, &map);
    if (s != kOk) return s;
    s = readSectionsMap(g, map);
    if (s != kOk) return s;
    s = dwgReadStructureSections(g, dataPage);
    if (s != kOk) return s;
    return dwgLoadObjectsSection(g, dataPage);
}

int dwgR21LoadObject(GFTPDWGsGlobal* g, const DwgMapEntry* entry, int64_t* location) {
    return dwgSectionObject(g, entry, location);
}

// Missing or unreadable header data is logged and still gives kOk, so the caller merely lacks
// these summary entries.
int dwgR21SumInfo(GFTPDWGsGlobal* g, tag_RQSummaryInfoEx* summary) {
    if (g->pHeaderData == nullptr) {
        ErrorLog("dwgR21SumInfo(): Header section not single page");
        return kOk;
    }
    SectionAsBuffer as(g, g->pHeaderData, g->nHeaderDataSize);
    if (dwgR15Header(g, summary) != kOk) ErrorLog("dwgR21SumInfo(): dwgR15Header() failed");
    return kOk;
}

}  // namespace draftmoor
