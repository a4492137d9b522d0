// The R2007 fixture writer.
#include "dwg/testing/r2007_writer.h"

#include <algorithm>
#include <cstring>

#include "dwg/testing/container_codecs.h"
#include "dwg/testing/dwg_writer.h"

namespace dwgtest {
namespace {

using Bytes = std::vector<uint8_t>;

void put64(Bytes& b, uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void set64(Bytes& b, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// TU: a BS count, then UTF-16 units.
void TU(BitWriter& b, const std::string& s) {
    b.BS(uint16_t(s.size()));
    for (char c : s) b.RS(uint8_t(c));
}

// The envelope of the header and classes sections (sentinels, size, CRC).
Bytes envelope(const uint8_t start[16], const uint8_t end[16], const Bytes& data) {
    Bytes s(start, start + 16);
    for (int i = 0; i < 4; ++i) s.push_back(uint8_t(data.size() >> (8 * i)));
    s.insert(s.end(), data.begin(), data.end());
    const uint16_t crc = Crc16(s.data() + 16, s.size() - 16, 0xC0C1);
    s.push_back(uint8_t(crc));
    s.push_back(uint8_t(crc >> 8));
    s.insert(s.end(), end, end + 16);
    return s;
}

Bytes headerData(const R2007Drawing& d) {
    BitWriter b;
    b.RL(0);  // size in bits, not used up to the dates
    for (int i = 0; i < 4; ++i) b.BD(0);
    b.BL(0);
    b.BL(0);
    for (int i = 0; i < 21; ++i) b.B(false);
    for (int i = 0; i < 8; ++i) b.BS(0);
    for (int i = 0; i < 3; ++i) b.BL(0);
    for (int i = 0; i < 19; ++i) b.BS(0);
    for (int i = 0; i < 21; ++i) b.BD(0);
    b.BL(d.createDay);
    b.BL(d.createMs);
    b.BL(d.createDay);
    b.BL(d.createMs);
    for (int i = 0; i < 3; ++i) b.BL(0);
    b.BL(0);
    b.BL(1000);
    b.BL(0);
    b.BL(0);
    b.align();
    return b.data();
}

// No classes; the names' string stream is empty.
Bytes classesData() {
    BitWriter b;
    b.RL(0);  // size in bits from here, patched
    b.BL(500);
    b.B(true);
    b.RS(0);
    b.B(true);  // string stream present
    const uint64_t bits = b.bitCount();
    b.patchRL(0, uint32_t(bits));
    b.align();
    return b.data();
}

// A TEXT (type 1) or ATTRIB (type 2) record; its strings (the value, then an
// attribute's tag) are in the string stream.
Bytes textRecord(uint64_t handle, uint16_t type, const std::vector<std::string>& strings) {
    BitWriter b;
    b.BS(type);
    const uint64_t sizeAt = b.bitCount();
    b.RL(0);
    b.H(0, handle);
    b.BS(0);     // no extended data
    b.B(false);  // no graphics
    b.BB(2);     // model space
    b.BL(0);     // reactors
    b.BS(256);   // colour
    b.BD(1.0);
    b.BB(0);
    b.BB(0);
    b.BB(0);     // material
    b.RC(0);     // shadow
    b.BS(0);
    b.RC(29);
    b.RC(0xFF);  // text data flags: everything implied, alignments 0
    b.RD(1);
    b.RD(1);
    b.B(true);
    b.B(true);
    b.RD(2.5);
    if (type == 2) {
        b.BS(0);      // field length
        b.RC(0);      // flags
        b.B(false);   // lock position
    }
    // The string stream: the strings, their size in bits, the flag.
    const uint64_t stringsAt = b.bitCount();
    for (const std::string& text : strings) TU(b, text);
    b.RS(uint16_t(b.bitCount() - stringsAt));
    b.B(true);
    b.patchRL(sizeAt, uint32_t(b.bitCount()));
    b.H(3, 0);
    b.H(5, 0x10);
    b.align();
    return FrameRecord(b.data());
}

uint64_t pageCrc(const Bytes& b, size_t n) {
    return Crc64Page(b.data(), n);
}

struct Coded {
    Bytes stored;      // as in the file
    uint64_t packed;   // compressed bytes
    uint64_t crcPacked, crcData;
};

// One page: compressed, Reed-Solomon coded (data or system codec).
Coded codePage(const Bytes& data, bool system) {
    Coded c;
    Bytes packed = R21CompressLiteral(data);
    c.packed = packed.size();
    c.crcPacked = pageCrc(packed, packed.size());
    c.crcData = pageCrc(data, data.size());
    packed.resize((packed.size() + 7) & ~size_t(7), 0);
    size_t n = 0;
    c.stored = RsEncodeInterleaved(system ? RsCode::kSystem : RsCode::kData, packed, &n);
    c.stored.resize(system ? ((n * 255 + 255) & ~size_t(255)) : ((n * 255 + 31) & ~size_t(31)), 0);
    return c;
}

}  // namespace

std::vector<uint8_t> R2007Drawing::build() const {
    // Objects and the map of their offsets.
    Bytes objects;
    std::vector<std::pair<uint64_t, int64_t>> entries;
    uint64_t handle = 0x20;
    auto add = [&](uint16_t type, const std::vector<std::string>& strings) {
        entries.push_back({handle, int64_t(objects.size())});
        Bytes r = textRecord(handle++, type, strings);
        objects.insert(objects.end(), r.begin(), r.end());
    };
    for (const std::string& t : texts) add(1, {t});
    for (const Attribute& a : attributes) add(2, {a.value, a.tag});
    for (const Record& r : records) {
        entries.push_back({r.handle, int64_t(objects.size())});
        objects.insert(objects.end(), r.bytes.begin(), r.bytes.end());
    }
    if (mapInHandleOrder) std::stable_sort(entries.begin(), entries.end());
    R2000Writer mapWriter;
    struct Section {
        std::string name;
        Bytes data;
        uint64_t pageSize;
        struct Page {
            uint64_t offset, size, id, packed, crc;
        };
        std::vector<Page> pages;
    };
    std::vector<Section> sections = {
        {"AcDb:Header", envelope(kHeaderStartSentinel, kHeaderEndSentinel, headerData(*this)),
         0x7400, {}},
        {"AcDb:Classes", envelope(kClassesStartSentinel, kClassesEndSentinel, classesData()),
         0x7400, {}},
        {"AcDb:Handles", mapWriter.mapSection(entries), 0x7400, {}},
        {"AcDb:AcDbObjects", objects, objectsPageSize, {}},
    };
    Bytes pagesArea;  // from the page base
    std::vector<std::pair<uint64_t, uint64_t>> pageMap;  // size, id
    uint64_t nextId = 1;
    bool firstObjectsPage = true;
    for (Section& s : sections) {
        for (size_t start = 0; start < s.data.size(); start += s.pageSize) {
            const size_t n = std::min<size_t>(s.pageSize, s.data.size() - start);
            Bytes chunk(s.data.begin() + long(start), s.data.begin() + long(start + n));
            while (chunk.size() < 8) chunk.push_back(0);
            Coded c = codePage(chunk, false);
            if (s.name == "AcDb:AcDbObjects" && firstObjectsPage) {
                const size_t codewords = c.stored.size() / 255;
                for (int e = 0; e < wrongBytesPerCodeword; ++e)
                    for (size_t i = 0; i < codewords; ++i) c.stored[size_t(e * 7 + 1) * codewords + i] ^= 0x5A;
                if (breakPageCrc) c.crcPacked ^= 1;
                firstObjectsPage = false;
            }
            s.pages.push_back({start, chunk.size(), nextId, c.packed, c.crcPacked});
            pageMap.push_back({c.stored.size(), nextId++});
            pagesArea.insert(pagesArea.end(), c.stored.begin(), c.stored.end());
        }
    }
    // Sections map.
    Bytes sm;
    for (const Section& s : sections) {
        put64(sm, s.data.size());
        put64(sm, s.pageSize);
        put64(sm, 0);
        put64(sm, 0);
        const uint64_t nameBytes = (s.name.size() + 1) * 2;
        put64(sm, nameBytes);
        put64(sm, 0);
        put64(sm, 1);
        put64(sm, s.pages.size());
        for (char ch : s.name) {
            sm.push_back(uint8_t(ch));
            sm.push_back(0);
        }
        sm.push_back(0);
        sm.push_back(0);
        for (const Section::Page& p : s.pages) {
            put64(sm, p.offset);
            put64(sm, p.size);
            put64(sm, p.id);
            put64(sm, p.size);
            put64(sm, p.packed);
            put64(sm, 0);
            put64(sm, p.crc);
        }
    }
    const uint64_t smId = nextId++;
    Coded smPage = codePage(sm, true);
    const uint64_t smOffset = pagesArea.size();
    pageMap.push_back({smPage.stored.size(), smId});
    pagesArea.insert(pagesArea.end(), smPage.stored.begin(), smPage.stored.end());
    // Page map: it is not among its own entries.
    Bytes pm;
    for (const auto& e : pageMap) {
        put64(pm, e.first);
        put64(pm, e.second);
    }
    Coded pmPage = codePage(pm, true);
    const uint64_t pmOffset = pagesArea.size();
    pagesArea.insert(pagesArea.end(), pmPage.stored.begin(), pmPage.stored.end());
    (void)smOffset;
    // The header record.
    const uint64_t fileSize = 0x480 + pagesArea.size();
    Bytes rec(0x110, 0);
    set64(rec, 0x00, 0x70);
    set64(rec, 0x08, fileSize);
    set64(rec, 0x10, pmPage.crcPacked);
    set64(rec, 0x18, 1);
    set64(rec, 0x38, pmOffset);
    set64(rec, 0x50, pmPage.packed);
    set64(rec, 0x58, pm.size());
    set64(rec, 0x60, pageMap.size());
    set64(rec, 0x68, nextId);
    set64(rec, 0x80, pmPage.crcData);
    set64(rec, 0xA8, smPage.crcData);
    set64(rec, 0xB0, smPage.packed);
    set64(rec, 0xB8, smId);
    set64(rec, 0xC0, smId);
    set64(rec, 0xC8, sm.size());
    set64(rec, 0xD0, smPage.crcPacked);
    set64(rec, 0xD8, 1);
    uint64_t crc = Crc64FileHeader(rec.data(), rec.size());
    if (breakHeaderRecordCrc) crc ^= 1;
    set64(rec, 0x108, crc);
    Bytes packed = R21CompressLiteral(rec);
    Bytes head(3 * 239, 0);
    set64(head, 0x10, Crc64FileHeader(packed.data(), packed.size()));
    for (int i = 0; i < 4; ++i) head[0x18 + size_t(i)] = uint8_t(packed.size() >> (8 * i));
    memcpy(head.data() + 0x20, packed.data(), packed.size());
    Bytes coded = RsEncodeInterleaved(RsCode::kSystem, head);
    coded.resize(0x400, 0);
    Bytes file(0x80, 0);
    memcpy(file.data(), "AC1021", 6);
    file[11] = 0x1F;
    file[12] = 3;
    file[0x13] = 30;
    file.insert(file.end(), coded.begin(), coded.end());
    file.insert(file.end(), pagesArea.begin(), pagesArea.end());
    return file;
}

}  // namespace dwgtest
