// The R2000 fixture writer.
#include "dwg/testing/dwg_writer.h"

#include <algorithm>
#include <cstring>

namespace dwgtest {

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

void BitWriter::bits(uint64_t value, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
        if (nbits_ % 8 == 0) buf_.push_back(0);
        if ((value >> (n - 1 - i)) & 1) buf_.back() |= uint8_t(0x80 >> (nbits_ % 8));
        ++nbits_;
    }
}
void BitWriter::RS(uint16_t v) { RC(uint8_t(v)); RC(uint8_t(v >> 8)); }
void BitWriter::RL(uint32_t v) { RS(uint16_t(v)); RS(uint16_t(v >> 16)); }
void BitWriter::RD(double v) {
    uint64_t b;
    memcpy(&b, &v, 8);
    for (int i = 0; i < 8; ++i) RC(uint8_t(b >> (8 * i)));
}
void BitWriter::BS(uint16_t v) {
    if (v == 0) {
        BB(2);
    } else if (v == 256) {
        BB(3);
    } else if (v < 256) {
        BB(1);
        RC(uint8_t(v));
    } else {
        BB(0);
        RS(v);
    }
}
void BitWriter::BL(uint32_t v) {
    if (v == 0) {
        BB(2);
    } else if (v < 256) {
        BB(1);
        RC(uint8_t(v));
    } else {
        BB(0);
        RL(v);
    }
}
void BitWriter::BD(double v) {
    if (v == 0.0) {
        BB(2);
    } else if (v == 1.0) {
        BB(1);
    } else {
        BB(0);
        RD(v);
    }
}
void BitWriter::TV(const std::string& s) {
    BS(uint16_t(s.size()));
    for (char c : s) RC(uint8_t(c));
}
void BitWriter::H(unsigned code, uint64_t value) {
    unsigned n = 0;
    for (uint64_t x = value; x != 0; x >>= 8) ++n;
    RC(uint8_t((code << 4) | n));
    for (unsigned i = 0; i < n; ++i) RC(uint8_t(value >> (8 * (n - 1 - i))));
}
void BitWriter::bytes(const std::vector<uint8_t>& b) {
    for (uint8_t x : b) RC(x);
}
void BitWriter::align() {
    while (nbits_ % 8) bits(0, 1);
}
void BitWriter::patchRL(uint64_t bitPos, uint32_t v) {
    for (int i = 0; i < 32; ++i) {
        unsigned byteBit = unsigned(i);  // bits of the four little-endian bytes, each most significant first
        uint8_t byte = uint8_t(v >> (8 * (byteBit / 8)));
        bool bit = (byte >> (7 - byteBit % 8)) & 1;
        uint64_t p = bitPos + uint64_t(i);
        uint8_t mask = uint8_t(0x80 >> (p % 8));
        if (bit)
            buf_[p / 8] |= mask;
        else
            buf_[p / 8] &= uint8_t(~mask);
    }
}

uint16_t Crc16(const uint8_t* data, size_t n, uint16_t seed) {
    uint16_t crc = seed;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

std::vector<uint8_t> FrameRecord(const std::vector<uint8_t>& data, bool breakCrc) {
    std::vector<uint8_t> r;
    AppendMS(r, uint32_t(data.size()));
    r.insert(r.end(), data.begin(), data.end());
    uint16_t crc = Crc16(r.data(), r.size(), 0xC0C1);
    if (breakCrc) crc ^= 1;
    r.push_back(uint8_t(crc));
    r.push_back(uint8_t(crc >> 8));
    return r;
}

void AppendMC(std::vector<uint8_t>& out, int64_t v, bool isSigned) {
    bool negative = isSigned && v < 0;
    uint64_t m = negative ? uint64_t(-v) : uint64_t(v);
    for (;;) {
        uint8_t b = uint8_t(m & 0x7F);
        m >>= 7;
        bool last = isSigned ? (m == 0 && !(b & 0x40)) : m == 0;
        if (last) {
            if (negative) b |= 0x40;
            out.push_back(b);
            return;
        }
        out.push_back(uint8_t(b | 0x80));
    }
}

void AppendMS(std::vector<uint8_t>& out, uint32_t v) {
    for (;;) {
        uint16_t w = uint16_t(v & 0x7FFF);
        v >>= 15;
        if (v) w |= 0x8000;
        out.push_back(uint8_t(w));
        out.push_back(uint8_t(w >> 8));
        if (!v) return;
    }
}

uint32_t R2000Writer::versionCode() const {
    if (versionTag == "AC1018") return 7;
    if (versionTag == "AC1012" || versionTag == "AC1011" || versionTag == "AC1010") return 4;
    if (versionTag == "AC1013" || versionTag == "AC1014") return 5;
    return 6;
}

namespace {

void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, uint16_t(v));
    put16(b, uint16_t(v >> 16));
}

// A section envelope: start sentinel, size, data, CRC, end sentinel.
std::vector<uint8_t> envelope(const uint8_t start[16], const uint8_t end[16], const std::vector<uint8_t>& data,
                              bool breakCrc, bool breakEnd) {
    std::vector<uint8_t> s(start, start + 16);
    put32(s, uint32_t(data.size()));
    s.insert(s.end(), data.begin(), data.end());
    uint16_t crc = Crc16(s.data() + 16, s.size() - 16, 0xC0C1);
    if (breakCrc) crc ^= 0x5555;
    put16(s, crc);
    s.insert(s.end(), end, end + 16);
    if (breakEnd) s[s.size() - 3] ^= 0xFF;
    return s;
}

// Header variables of an R2000 drawing, in the reader's order.
std::vector<uint8_t> headerData(const R2000Writer& w) {
    BitWriter b;
    const bool r2004 = w.versionCode() >= 7;
    auto rep = [&](int n, auto f) { for (int i = 0; i < n; ++i) f(); };
    // A colour: from R2004 on the index is followed by the RGB value and flags.
    auto cmc = [&](uint16_t index) {
        b.CMC(index);
        if (r2004) {
            b.BL(0);
            b.RC(0);
        }
    };
    rep(4, [&] { b.BD(0); });
    rep(4, [&] { b.TV(""); });
    rep(2, [&] { b.BL(0); });
    if (!r2004) b.H(5, 0);
    rep(r2004 ? 21 : 20, [&] { b.B(false); });
    rep(8, [&] { b.BS(0); });
    if (r2004) rep(3, [&] { b.BL(0); });
    rep(19, [&] { b.BS(0); });
    rep(21, [&] { b.BD(0); });
    b.TV("");
    b.BL(w.createDay);
    b.BL(w.createMs);
    b.BL(w.updateDay);
    b.BL(w.updateMs);
    if (r2004) rep(3, [&] { b.BL(0); });
    b.BL(w.editDays);
    b.BL(w.editMs);
    b.BL(0);
    b.BL(0);
    cmc(256);
    rep(6, [&] { b.H(5, 0); });
    b.BD(0);
    for (int space = 0; space < 2; ++space) {
        b.BD3(0, 0, 0);
        b.BD3(w.extMinX, w.extMinY, 0);
        b.BD3(w.extMaxX, w.extMaxY, 0);
        b.RD(0);
        b.RD(0);
        b.RD(12);
        b.RD(9);
        b.BD(0);
        rep(3, [&] { b.BD3(0, 0, 0); });
        b.H(5, 0);
        b.H(5, 0);
        b.BS(0);
        b.H(5, 0);
        rep(6, [&] { b.BD3(0, 0, 0); });
    }
    b.TV("");
    b.TV("");
    rep(9, [&] { b.BD(0); });
    rep(6, [&] { b.B(false); });
    rep(3, [&] { b.BS(0); });
    rep(8, [&] { b.BD(0); });
    b.BD(0);
    b.B(false);
    b.BS(0);
    rep(4, [&] { b.B(false); });
    rep(3, [&] { cmc(0); });
    rep(11, [&] { b.BS(0); });
    rep(2, [&] { b.B(false); });
    rep(4, [&] { b.BS(0); });
    b.B(false);
    b.BS(0);
    rep(5, [&] { b.H(5, 0); });
    rep(2, [&] { b.BS(0); });
    b.H(3, w.blockControl);
    rep(8, [&] { b.H(3, 0); });
    if (!r2004) b.H(3, 0);  // viewport entity header control
    b.H(5, 0);
    b.H(5, 0);
    b.H(5, w.namedObjectsDict);
    rep(2, [&] { b.BS(0); });
    rep(2, [&] { b.TV(""); });
    b.H(5, w.layoutDict);
    rep(2, [&] { b.H(5, 0); });
    if (r2004) rep(2, [&] { b.H(5, 0); });
    b.BL(0);
    b.BS(0);
    b.BS(0);
    rep(2, [&] { b.TV(""); });
    if (r2004) {
        rep(6, [&] { b.RC(0); });
        rep(2, [&] { b.BS(0); });
        rep(2, [&] { b.RC(0); });
        b.TV("");
    }
    b.H(5, w.paperSpaceBlock);
    b.H(5, w.modelSpaceBlock);
    rep(3, [&] { b.H(5, 0); });
    rep(4, [&] { b.BS(0); });
    b.RS(0);
    b.align();
    return b.data();
}

std::vector<uint8_t> classesData(const R2000Writer& w) {
    BitWriter b;
    const bool r2004 = w.versionCode() >= 7;
    if (r2004) {
        b.BL(uint32_t(500 + w.classNames.size()));
        b.B(true);
    }
    for (size_t i = 0; i < w.classNames.size(); ++i) {
        b.BS(uint16_t(500 + i));
        b.BS(0);
        b.TV(w.longAppName.empty() ? "ObjectDBX Classes" : w.longAppName);
        b.TV("AcDbThing");
        b.TV(w.classNames[i]);
        b.B(false);
        b.BS(i < w.classIsEntity.size() && w.classIsEntity[i] ? 0x1F2 : 0x1F3);  // the item class: entity, object
        if (r2004) for (int k = 0; k < 5; ++k) b.BL(0);
    }
    b.align();
    std::vector<uint8_t> d = b.data();
    if (d.empty()) d.push_back(0);
    return d;
}

// The object map: blocks of at most limit bytes, each with its CRC.
std::vector<uint8_t> objectMap(const std::vector<std::pair<uint64_t, int64_t>>& entries, uint32_t limit,
                               bool breakCrc) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < entries.size()) {
        std::vector<uint8_t> block = {0, 0};
        uint64_t h = 0;
        int64_t loc = 0;
        while (i < entries.size()) {
            std::vector<uint8_t> e;
            AppendMC(e, int64_t(entries[i].first - h), false);
            AppendMC(e, entries[i].second - loc, true);
            if (block.size() + e.size() > limit) break;
            block.insert(block.end(), e.begin(), e.end());
            h = entries[i].first;
            loc = entries[i].second;
            ++i;
        }
        block[0] = uint8_t(block.size() >> 8);
        block[1] = uint8_t(block.size());
        uint16_t crc = Crc16(block.data(), block.size(), 0xC0C1);
        if (breakCrc) crc ^= 1;
        block.push_back(uint8_t(crc >> 8));
        block.push_back(uint8_t(crc));
        out.insert(out.end(), block.begin(), block.end());
    }
    std::vector<uint8_t> last = {0, 2};
    uint16_t crc = Crc16(last.data(), 2, 0xC0C1);
    last.push_back(uint8_t(crc >> 8));
    last.push_back(uint8_t(crc));
    out.insert(out.end(), last.begin(), last.end());
    return out;
}

}  // namespace

uint64_t R2000Writer::addObject(uint16_t type, bool entity, const std::function<void(BitWriter&)>& fields,
                                const std::vector<uint64_t>& handles) {
    return addObjectAt(nextHandle++, type, entity, fields, handles);
}

uint64_t R2000Writer::addObjectAt(uint64_t handle, uint16_t type, bool entity,
                                  const std::function<void(BitWriter&)>& fields,
                                  const std::vector<uint64_t>& handles, bool paperSpace, uint64_t owner) {
    const bool r2004 = versionCode() >= 7;
    BitWriter b;
    b.BS(type);
    const uint64_t sizeAt = b.bitCount();
    b.RL(0);
    b.H(0, handle);
    b.BS(0);  // no extended data
    if (entity) {
        b.B(!entityGraphics.empty());
        if (!entityGraphics.empty()) {
            b.RL(uint32_t(entityGraphics.size()));
            b.bytes(entityGraphics);
        }
        b.BB(owner != 0 ? 0 : paperSpace ? 1 : 2);  // owned, or paper or model space with the owner implied
        if (r2004) {
            b.BS(0);  // reactors
        } else {
            b.BL(0);
        }
        b.B(true);   // no links
        b.CMC(entityColor);
        if (r2004 && (entityColor & 0x8000)) b.BL(0xC2FF8000);  // true colour
        if (r2004 && (entityColor & 0x2000)) b.BL(0x02000080);  // transparency
        b.BD(1.0);
        b.BB(0);
        b.BB(0);
        b.BS(0);
        b.RC(29);
    } else if (r2004) {
        b.BS(0);      // reactors
        b.B(false);   // an extension dictionary follows
    } else {
        b.BL(0);
    }
    fields(b);
    const uint64_t handleStart = b.bitCount();
    b.patchRL(sizeAt, uint32_t(handleStart));
    if (!entity) {
        b.H(4, 0x0C);  // owner
        b.H(3, 0);     // extension dictionary
    } else {
        if (owner != 0) b.H(4, owner);
        b.H(3, 0);  // extension dictionary
        if (r2004 && (entityColor & 0x4000)) b.H(5, 0x33);  // colour book
        b.H(5, 0x10);  // layer
    }
    for (uint64_t h : handles) b.H(5, h);
    b.align();
    records.push_back({handle, FrameRecord(b.data(), breakFirstObjectCrc && records.empty())});
    return handle;
}

uint64_t R2000Writer::addText(uint16_t type, const std::string& value, const std::string& tag,
                              const std::string& prompt, double x, double y, double height) {
    return addObject(type, true, [&](BitWriter& b) {
        b.RC(0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x20);  // elevation, alignment point, oblique, rotation, width, generation implied
        b.RD(x);
        b.RD(y);
        b.B(true);  // extrusion (0, 0, 1)
        b.B(true);  // thickness 0
        b.RD(height);
        b.TV(value);
        b.BS(0);
        b.BS(0);
        if (type != 1) {
            b.TV(tag);
            b.BS(0);
            b.RC(0);
            if (type == 3) b.TV(prompt);
        }
    }, {0x11});
}

uint64_t R2000Writer::addMtext(const std::string& value, double x, double y, double width, double height) {
    return addObject(44, true, [&](BitWriter& b) {
        b.BD3(x, y, 0);
        b.BD3(0, 0, 1);
        b.BD3(1, 0, 0);
        b.BD(width);
        b.BD(height);
        b.BS(1);
        b.BS(1);
        b.BD(height);
        b.BD(width);
        b.TV(value);
        b.BS(1);
        b.BD(1.0);
        b.B(false);
        if (versionCode() >= 7) b.BL(0);
    }, {0x11});
}

uint64_t R2000Writer::addXrecord(const std::vector<XrecordItem>& items) {
    BitWriter d;
    for (const XrecordItem& it : items) {
        d.RS(it.code);
        if (it.code == 1) {
            d.RS(uint16_t(it.text.size()));
            d.RC(30);  // code page ANSI 1252
            for (char c : it.text) d.RC(uint8_t(c));
        } else if (it.code == 10) {
            for (int i = 0; i < 24; ++i) d.RC(0);
        } else if (it.code == 40) {
            for (int i = 0; i < 8; ++i) d.RC(0);
        } else if (it.code == 70) {
            d.RS(0);
        }
    }
    std::vector<uint8_t> bytes = d.data();
    return addObject(79, false, [&](BitWriter& b) {
        b.BL(uint32_t(bytes.size()));
        b.bytes(bytes);
        b.BS(1);
    });
}

uint64_t R2000Writer::addLine(double x0, double y0, double x1, double y1) {
    return addObject(19, true, [&](BitWriter& b) {
        b.B(true);  // z zero
        b.RD(x0);
        b.bits(3, 2);
        b.RD(x1);
        b.RD(y0);
        b.bits(3, 2);
        b.RD(y1);
        b.B(true);
        b.B(true);
    });
}

std::vector<uint8_t> R2000Writer::headerSection() const {
    return envelope(kHeaderStartSentinel, kHeaderEndSentinel, headerData(*this), false,
                    breakHeaderEndSentinel);
}
std::vector<uint8_t> R2000Writer::classesSection() const {
    return envelope(kClassesStartSentinel, kClassesEndSentinel, classesData(*this),
                    breakClassesCrc, false);
}
std::vector<uint8_t> R2000Writer::mapSection(const std::vector<std::pair<uint64_t, int64_t>>& entries) const {
    return objectMap(entries, mapBlockLimit, breakMapCrc);
}

std::vector<std::pair<uint64_t, int64_t>> R2000Writer::mapOrder(std::vector<std::pair<uint64_t, int64_t>> entries) const {
    if (mapInHandleOrder) std::stable_sort(entries.begin(), entries.end());
    return entries;
}

std::vector<uint8_t> R2000Writer::build() const {
    if (versionCode() >= 7) return buildR2004();
    const uint32_t n = locatorCount;
    std::vector<uint8_t> file(0x19 + 9 * n + 18, 0);
    memcpy(file.data(), versionTag.data(), versionTag.size() < 6 ? versionTag.size() : 6);
    file[11] = 0x0F;
    file[12] = byte12;
    file[0x13] = uint8_t(codePage);
    file[0x14] = uint8_t(codePage >> 8);
    file[0x15] = uint8_t(n);
    std::vector<uint8_t> header = envelope(kHeaderStartSentinel, kHeaderEndSentinel, headerData(*this), false, breakHeaderEndSentinel);
    std::vector<uint8_t> classes = envelope(kClassesStartSentinel, kClassesEndSentinel, classesData(*this), breakClassesCrc, false);
    uint32_t headerAt = uint32_t(file.size());
    file.insert(file.end(), header.begin(), header.end());
    uint32_t classesAt = uint32_t(file.size());
    file.insert(file.end(), classes.begin(), classes.end());
    std::vector<std::pair<uint64_t, int64_t>> entries;
    for (const Record& r : records) {
        entries.push_back({r.handle, int64_t(file.size())});
        file.insert(file.end(), r.bytes.begin(), r.bytes.end());
    }
    std::vector<uint8_t> map = objectMap(mapOrder(entries), mapBlockLimit, breakMapCrc);
    uint32_t mapAt = uint32_t(file.size());
    file.insert(file.end(), map.begin(), map.end());
    const uint32_t at[3] = {headerAt, classesAt, mapAt};
    const uint32_t size[3] = {uint32_t(header.size()), uint32_t(classes.size()), uint32_t(map.size())};
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* rec = file.data() + 0x19 + 9 * i;
        rec[0] = uint8_t(i);
        uint32_t o = i < 3 ? at[i] : 0, s = i < 3 ? size[i] : 0;
        memcpy(rec + 1, &o, 4);
        memcpy(rec + 5, &s, 4);
    }
    static const uint16_t kXor[4] = {0xA598, 0x8101, 0x3CC4, 0x8461};
    const uint32_t crcAt = 0x19 + 9 * n;
    uint16_t crc = uint16_t(Crc16(file.data(), crcAt, 0) ^ (n >= 3 && n <= 6 ? kXor[n - 3] : 0));
    if (breakLocatorCrc) crc ^= 1;
    file[crcAt] = uint8_t(crc);
    file[crcAt + 1] = uint8_t(crc >> 8);
    memcpy(file.data() + crcAt + 2, kFileStartSentinel, 16);
    return file;
}

}  // namespace dwgtest
