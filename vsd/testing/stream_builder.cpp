#include "vsd/testing/stream_builder.h"

#include <cstring>
#include <functional>


namespace plancraft::testing {

void Put8(Bytes& b, uint8_t v) { b.push_back(v); }
void Put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void PutF64(Bytes& b, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) b.push_back(uint8_t(bits >> (8 * i)));
}
void PutUnit(Bytes& b, uint8_t unit, double v) {
    Put8(b, unit);
    PutF64(b, v);
}
void PutUtf16(Bytes& b, const std::u16string& s, bool terminate) {
    for (char16_t c : s) Put16(b, uint16_t(c));
    if (terminate) Put16(b, 0);
}
void Patch32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

Bytes Lz77Encode(const Bytes& in) {
    Bytes out;
    const size_t n = in.size();
    // Hash chains over 3-byte prefixes, the last 4095 bytes reachable.
    std::vector<int64_t> head(1 << 14, -1), prev(n, -1);
    auto hash = [&](size_t i) { return ((in[i] << 10) ^ (in[i + 1] << 5) ^ in[i + 2]) & ((1 << 14) - 1); };
    size_t i = 0;
    while (i < n) {
        size_t flagAt = out.size();
        out.push_back(0);
        uint8_t flags = 0;
        for (int k = 0; k < 8 && i < n; ++k) {
            size_t bestLen = 0, bestPos = 0;
            if (i + 3 <= n) {
                int steps = 0;
                for (int64_t c = head[hash(i)]; c >= 0 && steps < 32; c = prev[size_t(c)], ++steps) {
                    const size_t cand = size_t(c);
                    if (i - cand > 4095) break;
                    size_t len = 0;
                    // The source may overlap the bytes being produced.
                    while (len < 18 && i + len < n && in[cand + len] == in[i + len]) ++len;
                    if (len > bestLen) {
                        bestLen = len;
                        bestPos = cand;
                    }
                }
            }
            size_t take = 1;
            if (bestLen >= 3) {
                const uint32_t v = uint32_t((bestPos % 4096 + 4096 - 18) % 4096);
                out.push_back(uint8_t(v & 0xFF));
                out.push_back(uint8_t(((v >> 4) & 0xF0) | (bestLen - 3)));
                take = bestLen;
            } else {
                flags |= uint8_t(1u << k);
                out.push_back(in[i]);
            }
            for (size_t j = 0; j < take; ++j, ++i) {
                if (i + 3 <= n) {
                    const int h = hash(i);
                    prev[i] = head[size_t(h)];
                    head[size_t(h)] = int64_t(i);
                }
            }
        }
        out[flagAt] = flags;
    }
    return out;
}

Bytes WithPropertyTable(Bytes data, const std::vector<std::pair<uint16_t, Bytes>>& props) {
    std::vector<uint16_t> offsets;
    for (const auto& p : props) {
        while (data.size() % 4) data.push_back(0);
        offsets.push_back(uint16_t(data.size()));
        data.insert(data.end(), p.second.begin(), p.second.end());
    }
    const uint16_t X = uint16_t(data.size());
    while (data.size() % 4) data.push_back(0);
    for (size_t i = props.size(); i-- > 0;) {
        Put16(data, props[i].first);
        Put16(data, offsets[i]);
    }
    Put16(data, uint16_t(props.size()));
    Put16(data, X);
    return data;
}

Bytes CellFormula(uint8_t kind, uint8_t cell, uint8_t valueType, const Bytes& value) {
    Bytes b;
    Put32(b, uint32_t(7 + value.size()));
    Put8(b, kind);
    Put8(b, cell);
    Put8(b, valueType);
    b.insert(b.end(), value.begin(), value.end());
    return b;
}

Bytes CellTextValue(const std::u16string& text) {
    Bytes b;
    Put32(b, uint32_t(text.size()));
    PutUtf16(b, text, false);
    return b;
}

Bytes ChunkStream::bytes(uint32_t version) const {
    Bytes b;
    if (version <= kBuildVersion5) {
        // {u16 type; u16 id; u8 level; u8 format; u16 child count; u32 length}
        Put16(b, 0);
        Put16(b, uint16_t(headerId));
        Put8(b, uint8_t(level));
        Put8(b, 0);
        Put16(b, uint16_t(headerList));
        Put32(b, 0);
        for (const ChunkSpec& c : chunks) {
            Put16(b, uint16_t(c.type));
            Put16(b, uint16_t(c.id));
            Put8(b, uint8_t(c.level));
            Put8(b, c.flags);
            Put16(b, uint16_t(c.list));
            Put32(b, c.lengthField.value_or(uint32_t(c.data.size())));
            b.insert(b.end(), c.data.begin(), c.data.end());
        }
        return b;
    }
    auto put = [&b](const ChunkSpec& c) {
        Bytes d = c.data;
        uint32_t A = 0, B = 0;
        if (c.list) {
            if (d.size() < 8) d.resize(8, 0);
            // A + B + 12 = L + 8: the next chunk follows the 8-byte trailer.
            const uint32_t L = uint32_t(d.size());
            A = c.listOffset.value_or(L - 4);
            B = c.listBytes.value_or(L - A - 4);
            Patch32(d, 0, A);
            Patch32(d, 4, B);
        }
        Put32(b, c.type);
        Put32(b, c.id);
        Put32(b, c.list);
        Put32(b, c.lengthField.value_or(uint32_t(d.size())));
        Put16(b, c.level);
        Put8(b, c.flags);
        b.insert(b.end(), d.begin(), d.end());
        if (c.list) {
            // The next chunk starts A + B + 12 bytes after this header (in
            // 32 bits, as a hostile A given alone wraps: 8 bytes then).
            const uint32_t pad = A + B + 12 - uint32_t(d.size());
            b.insert(b.end(), pad <= 0xFFFF ? pad : 8, 0);
        } else {
            b.insert(b.end(), c.after, 0);
        }
    };
    if (head && version == kBuildVersion11) {
        ChunkSpec h = *head;
        h.type = headerType;
        h.id = headerId;
        h.level = level;
        h.flags = 0;
        put(h);
    } else {
        Bytes hd = headerData;
        if (hd.size() < 12) hd.resize(12, 0);
        // The stream header steps by A + B + 12 to the first chunk (version 6:
        // past its data and the 8-byte trailer of a header with a list).
        Patch32(hd, 0, 0);
        Patch32(hd, 4, uint32_t(hd.size() - 12));
        Put32(b, headerType);
        Put32(b, headerId);
        Put32(b, headerList);
        // Version 11 as drawings store it: the length is A + B, the 12 bytes
        // after them the separator and trailer; version 6 counts them in.
        Put32(b, uint32_t(version == kBuildVersion11 ? hd.size() - 12 : hd.size()));
        Put16(b, level);
        Put8(b, 0);
        b.insert(b.end(), hd.begin(), hd.end());
        if (version == kBuildVersion6 && headerList) b.insert(b.end(), 8, 0);
    }
    for (const ChunkSpec& c : chunks) put(c);
    return b;
}

namespace {

constexpr char kSig[] = "Visio (TM) Drawing\r\n";

struct Writer {
    Bytes out;
    uint32_t version = kBuildVersion11;
    struct Placed {
        uint32_t offset, length;
        uint16_t format;
    };
    struct Fixup {
        size_t recordAt;
        std::vector<const Node*> chain;  // ancestors, nearest first
        int k;
    };
    std::vector<Fixup> fixups;
    std::vector<std::pair<const Node*, Placed>> placed;

    Placed find(const Node* n) const {
        for (const auto& p : placed)
            if (p.first == n) return p.second;
        return {0, 0, 0};
    }

    // Writes the node's children, then the node; where it lies.
    Placed write(const Node& n, std::vector<const Node*>& chain) {
        Bytes data;
        uint16_t format = n.format;
        std::vector<size_t> cycleRecords;
        const bool old = version <= kBuildVersion5;
        const bool v11 = version == kBuildVersion11;
        if (n.chunks) {
            data = n.chunks->bytes(version);
            format |= v11 ? 0xD0 : 0x80;
        } else if (n.pointerList) {
            if (!old) format |= v11 ? 0x50 : 0x10;
            std::vector<Placed> kids;
            chain.insert(chain.begin(), &n);
            for (const Node& c : n.children) {
                if (c.repeatPrevious && !kids.empty()) {
                    kids.push_back(kids.back());
                } else if (c.emptyPointer || c.cycleTo >= 0) {
                    kids.push_back({0, 0, 0});
                } else {
                    kids.push_back(write(c, chain));
                }
            }
            chain.erase(chain.begin());
            if (old) {
                // [prefix][u16 N][{u16 type; u16 format; u32 id; u32 offset; u32 length}]
                data = n.prefix;
                Put16(data, uint16_t(n.children.size()));
                for (size_t i = 0; i < n.children.size(); ++i) {
                    const Node& c = n.children[i];
                    Put16(data, uint16_t(c.repeatPrevious && i > 0 ? n.children[i - 1].type : c.type));
                    Put16(data, kids[i].format);
                    Put32(data, c.pointerId);
                    Put32(data, kids[i].offset);
                    Put32(data, c.emptyPointer ? 0 : kids[i].length);
                }
            } else {
                Put32(data, uint32_t(4 + n.prefix.size()));
                data.insert(data.end(), n.prefix.begin(), n.prefix.end());
                Put32(data, uint32_t(n.children.size()));
                Put32(data, 0);
                for (size_t i = 0; i < n.children.size(); ++i) {
                    const Node& c = n.children[i];
                    if (c.cycleTo >= 0) cycleRecords.push_back(data.size());
                    Put32(data, c.repeatPrevious && i > 0 ? n.children[i - 1].type : c.type);
                    Put32(data, c.pointerId);
                    Put32(data, kids[i].offset);
                    Put32(data, c.emptyPointer ? 0 : kids[i].length);
                    Put16(data, kids[i].format);
                }
                data.insert(data.end(), n.tail.begin(), n.tail.end());
            }
        } else {
            data = n.data;
            if (v11) format |= 0x40;
        }
        Bytes stored;
        if (n.compress) {
            format |= 0x02;
            Bytes plain;
            if (format < 0x70) Put32(plain, uint32_t(data.size()));
            // Byte by byte: GCC 12 at -O3 warns falsely about inserting the range.
            for (uint8_t c : data) plain.push_back(c);
            stored = Lz77Encode(plain);
        } else {
            stored = data;
        }
        Placed p{uint32_t(out.size()), uint32_t(stored.size()), format};
        for (size_t r : cycleRecords) {
            const Node* child = nullptr;
            for (const Node& c : n.children)
                if (c.cycleTo >= 0) child = &c;
            std::vector<const Node*> ch{&n};
            ch.insert(ch.end(), chain.begin(), chain.end());
            fixups.push_back({p.offset + r, ch, child ? child->cycleTo : 0});
        }
        out.insert(out.end(), stored.begin(), stored.end());
        placed.push_back({&n, p});
        return p;
    }
};

}  // namespace

Node PlainObject(uint32_t type, Bytes data) {
    Node n;
    n.type = type;
    n.data = std::move(data);
    return n;
}

namespace {

// Versions 3 to 5 keep a pointer list's child count at a fixed offset of
// the object's data, by object type: the trailer 34, the Document 130, the
// Masters Collection and a Foreign Object 30, a Master Shape 54, the Pages
// Collection and objects 3F and 44 10.
uint32_t CountOffset5(uint32_t type) {
    switch (type) {
        case 0: return 34;
        case 20: return 130;
        case 29:
        case 78: return 30;
        case 30: return 54;
        case 39:
        case 63:
        case 68: return 10;
        default: return 0;
    }
}

}  // namespace

Node PointerListObject(uint32_t type, std::vector<Node> children, uint32_t version) {
    Node n;
    n.type = type;
    n.pointerList = true;
    if (version <= kBuildVersion5) n.prefix = Bytes(CountOffset5(type), 0);
    n.children = std::move(children);
    return n;
}

Node ChunkStreamObject(uint32_t type, std::vector<ChunkSpec> chunks) {
    Node n;
    n.type = type;
    n.chunks = ChunkStream{};
    n.chunks->chunks = std::move(chunks);
    return n;
}

ChunkSpec MakeChunk(uint32_t type, uint32_t id, uint16_t level, Bytes data, uint32_t children) {
    ChunkSpec c;
    c.type = type;
    c.id = id;
    c.level = level;
    c.data = std::move(data);
    c.list = children;
    return c;
}

Bytes BuildStream(const Node& trailer, const StreamOptions& options) {
    Writer w;
    w.version = options.version;
    w.out.assign(54, 0);
    std::vector<const Node*> chain;
    Writer::Placed t = w.write(trailer, chain);
    for (const auto& f : w.fixups) {
        if (size_t(f.k) >= f.chain.size()) continue;
        Writer::Placed a = w.find(f.chain[size_t(f.k)]);
        Patch32(w.out, f.recordAt + 8, a.offset);
        Patch32(w.out, f.recordAt + 12, a.length);
        w.out[f.recordAt + 16] = uint8_t(a.format);
        w.out[f.recordAt + 17] = uint8_t(a.format >> 8);
    }
    Bytes& b = w.out;
    std::memcpy(b.data(), kSig, 20);
    if (options.badSignature) b[20] = 'x';
    Patch32(b, 24, options.version);
    Patch32(b, 28, options.docSize.value_or(uint32_t(b.size())));
    b[34] = uint8_t(options.pointerCount);
    b[35] = uint8_t(options.pointerCount >> 8);
    if (options.version <= kBuildVersion5) {
        // The 16-byte pointer record at 36.
        b[36] = uint8_t(trailer.type), b[37] = uint8_t(trailer.type >> 8);
        b[38] = uint8_t(t.format), b[39] = uint8_t(t.format >> 8);
        Patch32(b, 40, 0);
        Patch32(b, 44, t.offset);
        Patch32(b, 48, t.length);
        return b;
    }
    Patch32(b, 36, trailer.type);
    Patch32(b, 40, 0);
    Patch32(b, 44, t.offset);
    Patch32(b, 48, t.length);
    b[52] = uint8_t(t.format);
    b[53] = uint8_t(t.format >> 8);
    return b;
}

}  // namespace plancraft::testing
