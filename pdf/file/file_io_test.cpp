// Reads of the input through the block cache: every read gives the file's own
// bytes, whatever blocks it spans, wherever earlier reads left the cache.
#include "pdf/file/file_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pdf/file/objects.h"
#include "pdf/testing/context_fixture.h"

namespace {

std::string Bytes(int64_t n) {
    std::string s(static_cast<size_t>(n), '\0');
    uint32_t x = 12345;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

TEST(FileRead, ReadsGiveTheFilesBytes) {
    pdftest::ContextFixture f;
    // More blocks than the cache keeps, and a short last block.
    const int64_t size = int64_t(PDF_READ_BLOCK) * (PDF_READ_SLOTS + 3) + 1234;
    const std::string file = Bytes(size);
    f.SetFile(file);
    struct Read {
        int64_t offset, count;
    };
    const int64_t B = PDF_READ_BLOCK;
    std::vector<Read> reads = {
        {0, 4096},         {B - 10, 20},          {B - 1, B},          {3 * B + 7, B},    {0, 1},
        {size - 100, 100}, {size - 50, 4096},     {size - 1, 1},       {5 * B, 2 * B + 3}, {B / 2, B - 1},
        {8 * B - 3, 6},    {2 * B, 4096},         {size - B - 5, B},   {7, 0},            {size, 10},
    };
    // Every block in turn, going back and forth, so that slots are reused.
    for (int64_t k = 0; k < PDF_READ_SLOTS + 3; ++k) reads.push_back({(k * 5 % (PDF_READ_SLOTS + 3)) * B + k, 3000});
    for (const Read& r : reads) {
        std::vector<char> out(static_cast<size_t>(r.count) + 1, '\x7f');
        int64_t got = PDFReadRaw(f.ctx, r.offset, out.data(), r.count);
        int64_t expect = r.offset >= size || r.count <= 0 ? 0 : std::min(r.count, size - r.offset);
        ASSERT_EQ(got, expect) << r.offset << " " << r.count;
        EXPECT_EQ(std::string(out.data(), static_cast<size_t>(got)), file.substr(static_cast<size_t>(r.offset), got))
            << r.offset << " " << r.count;
        EXPECT_EQ(out[static_cast<size_t>(got)], '\x7f') << "no byte written past the read";
    }
    // The cache holds no more than its slots.
    int held = 0;
    for (const PDFReadSlot& s : f.ctx->objs.readCache.aSlots) held += s.pBlock != nullptr;
    EXPECT_LE(held, PDF_READ_SLOTS);
}

}  // namespace
