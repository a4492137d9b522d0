// Writes TNEF streams for tests: attributes with their checksums and MAPI
// property blocks, each byte visible in the test that builds it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace mailtest {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes* b, uint16_t v) {
    b->push_back(uint8_t(v));
    b->push_back(uint8_t(v >> 8));
}
inline void put32(Bytes* b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b->push_back(uint8_t(v >> (8 * i)));
}
inline void put64(Bytes* b, uint64_t v) {
    for (int i = 0; i < 8; ++i) b->push_back(uint8_t(v >> (8 * i)));
}
// Byte by byte: GCC 12 at -O3 warns falsely about inserting a range here.
inline void append(Bytes* b, const Bytes& more) {
    for (uint8_t c : more) b->push_back(c);
}
inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
// ASCII (or Latin-1 bytes) as UTF-16 little-endian with a zero unit.
inline Bytes utf16z(const std::string& s) {
    Bytes b;
    for (unsigned char ch : s) put16(&b, ch);
    put16(&b, 0);
    return b;
}
inline Bytes textz(const std::string& s) {
    Bytes b = text(s);
    b.push_back(0);
    return b;
}

// Compressed-RTF property values (PR_RTF_COMPRESSED): the 16-byte header
// (compressed size, raw size, type, CRC-32 of what follows) and the RTF
// stored ("MELA") or compressed ("LZFu"): items of eight under a control
// byte, each a literal or a reference (12-bit position in the 4096-byte ring
// that starts with the format's dictionary, 4-bit length - 2) to the longest
// earlier run of 2 to 17 bytes, greedily as Outlook's writer finds them; the
// reference to the write position ends the stream.
inline uint32_t rtfCrc(const Bytes& b, size_t from) {
    uint32_t crc = 0;
    for (size_t i = from; i < b.size(); ++i) {
        crc ^= b[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return crc;
}
inline Bytes rtfHeader(const Bytes& payload, size_t rawSize, uint32_t type, bool crc) {
    Bytes b;
    put32(&b, uint32_t(payload.size() + 12));
    put32(&b, uint32_t(rawSize));
    put32(&b, type);
    put32(&b, 0);
    append(&b, payload);
    if (crc) {
        const uint32_t c = rtfCrc(b, 16);
        for (int i = 0; i < 4; ++i) b[size_t(12 + i)] = uint8_t(c >> (8 * i));
    }
    return b;
}
inline Bytes melaRtf(const std::string& rtf) { return rtfHeader(text(rtf), rtf.size(), 0x414C454D, false); }
inline Bytes lzfuRtf(const std::string& rtf) {
    static const std::string kDictionary =
        "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript \\fdecor MS Sans "
        "SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
    const std::string all = kDictionary + rtf;
    Bytes items;
    size_t control = 0, bit = 0;
    auto item = [&](bool reference) {
        if (bit == 0) {
            control = items.size();
            items.push_back(0);
        }
        if (reference) items[control] = uint8_t(items[control] | (1u << bit));
        bit = (bit + 1) % 8;
    };
    for (size_t i = kDictionary.size(); i < all.size();) {
        size_t best = 0, from = 0;
        // A run may reach into the bytes it writes; 4096 back is the write
        // position itself, which would end the stream.
        for (size_t j = i > 4095 ? i - 4095 : 0; j < i; ++j) {
            size_t n = 0;
            while (n < 17 && i + n < all.size() && all[j + n] == all[i + n]) ++n;
            if (n > best) {
                best = n;
                from = j;
            }
        }
        if (best >= 2) {
            item(true);
            const size_t at = from % 4096;
            items.push_back(uint8_t(at >> 4));
            items.push_back(uint8_t(((at & 15) << 4) | (best - 2)));
            i += best;
        } else {
            item(false);
            items.push_back(uint8_t(all[i++]));
        }
    }
    item(true);
    const size_t end = all.size() % 4096;
    items.push_back(uint8_t(end >> 4));
    items.push_back(uint8_t((end & 15) << 4));
    return rtfHeader(items, rtf.size(), 0x75465A4C, true);
}

// A MAPI property block: count, then tag and value per property.
class PropertyBlock {
public:
    PropertyBlock& i32(uint32_t tag, uint32_t v) {
        start(tag);
        put32(&body_, v);
        return *this;
    }
    PropertyBlock& i64(uint32_t tag, uint64_t v) {
        start(tag);
        put64(&body_, v);
        return *this;
    }
    // Variable-length value (string, binary, object): count 1, length, bytes, padding.
    PropertyBlock& var(uint32_t tag, const Bytes& v) {
        start(tag);
        put32(&body_, 1);
        put32(&body_, uint32_t(v.size()));
        append(&body_, v);
        while (body_.size() % 4) body_.push_back(0);
        return *this;
    }
    PropertyBlock& str8(uint32_t tag, const std::string& s) { return var(tag, textz(s)); }
    PropertyBlock& str16(uint32_t tag, const std::string& s) { return var(tag, utf16z(s)); }
    // A named property with a numeric id in front of its value.
    PropertyBlock& namedI32(uint32_t tag, uint32_t id, uint32_t v) {
        ++count_;
        put32(&body_, tag);
        for (int i = 0; i < 16; ++i) body_.push_back(uint8_t(i));
        put32(&body_, 0);
        put32(&body_, id);
        put32(&body_, v);
        return *this;
    }
    PropertyBlock& raw(const Bytes& bytes, uint32_t countAdded = 0) {
        append(&body_, bytes);
        count_ += countAdded;
        return *this;
    }
    Bytes bytes() const {
        Bytes b;
        put32(&b, count_);
        append(&b, body_);
        return b;
    }

private:
    void start(uint32_t tag) {
        ++count_;
        put32(&body_, tag);
    }
    uint32_t count_ = 0;
    Bytes body_;
};

class TnefBuilder {
public:
    TnefBuilder() {
        put32(&out_, 0x223E9F78);
        put16(&out_, 0x1234);
    }
    TnefBuilder& attribute(uint8_t level, uint16_t id, uint16_t type, const Bytes& data, bool goodChecksum = true) {
        out_.push_back(level);
        put16(&out_, id);
        put16(&out_, type);
        put32(&out_, uint32_t(data.size()));
        append(&out_, data);
        uint32_t sum = 0;
        for (uint8_t v : data) sum += v;
        put16(&out_, uint16_t(goodChecksum ? sum : sum + 1));
        return *this;
    }
    TnefBuilder& message(uint16_t id, const Bytes& data) { return attribute(1, id, 6, data); }
    TnefBuilder& messageProps(const PropertyBlock& p) { return attribute(1, 0x9003, 6, p.bytes()); }
    TnefBuilder& body(const std::string& s) { return attribute(1, 0x800C, 2, text(s)); }
    TnefBuilder& startAttachment() { return attribute(2, 0x9002, 6, Bytes(14, 0)); }
    TnefBuilder& attachData(const Bytes& d) { return attribute(2, 0x800F, 6, d); }
    TnefBuilder& attachTitle(const std::string& t) { return attribute(2, 0x8010, 1, textz(t)); }
    TnefBuilder& attachProps(const PropertyBlock& p) { return attribute(2, 0x9005, 6, p.bytes()); }
    // An attachment by value: rendering data, data, title and long file name.
    TnefBuilder& file(const std::string& name, const Bytes& data) {
        startAttachment();
        attachData(data);
        attachTitle(name);
        return attachProps(PropertyBlock().i32(0x37050003, 1).str8(0x3707001E, name));
    }
    TnefBuilder& raw(const Bytes& b) {
        append(&out_, b);
        return *this;
    }
    const Bytes& bytes() const { return out_; }

private:
    Bytes out_;
};

}  // namespace mailtest
