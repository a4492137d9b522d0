// The shape conversion's tables and what they put into the drawing objects:
// edge styles by line pattern, fill kinds by fill pattern, the host's
// line-end codes, the gradient records; through the plug-in the default
// line, flipped points, the side circular arcs bulge to and elliptical arcs
// on the ellipses of their rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "vsd/reader/shape_convert.h"
#include "vsd/testing/drawn_arcs.h"
#include "vsd/testing/plugin_session.h"
#include "vsd/testing/stream_builder.h"

namespace plancraft {
namespace {

using namespace plancraft::testing;

TEST(VsdShapeTables, EdgeStylesByLinePattern) {
    // Patterns 1 to 23; 0 and anything past 23 give 0.
    const uint32_t styles[24] = {0, 1, 2, 3, 4, 5, 6, 4, 5, 2, 3, 4, 5, 6, 4, 5, 2, 3, 4, 5, 6, 4, 5, 2};
    for (uint32_t p = 0; p < 24; ++p) {
        uint32_t stored = 99;
        EXPECT_EQ(GetLineType(p, &stored), styles[p]) << p;
        EXPECT_EQ(stored, styles[p]) << p;
    }
    for (uint32_t p : {24u, 25u, 1000u, 0xFFFFFFFFu}) {
        uint32_t stored = 99;
        EXPECT_EQ(GetLineType(p, &stored), 0u) << p;
        EXPECT_EQ(stored, 99u) << "nothing stored outside the table";
    }
}

TEST(VsdShapeTables, FillKindsByFillPattern) {
    const uint32_t kinds[11] = {0, 1, 9, 11, 12, 10, 7, 8, 25, 25, 25};
    for (uint32_t p = 0; p <= 10; ++p) EXPECT_EQ(GetFillStyle(p), kinds[p]) << p;
    for (uint32_t p = 11; p <= 24; ++p) EXPECT_EQ(GetFillStyle(p), 6u) << p;
    for (uint32_t p = 25; p <= 40; ++p) EXPECT_TRUE(IsGradientPattern(p)) << p;
    for (uint32_t p = 0; p <= 24; ++p) EXPECT_FALSE(IsGradientPattern(p)) << p;
    EXPECT_TRUE(IsGradientPattern(41));
    EXPECT_TRUE(IsGradientPattern(0xFFFFFFFF)) << "a negative pattern";
    EXPECT_EQ(createGFTPcolor(0xAB123456), 0x123456u);
}

TEST(VsdShapeTables, LineEndCodes) {
    const uint32_t codes[46] = {0,     0x801, 0x405, 0x801, 0x405, 0x403, 0x405, 0x801, 0x403, 0x808, 0x010, 0x00F,
                                0x801, 0x405, 0xC05, 0xC05, 0xC05, 0xC03, 0xC03, 0xC03, 0x810, 0xC0F, 0xC0E, 0x809,
                                0x808, 0x808, 0x808, 0x802, 0x802, 0x802, 0x000, 0x810, 0x810, 0x810, 0x810, 0x010,
                                0x010, 0x010, 0x010, 0x405, 0xC05, 0x810, 0x010, 0x801, 0x801, 0x801};
    for (uint32_t k = 0; k < 46; ++k) EXPECT_EQ(GetLineEndType(k), codes[k]) << k;
    EXPECT_EQ(GetLineEndType(46), 0u);
    EXPECT_EQ(GetLineEndType(0xFFFFFFFF), 0u);
}

TEST(VsdShapeTables, GradientRecordsByPattern) {
    const uint32_t A = 0x00112233, B = 0x00445566;
    struct Stop {
        uint32_t colour;
        int32_t position;
    };
    const struct {
        uint32_t pattern, kind;
        std::vector<Stop> stops;
        int32_t p1, p2, angle;
    } cases[] = {
        {25, 1, {{A, 20}, {B, 120}}, 0, 0, 90},     {26, 1, {{A, 0}, {B, 50}, {A, 100}}, 0, 0, 90},
        {27, 1, {{B, 50}, {A, 100}}, 0, 0, 90},     {28, 1, {{A, 20}, {B, 120}}, 0, 0, 0},
        {29, 1, {{A, 0}, {B, 50}, {A, 100}}, 0, 0, 0}, {30, 1, {{B, 50}, {A, 100}}, 0, 0, 0},
        {31, 3, {{A, 20}, {B, 120}}, 0, 100, 0},    {36, 2, {{A, 20}, {B, 120}}, 0, 100, 0},
        {32, 3, {{A, 20}, {B, 120}}, 100, 100, 0},  {37, 2, {{A, 20}, {B, 120}}, 100, 100, 0},
        {33, 3, {{A, 20}, {B, 120}}, 0, 0, 0},      {38, 2, {{A, 20}, {B, 120}}, 0, 0, 0},
        {34, 3, {{A, 20}, {B, 120}}, 100, 0, 0},    {39, 2, {{A, 20}, {B, 120}}, 100, 0, 0},
        {35, 3, {{A, 20}, {B, 120}}, 50, 50, 0},    {40, 2, {{A, 20}, {B, 120}}, 50, 50, 0},
        {41, 0, {{A, 20}, {B, 120}}, 0, 0, 0},  // outside the table: the defaults
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        const _GFTPgradient g = SetGradientFill(c.pattern, A, B);
        EXPECT_EQ(g.nKind, c.kind);
        ASSERT_EQ(g.nStops, int32_t(c.stops.size()));
        for (size_t i = 0; i < c.stops.size(); ++i) {
            const _GFTPcolor& col = g.aColors[i];
            EXPECT_EQ(uint32_t(col.r | col.g << 8 | col.b << 16), c.stops[i].colour) << "stop " << i;
            EXPECT_EQ(g.aPositions[i], c.stops[i].position) << "stop " << i;
        }
        EXPECT_EQ(g.nFocusX, c.p1);
        EXPECT_EQ(g.nFocusY, c.p2);
        EXPECT_EQ(g.nAspectW, 1);
        EXPECT_EQ(g.nAspectH, 1);
        EXPECT_EQ(g.nAngle, c.angle);
        EXPECT_EQ(g.nBands, 1000);
    }
}

DocumentSpec OnePageOf(std::vector<ShapeSpec> shapes) {
    DocumentSpec d;
    PageSpec p;
    p.name = u"P";
    p.shapes = std::move(shapes);
    d.pages = {p};
    return d;
}

constexpr double kDpi = 8500 / 9.5;  // a portrait page with its half-inch margins
double Inches(int32_t v) { return v / kDpi - 0.5; }

// A shape without a line format draws a solid black line 0.015 inches wide.
TEST(VsdShapeTables, DefaultLineIsSolidBlackAndThin) {
    ShapeSpec s;
    s.pinX = 2, s.pinY = 2;
    s.geometry = {{{138, {0, 0}}, {139, {1, 0}}}};
    PluginSession session;
    ASSERT_TRUE(session.OpenStream(BuildDocument(OnePageOf({s}))));
    bool seen = false;
    for (const DrawnObject& o : session.Drain()) {
        if (o.id != polylineAttObjID) continue;
        seen = true;
        _GFTPobject line;
        std::memcpy(&line, o.payload.data(), sizeof line);
        EXPECT_EQ(line.u.lineAtt.nStyle, 1u);
        EXPECT_EQ(line.u.lineAtt.nWidth, uint32_t(0.015 * kDpi));
        EXPECT_EQ(line.u.lineAtt.color.r | line.u.lineAtt.color.g | line.u.lineAtt.color.b, 0);
    }
    EXPECT_TRUE(seen);
}

// Flips mirror LineTo points inside the shape's box; arcs keep theirs.
TEST(VsdShapeTables, FlipsMirrorLinePointsInTheBox) {
    const struct {
        uint8_t flipX, flipY;
        double x0, y0, x1, y1;  // the line's ends in page inches
    } cases[] = {{0, 0, 1, 1, 1.5, 1.25}, {1, 0, 3, 1, 2.5, 1.25}, {0, 1, 1, 2, 1.5, 1.75}, {1, 1, 3, 2, 2.5, 1.75}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.flipX) * 2 + c.flipY);
        ShapeSpec s;
        s.pinX = 2, s.pinY = 1.5, s.width = 2, s.height = 1, s.locPinX = 1, s.locPinY = 0.5;
        s.flipX = c.flipX, s.flipY = c.flipY;
        s.geometry = {{{138, {0, 0}}, {139, {0.5, 0.25}}}};
        PluginSession session;
        ASSERT_TRUE(session.OpenStream(BuildDocument(OnePageOf({s}))));
        std::vector<_GFTPpoint> pts;
        for (const DrawnObject& o : session.Drain())
            if (o.id == polylineObjID) pts = o.points;
        ASSERT_EQ(pts.size(), 2u);
        EXPECT_NEAR(Inches(pts[0].x), c.x0, 0.005);
        EXPECT_NEAR(Inches(pts[0].y), c.y0, 0.005);
        EXPECT_NEAR(Inches(pts[1].x), c.x1, 0.005);
        EXPECT_NEAR(Inches(pts[1].y), c.y1, 0.005);
    }
}

// An elliptical arc lies on the ellipse of its row: through the current
// point, its control point and its end, its major axis at its angle and
// its axis ratio; the host draws it anticlockwise from its start, so an arc
// that runs clockwise gives its ends the other way round. Points in a line,
// or no ratio, give the chord. The shape's box runs from (2, 2.5) to (4, 3.5).
TEST(VsdShapeTables, EllipticalArcsOnTheEllipseOfTheirRow) {
    struct Pt {
        double x, y;
    };
    const struct {
        const char* what;
        Pt from;
        std::vector<double> row;  // x, y, control x and y, angle, ratio
        bool arc;
        Pt centre, axis1, axis2, start, end;  // in page inches
    } cases[] = {
        {"the box's ellipse, anticlockwise", {0, 0.5}, {1, 1, 1, 0, 0, 2}, true, {3, 3}, {4, 3}, {3, 3.5}, {2, 3}, {3, 3.5}},
        {"the box's ellipse, clockwise", {0, 0.5}, {1, 1, 1 - std::sqrt(0.5), 0.5 + std::sqrt(0.125), 0, 2}, true,
         {3, 3}, {4, 3}, {3, 3.5}, {3, 3.5}, {2, 3}},
        {"a round end past the box", {2, 0}, {2, 1, 2.25, 0.5, 0, 0.5}, true, {4, 3}, {4.25, 3}, {4, 3.5}, {4, 2.5}, {4, 3.5}},
        {"the major axis upright", {1, 0}, {1, 1, 1.25, 0.5, 1.5707963267948966, 2}, true, {3, 3}, {3, 3.5}, {2.75, 3},
         {3, 2.5}, {3, 3.5}},
        {"points in a line", {0, 0.5}, {2, 0.5, 1, 0.5, 0, 1}, false, {}, {}, {}, {2, 3}, {4, 3}},
        {"no ratio", {0, 0.5}, {1, 1, 1, 0, 0, 0}, false, {}, {}, {}, {2, 3}, {3, 3.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShapeSpec s;
        s.pinX = 3, s.pinY = 3, s.width = 2, s.height = 1, s.locPinX = 1, s.locPinY = 0.5;
        s.geometry = {{{138, {c.from.x, c.from.y}}, {144, c.row}}};
        PluginSession session;
        ASSERT_TRUE(session.OpenStream(BuildDocument(OnePageOf({s}))));
        std::vector<GFellArcPayload> arcs;
        std::vector<std::vector<_GFTPpoint>> lines;
        for (const DrawnObject& o : session.Drain()) {
            if (o.id == ellArcObjID) arcs.push_back(PayloadAt<GFellArcPayload>(o, 24));
            if (o.id == polylineObjID) lines.push_back(o.points);
        }
        auto expect = [](_GFTPpoint got, Pt want, const char* which) {
            EXPECT_NEAR(Inches(got.x), want.x, 0.005) << which;
            EXPECT_NEAR(Inches(got.y), want.y, 0.005) << which;
        };
        if (!c.arc) {
            EXPECT_TRUE(arcs.empty());
            ASSERT_EQ(lines.size(), 1u);
            ASSERT_EQ(lines[0].size(), 2u);
            expect(lines[0][0], c.start, "start");
            expect(lines[0][1], c.end, "end");
            continue;
        }
        ASSERT_EQ(arcs.size(), 1u);
        const GFellArcPayload& a = arcs[0];
        expect(a.ptCenter, c.centre, "centre");
        expect(a.ptAxis1, c.axis1, "first axis");
        expect(a.ptAxis2, c.axis2, "second axis");
        expect(a.ptStart, c.start, "start");
        expect(a.ptEnd, c.end, "end");
    }
}

// A circular arc's middle lies its row's a from the middle of its chord: to
// the right of the way from its start to its end when a is positive, to the
// left when negative.
TEST(VsdShapeTables, CircularArcsBulgeToTheRightForAPositiveBow) {
    for (double bow : {0.25, -0.25}) {
        SCOPED_TRACE(bow);
        ShapeSpec s;
        s.pinX = 3, s.pinY = 3, s.width = 2, s.height = 1, s.locPinX = 1, s.locPinY = 0.5;
        // From the left end to the right end of the box's middle line.
        s.geometry = {{{138, {0, 0.5}}, {140, {2, 0.5, bow}}}};
        PluginSession session;
        ASSERT_TRUE(session.OpenStream(BuildDocument(OnePageOf({s}))));
        std::vector<ArcPoint> pts;
        for (const DrawnObject& o : session.Drain())
            if (o.id == cirArcObjID) pts = ArcPoints(o, 2);
        ASSERT_EQ(pts.size(), 3u);
        EXPECT_NEAR(pts[1].first / kDpi - 0.5, 3, 0.005);
        EXPECT_NEAR(pts[1].second / kDpi - 0.5, 3 - bow, 0.005);
    }
}

// Arcs of a closed section are closed by their chords.
TEST(VsdShapeTables, EllipticalArcsOfAClosedSectionAreChordClosed) {
    ShapeSpec s;
    s.pinX = 3, s.pinY = 3, s.width = 2, s.height = 1, s.locPinX = 1, s.locPinY = 0.5;
    s.geometry = {{{138, {0, 0.5}}, {144, {1, 1, 1, 0, 0, 2}}, {144, {0, 0.5, 1 - std::sqrt(0.5), 0.5 + std::sqrt(0.125), 0, 2}}}};
    PluginSession session;
    ASSERT_TRUE(session.OpenStream(BuildDocument(OnePageOf({s}))));
    std::vector<GFellArcClosePayload> arcs;
    for (const DrawnObject& o : session.Drain()) {
        EXPECT_NE(o.id, ellArcObjID);
        if (o.id == ellArcCloseObjID) arcs.push_back(PayloadAt<GFellArcClosePayload>(o, 24));
    }
    ASSERT_EQ(arcs.size(), 2u);
    for (const GFellArcClosePayload& a : arcs) {
        EXPECT_EQ(a.bChord, 1u);
        EXPECT_NEAR(Inches(a.ptCenter.x), 3, 0.005);
        EXPECT_NEAR(Inches(a.ptCenter.y), 3, 0.005);
    }
    // The second runs anticlockwise from the top to the left end.
    EXPECT_NEAR(Inches(arcs[1].ptStart.x), 3, 0.005);
    EXPECT_NEAR(Inches(arcs[1].ptStart.y), 3.5, 0.005);
    EXPECT_NEAR(Inches(arcs[1].ptEnd.x), 2, 0.005);
    EXPECT_NEAR(Inches(arcs[1].ptEnd.y), 3, 0.005);
}

}  // namespace
}  // namespace plancraft

namespace plancraft {
namespace {

using namespace plancraft::testing;

// A shadow's matrix: the shape's box moved to the origin, scaled by the
// shadow's scale, then moved to the box's corner plus the shadow's offset
// less half the growth (at scale 1 the shadow is the shape moved by the
// offset); an obliqueness above 0 is stored in degrees.
TEST(VsdShapeTables, ShadowMatrixValues) {
    const struct {
        double ox, oy, angle, scale;
    } cases[] = {{0.1, -0.1, 0, 1}, {0.2, 0.3, 0.5, 1}, {-0.25, 0.5, -0.3, 1}, {0.2, 0.3, 0, 2}, {0.1, 0.1, 0.5, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        ShapeSpec s;
        s.pinX = 2, s.pinY = 2, s.width = 2, s.height = 1, s.locPinX = 1, s.locPinY = 0.5;
        s.geometry = {{{138, {0, 0}}, {139, {2, 0}}, {139, {2, 1}}, {139, {0, 0}}}};
        Bytes fill(60, 0);
        fill[1] = 0xFF;
        fill[10] = 1;  // solid
        for (auto [at, v] : {std::pair<size_t, double>{24, c.ox}, {33, c.oy}, {42, c.angle}, {50, c.scale}}) {
            Bytes b;
            PutF64(b, v);
            std::copy(b.begin(), b.end(), fill.begin() + long(at));
        }
        s.sheetIds = {0};
        s.sheetExtra = {MakeChunk(134, 9, 1, fill, 0)};
        PluginSession session;
        ASSERT_TRUE(session.OpenStream(BuildDocument(OnePageOf({s}))));
        std::vector<DrawnObject> objs = session.Drain();
        ASSERT_GE(objs.size(), 4u);
        ASSERT_EQ(objs[2].id, uint32_t(matrixAttObjID));
        _GFTPobject m;
        std::memcpy(&m, objs[2].payload.data(), sizeof m);
        const double x = 1, y = 1.5, w = 2, h = 1;
        auto T = [](double v) { return double(int32_t(v * kDpi)); };
        _GFTPgfifServices* t = session.host.objServices();
        _GFTPpoint corner{int32_t(T(x)), int32_t(T(y))};
        t->GFtransformPoint(&corner, &m.u.matrix);
        if (c.scale == 1) {
            // Where the host puts the corner under other scales is its
            // matrix arithmetic's; at scale 1 it is the offset box's corner.
            EXPECT_NEAR(corner.x, T(x + c.ox) - T(w * (c.scale - 1) * 0.5), 1);
            EXPECT_NEAR(corner.y, T(y + c.oy) - T((c.scale - 1) * h * 0.5), 1);
        }
        _GFTPpoint along{int32_t(T(x)) + 1000, int32_t(T(y)) + 1000};
        t->GFtransformPoint(&along, &m.u.matrix);
        EXPECT_NEAR(along.x - corner.x, 1000 * c.scale, 1);
        EXPECT_NEAR(along.y - corner.y, 1000 * c.scale, 1);
        double skew = 0;
        std::memcpy(&skew, objs[2].payload.data() + 136, sizeof skew);
        EXPECT_NEAR(skew, c.angle > 0 ? c.angle * 180 / 3.14159265359 : 0.0, 1e-9);
        // The shadow's fill, the copied geometry, then the identity matrix.
        EXPECT_EQ(objs[3].id, uint32_t(filledAreaAttObjID));
        EXPECT_EQ(objs[4].id, uint32_t(polygonObjID));
        EXPECT_EQ(objs[5].id, uint32_t(matrixAttObjID));
    }
}

}  // namespace
}  // namespace plancraft

namespace plancraft {
namespace {

using namespace plancraft::testing;

// A foreign object whose image record has the given kind, with picture bytes.
ShapeSpec Picture(uint32_t id, double x, uint16_t kind) {
    ShapeSpec s;
    s.id = id;
    s.type = 78;
    s.pinX = x, s.pinY = 2, s.width = 1, s.height = 0.5, s.locPinX = 0.5, s.locPinY = 0.25;
    Bytes info(64, 0);
    for (int i = 0; i < 4; ++i) {
        Bytes b;
        PutF64(b, i < 2 ? 0.0 : (i == 2 ? 1.0 : 0.5));
        std::copy(b.begin(), b.end(), info.begin() + 1 + 9 * i);
    }
    info[36] = uint8_t(kind);
    s.sheetIds = {0};
    s.sheetExtra = {MakeChunk(152, 9, 1, info, 0)};
    s.extra = {MakeChunk(kind == 2 ? 13 : 12, 20, 1, Bytes{'P', 'N', 'G', uint8_t(id)}, 0)};
    return s;
}

// Pictures are numbered in document order, in the texture and in its
// picture fill alike; an embedded OLE object is no picture: it is drawn as
// the unfilled outline of its box and takes no number.
TEST(VsdShapeTables, PicturesAreNumberedAndOleObjectsOutlined) {
    PluginSession session;
    ASSERT_TRUE(session.OpenStream(BuildDocument(OnePageOf({Picture(1, 1, 1), Picture(2, 3, 2), Picture(3, 5, 1)}))));
    std::vector<uint64_t> textureNumbers;
    std::vector<int32_t> fillNumbers;
    size_t rectangles = 0;
    for (const DrawnObject& o : session.Drain()) {
        _GFTPobject obj;
        std::memcpy(&obj, o.payload.data(), sizeof obj);
        if (o.id == textureObjID) {
            uint64_t n = 0;
            std::memcpy(&n, o.payload.data() + 32, sizeof n);
            textureNumbers.push_back(n);
        }
        if (o.id == filledAreaAttObjID && obj.u.fillAtt.nFillKind == 4) fillNumbers.push_back(obj.u.fillAtt.nPatternValue);
        if (o.id == rectangleObjID) ++rectangles;
    }
    EXPECT_EQ(textureNumbers, (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(fillNumbers, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(rectangles, 2u) << "the page's rectangle and the OLE object's outline";
}

}  // namespace
}  // namespace plancraft
