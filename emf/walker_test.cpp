/*
 * Builds one valid metafile, damages a copy in one way at a time and expects the walker to reject
 * it. The undamaged file is walked first, both to prove the baseline and to find the offsets of
 * the records to damage.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "emf/testing/session.h"

using namespace emftest;
using namespace emfwalk;

namespace {
// The bytes are taken after finish, once the file has been closed.
std::vector<uint8_t> goodFile() {
    Session s;
    s.put(s.host.lineAtt(1, 2, 0xFF));
    s.put(s.host.polyline(0, {{0, 0}, {10, 10}}));
    s.finish();
    return s.file;
}
void put32(std::vector<uint8_t>& f, size_t off, uint32_t v) { memcpy(f.data() + off, &v, 4); }
}  // namespace

// The walker itself must catch what a consumer would trip over.
TEST(Walker, FlagsBrokenFiles) {
    std::vector<uint8_t> good = goodFile();
    ASSERT_TRUE(walk(good).ok()) << walk(good).errorText();
    Walk gw = walk(good);
    size_t polyAt = gw.all(EMR_POLYLINE)[0]->offset;
    size_t selectAt = gw.all(EMR_SELECTOBJECT)[2]->offset;
    struct Case {
        const char* what;
        void (*mutate)(std::vector<uint8_t>&, size_t, size_t);
    } cases[] = {
        {"byte count", [](std::vector<uint8_t>& f, size_t, size_t) { put32(f, 48, uint32_t(f.size() + 4)); }},
        {"record count", [](std::vector<uint8_t>& f, size_t, size_t) { put32(f, 52, 3); }},
        {"handle count", [](std::vector<uint8_t>& f, size_t, size_t) { put32(f, 56, 2); }},
        {"size not a multiple of 4", [](std::vector<uint8_t>& f, size_t p, size_t) { put32(f, p + 4, 46); }},
        {"size past the end", [](std::vector<uint8_t>& f, size_t p, size_t) { put32(f, p + 4, 1u << 20); }},
        {"point count", [](std::vector<uint8_t>& f, size_t p, size_t) { put32(f, p + 24, 3); }},
        {"select of an index never made", [](std::vector<uint8_t>& f, size_t, size_t s) { put32(f, s + 8, 9); }},
        {"no end record", [](std::vector<uint8_t>& f, size_t, size_t) {
             // The byte count is lowered along with the file, so the size check alone cannot
             // explain the rejection.
             f.resize(f.size() - 20);
             put32(f, 48, uint32_t(f.size()));
             put32(f, 52, 9);
         }},
        {"signature", [](std::vector<uint8_t>& f, size_t, size_t) { f[40] = 'X'; }},
    };
    for (const Case& c : cases) {
        // A new copy per case keeps damage from adding up.
        std::vector<uint8_t> f = good;
        c.mutate(f, polyAt, selectAt);
        EXPECT_FALSE(walk(f).ok()) << c.what;
    }
    EXPECT_FALSE(walk({}).ok());
    std::vector<uint8_t> twice = good;
    // More records follow the end record, while the header still describes a single file.
    twice.insert(twice.end(), good.begin() + 88, good.end());
    EXPECT_FALSE(walk(twice).ok());
}
