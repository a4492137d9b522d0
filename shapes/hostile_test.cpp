// Hostile streams: every prefix of a valid stream and every length field set
// to values a parser must survive end the parse cleanly, with nothing left
// allocated.
#include <gtest/gtest.h>

#include "shapes/testing/plugin_session.h"
#include "shapes/testing/stream_writer.h"

namespace {

using sptest::PluginSession;
using sptest::StreamWriter;

// Builds damaged streams and checks that the plug-in either refuses them or returns what was
// complete, and that the host's counts of blocks and objects return to their start. everyToken()
// supplies one valid stream of three shapes, which the first two tests cut short or patch and pass
// to survive(). The remaining tests fix which damage rejects a stream and which only loses its
// last shape.
StreamWriter everyToken() {
    StreamWriter w;
    w.frame(3000, 2000).resolution(1440, 1440).begin().shapeId(7).preset(79);
    w.anchor(0, 0, 914400, 914400).group(0, 0, 2 * 914400, 2 * 914400).rotation(5400000).flips(3);
    w.guides({{1, 20000}, {2, 30000}, {3, 10000}, {4, 50000}}).solidFill(0x102030).solidFill(0x405060, 12);
    w.gradientFill(1, 5400000, {{1, 0}, {2, 50000}}).twoColourFill(3, 4, 5, 12).lineStyle(1, 12700, 1, 1, 2, 2, 1, 2);
    w.insets(1000, 2000, 3000, 4000).direction(1).anchoring(2).bodySecond(3).bodyFlag(1);
    w.paraAttr(sptest::paraRecord(914400, 0, 0, 0, {914400}, 1)).charAttr(sptest::charRecord(0xFF, 10, "Arial"));
    w.textRun(53, "a\tb\r\nc").textRun(7, "plain").textObj(38).textObj(47).bullet(1, 2, 53, "\xEF\x83\x98");
    w.textObj(48).end();
    w.begin().preset(21).flips(2).solidFill(0xFF).end();
    w.begin().preset(66).guides({{0, 40000}}).solidFill(0xFF).end();
    return w;
}

// Opens the bytes and drains them; the host's heap and objects are checked
// to be back where they were.
void survive(const std::vector<uint8_t>& bytes) {
    PluginSession s;
    // Counted after the session exists, so that what the session itself holds is not taken for a
    // leak.
    int64_t blocks = s.host.liveBlocks(), objects = s.host.liveObjects();
    {
        if (s.Open(bytes)) s.Drain();
        // Shut down even when opening failed, as long as a handle was given out. The handle is
        // then cleared so that the session no longer holds one that has ended.
        if (s.handle) sptest::Plugin(s.host).shutDown(s.handle);
        s.handle = nullptr;
    }
    EXPECT_EQ(s.host.liveObjects(), objects);
    EXPECT_EQ(s.host.liveBlocks(), blocks);
}

TEST(ShapesHostile, EveryPrefixEndsTheParse) {
    std::vector<uint8_t> full = everyToken().data();
    // Both ends count: 0 is the empty stream and full.size() the undamaged one.
    for (size_t n = 0; n <= full.size(); ++n) {
        SCOPED_TRACE(n);
        survive(std::vector<uint8_t>(full.begin(), full.begin() + long(n)));
    }
}

TEST(ShapesHostile, LengthFieldsOutOfShape) {
    StreamWriter w = everyToken();
    const std::vector<uint8_t> full = w.data();
    const int64_t values[] = {-8, 0, 7, 4097, int64_t(1) << 62, INT64_MIN, INT64_MAX};
    for (size_t at : w.lengthOffsets()) {
        for (int64_t v : values) {
            SCOPED_TRACE(std::to_string(at) + ": " + std::to_string(v));
            // A fresh copy for each value, so only one length is wrong at a time and the rest of
            // the stream still parses up to it.
            std::vector<uint8_t> b = full;
            // Lengths are eight bytes, lowest first. The cast to unsigned makes the shift well
            // defined for negative values: -8 is written as F8 followed by seven FF.
            for (int i = 0; i < 8; ++i) b[at + i] = uint8_t(uint64_t(v) >> (8 * i));
            survive(b);
        }
    }
}

// A length counts the eight-byte id word, so less than 8 cannot be a token. The whole stream is
// refused although a closed shape comes before it, and the host's last error, set to 55
// beforehand, must stay as it was.
TEST(ShapesHostile, LengthsBelowTheIdWordRejectTheStream) {
    for (int64_t v : {-8, 0, 7}) {
        SCOPED_TRACE(v);
        StreamWriter w;
        w.begin().preset(1).end().rawToken(v, 9, "").begin().preset(1).end();
        PluginSession s;
        s.host.genServices()->nLastError = 55;
        EXPECT_FALSE(s.Open(w.data()));
        EXPECT_EQ(s.error(), 55u);
    }
}

TEST(ShapesHostile, LongTokens) {
    struct Case {
        const char* name;
        int64_t length;
        bool opens;
    };
    // A long text run is read whole; one beyond the reader's limit breaks the stream.
    const Case cases[] = {{"just over the buffer", 4097 + 24, true}, {"a megabyte", (1 << 20) + 24, true}, {"beyond 16 MiB", (int64_t(16) << 20) + 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamWriter w;
        w.begin().preset(1);
        // 24 bytes of the length are the id word and the two numbers before the text.
        std::string text(size_t(std::min<int64_t>(c.length - 24, int64_t(17) << 20)), 'q');
        w.token(18, {53, uint64_t(text.size())}, text).end();
        PluginSession s;
        ASSERT_EQ(s.Open(w.data()), c.opens);
        if (!c.opens) continue;
        size_t bytes = 0;
        for (const auto& d : s.Drain())
            if (d.id == textStringObjID) bytes += d.text.size();
        // Text may arrive in several strings, so their sizes are added up.
        EXPECT_EQ(bytes, text.size());
    }
}

// Unlike a bad length, a missing end is tolerated: the second shape never closes and is dropped,
// and only the first one's objects come out.
TEST(ShapesHostile, AStreamThatStopsInsideATokenKeepsClosedShapes) {
    StreamWriter w;
    w.begin().preset(1).end().begin().preset(3);
    std::vector<uint8_t> b = w.data();
    b.resize(b.size() - 3);  // the last token cut
    PluginSession s;
    ASSERT_TRUE(s.Open(b));
    EXPECT_EQ(sptest::Ids(s.Drain()), (std::vector<uint32_t>{29, 10, 1}));
}

}  // namespace
