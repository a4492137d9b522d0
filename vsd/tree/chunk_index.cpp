#include "vsd/tree/chunk_index.h"

#include <algorithm>

namespace plancraft {

uint64_t ChunkIndex::Next(DataView d, uint64_t p, uint64_t limit, bool version11, bool* cut) {
    bool past = false;
    if (!cut) cut = &past;
    *cut = false;
    const uint64_t E = d.size();
    auto L = d.u32(p + 12), K = d.u32(p + 8);
    if (!L || !K) return 0;
    const uint64_t len = *L;
    const uint64_t dataEnd = p + kChunkHeaderSize + len;
    uint64_t n = 0;
    if (version11) {
        // The length pre-check, then the step by the child list or the data.
        // Where no chunk follows, the walk is cut when this chunk's data or
        // child list reach past E, and has ended when they fit.
        if (len <= limit && !(p + len + 35 < E)) {
            *cut = dataEnd > E;
            return 0;
        }
        if (*K != 0) {
            if (p + 27 > E) {
                *cut = true;
                return 0;
            }
            uint64_t A = d.u32(p + 19).value_or(0), B = d.u32(p + 23).value_or(0);
            n = A + B + 12;  // 64-bit: a 32-bit sum could wrap backwards
        } else {
            if (len > limit || dataEnd + kChunkHeaderSize > E) {
                *cut = len > limit || dataEnd > E;
                return 0;
            }
            n = len;
            if (d.u32(p + 19 + n).value_or(1) == 0) {
                n += 4;  // a separator word
                if (p + 19 + n + 19 > E) return 0;
                if (d.u32(p + 19 + n).value_or(1) == 0) n += 8;  // a zero trailer
            }
        }
    } else {
        // Version 6: the next chunk follows the data, after an 8-byte trailer
        // when the chunk has a list or the word after its data is 0.
        if (len > limit) return 0;
        n = len;
        bool trailer = *K != 0 || d.u32(p + 19 + n).value_or(1) == 0;
        if (trailer) {
            if (p + 19 + n + 27 > E) return 0;
            n += 8;
        }
    }
    uint64_t next = p + 19 + n;
    if (next <= p || next + kChunkHeaderSize > E) {
        *cut = version11 && next > E;
        return 0;
    }
    return next;
}

ChunkIndex::ChunkIndex(DataView data, uint64_t limit, bool version11) {
    if (!data.has(0, kChunkHeaderSize)) return;
    uint64_t p = 0;
    while (true) {
        pos_.push_back(p);
        level_.push_back(data.u16(p + 16).value_or(0));
        uint64_t next = Next(data, p, limit, version11, &cut_);
        if (!next) break;
        p = next;
    }
    const size_t n = pos_.size();
    nextSame_.assign(n, uint32_t(n));
    std::unordered_map<uint16_t, uint32_t> seen;
    for (size_t k = n; k-- > 0;) {
        auto it = seen.find(level_[k]);
        if (it != seen.end()) nextSame_[k] = it->second;
        seen[level_[k]] = uint32_t(k);
    }
    for (size_t k = 0; k < n; ++k) byLevel_[level_[k]].push_back(uint32_t(k));
}

long ChunkIndex::find(uint64_t p) const {
    auto it = std::lower_bound(pos_.begin(), pos_.end(), p);
    if (it == pos_.end() || *it != p) return -1;
    return long(it - pos_.begin());
}

long ChunkIndex::child(size_t k, uint32_t i) const {
    if (k >= pos_.size() || level_[k] == 0xFFFF) return -1;
    auto it = byLevel_.find(uint16_t(level_[k] + 1));
    if (it == byLevel_.end()) return -1;
    const auto& list = it->second;
    auto lo = std::upper_bound(list.begin(), list.end(), uint32_t(k));
    if (uint64_t(list.end() - lo) <= i) return -1;
    uint32_t e = *(lo + i);
    if (e >= nextSame_[k]) return -1;
    return long(e);
}

}  // namespace plancraft
