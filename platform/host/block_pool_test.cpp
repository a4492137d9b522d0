// The host's slab pool: which addresses count as live blocks, zeroed blocks
// on every allocation, and slabs coming and going as blocks do.
#include "platform/host/block_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using gfhost::BlockPool;

TEST(BlockPool, LiveBlocksAreToldApartFromEveryOtherAddress) {
    for (size_t size : {16u, 32u, 40u, 392u}) {
        BlockPool pool(size);
        std::vector<char*> blocks;
        for (int i = 0; i < 5000; ++i) {  // several slabs
            auto* b = static_cast<char*>(pool.allocate());
            ASSERT_NE(b, nullptr);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
            blocks.push_back(b);
        }
        EXPECT_EQ(pool.live(), 5000);
        int onStack = 0;
        auto onHeap = std::make_unique<char[]>(64);
        EXPECT_FALSE(pool.isLive(&onStack));
        EXPECT_FALSE(pool.isLive(onHeap.get()));
        EXPECT_FALSE(pool.isLive(nullptr));
        for (size_t i = 0; i < blocks.size(); ++i) {
            ASSERT_TRUE(pool.isLive(blocks[i])) << size << " " << i;
            ASSERT_FALSE(pool.isLive(blocks[i] + 8)) << size << " " << i;  // inside a block
        }
        // Every other block given back: those are no longer live, the rest are.
        for (size_t i = 0; i < blocks.size(); i += 2) pool.release(blocks[i]);
        for (size_t i = 0; i < blocks.size(); ++i) ASSERT_EQ(pool.isLive(blocks[i]), i % 2 == 1) << size << " " << i;
        // Blocks never overlap: each one filled with its own byte keeps it.
        for (size_t i = 1; i < blocks.size(); i += 2) memset(blocks[i], int(i & 0x7F), size);
        std::vector<char*> again;
        for (int i = 0; i < 2500; ++i) {
            auto* b = static_cast<char*>(pool.allocate());
            ASSERT_NE(b, nullptr);
            for (size_t k = 0; k < size; ++k) ASSERT_EQ(b[k], 0) << "reused block not zeroed";
            memset(b, 0xFF, size);
            again.push_back(b);
        }
        for (size_t i = 1; i < blocks.size(); i += 2)
            for (size_t k = 0; k < size; ++k) ASSERT_EQ(blocks[i][k], char(i & 0x7F)) << size << " " << i;
        for (size_t i = 1; i < blocks.size(); i += 2) pool.release(blocks[i]);
        for (char* b : again) pool.release(b);
        EXPECT_EQ(pool.live(), 0);
        for (char* b : blocks) EXPECT_FALSE(pool.isLive(b));
    }
}

// Every byte address across a slab's blocks: only the first byte of each live
// block counts as live, whatever the block size.
TEST(BlockPool, OnlyTheStartOfALiveBlockIsLive) {
    for (size_t size : {16u, 48u, 80u, 384u, 400u, 1008u, 4000u, 20000u}) {
        BlockPool pool(size);
        const size_t rounded = (size + 15) / 16 * 16;
        std::vector<char*> blocks;
        for (int i = 0; i < 40; ++i) blocks.push_back(static_cast<char*>(pool.allocate()));
        std::sort(blocks.begin(), blocks.end());
        for (size_t i = 0; i + 1 < blocks.size(); i += 3) pool.release(blocks[i]);
        for (size_t i = 0; i + 1 < blocks.size(); ++i) {
            if (size_t(blocks[i + 1] - blocks[i]) != rounded) continue;  // the next slab
            const bool live = i % 3 != 0;
            for (size_t k = 0; k < rounded; ++k) ASSERT_EQ(pool.isLive(blocks[i] + k), live && k == 0) << size << " " << i << " +" << k;
        }
    }
}

// A pool that grew and shrank serves the next round as the first.
TEST(BlockPool, RoundsOfGrowthAndRelease) {
    BlockPool pool(32);
    for (int round = 0; round < 4; ++round) {
        std::vector<void*> blocks;
        for (int i = 0; i < 3000 * (round + 1); ++i) blocks.push_back(pool.allocate());
        for (void* b : blocks) ASSERT_TRUE(pool.isLive(b));
        // Released from the back, as lists are drained at shutdown.
        for (size_t i = blocks.size(); i-- > 0;) pool.release(blocks[i]);
        EXPECT_EQ(pool.live(), 0);
    }
}

TEST(BlockPoolDeathTest, ReleasingWhatIsNotALiveBlockStops) {
    BlockPool pool(32);
    void* b = pool.allocate();
    pool.release(b);
    int onStack = 0;
    EXPECT_DEATH(pool.release(&onStack), "");
    EXPECT_DEATH(pool.release(b), "");  // twice
}

}  // namespace
