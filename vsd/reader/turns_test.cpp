// Turned and flipped shapes through the plug-in: each geometry point turns
// about its shape's pin by the shape's angle, then is mirrored and turned
// with every enclosing group about the group's pin (arcs, elliptical arcs
// and ellipses as lines are); a text frame keeps its box but moves its centre with the
// shape (turned and mirrored with its groups) and carries the summed angle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "vsd/testing/drawn_arcs.h"
#include "vsd/testing/plugin_session.h"
#include "vsd/testing/stream_builder.h"

namespace plancraft {
namespace {

using namespace plancraft::testing;

constexpr double kTurnPi = 3.14159265358979;

struct Level {
    double pinX, pinY, locX, locY, angle;
    bool flipX = false, flipY = false;
};

// A point of the innermost level's local frame, in page inches: each level
// maps its local point to its parent's frame, pin + R(angle) F (p - loc),
// F mirroring in the pin's axes by the level's flips.
std::pair<double, double> ToPage(const std::vector<Level>& outerFirst, double x, double y) {
    for (size_t i = outerFirst.size(); i-- > 0;) {
        const Level& l = outerFirst[i];
        const double dx = (x - l.locX) * (l.flipX ? -1 : 1), dy = (y - l.locY) * (l.flipY ? -1 : 1);
        const double c = std::cos(l.angle), s = std::sin(l.angle);
        x = l.pinX + dx * c - dy * s;
        y = l.pinY + dx * s + dy * c;
    }
    return {x, y};
}

ShapeSpec RectShape(uint32_t id, const Level& l, double w, double h) {
    ShapeSpec s;
    s.id = id;
    s.pinX = l.pinX, s.pinY = l.pinY, s.locPinX = l.locX, s.locPinY = l.locY, s.angle = l.angle;
    s.flipX = l.flipX, s.flipY = l.flipY;
    s.width = w, s.height = h;
    s.geometry = {{{138, {0, 0}}, {139, {w, 0}}, {139, {w, h}}, {139, {0, h}}, {139, {0, 0}}}};
    return s;
}

constexpr double kDeg = kTurnPi / 180;

DocumentSpec OnePageOf(std::vector<ShapeSpec> shapes) {
    DocumentSpec d;
    PageSpec p;
    p.name = u"P";
    p.shapes = std::move(shapes);
    d.pages = {p};
    return d;
}

TEST(VsdTurns, GeometryTurnsAndFlipsAboutEachPinDownTheGroupChain) {
    const struct {
        const char* what;
        std::vector<Level> levels;  // outermost first; the last is the rectangle
    } cases[] = {
        {"not turned", {{3, 4, 1, 0.5, 0}}},
        {"a quarter turn about the centre", {{3, 4, 1, 0.5, 90 * kDeg}}},
        {"a half turn", {{3, 4, 1, 0.5, 180 * kDeg}}},
        {"-30 degrees about a corner", {{3, 4, 0, 0, -30 * kDeg}}},
        {"inside a group turned a quarter", {{4, 5, 1, 1, 90 * kDeg}, {1.5, 1, 0.5, 0.25, 0}}},
        {"turned inside a turned group", {{4, 5, 1, 1, 90 * kDeg}, {1.5, 1, 0.5, 0.25, 45 * kDeg}}},
        {"three levels", {{4, 5, 1, 1, -30 * kDeg}, {1, 1, 0.5, 0.5, 90 * kDeg}, {0.5, 0.5, 0.25, 0.25, 180 * kDeg}}},
        // Flips mirror in the pin's axes (the pins at the boxes' centres).
        {"flipped across", {{3, 4, 1, 0.5, 0, true}}},
        {"inside a group flipped upside down", {{4, 5, 1, 1, 0, false, true}, {1.25, 1, 1, 0.5, 0}}},
        {"inside a group inside a flipped group",
         {{4, 5, 1.5, 1.5, 0, false, true}, {1.5, 1.25, 1, 1, 0}, {1, 0.75, 1, 0.5, 0}}},
        {"inside a turned group inside a flipped group",
         {{4, 5, 1.5, 1.5, 0, true, false}, {1.5, 1.5, 1, 1, 90 * kDeg}, {1, 1, 1, 0.5, 0}}},
        {"a flipped group between two turned ones",
         {{4, 5, 1.5, 1.5, 30 * kDeg}, {1.5, 1.5, 1, 1, 0, true, true}, {1, 1, 1, 0.5, 45 * kDeg}}},
    };
    const double w = 2, h = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShapeSpec inner = RectShape(10, c.levels.back(), w, h);
        for (size_t i = c.levels.size() - 1; i-- > 0;) {
            const Level& l = c.levels[i];
            ShapeSpec g;
            g.id = uint32_t(i + 1);
            g.type = 71;
            g.pinX = l.pinX, g.pinY = l.pinY, g.locPinX = l.locX, g.locPinY = l.locY, g.angle = l.angle;
            g.flipX = l.flipX, g.flipY = l.flipY;
            g.width = 2 * l.locX, g.height = 2 * l.locY;
            g.members = {inner};
            inner = g;
        }
        PluginSession s;
        ASSERT_TRUE(s.OpenStream(BuildDocument(OnePageOf({inner}))));
        std::vector<_GFTPpoint> pts;
        for (const DrawnObject& o : s.Drain())
            if (o.id == polygonObjID) pts = o.points;  // the rectangle's comes after its groups'
        ASSERT_EQ(pts.size(), 5u);
        const double dpi = std::min(8500 / 9.5, 11000 / 12.0);
        const double corners[5][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}};
        for (int i = 0; i < 5; ++i) {
            const auto [x, y] = ToPage(c.levels, corners[i][0], corners[i][1]);
            EXPECT_NEAR(pts[size_t(i)].x / dpi - 0.5, x, 0.005) << "corner " << i;
            EXPECT_NEAR(pts[size_t(i)].y / dpi - 0.5, y, 0.005) << "corner " << i;
        }
    }
}

// The text frame of a shape turned about its corner: the frame's box keeps
// its size, its centre is the turned centre of the shape's box, and its
// rotation word holds the angle in tenths of a degree.
TEST(VsdTurns, TextFramesMoveTheirCentreAndCarryTheAngle) {
    for (double degrees : {0.0, 90.0, -30.0, 180.0}) {
        SCOPED_TRACE(degrees);
        const Level l{3, 4, 0, 0, degrees * kDeg};
        ShapeSpec shape = RectShape(1, l, 2, 1);
        shape.text = u"turned";
        PluginSession s;
        ASSERT_TRUE(s.OpenStream(BuildDocument(OnePageOf({shape}))));
        bool seen = false;
        for (const DrawnObject& o : s.Drain()) {
            if (o.id != textStartObjID) continue;
            seen = true;
            _GFTPobject start;
            std::memcpy(&start, o.payload.data(), sizeof start);
            const int32_t* b = start.u.textStart.rcBox;
            const double dpi = std::min(8500 / 9.5, 11000 / 12.0);
            const auto [cx, cy] = ToPage({l}, 1, 0.5);
            EXPECT_NEAR((b[0] + b[2]) / 2.0 / dpi - 0.5, cx, 0.01);
            EXPECT_NEAR((b[1] + b[3]) / 2.0 / dpi - 0.5, cy, 0.01);
            EXPECT_NEAR(std::abs(b[2] - b[0]) / dpi, 2 - 2 / 18.0, 0.01) << "the box keeps its width";
            EXPECT_NEAR(start.u.textStart.nRotation, degrees * 10, 1);
        }
        EXPECT_TRUE(seen);
    }
}

// A member's text frame moves with the member where its groups mirror it:
// its centre is the member's mirrored centre (the text itself is not
// mirrored). Members of the page's own shapes and two levels down.
TEST(VsdTurns, TextFramesMoveWithTheGroupsThatMirrorThem) {
    const struct {
        const char* what;
        std::vector<Level> levels;  // outermost first; the last is the member with text
    } cases[] = {
        {"a group flipped across", {{4, 5, 1.5, 1.5, 0, true, false}, {0.5, 0.5, 0.25, 0.25, 0}}},
        {"a group flipped upside down", {{4, 5, 1.5, 1.5, 0, false, true}, {0.5, 2, 0.25, 0.25, 0}}},
        {"a group inside a flipped group", {{4, 5, 1.5, 1.5, 0, true, true}, {1, 1, 0.75, 0.75, 0}, {0.25, 0.5, 0.25, 0.25, 0}}},
        {"a turned member of a flipped group", {{4, 5, 1.5, 1.5, 0, true, false}, {0.75, 1, 0.25, 0.25, 90 * kDeg}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Level& m = c.levels.back();
        ShapeSpec inner = RectShape(10, m, 2 * m.locX, 2 * m.locY);
        inner.text = u"member";
        for (size_t i = c.levels.size() - 1; i-- > 0;) {
            const Level& l = c.levels[i];
            ShapeSpec g = RectShape(uint32_t(i + 1), l, 2 * l.locX, 2 * l.locY);
            g.type = 71;
            g.geometry.clear();
            g.members = {inner};
            inner = g;
        }
        PluginSession s;
        ASSERT_TRUE(s.OpenStream(BuildDocument(OnePageOf({inner}))));
        int seen = 0;
        for (const DrawnObject& o : s.Drain()) {
            if (o.id != textStartObjID) continue;
            ++seen;
            _GFTPobject start;
            std::memcpy(&start, o.payload.data(), sizeof start);
            const int32_t* b = start.u.textStart.rcBox;
            const double dpi = std::min(8500 / 9.5, 11000 / 12.0);
            const auto [cx, cy] = ToPage(c.levels, m.locX, m.locY);
            EXPECT_NEAR((b[0] + b[2]) / 2.0 / dpi - 0.5, cx, 0.01);
            EXPECT_NEAR((b[1] + b[3]) / 2.0 / dpi - 0.5, cy, 0.01);
        }
        EXPECT_EQ(seen, 1);
    }
}

// A mirrored shape's arcs, elliptical arcs and ellipses are those of its
// mirror image drawn unflipped: the flips of the shape and of its groups
// move their points as they move its lines' points, and an arc's bulge goes
// to the other side of its chord where the shape is mirrored once (not
// where twice), as an elliptical arc's ellipse turns the other way.
TEST(VsdTurns, ArcsAndEllipsesMirrorWithTheirShapesAndGroups) {
    const double w = 2, h = 1;
    // The shape's sections: an arc from a corner, an ellipse off its centre,
    // an elliptical arc on an ellipse turned by 0.3 (-0.3 in the mirror
    // image of a shape mirrored once).
    auto sections = [&](bool mx, bool my) {
        auto X = [&](double x) { return mx ? w - x : x; };
        auto Y = [&](double y) { return my ? h - y : y; };
        const double bulge = mx != my ? -0.2 : 0.2, tilt = mx != my ? -0.3 : 0.3;
        return std::vector<std::vector<RowSpec>>{
            {{138, {X(0), Y(0)}}, {140, {X(0.5), Y(1), bulge}}},
            {{143, {X(0.75), Y(0.5), X(1.25), Y(0.5), X(0.75), Y(0.875)}}},
            {{138, {X(0.25), Y(0.5)}}, {144, {X(1.75), Y(0.5), X(1), Y(0.9), tilt, 1.5}}}};
    };
    auto shape = [&](double pinX, bool flipX, bool flipY, bool mx, bool my) {
        ShapeSpec s = RectShape(10, {pinX, 0.75, w / 2, h / 2, 0}, w, h);
        s.flipX = flipX, s.flipY = flipY;
        s.geometry = sections(mx, my);
        return s;
    };
    auto group = [&](bool flipX, ShapeSpec member) {
        ShapeSpec g = RectShape(1, {4, 5, 2, 1, 0}, 4, 2);
        g.type = 71;
        g.flipX = flipX;
        g.geometry.clear();
        g.members = {member};
        return g;
    };
    const struct {
        const char* what;
        ShapeSpec flipped, image;
    } cases[] = {
        {"flipped across", shape(3, true, false, false, false), shape(3, false, false, true, false)},
        {"flipped upside down", shape(3, false, true, false, false), shape(3, false, false, false, true)},
        {"flipped both ways", shape(3, true, true, false, false), shape(3, false, false, true, true)},
        // In a group flipped across, the member's pin mirrors in the group's box too.
        {"in a flipped group", group(true, shape(1.25, false, false, false, false)),
         group(false, shape(4 - 1.25, false, false, true, false))},
        {"flipped in a flipped group", group(true, shape(1.25, true, false, false, false)),
         group(false, shape(4 - 1.25, false, false, false, false))},
    };
    struct Drawn {
        GFcirArcPayload arc{};
        _GFTPpoint ellipse[3]{};
        std::vector<ArcPoint> elliptical;
        int arcs = 0, ellipses = 0, ellipticalArcs = 0;
    };
    auto draw = [](const ShapeSpec& s) {
        Drawn d;
        PluginSession p;
        EXPECT_TRUE(p.OpenStream(BuildDocument(OnePageOf({s}))));
        for (const DrawnObject& o : p.Drain()) {
            if (o.id == cirArcObjID || o.id == cirArcCloseObjID) {
                d.arc = PayloadAt<GFcirArcPayload>(o, 24);
                ++d.arcs;
            } else if (o.id == ellipseObjID) {
                for (int k = 0; k < 3; ++k) d.ellipse[k] = PayloadAt<_GFTPpoint>(o, 24 + 8 * size_t(k));
                ++d.ellipses;
            } else if (o.id == ellArcObjID || o.id == ellArcCloseObjID) {
                d.elliptical = ArcPoints(o, 8);
                ++d.ellipticalArcs;
            }
        }
        return d;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Drawn a = draw(c.flipped), b = draw(c.image);
        ASSERT_EQ(a.arcs, 1);
        ASSERT_EQ(b.arcs, 1);
        EXPECT_NEAR(a.arc.ptCenter.x, b.arc.ptCenter.x, 2);
        EXPECT_NEAR(a.arc.ptCenter.y, b.arc.ptCenter.y, 2);
        EXPECT_NEAR(a.arc.nRadius, b.arc.nRadius, 2);
        EXPECT_NEAR(a.arc.dStartAngle, b.arc.dStartAngle, 0.5);
        EXPECT_NEAR(a.arc.dEndAngle, b.arc.dEndAngle, 0.5);
        ASSERT_EQ(a.ellipses, 1);
        ASSERT_EQ(b.ellipses, 1);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(a.ellipse[k].x, b.ellipse[k].x, 2) << "point " << k;
            EXPECT_NEAR(a.ellipse[k].y, b.ellipse[k].y, 2) << "point " << k;
        }
        ASSERT_EQ(a.ellipticalArcs, 1);
        ASSERT_EQ(b.ellipticalArcs, 1);
        ASSERT_EQ(a.elliptical.size(), 9u);
        ASSERT_EQ(b.elliptical.size(), 9u);
        for (size_t k = 0; k < 9; ++k) {
            EXPECT_NEAR(a.elliptical[k].first, b.elliptical[k].first, 3) << "elliptical arc point " << k;
            EXPECT_NEAR(a.elliptical[k].second, b.elliptical[k].second, 3) << "elliptical arc point " << k;
        }
    }
}

}  // namespace
}  // namespace plancraft
