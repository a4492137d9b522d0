// The R2004-family container of the fixture writer: sections cut into data
// pages (each page one literal run, its header masked), the section map and
// the page map as system pages, and the scrambled file header.
#include <cstring>

#include "dwg/testing/container_codecs.h"
#include "dwg/testing/dwg_writer.h"

namespace dwgtest {
namespace {

void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

struct Page {
    uint32_t id;
    std::vector<uint8_t> bytes;  // as in the file
};

struct Section {
    std::string name;
    std::vector<uint8_t> data;
    uint32_t pageSize;
    struct Part {
        uint32_t id, packed, start;
    };
    std::vector<Part> parts;
};

// A page's data packed: with copies when asked (and possible), else as one
// literal run.
std::vector<uint8_t> pack(const std::vector<uint8_t>& data, bool compress) {
    std::vector<uint8_t> packed = compress ? R18Compress(data) : std::vector<uint8_t>{};
    return packed.empty() ? R18CompressLiteral(data) : packed;
}

std::vector<uint8_t> systemPage(uint32_t type, const std::vector<uint8_t>& data, bool compress = false) {
    std::vector<uint8_t> packed = pack(data, compress);
    std::vector<uint8_t> p;
    put32(p, type);
    put32(p, uint32_t(data.size()));
    put32(p, uint32_t(packed.size()));
    put32(p, 2);
    put32(p, 0);
    p.insert(p.end(), packed.begin(), packed.end());
    return p;
}

}  // namespace

std::vector<uint8_t> R2000Writer::buildR2004() const {
    // Objects section: the records back to back; the map gives their offsets.
    std::vector<uint8_t> objects;
    std::vector<std::pair<uint64_t, int64_t>> entries;
    for (const Record& r : records) {
        entries.push_back({r.handle, int64_t(objects.size())});
        objects.insert(objects.end(), r.bytes.begin(), r.bytes.end());
    }
    std::vector<Section> sections = {
        {"AcDb:Header", headerSection(), 0x7400, {}},
        {"AcDb:Classes", classesSection(), 0x7400, {}},
        {"AcDb:Handles", mapSection(mapOrder(entries)), 0x7400, {}},
        {"AcDb:AcDbObjects", objects, objectsPageSize, {}},
    };
    // A gap of 32 bytes before the pages, named by a gap entry of the page
    // map; without the bytes the map places every page (itself too) 32
    // bytes too far.
    const bool gapEntry = pageMapGap || breakPageMapPlace;
    std::vector<uint8_t> file(0x100 + (pageMapGap ? 32 : 0), 0);
    memcpy(file.data(), versionTag.data(), 6);
    file[11] = 0x0F;
    file[12] = byte12;
    file[0x13] = uint8_t(codePage);
    file[0x14] = uint8_t(codePage >> 8);
    uint32_t nextId = 1;
    std::vector<std::pair<uint32_t, uint32_t>> pageMap;  // id, size in the file
    for (size_t si = 0; si < sections.size(); ++si) {
        Section& s = sections[si];
        for (size_t start = 0; start < s.data.size() || start == 0; start += s.pageSize) {
            size_t n = s.data.size() - start;
            if (n > s.pageSize) n = s.pageSize;
            std::vector<uint8_t> chunk(s.data.begin() + long(start), s.data.begin() + long(start + n));
            while (chunk.size() < 4) chunk.push_back(0);  // the shortest run with a length of its own
            std::vector<uint8_t> packed = pack(chunk, compressPages);
            const uint32_t offset = uint32_t(file.size());
            std::vector<uint8_t> head;
            put32(head, 0x4163043B);
            put32(head, uint32_t(si + 1));
            put32(head, uint32_t(packed.size()));
            put32(head, uint32_t(chunk.size()));
            put32(head, uint32_t(start));
            put32(head, 0);
            put32(head, 0);
            put32(head, 0);
            const uint32_t mask = offset ^ 0x4164536B;
            for (size_t i = 0; i < 32; i += 4) {
                uint32_t v;
                memcpy(&v, &head[i], 4);
                set32(head, i, v ^ mask);
            }
            file.insert(file.end(), head.begin(), head.end());
            file.insert(file.end(), packed.begin(), packed.end());
            s.parts.push_back({nextId, uint32_t(packed.size()), uint32_t(start)});
            pageMap.push_back({nextId, uint32_t(32 + packed.size())});
            ++nextId;
            if (s.data.empty()) break;
        }
    }
    // Section map.
    std::vector<uint8_t> sm;
    put32(sm, uint32_t(sections.size()));
    put32(sm, 2);
    put32(sm, 0x7400);
    put32(sm, 0);
    put32(sm, uint32_t(sections.size()));
    for (size_t si = 0; si < sections.size(); ++si) {
        const Section& s = sections[si];
        put32(sm, uint32_t(s.data.size()));
        put32(sm, 0);
        put32(sm, uint32_t(s.parts.size()));
        put32(sm, s.pageSize);
        put32(sm, 1);
        put32(sm, 2);  // compressed
        put32(sm, uint32_t(si + 1));
        put32(sm, 0);
        char name[64] = {};
        memcpy(name, s.name.data(), s.name.size());
        sm.insert(sm.end(), name, name + 64);
        for (const Section::Part& p : s.parts) {
            put32(sm, p.id);
            put32(sm, p.packed);
            put32(sm, p.start);
            put32(sm, 0);
        }
    }
    const uint32_t sectionMapId = nextId++;
    std::vector<uint8_t> smPage = systemPage(0x4163003B, sm, compressPages);
    pageMap.push_back({sectionMapId, uint32_t(smPage.size())});
    file.insert(file.end(), smPage.begin(), smPage.end());
    // Page map, last; it lists itself.
    const uint32_t pageMapId = nextId++;
    const uint32_t pageMapAt = uint32_t(file.size());
    std::vector<uint8_t> pm;
    if (gapEntry) {
        put32(pm, 0xFFFFFFFF);  // gap: number -1, then parent, left, right, zero
        put32(pm, 32);
        for (int i = 0; i < 4; ++i) put32(pm, 0);
    }
    for (const auto& e : pageMap) {
        put32(pm, e.first);
        put32(pm, e.second);
    }
    // Its own entry: its size depends on the entry, which is fixed-width.
    std::vector<uint8_t> trial = pm;
    put32(trial, pageMapId);
    put32(trial, 0);
    const uint32_t ownSize = uint32_t(systemPage(0x41630E3B, trial).size());
    put32(pm, pageMapId);
    put32(pm, ownSize);
    std::vector<uint8_t> pmPage = systemPage(0x41630E3B, pm);
    file.insert(file.end(), pmPage.begin(), pmPage.end());
    // File header at 0x80, scrambled.
    std::vector<uint8_t> h(0x6C, 0);
    memcpy(h.data(), "AcFssFcAJMB", 12);
    if (breakFileId) h[3] ^= 1;
    set32(h, 0x28, pageMapId);
    set32(h, 0x2C, uint32_t(file.size()));
    set32(h, 0x50, pageMapId);
    set32(h, 0x54, pageMapAt - 0x100);
    set32(h, 0x5C, sectionMapId);
    set32(h, 0x60, pageMapId);
    uint32_t x = 1;
    for (size_t i = 0; i < h.size(); ++i) {
        x = x * 214013u + 2531011u;
        h[i] ^= uint8_t(x >> 16);
    }
    memcpy(file.data() + 0x80, h.data(), h.size());
    return file;
}

}  // namespace dwgtest
