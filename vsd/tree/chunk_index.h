// The chunks of one version 6 or 11 chunk stream, stepped once from the
// stream header (entry 0) by the chunk-sequence rule. Counting and locating
// children then work on this array instead of re-stepping from the start.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "vsd/data/data_view.h"

namespace plancraft {

inline constexpr uint32_t kChunkHeaderSize = 19;

class ChunkIndex {
public:
    // Steps through data; limit bounds the chunk lengths (five times the
    // document size); version11 picks the version 11 rule, else version 6.
    ChunkIndex(DataView data, uint64_t limit, bool version11);

    size_t size() const { return pos_.size(); }
    uint64_t position(size_t k) const { return pos_[k]; }
    uint16_t level(size_t k) const { return level_[k]; }
    // True when the version 11 walk ended at a chunk whose data or child
    // list reach past the stream's data: the stream is damaged, not ended.
    bool cut() const { return cut_; }
    // The entry of the chunk at position p, or -1.
    long find(uint64_t p) const;
    // The entry of child i of entry k: the i-th chunk of level + 1 after k
    // before the next chunk of k's own level; -1 when there is none.
    long child(size_t k, uint32_t i) const;
    // The position after p by the rule, or 0 when there is none; then *cut
    // (when given) tells whether the chunk at p runs past the data.
    static uint64_t Next(DataView data, uint64_t p, uint64_t limit, bool version11, bool* cut = nullptr);

private:
    std::vector<uint64_t> pos_;
    std::vector<uint16_t> level_;
    std::vector<uint32_t> nextSame_;
    std::unordered_map<uint16_t, std::vector<uint32_t>> byLevel_;
    bool cut_ = false;
};

}  // namespace plancraft
