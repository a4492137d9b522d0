// The token stream through the plug-in: the magic token, token lengths, the
// buffer refill, guide lists, fill styles and shapes opened and closed.
#include <gtest/gtest.h>

#include "shapes/testing/plugin_session.h"
#include "shapes/testing/stream_writer.h"

namespace {

using sptest::Drawn;
using sptest::PluginSession;
using sptest::StreamWriter;

// Each call uses a session of its own. A stream that doesn't open gives an empty list, the same as
// one that opens and draws nothing, so a test that must tell them apart passes ok. The session
// ends on return, but Drawn holds copies of points and text, so the result stays usable.
std::vector<Drawn> run(const std::vector<uint8_t>& bytes, bool* ok = nullptr) {
    PluginSession s;
    bool opened = s.Open(bytes);
    if (ok) *ok = opened;
    return opened ? s.Drain() : std::vector<Drawn>{};
}

// The result points into objs, so the vector must outlive it. It is null when no object has the
// id, which is why callers assert before they read through it.
const Drawn* first(const std::vector<Drawn>& objs, uint32_t id) {
    for (const Drawn& d : objs)
        if (d.id == id) return &d;
    return nullptr;
}

TEST(ShapesStream, MagicTokenChecks) {
    struct Case {
        const char* name;
        size_t at;
        uint8_t value;
        bool opens;
    };
    // Offsets into the magic token: bytes 0 to 7 hold L, 8 to 15 the id word and padding, 16 to 23
    // the text length and 24 to 35 the twelve characters. Token ids are the low 16 bits, so byte
    // 10 lies outside the id. A text length above 12 still opens; one below it doesn't.
    const Case cases[] = {
        {"as written", 0, 32, true},
        {"L = 33", 0, 33, false},
        {"token id 1", 8, 1, false},
        {"macro id bits set", 10, 0x55, true},
        {"padding set", 12, 0xFF, true},
        {"text length 11", 16, 11, false},
        {"text length 200", 16, 200, true},
        {"first character", 24, 'g', false},
        {"last character", 35, '2', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> b = StreamWriter().begin().preset(1).end().data();
        b[c.at] = c.value;
        bool ok = false;
        run(b, &ok);
        EXPECT_EQ(ok, c.opens);
    }
}

TEST(ShapesStream, TokensWithAnotherLengthAreSkipped) {
    // A frame token of L = 32 is ignored; a fill of kind 1 with L = 40 sets the
    // kind and keeps the colour; a fill with L = 32 changes nothing.
    StreamWriter w;
    w.frame(5000, 5000).token(1, {300, 300, 0}).begin().preset(1);
    // Each value takes an 8-byte slot and L also counts the 8-byte id word, so four values give L
    // = 40 and three give 32. At 40 getFillStyle stores the kind but reads a solid colour only at
    // 24. At 32 it returns before it stores the kind, so kind 0 must not show up in the drawn
    // fill.
    w.solidFill(0x0000FF).token(11, {1, 0x00FF00, 0, 0}).token(11, {0, 0, 0});
    bool ok;
    auto objs = run(w.end().data(), &ok);
    ASSERT_TRUE(ok);
    const Drawn* fill = first(objs, filledAreaAttObjID);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->u32(40), 1u);
    EXPECT_EQ(fill->at<uint8_t>(44), 0xFF);  // the colour kept
    const Drawn* rect = first(objs, rectangleObjID);
    ASSERT_NE(rect, nullptr);
    // 5000 comes from the frame of the right length; 300 here would mean that the three-value
    // frame was taken.
    EXPECT_EQ(rect->i32(32), 5000);
}

TEST(ShapesStream, ShapesOpenAndClose) {
    struct Case {
        const char* name;
        StreamWriter stream;
        size_t rectangles;
        bool opens;
    };
    std::vector<Case> cases;
    cases.push_back({"two begins then an end keeps the second", StreamWriter().begin().preset(1).begin().preset(1).end(), 1, true});
    cases.push_back({"an end without a shape does nothing", StreamWriter().end().begin().preset(1).end(), 1, true});
    cases.push_back({"an open shape at the end is dropped", StreamWriter().begin().preset(1).end().begin().preset(1), 1, true});
    cases.push_back({"a line style before any begin fails", StreamWriter().lineStyle(1, 1).begin().preset(1).end(), 0, false});
    // Without a shape parsetokens returns false before it looks at the id. With one open it
    // returns true for ids above kTokBullet, so the same id 30 passes in the next row.
    cases.push_back({"an unlisted id outside a shape fails", StreamWriter().token(30, {}).begin().preset(1).end(), 0, false});
    cases.push_back({"an id-30 token inside a shape is ignored", StreamWriter().begin().token(30, {1, 2}).preset(1).end(), 1, true});
    cases.push_back({"frame and resolution anywhere", StreamWriter().begin().frame(300, 300).resolution(1, 1).preset(1).end(), 1, true});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok;
        auto objs = run(c.stream.data(), &ok);
        // The count below is checked for failing streams too: run gives them an empty list, so it
        // must be 0.
        EXPECT_EQ(ok, c.opens);
        size_t n = 0;
        for (const Drawn& d : objs) n += d.id == rectangleObjID;
        EXPECT_EQ(n, c.rectangles);
    }
}

TEST(ShapesStream, GuideLists) {
    // Guide 0 of a parallelogram sets its slant (o = a x ss / 100000 on a
    // 3000 x 1000 page, t = 8): the second point's x is R - t - o.
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, int32_t>> entries;
        int64_t count;
        int64_t trailingBytes;  // cut from the token's end
        int32_t x2;
    };
    // The smaller side ss is 1000, so guide 50000 gives o = 50000 x 1000 / 100000 = 500 and x =
    // 2492. Rows that expect 250 show the default slant, which stands when guide 0 is not read.
    const Case cases[] = {
        {"one guide", {{0, 50000}}, sptest::kAuto, 0, 3000 - 8 - 500},
        {"the first value of a name counts", {{0, 10000}, {0, 90000}}, sptest::kAuto, 0, 3000 - 8 - 100},
        {"count 0 reads nothing", {{0, 10000}}, 0, 0, 3000 - 8 - 250},
        {"negative count reads nothing", {{0, 10000}}, -3, 0, 3000 - 8 - 250},
        {"count 3 with room for 2", {{5, 1}, {0, 70000}}, 3, 0, 3000 - 8 - 700},
        {"an entry cut by the token's end", {{5, 1}, {0, 70000}}, 2, 8, 3000 - 8 - 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamWriter g(false);
        g.guides(c.entries, c.count);
        std::vector<uint8_t> tok = g.data();
        // L leaves out its own 8 bytes. The payload starts after L and the id word, at byte 16,
        // and both ends shrink by the same cut so that L still matches the bytes written.
        int64_t L = int64_t(tok.size()) - 8 - c.trailingBytes;
        std::string payload(tok.begin() + 16, tok.end() - c.trailingBytes);
        StreamWriter w;
        w.frame(3000, 1000).begin().preset(7).rawToken(L, 10, payload).end();
        auto objs = run(w.data());
        const Drawn* poly = first(objs, polygonObjID);
        ASSERT_NE(poly, nullptr);
        ASSERT_EQ(poly->points.size(), 5u);
        EXPECT_EQ(poly->points[1].x, c.x2);
    }
}

TEST(ShapesStream, TokensAcrossTheBufferBoundary) {
    // Shapes whose text runs put token bodies and length fields across every
    // byte position of the 4,096-byte buffer end read as they do elsewhere.
    for (size_t pad = 0; pad < 48; ++pad) {
        SCOPED_TRACE(pad);
        StreamWriter w;
        w.frame(1000, 1000).begin().preset(1);
        w.textRun(53, std::string(4096 - 176 + pad, 'a'));
        // The run of 5000 bytes is longer than the 4096-byte buffer, so its token has to be
        // gathered whole. The short run after it shows that reading goes on at the right byte.
        w.textRun(53, "bc").textRun(53, std::string(5000, 'd')).textRun(53, "tail").end();
        auto objs = run(w.data());
        std::vector<std::string> texts;
        for (const Drawn& d : objs)
            if (d.id == textStringObjID) texts.push_back(d.text);
        // Must stop the test on a mismatch, as the lines below index four entries.
        ASSERT_EQ(texts.size(), 4u);
        EXPECT_EQ(texts[0].size(), 4096 - 176 + pad);
        EXPECT_EQ(texts[1], "bc");
        EXPECT_EQ(texts[2], std::string(5000, 'd'));
        EXPECT_EQ(texts[3], "tail");
    }
}

TEST(ShapesStream, FillStyles) {
    struct Case {
        const char* name;
        StreamWriter fill;
        uint32_t kind;
        std::vector<uint8_t> colour;  // the fill colour bytes
        int32_t stops;
        std::vector<std::pair<int, int32_t>> positions;  // index, percent
    };
    std::vector<Case> cases;
    // Colours are compared byte by byte from the lowest: 0x30201A is stored as 1A, 20, 30.
    cases.push_back({"solid", std::move(StreamWriter(false).solidFill(0x30201A)), 1, {0x1A, 0x20, 0x30}, 0, {}});
    cases.push_back({"two colours", std::move(StreamWriter(false).twoColourFill(7, 0x010203, 0x040506)), 6, {3, 2, 1}, 0, {}});
    // The last stop given lies at 50000, which is 50 percent, so a third one at 100 is added.
    cases.push_back({"gradient gets its far stop", std::move(StreamWriter(false).gradientFill(1, 0, {{0xFF, 0}, {0xFF00, 50000}})), 5,
                     {0, 0, 0}, 3, {{0, 0}, {1, 50}, {2, 100}}});
    // With the count cut to 32, getFillStyle reads positions from slot 6 + 32 = 38, where the last
    // eight of the 40 colours still stand. Their value 1 comes out as 0 percent, so the 1 percent
    // of position 1000 starts at index 8. The list is full, and its last position becomes 100.
    cases.push_back({"gradient count above 32 stored as 32",
                     std::move(StreamWriter(false).gradientFill(1, 0, std::vector<std::pair<uint32_t, uint32_t>>(40, {1, 1000}))), 5,
                     {0, 0, 0}, 32, {{0, 0}, {8, 1}, {30, 1}, {31, 100}}});
    // For count 3 positions are looked up from slot 6 + 3 = 9 on, past the token's end, so they
    // keep 0. The added far stop makes four.
    cases.push_back({"gradient stops beyond the token keep 0",
                     std::move(StreamWriter(false).gradientFill(1, 0, {{0xFF, 10000}}, 11, 3)), 5, {0, 0, 0}, 4, {{0, 0}, {2, 0}, {3, 100}}});
    // Two values give L = 24, so the kind 9 is stored, but it matches no known fill and the object
    // comes out with kind 0.
    cases.push_back({"unknown kind gives no fill", std::move(StreamWriter(false).token(11, {9, 0xFFFFFF})), 0, {0, 0, 0}, 0, {}});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamWriter w;
        // The fill was built by a writer made with false, which puts no magic token in front, so
        // its bytes can be spliced into the open shape.
        w.begin().preset(1).bytes(std::string(c.fill.data().begin(), c.fill.data().end())).end();
        auto objs = run(w.data());
        const Drawn* f = first(objs, filledAreaAttObjID);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->u32(40), c.kind);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(f->at<uint8_t>(44 + i), c.colour[i]);
        // The payload starts where the object's union starts, so the fill member can be read from
        // its first byte. The view lasts only as long as objs.
        const auto& g = *reinterpret_cast<const GFfillAttPayload*>(f->payload.data());
        if (c.kind == 6) {
            EXPECT_EQ(g.nPatternValue, 7);
        }
        if (c.kind == 5) {
            EXPECT_EQ(g.gradient.nStops, c.stops);
            for (auto [i, v] : c.positions) EXPECT_EQ(g.gradient.aPositions[i], v) << i;
        }
    }
}

}  // namespace
