// The entry points through the plug-in loaded by file name: the start record,
// the order of objects, failures and the error word.
#include <gtest/gtest.h>

#include "shapes/testing/plugin_session.h"
#include "shapes/testing/stream_writer.h"

namespace {

using sptest::PluginSession;
using sptest::StreamWriter;

// Starts the reader on streams built in memory and checks what a host sees: the filled profile,
// the context's layout, the objects in order and the error word. Most tests go through
// PluginSession, which keeps the host, profile, stream and handle together. Tests of a failing
// open, missing tables or a failing allocation call the plug-in's start directly with a profile or
// stream they have spoiled. Those of vectorising put their own functions into the host's table
// before the session opens. The default frame is 2880 by 1440 units at 1440 an inch, so 2 by 1
// inches.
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
    // Each side is raised to at least 100 units before it is divided by the resolution: 40 by 30
    // at 96 becomes 100 by 100, or 100/96 inches. Without a resolution the size in units is
    // reported as it is. 0xFFFFFFFF turns into -1 as a signed number and so is raised to 100 too.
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
    // The pointers start at byte 8, because 8-byte alignment leaves a gap of four bytes after the
    // 32-bit signature. The eighth pointer is the factory, which is the reader's own and is not
    // compared.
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
    // The shape has no group, so its anchor is the whole page: 0, 0, 2880, 1440.
    EXPECT_EQ(objs[1].i32(24), 0);
    EXPECT_EQ(objs[1].i32(28), 0);
    EXPECT_EQ(objs[1].i32(32), 2880);
    EXPECT_EQ(objs[1].i32(36), 1440);
    // After the end object the reader keeps answering null, however often it is asked.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.Next(), nullptr);
}

// Parsing and conversion refuse a stream without writing the error word, so the 77 put there
// beforehand must still be found. The last case parses but converts to nothing. Its page is 100 by
// 100 and its group 1440 twips wide and high, so the right side moves in by 1440/1440 of the page
// to 0, where the left one is, and top and bottom meet at 100. With no object made, the start
// fails.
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

// Stand-ins for the host's open, close, vectorise and heap slots.
int g_closes = 0;
int failOpen(_GFTPIOobj*) { return 0; }
int countClose(_GFTPIOobj*) { return ++g_closes; }
void* g_vectorized = nullptr;
// Returns an address that cannot be the context's, so that the test can tell whether the caller
// got the vectoriser's handle or the reader's.
void* vectorize(_GFTPgfifServices*, void* context) {
    g_vectorized = context;
    return &g_closes;
}
void* vectorizeFails(_GFTPgfifServices*, void* context) {
    g_vectorized = context;
    return nullptr;
}
void* noCalloc(void*, int64_t, int64_t) { return nullptr; }

// An empty open slot and one that returns 0 take the same path: the error word becomes 4 and the
// half-made context is released, which calls the close slot.
TEST(ShapesEntry, StreamsThatDoNotOpen) {
    for (bool slot : {false, true}) {
        SCOPED_TRACE(slot);
        gfhost::Host host(sptest::PluginHostOptions());
        _GFTPIOobj io{};
        io.qnOpenFunc = slot ? failOpen : nullptr;
        io.qnCloseFunc = countClose;
        g_closes = 0;
        _GFTPprofile p = host.makeProfile(0);
        ASSERT_NE(sptest::Plugin(host).start, nullptr);
        EXPECT_EQ(sptest::Plugin(host).start(&io, &p), nullptr);
        EXPECT_EQ(host.genServices()->nLastError, 4u);
        EXPECT_EQ(g_closes, 1);  // the close slot is called after a failed open
    }
}

// The start checks its arguments before it allocates or writes anything. Rounds 0 to 3 take away
// the object services, the general services, the library loader and the stream in turn; the error
// word stays 9 and the profile's format stays 0.
TEST(ShapesEntry, MissingTablesTouchNothing) {
    gfhost::Host host(sptest::PluginHostOptions());
    const auto& plugin = sptest::Plugin(host);
    std::vector<uint8_t> bytes = oneRectangle();
    _GFTPIOobj* io = host.memoryStream(bytes.data(), bytes.size());
    host.genServices()->nLastError = 9;
    for (int missing = 0; missing < 4; ++missing) {
        SCOPED_TRACE(missing);
        _GFTPprofile p = host.makeProfile(0);
        // The loader slot sits in the host's own table, which all rounds share, so it is put back
        // after each start.
        auto load = host.genServices()->fpLoadLibrary;
        if (missing == 0) p.pObjServices = nullptr;
        if (missing == 1) p.pGenServices = nullptr;
        if (missing == 2) host.genServices()->fpLoadLibrary = nullptr;
        EXPECT_EQ(plugin.start(missing == 3 ? nullptr : io, &p), nullptr);
        host.genServices()->fpLoadLibrary = load;
        EXPECT_EQ(p.nFormatID, 0u);
    }
    EXPECT_EQ(plugin.start(io, nullptr), nullptr);
    EXPECT_EQ(host.genServices()->nLastError, 9u);
    auto calloc = host.genServices()->fpCalloc;
    // Here the arguments are complete and only the context's allocation fails, which sets the
    // error word to 2. The stream has been neither opened nor closed by then, so the test still
    // releases it.
    host.genServices()->fpCalloc = noCalloc;
    _GFTPprofile p = host.makeProfile(0);
    EXPECT_EQ(plugin.start(io, &p), nullptr);
    EXPECT_EQ(host.genServices()->nLastError, 2u);
    host.genServices()->fpCalloc = calloc;
    gfhost::Host::releaseStream(io);
    plugin.shutDown(nullptr);  // does nothing
}

TEST(ShapesEntry, VectorisedOutputOnRequest) {
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        PluginSession s;
        _GFTPgfifServices* t = s.host.objServices();
        // The start only checks that this slot is filled and does not call it, so any function
        // will do.
        t->GFvectorizeAvailable = reinterpret_cast<GFslot>(&vectorize);
        t->GFvectorize = fails ? vectorizeFails : vectorize;
        g_vectorized = nullptr;
        // Counted before the start, so that a context left behind by the refused start would show
        // as a difference.
        int64_t blocks = s.host.liveBlocks();
        bool opened = s.Open(oneRectangle(), 1);
        EXPECT_EQ(opened, !fails);
        ASSERT_NE(g_vectorized, nullptr);
        if (fails) {
            // A refusal of the vectoriser ends the context there.
            EXPECT_EQ(s.host.liveBlocks(), blocks);
            continue;
        }
        EXPECT_EQ(s.handle, &g_closes);
        // Objects can only be drawn from the reader's context; the handle returned is just the
        // address of a counter.
        s.handle = g_vectorized;  // the vectoriser's context is the reader's
        EXPECT_EQ(s.Drain().size(), 3u);
    }
    PluginSession plain;
    ASSERT_TRUE(plain.Open(oneRectangle(), 1));  // no vectoriser: the context
    EXPECT_EQ(*static_cast<uint32_t*>(plain.handle), 4586u);
}

}  // namespace
