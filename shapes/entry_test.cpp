// The entry points through the plug-in loaded by file name: the start record,
// the order of objects, failures and the error word.
#include <gtest/gtest.h>

#include "shapes/testing/plugin_session.h"
#include "shapes/testing/stream_writer.h"

namespace {

using sptest::PluginSession;
using sptest::StreamWriter;

std::vector<uint8_t> oneRectangle(uint32_t w = 2880, uint32_t h = 1440) {
    return StreamWriter().frame(w, h).resolution(1440, 1440).begin().preset(1).solidFill(0xFF0000).end().data();
}

TEST(ShapesEntry, FillsTheStartRecordFromFrameAndResolution) {
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        int32_t x1, y1;
        double wIn, hIn;
    };
    const Case cases[] = {
        {"frame and resolution", oneRectangle(2880, 1440), 2880, 1440, 2.0, 1.0},
        {"small frame raised", StreamWriter().frame(40, 30).resolution(96, 96).begin().preset(1).end().data(), 100, 100,
         100.0 / 96, 100.0 / 96},
        {"no resolution", StreamWriter().frame(500, 300).begin().preset(1).end().data(), 500, 300, 500, 300},
        {"no frame", StreamWriter().begin().preset(1).end().data(), 100, 100, 100, 100},
        {"negative frame is raised", StreamWriter().frame(0xFFFFFFFFu, 200).begin().end().data(), 100, 200, 100, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PluginSession s;
        ASSERT_TRUE(s.Open(c.stream));
        const _GFTPprofile& p = s.profile;
        EXPECT_EQ(p.nFormatID, 63u);
        EXPECT_EQ(p.nPages, 1);
        EXPECT_EQ(p.rcPage[0], 0);
        EXPECT_EQ(p.rcPage[1], 0);
        EXPECT_EQ(p.rcPage[2], c.x1);
        EXPECT_EQ(p.rcPage[3], c.y1);
        EXPECT_DOUBLE_EQ(p.dPageWidth, c.wIn);
        EXPECT_DOUBLE_EQ(p.dPageHeight, c.hIn);
        EXPECT_EQ(p.nCharSet, 0u);  // every text object names its own set
    }
}

TEST(ShapesEntry, ContextHeaderHasTheReadersOrder) {
    PluginSession s;
    ASSERT_TRUE(s.Open(oneRectangle()));
    auto* h = static_cast<uint8_t*>(s.handle);
    uint32_t sig;
    void* ptrs[8];
    memcpy(&sig, h, 4);
    memcpy(ptrs, h + 8, sizeof ptrs);
    EXPECT_EQ(sig, 4586u);
    EXPECT_EQ(ptrs[0], &s.profile);  // the start record before the stream
    EXPECT_EQ(ptrs[1], s.stream);
    EXPECT_NE(ptrs[2], nullptr);  // getObject
    EXPECT_NE(ptrs[3], nullptr);  // shutDown
    EXPECT_EQ(ptrs[4], nullptr);  // no page selection
    EXPECT_EQ(ptrs[5], s.host.objServices());
    EXPECT_EQ(ptrs[6], s.host.genServices());
}

TEST(ShapesEntry, OneRectangleThenTheEndThenNothing) {
    PluginSession s;
    ASSERT_TRUE(s.Open(oneRectangle()));
    auto objs = s.Drain();
    ASSERT_EQ(sptest::Ids(objs), (std::vector<uint32_t>{filledAreaAttObjID, rectangleObjID, theEndObjID}));
    EXPECT_EQ(objs[1].i32(24), 0);
    EXPECT_EQ(objs[1].i32(28), 0);
    EXPECT_EQ(objs[1].i32(32), 2880);
    EXPECT_EQ(objs[1].i32(36), 1440);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.Next(), nullptr);
}

TEST(ShapesEntry, RefusedStartsLeaveTheErrorWordAsTheTableSays) {
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        uint32_t error;
    };
    std::vector<uint8_t> shortMagic = StreamWriter().data();
    shortMagic.resize(39);
    std::vector<uint8_t> wrongText = StreamWriter().frame(10, 10).begin().preset(1).end().data();
    wrongText[30] = 'X';
    const Case cases[] = {
        {"magic only", StreamWriter().data(), 77},
        {"empty stream", {}, 77},
        {"shorter than the magic token", shortMagic, 77},
        {"wrong magic text", wrongText, 77},
        {"property token outside a shape", StreamWriter().lineStyle(1, 100).begin().preset(1).end().data(), 77},
        {"every shape collapses to a point",
         StreamWriter().begin().anchor(0, 0, 0, 0).group(0, 0, 914400, 914400).end().data(), 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PluginSession s;
        s.host.genServices()->nLastError = 77;
        EXPECT_FALSE(s.Open(c.stream));
        EXPECT_EQ(s.error(), c.error);
    }
}

}  // namespace
