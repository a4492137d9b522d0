// The factory through the plug-in: anchors on the page, the order of a
// shape's objects, fill, line and matrix attributes and the text frame.
#include <gtest/gtest.h>

#include <cmath>

#include "shapes/testing/plugin_session.h"
#include "shapes/testing/stream_writer.h"

namespace {

using sptest::Drawn;
using sptest::PluginSession;
using sptest::StreamWriter;

// Runs small streams through the plug-in and compares the drawing objects that come out with
// expected ids, boxes and attribute words. In each test a StreamWriter builds the bytes, run()
// opens and drains them, and first() picks the object whose payload is checked. Lengths go in as
// EMU, 914400 to the inch, and come out as twips, 1440 to the inch, so 635 EMU make one unit.
// Without a group a shape fills the whole page, which is why many tests set only the frame and
// know the anchor from it.
constexpr int64_t kInch = 914400;

// A stream that does not open gives an empty list, the same as one without objects, so callers
// must check for an object they expect before they read from it.
std::vector<Drawn> run(StreamWriter& w) {
    PluginSession s;
    if (!s.Open(w.data())) return {};
    return s.Drain();
}

// The pointer goes into the caller's vector, so that vector must outlive it. Shapes come out in
// stream order, which makes the first match belong to the earliest shape that drew such an object.
const Drawn* first(const std::vector<Drawn>& objs, uint32_t id) {
    for (const Drawn& d : objs)
        if (d.id == id) return &d;
    return nullptr;
}

// Reads the four words at +24 to +36. For a rectangle they are left, bottom, right, top with y
// growing upwards; an unturned text frame holds its upper side in the second word and its lower
// side in the fourth. A null object gives an empty vector, so the comparison fails instead of
// crashing.
std::vector<int32_t> box(const Drawn* d) {
    if (!d) return {};
    return {d->i32(24), d->i32(28), d->i32(32), d->i32(36)};
}

// The anchor is scaled from its group to the page. In the quarter case one inch of a two-inch
// group is half of 2880, so x runs from 0 to 1440; y is turned over, so the upper half becomes
// 1440 to 2880. Without a group the anchor's own numbers are not used.
TEST(ShapesFactory, AnchorsOnThePage) {
    struct Case {
        const char* name;
        uint32_t page;
        bool group;
        int64_t anchor[4], grp[4];
        std::vector<int32_t> rect;  // L, B, R, T; empty: no object
    };
    const Case cases[] = {
        {"no group covers the page", 2880, false, {1, 2, 3, 4}, {}, {0, 0, 2880, 2880}},
        {"anchor equal to its group", 2880, true, {0, 0, kInch, kInch}, {0, 0, kInch, kInch}, {0, 0, 2880, 2880}},
        {"upper left quarter", 2880, true, {0, 0, kInch, kInch}, {0, 0, 2 * kInch, 2 * kInch}, {0, 1440, 1440, 2880}},
        {"a point yields nothing", 2880, true, {kInch, kInch, kInch, kInch}, {0, 0, 2 * kInch, 2 * kInch}, {}},
        {"a group without width yields nothing", 2880, true, {0, 0, kInch, kInch}, {5, 0, 5, kInch}, {}},
        {"huge values stay in range", 2880, true, {INT64_MIN, 0, INT64_MAX, kInch}, {0, 0, kInch, kInch},
         {INT32_MAX, 0, INT32_MIN, 2880}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamWriter w;
        w.frame(c.page, c.page).begin().preset(1).anchor(c.anchor[0], c.anchor[1], c.anchor[2], c.anchor[3]);
        if (c.group) w.group(c.grp[0], c.grp[1], c.grp[2], c.grp[3]);
        w.end().begin().preset(200).end();  // a second shape keeps the stream openable
        auto objs = run(w);
        size_t rects = 0;
        for (const Drawn& d : objs) rects += d.id == rectangleObjID;
        if (c.rect.empty()) {
            // The one rectangle left is that of the second shape, which has no group and covers
            // the page.
            EXPECT_EQ(rects, 1u);
            continue;
        }
        EXPECT_EQ(rects, 2u);
        EXPECT_EQ(box(first(objs, rectangleObjID)), c.rect);
    }
}

// Rotation is stored in 1/60000 degree and its sense is reversed: 5400000 is 90 degrees and leaves
// as 360 - 90 = 270. A part of a degree is dropped, so 59,999 makes no matrix. The two flip bits
// change places in nMirror: 1 becomes 2 and 2 becomes 1. A turned or flipped shape has its
// geometry between two matrices, the second of which undoes the first.
TEST(ShapesFactory, RotationAndFlipsMakeMatrices) {
    struct Case {
        const char* name;
        uint32_t preset;
        int32_t rotation;
        uint32_t flips;
        std::vector<uint32_t> ids;
        double degrees;  // the rotation the matrix carries
        uint32_t flip;
    };
    const Case cases[] = {
        {"90 degrees turns to 270", 1, 5400000, 0, {29, 33, 10, 33, 1}, 270, 0},
        {"-90 degrees turns to 90", 1, -5400000, 0, {29, 33, 10, 33, 1}, 90, 0},
        {"59,999 is no turn", 1, 59999, 0, {29, 10, 1}, 0, 0},
        {"horizontal flip", 1, 0, 1, {29, 33, 10, 33, 1}, 0, 2},
        {"both flips", 1, 0, 3, {29, 33, 10, 33, 1}, 0, 3},
        {"vertical flip", 1, 0, 2, {29, 33, 10, 33, 1}, 0, 1},
        {"a star flipped vertically turns by 180", 12, 0, 2, {29, 33, 8, 33, 1}, 180, 1},
        {"preset 14 is a rectangle", 14, 0, 0, {29, 10, 1}, 0, 0},
        {"a line type gets line attributes only with an outline", 19, 0, 0, {1}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamWriter w;
        w.frame(2000, 1000).begin().preset(c.preset).rotation(c.rotation).flips(c.flips).end();
        if (c.preset == 19) w.begin().anchor(0, 0, 0, 0).group(0, 0, 1, 1).end().begin().preset(1).end();
        auto objs = run(w);
        if (c.preset == 19) {
            // The connector without outline gives nothing; the second shape
            // collapses; the third is a plain rectangle.
            EXPECT_EQ(sptest::Ids(objs), (std::vector<uint32_t>{29, 10, 1}));
            continue;
        }
        EXPECT_EQ(sptest::Ids(objs), c.ids);
        const Drawn* m = first(objs, matrixAttObjID);
        if (!m) continue;
        const auto& t = *reinterpret_cast<const TransformRecord*>(m->payload.data());
        EXPECT_EQ(t.nMirror, c.flip);
        double a = std::atan2(t.m[0][1], t.m[0][0]) * 180 / 3.14159265358979323846;
        // atan2 gives -180 to 180, so 270 degrees arrives as -90 and needs a full turn added. The
        // limit of -0.5 leaves a zero that rounding made slightly negative where it is.
        if (a < -0.5) a += 360;
        EXPECT_NEAR(a, c.degrees, 1e-6);
        // Points are row vectors, with the shift in the third row. For 270 degrees x becomes y +
        // 500 and y becomes 1500 - x, which maps (1000, 500) to itself. A wrong shift would move
        // the shape although its angle is right.
        if (c.degrees != 0) {
            // The turn is about the anchor's centre (1000, 500).
            double x = 1000 * t.m[0][0] + 500 * t.m[1][0] + t.m[2][0], y = 1000 * t.m[0][1] + 500 * t.m[1][1] + t.m[2][1];
            EXPECT_NEAR(x, 1000, 1e-6);
            EXPECT_NEAR(y, 500, 1e-6);
        }
        // The end object is last, so the resetting matrix is the one before it. Without the reset,
        // later objects would inherit this shape's turn.
        const Drawn& reset = objs[objs.size() - 2];
        const auto& r = *reinterpret_cast<const TransformRecord*>(reset.payload.data());
        EXPECT_EQ(r.m[0][0], 1);
        EXPECT_EQ(r.m[2][0], 0);
        EXPECT_EQ(r.nMirror, 0u);
    }
}

// Colours keep red in the lowest byte, so 0x0000FF is pure red. Gradient angles are reduced to one
// turn and moved on by 90: 1000 degrees leaves 280, then 370, which wraps to 10. A sum of exactly
// 360 is kept, as the 270 case shows.
TEST(ShapesFactory, FillAttributes) {
    struct Case {
        const char* name;
        StreamWriter tokens;
        uint32_t kind;
        std::vector<int> edge;  // style, width, r, g, b, drawn
        int32_t angle;
    };
    std::vector<Case> cases;
    cases.push_back({"no outline, solid fill", std::move(StreamWriter(false).solidFill(0x0A0B0C)), 1, {0, 0, 0, 0, 0, 0}, 0});
    cases.push_back({"outline of kind 3 is one unit", std::move(StreamWriter(false).solidFill(0xFFFFFF, 12).lineStyle(3, 914400)), 0,
                     {3, 1, 255, 255, 255, 1}, 0});
    cases.push_back({"plain outline takes its width", std::move(StreamWriter(false).solidFill(0x0000FF, 12).lineStyle(1, 914400)), 0,
                     {1, 1440, 255, 0, 0, 1}, 0});
    // 10 EMU are less than one twip and would round down to zero; the width is held at 1 so that
    // the outline still shows.
    cases.push_back({"a thin plain outline is one unit", std::move(StreamWriter(false).solidFill(0x0000FF, 12).lineStyle(1, 10)), 0,
                     {1, 1, 255, 0, 0, 1}, 0});
    cases.push_back({"gradient angle 0 gives 90", std::move(StreamWriter(false).gradientFill(1, 0, {{1, 0}, {2, 100000}})), 5, {0, 0, 0, 0, 0, 0}, 90});
    cases.push_back({"gradient angle 270 gives 360", std::move(StreamWriter(false).gradientFill(1, 16200000, {{1, 0}, {2, 100000}})), 5,
                     {0, 0, 0, 0, 0, 0}, 360});
    cases.push_back({"gradient angle -90 gives 0", std::move(StreamWriter(false).gradientFill(1, -5400000, {{1, 0}, {2, 100000}})), 5,
                     {0, 0, 0, 0, 0, 0}, 0});
    cases.push_back({"gradient angle 1000 degrees", std::move(StreamWriter(false).gradientFill(1, 60000000, {{1, 0}, {2, 100000}})), 5,
                     {0, 0, 0, 0, 0, 0}, 10});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamWriter w;
        // The case's tokens are spliced in as raw bytes between the preset and the end of the
        // shape, so they apply to that shape.
        w.begin().preset(1).bytes(std::string(c.tokens.data().begin(), c.tokens.data().end())).end();
        auto objs = run(w);
        const Drawn* f = first(objs, filledAreaAttObjID);
        ASSERT_NE(f, nullptr);
        const auto& a = *reinterpret_cast<const GFfillAttPayload*>(f->payload.data());
        EXPECT_EQ(a.nFillKind, c.kind);
        std::vector<int> edge{int(a.nEdgeStyle), int(a.nEdgeWidth), a.edgeColor.r, a.edgeColor.g, a.edgeColor.b, int(a.bEdge)};
        EXPECT_EQ(edge, c.edge);
        if (c.kind == 5) {
            EXPECT_EQ(a.gradient.nAngle, c.angle);
            EXPECT_EQ(a.gradient.nBands, 100);
            EXPECT_EQ(a.gradient.nKind, 1u);
        }
    }
}

TEST(ShapesFactory, ShadedFacesShiftTheFillColour) {
    // A bevel's faces: the shape's fill, then +30, +15, -30 and -60.
    StreamWriter w;
    // 0x800AFA is red 250, green 10, blue 128. Each face starts again from this colour and is held
    // to 0..255: +30 gives 280, cut to 255, and -30 takes green from 10 to 0. The shifts do not
    // add up from face to face.
    w.frame(1000, 1000).begin().preset(85).solidFill(0x800AFA).end();
    std::vector<std::vector<int>> colours;
    for (const Drawn& d : run(w))
        if (d.id == filledAreaAttObjID) colours.push_back({d.at<uint8_t>(44), d.at<uint8_t>(45), d.at<uint8_t>(46)});
    const std::vector<std::vector<int>> want = {
        {250, 10, 128}, {255, 40, 158}, {255, 25, 143}, {220, 0, 98}, {190, 0, 68}};
    EXPECT_EQ(colours, want);
}

// Arrow sizes are multiples of the unit: size 2 is 4 units, 3 is 7 and 1 is 10. The second size of
// each end fills the first of its two words. In the thin case the start sizes 1 and 2 give 2 -> 4
// * 20 = 80 and then 1 -> 10 * 20 = 200; the end sizes 3 and 1 give 200 and then 7 * 20 = 140.
TEST(ShapesFactory, LineAttributes) {
    struct Case {
        const char* name;
        uint32_t kind, width;
        uint32_t s1, s2, e1, e2;
        std::vector<uint32_t> words;  // +24 style, +28 width, +40, +44, +48, +52, +56, +60
    };
    const Case cases[] = {
        {"thin line: unit 20", 1, 12700, 1, 2, 3, 1, {1, 20, 5, 80, 200, 6, 200, 140}},
        {"wide plain line: half its width", 1, 914400, 2, 2, 2, 2, {1, 1440, 5, 2880, 2880, 6, 2880, 2880}},
        {"wide other kind: unit 8", 2, 914400, 1, 1, 1, 1, {2, 1, 5, 80, 80, 6, 80, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamWriter w;
        w.begin().preset(19).solidFill(0x112233, 12).lineStyle(c.kind, c.width, 5, c.s1, c.s2, 6, c.e1, c.e2).end();
        auto objs = run(w);
        const Drawn* l = first(objs, polylineAttObjID);
        ASSERT_NE(l, nullptr);
        std::vector<uint32_t> words{l->u32(24), l->u32(28), l->u32(40), l->u32(44), l->u32(48), l->u32(52), l->u32(56), l->u32(60)};
        EXPECT_EQ(words, c.words);
        EXPECT_EQ(l->at<uint8_t>(32), 0x33);
        EXPECT_EQ(l->u32(64), 0u);
        // A line has line attributes in place of fill attributes, and without a turn or flip no
        // matrix surrounds its geometry.
        EXPECT_EQ(sptest::Ids(objs), (std::vector<uint32_t>{28, 4, 1}));
    }
}

// Turns are in tenths of a degree. Direction 1 swaps the half sizes 1000 and 500 about the centre
// (1000, 500), giving x 500 to 1500 and y -500 to 1500, and takes 900 off the turn. In the last
// case the left inset of 144 moves the centre 72 to the right; the quarter turn carries that to 72
// down, so y runs from -572 to 1428.
TEST(ShapesFactory, TextFrameFollowsTheAnchor) {
    struct Case {
        const char* name;
        uint32_t direction;
        int32_t rotation;
        uint32_t flips;
        int64_t insets[4];
        std::vector<int32_t> box;
        int32_t turn;
    };
    const Case cases[] = {
        {"plain", 0, 0, 0, {0, 0, 0, 0}, {0, 1000, 2000, 0}, 0},
        {"insets", 0, 0, 0, {kInch / 10, kInch / 20, kInch / 10, kInch / 20}, {144, 928, 1856, 72}, 0},
        {"negative insets are ignored", 0, 0, 0, {-kInch, -kInch, -kInch, -kInch}, {0, 1000, 2000, 0}, 0},
        {"direction 1 turns the box", 1, 0, 0, {0, 0, 0, 0}, {500, -500, 1500, 1500}, -900},
        // Turned on a rotated shape too: turned back by the frame's rotation
        // it lies across the shape, as on an unrotated one.
        {"direction 1 turns the box of a rotated shape too", 1, 5400000, 0, {0, 0, 0, 0}, {500, -500, 1500, 1500}, 1800},
        {"vertical flip adds 180", 0, 0, 2, {0, 0, 0, 0}, {0, 1000, 2000, 0}, 1800},
        // Each inset moves its side inwards, in the turned box too (where the
        // second word holds the lower side).
        {"insets of a turned box", 1, 0, 0, {kInch / 10, kInch / 20, kInch / 10, kInch / 20}, {644, -428, 1356, 1428}, -900},
        // Insets wider than the shape share its width: the frame shrinks to a
        // line instead of turning inside out.
        {"insets wider than the shape", 0, 0, 0, {2 * kInch, kInch, 2 * kInch, 0}, {1000, 0, 1000, 0}, 0},
        {"insets in proportion", 0, 0, 0, {3 * kInch, 0, kInch, 0}, {1500, 1000, 1500, 0}, 0},
        // The host turns a frame about its own centre: unequal insets move the
        // box to where the shape's turn carries its centre.
        {"unequal insets on a turned shape", 0, 10800000, 0, {kInch / 10, 0, 0, 0}, {0, 1000, 1856, 0}, 1800},
        {"unequal insets of vertical text", 1, 0, 0, {kInch / 10, 0, 0, 0}, {572, -572, 1428, 1428}, -900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamWriter w;
        w.frame(2000, 1000).begin().preset(1).rotation(c.rotation).flips(c.flips).direction(c.direction);
        // The 7 appears in no expected turn: the final value comes from rotation, flips and
        // direction alone. The flag 9 must come out as 1, since any value but zero counts as set.
        w.insets(c.insets[0], c.insets[1], c.insets[2], c.insets[3]).anchoring(4).bodySecond(7).bodyFlag(9);
        w.textObj(38).textRun(53, "x").end();
        auto objs = run(w);
        const Drawn* t = first(objs, textStartObjID);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(box(t), c.box);
        EXPECT_EQ(t->i32(40), c.turn);
        EXPECT_EQ(t->u32(44), 4u);
        EXPECT_EQ(t->u32(48), 1u);
    }
}

TEST(ShapesFactory, TextFrameWithoutBodyTokens) {
    // No inset, direction or anchoring token: the frame lies on the anchor,
    // turned and flipped with the shape, as a body of zero values places it.
    struct Case {
        const char* name;
        int32_t rotation;
        uint32_t flips;
        int32_t turn;
    };
    const Case cases[] = {{"plain", 0, 0, 0}, {"rotated", 5400000, 0, 2700}, {"flipped", 0, 2, 1800}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamWriter w;
        w.frame(2000, 1000).begin().preset(1).anchor(0, 0, kInch, kInch).group(0, 0, 2 * kInch, kInch).rotation(c.rotation).flips(c.flips);
        w.textObj(38).textRun(53, "x").end();
        auto objs = run(w);
        const Drawn* t = first(objs, textStartObjID);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(box(t), (std::vector<int32_t>{0, 1000, 1000, 0}));
        EXPECT_EQ(t->i32(40), c.turn);
        EXPECT_EQ(t->u32(44), 0u);
        EXPECT_EQ(t->u32(48), 0u);
    }
}

TEST(ShapesFactory, TurnedFrameNearTheRangeStaysCentred) {
    // A tall shape near the end of the 32-bit range: its frame turned by a
    // quarter would pass the range on the right; both halves are held so
    // that it stays centred on the anchor.
    StreamWriter w;
    // Group and page have the same size, so the anchor keeps its numbers: centre x is 1950000000
    // and the height 2000000000. A quarter turn would put the right side at 2950000000. The half
    // width is cut to 197483647, which ends at INT32_MAX on the right and 1752516353 on the left.
    w.frame(2000000000, 2000000000).begin().preset(1).anchor(1900000000, 0, 2000000000, 2000000000);
    w.group(0, 0, 2000000000, 2000000000).direction(1).textObj(38).textRun(53, "x").end();
    auto objs = run(w);
    const Drawn* t = first(objs, textStartObjID);
    ASSERT_NE(t, nullptr);
    const Drawn* r = first(objs, rectangleObjID);
    ASSERT_NE(r, nullptr);
    int64_t cx = (int64_t(r->i32(24)) + r->i32(32)) / 2;
    EXPECT_EQ(t->i32(32), INT32_MAX);
    // The sum is about 3.9 billion and needs 64 bits; it equals twice the centre only if both
    // halves were cut alike.
    EXPECT_EQ(int64_t(t->i32(24)) + t->i32(32), 2 * cx);
    EXPECT_EQ(t->i32(40), -900);
}

// Positions in the paragraph record are EMU, and half an inch becomes 720. The 25 tabs given are
// more than the record's twenty, so the copy has to stop at its end.
TEST(ShapesFactory, TextAttributesBecomeTwips) {
    StreamWriter w;
    std::vector<int32_t> tabs(25);
    for (size_t i = 0; i < tabs.size(); ++i) tabs[i] = int32_t(kInch / 2 * (i + 1));
    w.begin().preset(1).paraAttr(sptest::paraRecord(int32_t(kInch), int32_t(kInch / 2), int32_t(kInch / 4), int32_t(kInch), tabs, 1000000));
    w.charAttr(sptest::charRecord(0x00FF00, 12, "Arial")).end();
    auto objs = run(w);
    const Drawn* p = first(objs, textParaAttObjID);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->i32(48), 1440);
    EXPECT_EQ(p->i32(52), 720);
    EXPECT_EQ(p->i32(56), 360);
    EXPECT_EQ(p->i32(72), 1440);
    // Tab positions as far as the record holds them: twenty.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(p->i32(84 + 8 * i), 720 * (i + 1)) << i;
    const Drawn* c = first(objs, textCharAttObjID);
    ASSERT_NE(c, nullptr);
    // The height is negative and in twentieths of a point: 12 * 20 = 240.
    EXPECT_EQ(c->i32(28), -240);
}

}  // namespace
