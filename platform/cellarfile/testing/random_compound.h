// Random compound files of valid structure, from a seed: versions 3 and 4,
// nested storages, streams of sizes around the mini-stream cutoff (none
// included), sometimes many small ones, sometimes a FAT long enough to need
// DIFAT sectors, names with characters beyond ASCII, sectors in random order.
// Each file comes with the storages and streams it holds, by path.
#pragma once
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/cellarfile/testing/compound_tree.h"

namespace cellarfile::testing {

struct RandomCompound {
    std::vector<uint8_t> bytes;
    std::string layout;  // version, colouring and the like, for reports
    // Every storage (path ending in "/") and stream, paths as "a/b/c" in UTF-8.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> members;
};

namespace random_detail {

inline void appendUtf8(std::string* s, uint32_t c) {
    if (c < 0x80) {
        s->push_back(char(c));
    } else if (c < 0x800) {
        s->push_back(char(0xC0 | (c >> 6)));
        s->push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        s->push_back(char(0xE0 | (c >> 12)));
        s->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        s->push_back(char(0x80 | (c & 0x3F)));
    } else {
        s->push_back(char(0xF0 | (c >> 18)));
        s->push_back(char(0x80 | ((c >> 12) & 0x3F)));
        s->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        s->push_back(char(0x80 | (c & 0x3F)));
    }
}

inline std::string utf8(const std::u16string& u) {
    std::string s;
    for (size_t i = 0; i < u.size(); ++i) {
        uint32_t c = u[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < u.size()) c = 0x10000 + ((c - 0xD800) << 10) + (u[++i] - 0xDC00);
        appendUtf8(&s, c);
    }
    return s;
}

}  // namespace random_detail

// The files of a seed, one after another.
class RandomCompoundGenerator {
public:
    explicit RandomCompoundGenerator(uint64_t seed) : rng_(seed) {}

    RandomCompound next() {
        RandomCompound r;
        TreeLayout layout;
        layout.sectorShift = pick(2) ? 12 : 9;
        layout.redBlack = pick(3) != 0;
        layout.shuffleSeed = pick(5) ? rng_() | 1 : 0;
        layout.freeSectors = pick(3) ? 0 : uint32_t(pick(6));
        layout.exactMiniSize = pick(4) == 0;
        const bool manySmall = pick(4) == 0;
        // A FAT of more than 109 sectors: in version 3 by one stream of over
        // 109 FAT sectors' reach (7 MB), else by FAT sectors beyond the need.
        const bool hugeStream = layout.sectorShift == 9 && pick(50) == 0;
        const bool longFat = !hugeStream && pick(8) == 0;
        TreeNode root;
        root.storage = true;
        root.name = u"Root Entry";
        fill(&root, 0, manySmall);
        if (hugeStream) {
            TreeNode big;
            big.name = freshName(root);
            big.data = randomBytes(110 * 128 * 512 + pick(5000));
            root.children.push_back(std::move(big));
        }
        if (longFat) {
            // Sectors needed so far are few; sectors beyond the need make the FAT long.
            layout.extraFatSectors = uint32_t(110 + pick(layout.sectorShift == 9 ? 200 : 30));
        }
        r.bytes = writeCompoundTree(root, layout);
        r.layout = std::string(layout.sectorShift == 12 ? "v4" : "v3") + (layout.redBlack ? " red-black" : " black") +
                   (layout.shuffleSeed ? " shuffled" : " in order") + (manySmall ? " many-small" : "") +
                   (hugeStream ? " huge-stream" : "") + (longFat ? " long-fat" : "") + (layout.exactMiniSize ? " exact-mini-size" : "");
        collect(root, "", &r.members);
        return r;
    }

private:
    uint64_t pick(uint64_t n) { return n ? rng_() % n : 0; }

    std::vector<uint8_t> randomBytes(size_t n) {
        std::vector<uint8_t> b(n);
        for (size_t i = 0; i < n; i += 8) {
            uint64_t v = rng_();
            for (size_t k = 0; k < 8 && i + k < n; ++k) b[i + k] = uint8_t(v >> (8 * k));
        }
        return b;
    }

    size_t streamSize() {
        switch (pick(8)) {
            case 0: return 0;
            case 1: return 1 + pick(64);
            case 2: return 4090 + pick(12);  // both sides of the 4,096-byte cutoff
            case 3:
            case 4: return 65 + pick(4031);
            case 5: return 4096 + pick(16000);
            case 6: {  // at sector ends
                size_t sectors = 1 + pick(10);
                return sectors * 4096 + pick(3) - 1;
            }
            default: return pick(2) ? pick(200) : 4096 + pick(60000);
        }
    }

    std::u16string randomName() {
        static const char16_t kWide[] = {0xE9, 0xFC, 0xDF, 0x436, 0x3B1, 0x4E2D, 0x65E5, 0x20AC, 0x2603, 0xF1};
        static const char kAscii[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-. ";
        std::u16string n;
        if (pick(12) == 0) n.push_back(pick(2) ? 5 : 1);  // property sets and OLE's own streams
        size_t len = 1 + pick(pick(4) ? 12 : 31);
        while (n.size() < len) {
            uint64_t k = pick(10);
            if (k == 0 && n.size() + 2 <= len) {
                n.push_back(char16_t(0xD83D));  // a character beyond the BMP: a surrogate pair
                n.push_back(char16_t(0xDE00 + pick(0x40)));
            } else if (k < 3) {
                n.push_back(kWide[pick(sizeof kWide / sizeof kWide[0])]);
            } else {
                n.push_back(char16_t(kAscii[pick(sizeof kAscii - 1)]));
            }
        }
        if (n.back() == u' ') n.back() = u'x';  // no trailing blank, which tools trim
        if (n.front() == u' ') n.front() = u'y';
        return n;
    }

    // A name no sibling has, compared as the directory compares names.
    std::u16string freshName(const TreeNode& parent) {
        while (true) {
            std::u16string n = randomName();
            bool clash = false;
            for (const auto& c : parent.children) clash = clash || tree_detail::sortKey(c.name) == tree_detail::sortKey(n);
            if (!clash) return n;
        }
    }

    void fill(TreeNode* storage, int depth, bool manySmall) {
        size_t streams = manySmall && depth == 0 ? 60 + pick(120) : pick(depth ? 6 : 10);
        size_t storages = depth < 3 ? pick(depth ? 3 : 4) : 0;
        for (size_t i = 0; i < streams + storages; ++i) {
            TreeNode c;
            c.name = freshName(*storage);
            c.storage = i >= streams;
            if (c.storage) {
                fill(&c, depth + 1, false);
            } else {
                c.data = randomBytes(manySmall && depth == 0 ? 1 + pick(700) : streamSize());
            }
            storage->children.push_back(std::move(c));
        }
    }

    static void collect(const TreeNode& storage, const std::string& prefix,
                        std::vector<std::pair<std::string, std::vector<uint8_t>>>* out) {
        for (const auto& c : storage.children) {
            std::string path = prefix + random_detail::utf8(c.name);
            if (c.storage) {
                out->push_back({path + "/", {}});
                collect(c, path + "/", out);
            } else {
                out->push_back({path, c.data});
            }
        }
    }

    std::mt19937_64 rng_;
};

}  // namespace cellarfile::testing
