// Writes a compound file from a tree of storages and streams, laid out as
// real writers lay them out: every storage's children in a balanced binary
// tree ordered by name (coloured red-black, or all black), small streams in
// the mini stream, large ones in sectors, the FAT's sectors listed in the
// header and, past its 109 entries, in DIFAT sectors. Sectors, mini sectors
// and directory entries can be placed in a random order.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace cellarfile::testing {

struct TreeNode {
    std::u16string name;  // up to 31 UTF-16 units
    bool storage = false;
    std::vector<uint8_t> data;  // a stream's bytes
    std::vector<TreeNode> children;  // a storage's members
};

struct TreeLayout {
    uint32_t sectorShift = 9;  // 9: version 3, 512-byte sectors; 12: version 4
    bool redBlack = true;      // false: every entry black, as many writers leave them
    uint64_t shuffleSeed = 0;  // 0: everything in writing order
    uint32_t extraFatSectors = 0;  // FAT sectors beyond the need, their entries free
    uint32_t freeSectors = 0;      // unused sectors among the used ones
    bool exactMiniSize = false;    // the root's size ends at the mini stream's last byte, not its last mini sector
};

namespace tree_detail {

constexpr uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD, kDifSect = 0xFFFFFFFC;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint32_t kMiniCutoff = 4096, kMiniSize = 64, kHeaderDifat = 109;

inline void set16(uint8_t* p, uint16_t x) {
    p[0] = uint8_t(x);
    p[1] = uint8_t(x >> 8);
}
inline void set32(uint8_t* p, uint32_t x) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(x >> (8 * i));
}
inline void set64(uint8_t* p, uint64_t x) {
    set32(p, uint32_t(x));
    set32(p + 4, uint32_t(x >> 32));
}

// Sibling order: shorter names first, then unit by unit after simple
// upper-casing (ASCII, Latin-1 and Cyrillic lower-case letters).
inline char16_t upper(char16_t c) {
    if (c >= u'a' && c <= u'z') return char16_t(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return char16_t(c - 32);
    if (c >= 0x430 && c <= 0x44F) return char16_t(c - 32);
    return c;
}
inline std::u16string sortKey(const std::u16string& name) {
    std::u16string k;
    for (char16_t c : name) k.push_back(upper(c));
    return k;
}
inline bool nameLess(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    return sortKey(a) < sortKey(b);
}

struct Entry {
    const TreeNode* node = nullptr;
    uint8_t type = 0;  // 1 storage, 2 stream, 5 root
    uint8_t color = 1;  // 0 red, 1 black
    uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    uint32_t start = kEnd;
    uint64_t size = 0;
};

// Builds the balanced tree of sorted members [lo, hi) and returns its root's
// entry. Midpoint splits fill every level but the last; with red-black
// colouring, the nodes of an incomplete last level are red.
inline uint32_t buildSiblings(std::vector<Entry>& dir, const std::vector<uint32_t>& sorted, size_t lo, size_t hi,
                              size_t depth, size_t lastLevel, bool redLast) {
    if (lo >= hi) return kNoStream;
    size_t mid = lo + (hi - lo) / 2;
    uint32_t e = sorted[mid];
    dir[e].left = buildSiblings(dir, sorted, lo, mid, depth + 1, lastLevel, redLast);
    dir[e].right = buildSiblings(dir, sorted, mid + 1, hi, depth + 1, lastLevel, redLast);
    dir[e].color = redLast && depth == lastLevel ? 0 : 1;
    return e;
}

}  // namespace tree_detail

inline std::vector<uint8_t> writeCompoundTree(const TreeNode& root, const TreeLayout& layout) {
    using namespace tree_detail;
    const size_t ss = size_t(1) << layout.sectorShift;
    const size_t perSector = ss / 4;
    std::mt19937_64 rng(layout.shuffleSeed);
    auto order = [&](size_t n) {
        std::vector<uint32_t> v(n);
        std::iota(v.begin(), v.end(), 0u);
        if (layout.shuffleSeed) std::shuffle(v.begin(), v.end(), rng);
        return v;
    };

    // Directory entries: the root first, the others at shuffled indexes.
    std::vector<const TreeNode*> nodes;
    std::vector<size_t> parentOf;
    nodes.push_back(&root);
    parentOf.push_back(0);
    for (size_t i = 0; i < nodes.size(); ++i) {
        for (const auto& c : nodes[i]->children) {
            nodes.push_back(&c);
            parentOf.push_back(i);
        }
    }
    std::vector<uint32_t> slot(nodes.size(), 0);
    {
        std::vector<uint32_t> perm = order(nodes.size() - 1);
        for (size_t i = 1; i < nodes.size(); ++i) slot[i] = perm[i - 1] + 1;
    }
    const size_t perDirSector = ss / 128;
    std::vector<Entry> dir((nodes.size() + perDirSector - 1) / perDirSector * perDirSector);
    for (size_t i = 0; i < nodes.size(); ++i) {
        Entry& e = dir[slot[i]];
        e.node = nodes[i];
        e.type = i == 0 ? 5 : nodes[i]->storage ? 1 : 2;
        e.start = i == 0 || !nodes[i]->storage ? kEnd : 0;
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (i && !nodes[i]->storage) continue;
        std::vector<uint32_t> members;
        for (size_t k = 1; k < nodes.size(); ++k) {
            if (parentOf[k] == i) members.push_back(slot[k]);
        }
        std::sort(members.begin(), members.end(),
                  [&](uint32_t a, uint32_t b) { return nameLess(dir[a].node->name, dir[b].node->name); });
        size_t levels = 0;
        while ((size_t(1) << levels) - 1 < members.size()) ++levels;
        bool perfect = members.size() == (size_t(1) << levels) - 1;
        dir[slot[i]].child =
            buildSiblings(dir, members, 0, members.size(), 0, levels ? levels - 1 : 0, layout.redBlack && !perfect);
    }

    // The mini stream: small streams' mini sectors in shuffled order.
    std::vector<uint32_t> smallStreams;
    size_t miniCount = 0;
    for (size_t i = 0; i < dir.size(); ++i) {
        if (dir[i].type != 2) continue;
        dir[i].size = dir[i].node->data.size();
        if (dir[i].size > 0 && dir[i].size < kMiniCutoff) {
            smallStreams.push_back(uint32_t(i));
            miniCount += (dir[i].size + kMiniSize - 1) / kMiniSize;
        }
    }
    std::vector<uint32_t> miniFat(miniCount, kFree);
    std::vector<uint8_t> mini(miniCount * kMiniSize, 0);
    size_t lastMiniBytes = kMiniSize;  // bytes used in the highest mini sector
    {
        std::vector<uint32_t> perm = order(miniCount);
        size_t next = 0;
        for (uint32_t i : smallStreams) {
            const auto& d = dir[i].node->data;
            size_t n = (d.size() + kMiniSize - 1) / kMiniSize;
            dir[i].start = perm[next];
            for (size_t k = 0; k < n; ++k) {
                uint32_t m = perm[next + k];
                miniFat[m] = k + 1 < n ? perm[next + k + 1] : kEnd;
                size_t len = std::min<size_t>(kMiniSize, d.size() - k * kMiniSize);
                std::copy(d.begin() + ptrdiff_t(k * kMiniSize), d.begin() + ptrdiff_t(k * kMiniSize + len),
                          mini.begin() + ptrdiff_t(m * kMiniSize));
                if (m + 1 == miniCount) lastMiniBytes = len;
            }
            next += n;
        }
    }

    // Regular sectors: FAT, DIFAT, then the chains, then the free ones.
    auto sectorsFor = [&](size_t bytes) { return (bytes + ss - 1) / ss; };
    struct Chain {
        const std::vector<uint8_t>* bytes;
        std::vector<uint8_t> own;
        uint32_t* start;
    };
    std::vector<Chain> chains;
    uint32_t dirStart = kEnd, miniFatStart = kEnd;
    std::vector<uint8_t> dirBytes(dir.size() * 128, 0), miniFatBytes(sectorsFor(miniCount * 4) * ss, 0xFF);
    for (size_t i = 0; i < miniCount; ++i) set32(&miniFatBytes[4 * i], miniFat[i]);
    chains.push_back({&dirBytes, {}, &dirStart});
    chains.push_back({&miniFatBytes, {}, &miniFatStart});
    chains.push_back({&mini, {}, &dir[0].start});
    for (size_t i = 0; i < dir.size(); ++i) {
        if (dir[i].type == 2 && dir[i].size >= kMiniCutoff) chains.push_back({&dir[i].node->data, {}, &dir[i].start});
    }
    size_t dataSectors = layout.freeSectors;
    for (const auto& c : chains) dataSectors += sectorsFor(c.bytes->size());
    auto difatFor = [&](size_t fat) { return fat > kHeaderDifat ? (fat - kHeaderDifat + perSector - 2) / (perSector - 1) : 0; };
    size_t fatCount = 1;
    while (fatCount * perSector < fatCount + difatFor(fatCount) + dataSectors) ++fatCount;
    fatCount += layout.extraFatSectors;
    const size_t difatCount = difatFor(fatCount);
    const size_t total = fatCount + difatCount + dataSectors;
    std::vector<uint32_t> place = order(total);
    std::vector<uint32_t> fat(fatCount * perSector, kFree);
    std::vector<uint8_t> out((total + 1) * ss, 0);
    auto sectorAt = [&](uint32_t s) { return out.data() + (size_t(s) + 1) * ss; };
    size_t next = 0;
    std::vector<uint32_t> fatSectors, difatSectors;
    for (size_t i = 0; i < fatCount; ++i) fatSectors.push_back(place[next++]);
    for (size_t i = 0; i < difatCount; ++i) difatSectors.push_back(place[next++]);
    for (uint32_t s : fatSectors) fat[s] = kFatSect;
    for (uint32_t s : difatSectors) fat[s] = kDifSect;
    for (auto& c : chains) {
        size_t n = sectorsFor(c.bytes->size());
        *c.start = n ? place[next] : kEnd;
        for (size_t k = 0; k < n; ++k) {
            uint32_t s = place[next + k];
            fat[s] = k + 1 < n ? place[next + k + 1] : kEnd;
            size_t len = std::min(ss, c.bytes->size() - k * ss);
            if (c.bytes != &dirBytes) std::copy_n(c.bytes->data() + k * ss, len, sectorAt(s));
        }
        next += n;
    }
    dir[0].size = mini.size() - (layout.exactMiniSize && miniCount ? kMiniSize - lastMiniBytes : 0);

    // The directory, now that every start is known.
    const uint32_t dirFirst = dirStart;
    for (size_t i = 0; i < dir.size(); ++i) {
        uint8_t* e = dirBytes.data() + i * 128;
        const Entry& d = dir[i];
        if (d.node) {
            size_t units = std::min<size_t>(d.node->name.size(), 31);
            for (size_t k = 0; k < units; ++k) set16(e + 2 * k, uint16_t(d.node->name[k]));
            set16(e + 0x40, uint16_t((units + 1) * 2));
        }
        e[0x42] = d.type;
        e[0x43] = d.color;
        set32(e + 0x44, d.left);
        set32(e + 0x48, d.right);
        set32(e + 0x4C, d.child);
        set32(e + 0x74, d.type ? d.start : 0);
        set64(e + 0x78, d.size);
    }
    for (uint32_t s = dirFirst, k = 0; s != kEnd; s = fat[s], ++k) std::copy_n(dirBytes.data() + k * ss, ss, sectorAt(s));
    for (size_t i = 0; i < fatCount; ++i) {
        for (size_t k = 0; k < perSector; ++k) set32(sectorAt(fatSectors[i]) + 4 * k, fat[i * perSector + k]);
    }
    for (size_t i = 0; i < difatCount; ++i) {
        uint8_t* p = sectorAt(difatSectors[i]);
        for (size_t k = 0; k < perSector - 1; ++k) {
            size_t f = kHeaderDifat + i * (perSector - 1) + k;
            set32(p + 4 * k, f < fatCount ? fatSectors[f] : kFree);
        }
        set32(p + 4 * (perSector - 1), i + 1 < difatCount ? difatSectors[i + 1] : kEnd);
    }

    uint8_t* h = out.data();
    const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(sig, sig + 8, h);
    set16(h + 0x18, 0x3E);
    set16(h + 0x1A, layout.sectorShift == 12 ? 4 : 3);
    set16(h + 0x1C, 0xFFFE);
    set16(h + 0x1E, uint16_t(layout.sectorShift));
    set16(h + 0x20, 6);
    set32(h + 0x28, layout.sectorShift == 12 ? uint32_t(sectorsFor(dirBytes.size())) : 0);
    set32(h + 0x2C, uint32_t(fatCount));
    set32(h + 0x30, dirFirst);
    set32(h + 0x38, kMiniCutoff);
    set32(h + 0x3C, miniFatStart);
    set32(h + 0x40, uint32_t(sectorsFor(miniFatBytes.size())));
    set32(h + 0x44, difatCount ? difatSectors[0] : kEnd);
    set32(h + 0x48, uint32_t(difatCount));
    for (size_t i = 0; i < kHeaderDifat; ++i) set32(h + 0x4C + 4 * i, i < fatCount ? fatSectors[i] : kFree);
    return out;
}

}  // namespace cellarfile::testing
