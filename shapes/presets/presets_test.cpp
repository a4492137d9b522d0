// The converters' own cases: exact points of the basic shapes, block arrows,
// callouts and shaded shapes, what stars and seals ask of the host, and
// shapes without width or height.
#include <gtest/gtest.h>

#include "shapes/testing/plugin_session.h"
#include "shapes/testing/stream_writer.h"

namespace {

using sptest::Drawn;
using sptest::PluginSession;
using sptest::StreamWriter;

using Points = std::vector<std::pair<int32_t, int32_t>>;

// One shape of the preset type on a page of w x h (it covers the page).
struct Shape {
    uint32_t type;
    uint32_t w = 2000, h = 1000;
    uint32_t flips = 0;
    const char* guides = "";  // "name=value ...": a plain text keeps the case tables aggregates of constants
    bool outline = false;
};

std::vector<Drawn> draw(const Shape& s, PluginSession* session = nullptr) {
    StreamWriter w;
    w.frame(s.w, s.h).begin().preset(s.type).flips(s.flips).solidFill(0xFF);
    std::vector<std::pair<uint32_t, int32_t>> guides;
    unsigned name = 0;
    int value = 0, used = 0;
    for (const char* g = s.guides ? s.guides : ""; sscanf(g, " %u=%d%n", &name, &value, &used) == 2; g += used) guides.push_back({name, value});
    if (!guides.empty()) w.guides(guides);
    if (s.outline) w.solidFill(0x00FF00, 12).lineStyle(2, 100);
    w.end();
    PluginSession own;
    PluginSession& p = session ? *session : own;
    if (!p.Open(w.data())) return {};
    return p.Drain();
}

std::vector<Drawn> geometry(const std::vector<Drawn>& objs) {
    std::vector<Drawn> g;
    for (const Drawn& d : objs)
        if (d.id != filledAreaAttObjID && d.id != polylineAttObjID && d.id != matrixAttObjID && d.id != theEndObjID) g.push_back(d);
    return g;
}

Points pointsOf(const Drawn& d) {
    Points p;
    for (const auto& q : d.points) p.push_back({q.x, q.y});
    return p;
}

Points firstPolygon(const Shape& s) {
    for (const Drawn& d : draw(s))
        if (d.id == polygonObjID) return pointsOf(d);
    return {};
}

TEST(ShapesPresets, ExactPolygons) {
    struct Case {
        const char* name;
        Shape shape;
        Points points;  // empty: only the listed points are checked
        std::vector<std::pair<size_t, std::pair<int32_t, int32_t>>> at = {};
    };
    const Case cases[] = {
        {"isosceles triangle", {5, 1000, 500}, {{500, 492}, {8, 8}, {992, 8}, {500, 492}}},
        // 64-bit products: W x 100000 passes 2^31 on an anchor this wide.
        {"parallelogram over 27 inches", {7, 40000, 30000}, {}, {{1, {32492, 8}}, {3, {7508, 29992}}}},
        {"right arrow over 27 inches", {13, 40000, 30000}, {}, {{1, {25000, 29992}}, {2, {25000, 22500}}}},
        {"right triangle flipped", {6, 1000, 500, 1}, {{1000, 492}, {992, 8}, {8, 8}, {1000, 492}}},
        {"parallelogram without guides: o = 250", {7, 3000, 1000}, {{8, 8}, {2742, 8}, {2992, 992}, {258, 992}, {8, 8}}},
        {"parallelogram guide -5 is a rectangle", {7, 3000, 1000, 0, "0=-5"}, {{8, 8}, {2992, 8}, {2992, 992}, {8, 992}, {8, 8}}},
        {"plus guide 70000 pinned to 50000", {11, 1000, 1000, 0, "0=70000"}, {}, {{0, {500, 992}}, {1, {500, 500}}}},
        {"right arrow", {13, 2000, 1000},
         {{1992, 500}, {1500, 992}, {1500, 750}, {8, 750}, {8, 250}, {1500, 250}, {1500, 8}, {1992, 500}}},
        {"right arrow flipped", {13, 2000, 1000, 1}, {}, {{0, {8, 500}}, {3, {1992, 750}}}},
        {"right arrow guide 1 = 0", {13, 2000, 1000, 0, "1=0"}, {}, {{2, {1500, 500}}, {3, {8, 500}}}},
        {"right arrow guide 2 pinned", {13, 2000, 1000, 0, "2=10000000"}, {}, {{1, {0, 992}}}},
        {"up arrow", {69, 1000, 2000}, {}, {{0, {500, 1992}}, {1, {8, 1500}}}},
        {"regular pentagon", {55, 1000, 1000}, {}, {{0, {500, 1000}}, {5, {500, 1000}}}},
        {"right arrow callout", {79, 4000, 2000}, {}, {{0, {8, 1992}}, {1, {2599, 1992}}, {5, {3992, 1000}}}},
        {"up arrow callout flipped", {80, 2000, 4000, 2}, {}, {{0, {1000, 0}}, {4, {8, 3992 - 2599 + 8}}}},
        {"quad arrow callout: guide 4 below guide 1", {84, 2000, 2000, 0, "1=30000 2=20000 4=10000"}, {},
         {{4, {1000 - 300, 1000 + 300}}}},
        {"callout guide 1 above twice guide 2", {79, 4000, 2000, 0, "1=90000 2=10000"}, {}, {{2, {2599, 1000 + 200}}}},
        {"quad arrow guide 2 = 40000: a1 22500, a3 10000", {77, 2000, 2000, 0, "2=40000"}, {},
         {{1, {1000 - 800, 200}}, {2, {1000 - 225, 200}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Points p = firstPolygon(c.shape);
        if (!c.points.empty()) {
            EXPECT_EQ(p, c.points);
        }
        for (const auto& [i, q] : c.at) {
            ASSERT_LT(i, p.size());
            EXPECT_EQ(p[i], q) << i;
        }
    }
}

TEST(ShapesPresets, EllipseOrCircle) {
    auto c = geometry(draw({3, 1000, 1000}));
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].id, circleObjID);
    EXPECT_EQ((std::vector<int32_t>{c[0].i32(24), c[0].i32(28), c[0].i32(32)}), (std::vector<int32_t>{500, 500, 500}));
    auto e = geometry(draw({3, 1001, 1000}));
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].id, ellipseObjID);
    EXPECT_EQ((std::vector<int32_t>{e[0].i32(24), e[0].i32(28), e[0].i32(32), e[0].i32(36), e[0].i32(40), e[0].i32(44)}),
              (std::vector<int32_t>{500, 500, 500, 1000, 1000, 500}));
}

// What the star and seal converters hand to the host.
GFstarParams g_lastStar;
_GFTPptsList* (*g_hostStar)(_GFTPgfifServices*, const GFstarParams*);
_GFTPptsList* recordStar(_GFTPgfifServices* t, const GFstarParams* p) {
    g_lastStar = *p;
    return g_hostStar(t, p);
}

TEST(ShapesPresets, StarsAndSealsAskTheHost) {
    struct Case {
        uint32_t type, kind, points;
        double ratio;
    };
    const Case cases[] = {{12, 0, 0, 0.0}, {57, 3, 4, 0.8}, {58, 3, 8, 0}, {59, 3, 16, 0}, {60, 3, 24, 0},
                          {61, 3, 32, 0}, {72, 2, 12, 0}, {73, 2, 12, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        PluginSession s;
        g_hostStar = s.host.objServices()->GFstarToPtsList;
        s.host.objServices()->GFstarToPtsList = recordStar;
        g_lastStar = {};
        auto g = geometry(draw({c.type, 2000, 1000}, &s));
        EXPECT_EQ(g_lastStar.nKind, c.kind);
        EXPECT_EQ(g_lastStar.nPoints, c.points);
        EXPECT_EQ(g_lastStar.dRatio, c.ratio);
        EXPECT_EQ((std::vector<int32_t>(g_lastStar.rcBox, g_lastStar.rcBox + 4)), (std::vector<int32_t>{0, 0, 2000, 1000}));
        ASSERT_EQ(g.size(), 1u);
        EXPECT_EQ(g[0].id, polygonObjID);
        EXPECT_GE(g[0].points.size(), 8u);
    }
}

TEST(ShapesPresets, Connectors) {
    EXPECT_TRUE(geometry(draw({19, 2000, 1000})).empty()) << "no outline, no line";
    auto line = geometry(draw({19, 2000, 1000, 0, {}, true}));
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(line[0].id, polylineObjID);
    EXPECT_EQ(pointsOf(line[0]), (Points{{0, 1000}, {2000, 0}}));
    auto curve = geometry(draw({36, 2000, 1000, 3, {}, true}));
    ASSERT_EQ(curve.size(), 1u);
    EXPECT_EQ(curve[0].id, bezierObjID);
    EXPECT_EQ(pointsOf(curve[0]), (Points{{2000, 0}, {1000, 0}, {0, 500}, {0, 1000}}));
    auto two = geometry(draw({37, 2000, 1000, 0, "1=25000", true}));
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(pointsOf(two[0]),
              (Points{{0, 1000}, {250, 1000}, {500, 750}, {500, 500}, {500, 500}, {500, 250}, {1250, 0}, {2000, 0}}));
    for (uint32_t type : {38u, 39u}) EXPECT_TRUE(geometry(draw({type, 2000, 1000, 0, {}, true})).empty());
}

TEST(ShapesPresets, StripedArrowKeepsItsHeadOnFlips) {
    for (uint32_t flips : {0u, 2u}) {
        auto g = geometry(draw({93, 2000, 1000, flips}));
        ASSERT_EQ(sptest::Ids(g), (std::vector<uint32_t>{polygonObjID, rectangleObjID, rectangleObjID}));
        Points p = pointsOf(g[0]);
        EXPECT_EQ(p[2], (std::pair<int32_t, int32_t>{1500, 1000})) << flips;
        EXPECT_EQ(p[4], (std::pair<int32_t, int32_t>{1500, 0})) << flips;
        EXPECT_EQ((std::vector<int32_t>{g[1].i32(24), g[1].i32(28), g[1].i32(32), g[1].i32(36)}),
                  (std::vector<int32_t>{0, 250, 31, 750}));
    }
}

TEST(ShapesPresets, ShadedShapes) {
    auto cube = geometry(draw({16, 1000, 1000}));
    ASSERT_EQ(cube.size(), 3u);
    EXPECT_EQ(pointsOf(cube[0]), (Points{{750, 750}, {750, 8}, {8, 8}, {8, 750}}));
    EXPECT_EQ(pointsOf(cube[1]), (Points{{750, 750}, {8, 750}, {250, 992}, {992, 992}}));
    EXPECT_EQ(pointsOf(cube[2]), (Points{{992, 992}, {992, 250}, {750, 8}, {750, 750}}));
    EXPECT_EQ(sptest::Ids(draw({16, 1000, 1000})), (std::vector<uint32_t>{29, 8, 29, 8, 29, 8, 1}));

    // The can: its body's lower edge bulges down, the cap is at the top; the
    // vertical flip moves the cap to the bottom and the edge to the top. The
    // edge runs from left to right either way, so that the body's outline
    // goes on from its right end to the right end of the cap's line.
    for (uint32_t flips : {0u, 2u}) {
        SCOPED_TRACE(flips);
        auto can = geometry(draw({21, 1000, 2000, flips}));
        ASSERT_EQ(sptest::Ids(can), (std::vector<uint32_t>{polygonObjID, ellipseObjID}));
        int32_t r = 1000 * 25000 / 200000;
        EXPECT_EQ(can[1].i32(28), flips ? r : 2000 - r);
        Points body = pointsOf(can[0]);
        ASSERT_GE(body.size(), 4u);
        if (flips) {
            EXPECT_EQ(body.front(), (std::pair<int32_t, int32_t>{0, 2000 - r}));
            EXPECT_EQ(body[body.size() - 3], (std::pair<int32_t, int32_t>{1000, 2000 - r}));
            EXPECT_EQ(body[body.size() - 2], (std::pair<int32_t, int32_t>{1000, r}));
            EXPECT_EQ(body.back(), (std::pair<int32_t, int32_t>{0, r}));
        } else {
            EXPECT_EQ(body.front(), (std::pair<int32_t, int32_t>{0, r}));
            int32_t lowest = INT32_MAX;
            for (const auto& q : body) lowest = std::min(lowest, q.second);
            EXPECT_EQ(lowest, 0);
        }
    }

    auto folded = geometry(draw({66, 1000, 1000, 0, "0=0"}));
    ASSERT_EQ(folded.size(), 2u);
    EXPECT_EQ(pointsOf(folded[0]), (Points{{8, 992}, {8, 8}, {1000, 8}, {992, 0}, {992, 992}}));
    for (const auto& q : pointsOf(folded[1])) EXPECT_GE(q.first, 992);
    EXPECT_EQ(sptest::Ids(draw({66, 1000, 1000})), (std::vector<uint32_t>{29, 8, 29, 8, 1}));
}

TEST(ShapesPresets, ShadedShapesAtTheEndsOfTheirRanges) {
    // A flat can (guide 0) has no arc: a straight lower edge, still a body and a cap.
    auto flat = geometry(draw({21, 1000, 2000, 0, "0=0"}));
    ASSERT_EQ(sptest::Ids(flat), (std::vector<uint32_t>{polygonObjID, ellipseObjID}));
    EXPECT_EQ(pointsOf(flat[0]), (Points{{0, 0}, {1000, 0}, {1000, 2000}, {0, 2000}}));
    EXPECT_EQ(flat[1].i32(28), 2000);
    // The bevel's edge and the fold are half the smaller side at most, on
    // an anchor wider than tall too: the centre face does not turn inside
    // out, the fold stays on the anchor.
    auto bevel = geometry(draw({85, 2000, 1000, 0, "0=90000"}));
    ASSERT_EQ(bevel.size(), 5u);
    EXPECT_EQ(pointsOf(bevel[0]), (Points{{500, 500}, {1500, 500}, {1500, 500}, {500, 500}}));
    auto folded = geometry(draw({66, 3000, 1000, 0, "0=100000"}));
    ASSERT_EQ(folded.size(), 2u);
    EXPECT_EQ(pointsOf(folded[0]), (Points{{8, 992}, {8, 8}, {2500, 8}, {2992, 500}, {2992, 992}}));
    for (const Drawn& d : folded)
        for (const auto& [x, y] : pointsOf(d)) EXPECT_TRUE(x >= 0 && x <= 3000 && y >= 0 && y <= 1000) << x << ", " << y;
}

TEST(ShapesPresets, TwoHeadsMeetInTheMiddle) {
    // Each head of a double arrow takes half the length at most: a longer
    // head guide makes them meet instead of crossing.
    EXPECT_EQ(firstPolygon({70, 1000, 1000, 0, "2=80000"}),
              (Points{{1000, 500}, {500, 1000}, {500, 750}, {500, 750}, {500, 1000}, {0, 500}, {500, 0}, {500, 250}, {500, 250}, {500, 0}, {1000, 500}}));
    EXPECT_EQ(firstPolygon({71, 1000, 1000, 0, "2=80000"}),
              (Points{{500, 0}, {0, 500}, {250, 500}, {250, 500}, {0, 500}, {500, 1000}, {1000, 500}, {750, 500}, {750, 500}, {1000, 500}, {500, 0}}));
    // Below the middle the guide counts as it stands.
    EXPECT_EQ(firstPolygon({70, 1000, 1000, 0, "2=30000"})[1], (std::pair<int32_t, int32_t>{700, 1000}));
}

TEST(ShapesPresets, VerticesStayInsideSmallAnchors) {
    // The inset (8, or a plain line's width) is half the smaller side at
    // most, the parallelogram's slant fits inside it and the notch is no
    // deeper than the head: on anchors smaller than two insets, and under
    // thick lines, every vertex lies inside the anchor.
    struct Anchor {
        const char* name;
        int64_t w, h;  // EMU in a group of 914400 on a page of 1440
        uint32_t width;
    };
    const Anchor anchors[] = {{"tiny", 6350, 6350, 0}, {"thin", 914400, 3175, 0}, {"thick line", 60000, 40000, 254000}};
    for (uint32_t type : {4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 13u, 15u, 16u, 54u, 66u, 67u, 68u, 69u, 70u, 71u, 77u, 78u, 79u, 80u,
                          81u, 82u, 83u, 84u, 85u, 93u, 94u, 107u, 110u})
        for (const Anchor& a : anchors)
            for (const char* guides : {"", "0=100000 1=100000 2=100000 3=100000 4=100000"}) {
                SCOPED_TRACE(std::to_string(type) + " " + a.name + " " + guides);
                StreamWriter w;
                w.frame(1440, 1440).begin().preset(type).anchor(0, 0, a.w, a.h).group(0, 0, 914400, 914400);
                std::vector<std::pair<uint32_t, int32_t>> g;
                unsigned name = 0;
                int value = 0, used = 0;
                for (const char* p = guides; sscanf(p, " %u=%d%n", &name, &value, &used) == 2; p += used) g.push_back({name, value});
                if (!g.empty()) w.guides(g);
                w.lineStyle(1, a.width).end();
                PluginSession s;
                ASSERT_TRUE(s.Open(w.data()));
                int32_t R = int32_t(a.w * 1440 / 914400), B = 1440 - int32_t(a.h * 1440 / 914400);
                for (const Drawn& d : s.Drain())
                    for (const auto& q : d.points) EXPECT_TRUE(q.x >= -1 && q.x <= R + 1 && q.y >= B - 1 && q.y <= 1441) << q.x << ", " << q.y;
            }
}

TEST(ShapesPresets, ShapesThatNeedWidthAndHeight) {
    // A zero-width anchor (a group placing it on a line): the converters that
    // need both sizes draw nothing; the others stay within range.
    for (uint32_t type : {7u, 8u, 11u, 13u, 15u, 16u, 21u, 54u, 55u, 66u, 67u, 68u, 69u, 70u, 71u, 77u, 78u, 79u, 80u,
                          81u, 82u, 83u, 84u, 85u, 90u, 91u, 93u, 94u, 108u, 109u, 110u, 111u}) {
        SCOPED_TRACE(type);
        StreamWriter w;
        w.frame(1000, 1000).begin().preset(type).anchor(0, 0, 0, 914400).group(0, 0, 914400, 914400).end();
        w.begin().preset(1).end();
        PluginSession s;
        ASSERT_TRUE(s.Open(w.data()));
        EXPECT_EQ(sptest::Ids(s.Drain()), (std::vector<uint32_t>{29, 29, 10, 1}));
    }
    // The dodecagon draws on: its aspect is infinite, its vertices lie on the
    // line, at heights from the height alone.
    StreamWriter w;
    w.frame(1000, 1000).begin().preset(107).anchor(0, 0, 0, 914400).group(0, 0, 914400, 914400).end();
    PluginSession s;
    ASSERT_TRUE(s.Open(w.data()));
    auto objs = s.Drain();
    ASSERT_EQ(sptest::Ids(objs), (std::vector<uint32_t>{29, 8, 1}));
    std::vector<int32_t> ys;
    for (const auto& q : objs[1].points) {
        EXPECT_EQ(q.x, 0);
        ys.push_back(q.y);
    }
    EXPECT_EQ(ys, (std::vector<int32_t>{634, 866, 1000, 1000, 866, 634, 366, 134, 0, 0, 134, 366, 634}));
}

}  // namespace
