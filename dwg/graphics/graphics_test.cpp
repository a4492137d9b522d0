// Graphics pages through the plug-in's entry point on drawings with layouts
// written by the fixture writer: page order and names, the page head and
// end, the page transform, the window test and the entity handlers.
#include <gtest/gtest.h>

#include <cmath>

#include "dwg/testing/layout_drawing.h"
#include "dwg/testing/plugin_session.h"

namespace {

using dwgtest::BitWriter;
using dwgtest::EntitySpec;
using dwgtest::LayoutDrawing;
using dwgtest::LayoutSpec;
using dwgtest::PluginSession;

// The drawing's model extents and the model layout agree: (0, 0)-(100, 50).
LayoutDrawing Drawing(const char* tag = "AC1015") {
    LayoutDrawing d(tag);
    d.writer.extMaxY = 50;
    return d;
}

LayoutSpec Model() { return {"Model", 0, true, {0, 0, 100, 50}, {0, 0, 100, 50}}; }
LayoutSpec Paper(const char* name, int16_t tab) { return {name, tab, false, {0, 0, 10, 8}, {0, 0, 10, 8}}; }

struct Page {
    std::vector<uint32_t> ids;
    std::vector<std::vector<_GFTPpoint>> polylines;
    std::vector<GFcirclePayload> circles;
    std::vector<GFrectPayload> rects;
};

// Every page's objects, split at the page ends.
std::vector<Page> DrainPages(PluginSession& s) {
    std::vector<Page> pages(1);
    _GFTPgfifServices* t = s.host.objServices();
    for (int n = 0; n < 100000; ++n) {
        _GFTPobject* o = s.handle->fpGetObject(s.handle);
        if (o == nullptr) break;
        Page& p = pages.back();
        p.ids.push_back(o->objectID);
        if (o->objectID == polylineObjID) {
            std::vector<_GFTPpoint> pts;
            for (uint32_t i = 0; i < o->u.polyline.pPoints->nCount; ++i) pts.push_back(o->u.polyline.pPoints->pts[i]);
            p.polylines.push_back(pts);
        }
        if (o->objectID == circleObjID) p.circles.push_back(o->u.circle);
        if (o->objectID == rectangleObjID) p.rects.push_back(o->u.rect);
        const bool end = o->objectID == nxtPageObjID || o->objectID == theEndObjID;
        t->GFdestroyObject(t, o);
        if (end) pages.emplace_back();
    }
    pages.pop_back();
    return pages;
}

std::vector<std::string> PageNames(PluginSession& s) {
    uint32_t n = 0;
    char** names = nullptr;
    std::vector<std::string> out;
    if (s.handle->fpGetPageNames == nullptr || s.handle->fpGetPageNames(s.handle, &n, &names) != 1) return out;
    for (uint32_t i = 0; i < n; ++i) out.push_back(names[i] ? names[i] : "");
    return out;
}

EntitySpec Line(double x0, double y0, double x1, double y1) {
    return {19, [=](BitWriter& b) { dwgtest::LineFields(b, x0, y0, x1, y1); }, {}};
}

// The page transform of the model layout (0, 0)-(100, 50): the smaller of
// (32767 - 2978.8) / 100 and (25319 - 2978.8) / 50, and half an inch of margin.
constexpr double kScale = (32767 - 32767.0 / 11) / 100;
int32_t PageX(double x) { return int32_t(x * kScale) + 1489; }

TEST(GraphicsPages, LayoutsInTabOrderWithTheirNamesHeadsAndEnds) {
    for (const char* tag : {"AC1015", "AC1018"}) {
        SCOPED_TRACE(tag);
        LayoutDrawing d = Drawing(tag);
        d.layouts = {Model(), Paper("Second", 2), Paper("First", 1)};
        d.modelEntities = {Line(10, 10, 20, 20)};
        PluginSession s;
        ASSERT_TRUE(s.OpenBytes(d.build(), true)) << s.error();
        EXPECT_EQ(s.profile.nPages, 3);
        EXPECT_DOUBLE_EQ(s.profile.dPageWidth, 11.0);
        EXPECT_EQ(PageNames(s), (std::vector<std::string>{"Model", "First", "Second"}));
        std::vector<Page> pages = DrainPages(s);
        ASSERT_EQ(pages.size(), 3u);
        for (size_t i = 0; i < pages.size(); ++i) {
            SCOPED_TRACE(i);
            const Page& p = pages[i];
            ASSERT_GE(p.ids.size(), 6u);
            EXPECT_EQ(p.ids[0], filledAreaAttObjID);
            EXPECT_EQ(p.ids[1], rectangleObjID);
            EXPECT_EQ(p.ids[2], filledAreaAttObjID);
            EXPECT_EQ(p.ids[3], polylineAttObjID);
            EXPECT_EQ(p.rects[0].rcBox[2], 32767);
            EXPECT_EQ(p.rects[0].rcBox[3], 25319);
            EXPECT_EQ(p.ids.back(), i + 1 == pages.size() ? theEndObjID : nxtPageObjID);
            // The model-space line is drawn on every page through the model transform.
            ASSERT_EQ(p.polylines.size(), 1u);
            EXPECT_EQ(p.polylines[0][0].x, PageX(10));
            EXPECT_EQ(p.polylines[0][1].x, PageX(20));
        }
        // The model page's layout rectangle is the page fitted to the limits.
        EXPECT_EQ(pages[0].rects[1].rcBox[0], 1489);
        EXPECT_EQ(pages[0].rects[1].rcBox[2], PageX(100));
    }
}

TEST(GraphicsPages, TabOrdersThatGiveNoPage) {
    LayoutDrawing d;
    d.layouts = {Model(), Paper("One", 1), Paper("AlsoOne", 1)};
    PluginSession s;
    ASSERT_TRUE(s.OpenBytes(d.build(), true)) << s.error();
    EXPECT_EQ(PageNames(s), (std::vector<std::string>{"Model", "One"}));
    // A tab order equal to the number of layouts is refused: that layout has no page.
    LayoutDrawing e;
    e.layouts = {Model(), Paper("Beyond", 2)};
    PluginSession t;
    ASSERT_TRUE(t.OpenBytes(e.build(), true)) << t.error();
    EXPECT_EQ(PageNames(t), (std::vector<std::string>{"Model"}));
}

TEST(GraphicsPages, LongNamesAreKeptWhole) {
    // Layout and block names past any fixed buffer: the page name whole,
    // the block (with a line of its own) still drawn.
    const std::string name(300, 'L');
    LayoutDrawing d = Drawing();
    d.layouts = {Model(), {name.c_str(), 1, false, {0, 0, 10, 8}, {0, 0, 10, 8}}};
    d.blocks.push_back({std::string(400, 'B'), 0x60, {Line(30, 30, 40, 40)}});
    PluginSession s;
    ASSERT_TRUE(s.OpenBytes(d.build(), true)) << s.error();
    EXPECT_EQ(PageNames(s), (std::vector<std::string>{"Model", name}));
    std::vector<Page> pages = DrainPages(s);
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_EQ(pages[0].polylines.size(), 1u);
    EXPECT_EQ(pages[0].polylines[0][0].x, PageX(30));
}

TEST(GraphicsPages, NoLayoutsGiveOneModelPage) {
    LayoutDrawing d;
    d.modelEntities = {Line(10, 10, 20, 20)};
    PluginSession s;
    ASSERT_TRUE(s.OpenBytes(d.build(), true)) << s.error();
    EXPECT_EQ(PageNames(s), (std::vector<std::string>{"Model"}));
    std::vector<Page> pages = DrainPages(s);
    ASSERT_EQ(pages.size(), 1u);
    // Scaled by the header's extents (0, 0)-(100, 100): (25319 - 2978.8) / 100.
    ASSERT_EQ(pages[0].polylines.size(), 1u);
    EXPECT_EQ(pages[0].polylines[0][0].x, int32_t(10 * ((25319 - 32767.0 / 11) / 100)) + 1489);
    EXPECT_EQ(pages[0].ids.back(), theEndObjID);
}

TEST(GraphicsPages, UnsetExtentsScaleByTheLimits) {
    LayoutDrawing d;
    d.writer.extMinX = d.writer.extMinY = 1e20;  // as an empty drawing stores them
    d.writer.extMaxX = d.writer.extMaxY = 0;
    d.modelEntities = {Line(1, 1, 11, 8)};
    PluginSession s;
    ASSERT_TRUE(s.OpenBytes(d.build(), true)) << s.error();
    std::vector<Page> pages = DrainPages(s);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].polylines.size(), 1u);  // limits (0, 0)-(12, 9)
    for (const _GFTPpoint& p : pages[0].polylines[0]) {
        EXPECT_GE(p.x, 0);
        EXPECT_LE(p.x, 32767);
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.y, 25319);
    }
}

TEST(GraphicsPages, EntitiesThroughTheWindowTest) {
    LayoutDrawing d = Drawing();
    d.layouts = {Model()};
    d.modelEntities = {
        Line(10, 10, 200, 20),  // one end outside: nothing
        {18, [](BitWriter& b) { dwgtest::CircleFields(b, 50, 25, 2.5); }, {}},
        // ARC from 0 to pi/2.
        {17, [](BitWriter& b) {
             dwgtest::CircleFields(b, 30, 30, 5);
             b.BD(0);
             b.BD(M_PI / 2);
         }, {}},
        // LWPOLYLINE with widths (flag 0x20): the width count comes before the points.
        {77, [](BitWriter& b) {
             b.BS(0x20);
             b.BL(3);
             b.BL(3);
             b.RD(10);
             b.RD(10);
             b.BB(3); b.RD(20);
             b.BB(0);  // y repeats: the default
             b.BB(3); b.RD(30);
             b.BB(3); b.RD(40);
             for (int i = 0; i < 3; ++i) { b.BD(0.5); b.BD(0.5); }
         }, {}},
        // LEADER of 3 vertices, annotation type 1: 3 points.
        {45, [](BitWriter& b) {
             b.B(false);
             b.BS(1);
             b.BS(0);
             b.BL(3);
             b.BD3(5, 5, 0);
             b.BD3(6, 7, 0);
             b.BD3(8, 7, 0);
             b.BD3(8, 7, 0);  // end-point projection
             for (int i = 0; i < 4; ++i) b.BD3(0, 0, 0);
             b.BD(0);
             b.BD(0);
             b.B(false);
             b.B(false);
         }, {}},
    };
    PluginSession s;
    ASSERT_TRUE(s.OpenBytes(d.build(), true)) << s.error();
    std::vector<Page> pages = DrainPages(s);
    ASSERT_EQ(pages.size(), 1u);
    const Page& p = pages[0];
    ASSERT_EQ(p.circles.size(), 1u);
    EXPECT_EQ(p.circles[0].nRadius, int32_t(2.5 * kScale));
    EXPECT_EQ(p.circles[0].ptCenter.x, PageX(50));
    // Arc, LWPOLYLINE, LEADER.
    ASSERT_EQ(p.polylines.size(), 3u);
    const auto& arc = p.polylines[0];
    ASSERT_GE(arc.size(), 3u);
    EXPECT_NEAR(arc.front().x, PageX(35), 2);
    EXPECT_NEAR(arc.back().x, PageX(30), 2);
    const auto& lw = p.polylines[1];
    ASSERT_EQ(lw.size(), 3u);
    EXPECT_EQ(lw[0].x, PageX(10));
    EXPECT_EQ(lw[1].x, PageX(20));
    EXPECT_EQ(lw[1].y, lw[0].y);
    EXPECT_EQ(lw[2].x, PageX(30));
    EXPECT_EQ(p.polylines[2].size(), 3u);
}

// A class takes a built-in type when its name matches with the first letter
// exact and the rest in any case: "Lwpolyline" draws as an LWPOLYLINE,
// "lwpolyline" keeps its class number and draws nothing.
TEST(GraphicsPages, ClassNamesMatchWithTheFirstLetterExact) {
    auto polyline = [](uint16_t type, double x) {
        return EntitySpec{type, [x](BitWriter& b) {
                              b.BS(0);
                              b.BL(2);
                              b.RD(x);
                              b.RD(10);
                              b.BB(3); b.RD(x + 5);
                              b.BB(3); b.RD(20);
                          }, {}};
    };
    LayoutDrawing d = Drawing();
    d.layouts = {Model()};
    d.writer.classNames = {"LAYOUT", "lwpolyline", "Lwpolyline", "LwPolyLine"};
    d.modelEntities = {polyline(501, 10), polyline(502, 20), polyline(503, 30)};
    PluginSession s;
    ASSERT_TRUE(s.OpenBytes(d.build(), true)) << s.error();
    std::vector<Page> pages = DrainPages(s);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].polylines.size(), 2u);
    EXPECT_EQ(pages[0].polylines[0][0].x, PageX(20));
    EXPECT_EQ(pages[0].polylines[1][0].x, PageX(30));
}

// An object of a class no type stands for is an entity when its class's
// item class says so: it carries the link to the next entity, and the
// entities after it in its block are drawn; a class of objects reads no
// entity data.
TEST(GraphicsPages, EntitiesOfAClassKeepTheirBlocksChain) {
    const EntitySpec wipeout{501, [](BitWriter& b) {
                                 b.BL(0);
                                 b.BD3(40, 10, 0);
                                 b.BS(2);
                             }, {}};
    LayoutDrawing d = Drawing();
    d.layouts = {Model()};
    d.writer.classNames = {"LAYOUT", "WIPEOUT"};
    d.writer.classIsEntity = {false, true};
    d.modelEntities = {Line(10, 10, 20, 20), wipeout, Line(30, 10, 40, 20)};
    PluginSession s;
    ASSERT_TRUE(s.OpenBytes(d.build(), true)) << s.error();
    std::vector<Page> pages = DrainPages(s);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].polylines.size(), 2u);
    EXPECT_EQ(pages[0].polylines[0][0].x, PageX(10));
    EXPECT_EQ(pages[0].polylines[1][0].x, PageX(30));
}

TEST(GraphicsPages, PolylinePointsFromItsVertexObjects) {
    for (const char* tag : {"AC1015", "AC1018"}) {
        SCOPED_TRACE(tag);
        LayoutDrawing d = Drawing(tag);
        d.layouts = {Model()};
        const bool r2004 = std::string(tag) == "AC1018";
        const uint64_t first = LayoutDrawing::kFirstModelEntity;
        // The polyline, three vertices and the SEQEND on consecutive handles.
        std::vector<uint64_t> handles = r2004 ? std::vector<uint64_t>{first + 1, first + 2, first + 3, first + 4}
                                              : std::vector<uint64_t>{first + 1, first + 3, first + 4};
        d.modelEntities.push_back({15, [=](BitWriter& b) {
                                       b.BS(0);
                                       b.BS(0);
                                       b.BD(0);
                                       b.BD(0);
                                       b.B(true);
                                       b.BD(0);
                                       b.B(true);
                                       if (r2004) b.BL(3);
                                   }, handles});
        const double xs[3] = {10, 40, 70}, ys[3] = {10, 30, 10};
        for (int i = 0; i < 3; ++i) {
            d.modelEntities.push_back({10, [=](BitWriter& b) {
                                           b.RC(0);
                                           b.BD3(xs[i], ys[i], 0);
                                           b.BD(0);
                                           b.BD(0);
                                           b.BD(0);
                                           b.BD(0);
                                       }, {}});
        }
        d.modelEntities.push_back({6, [](BitWriter&) {}, {}});
        d.modelEntities.push_back(Line(1, 1, 2, 2));  // drawn after the polyline: the walk goes on
        PluginSession s;
        ASSERT_TRUE(s.OpenBytes(d.build(), true)) << s.error();
        std::vector<Page> pages = DrainPages(s);
        ASSERT_EQ(pages.size(), 1u);
        ASSERT_EQ(pages[0].polylines.size(), 2u);
        const auto& poly = pages[0].polylines[0];
        ASSERT_EQ(poly.size(), 3u);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(poly[size_t(i)].x, PageX(xs[i]));
        EXPECT_EQ(pages[0].polylines[1][0].x, PageX(1));
    }
}

TEST(GraphicsPages, R2004ColoursWithMoreDataKeepTheFieldsAfterThem) {
    // True colour and transparency (BL each after the colour), a colour book
    // (a handle before the layer): the line still reads right.
    for (uint16_t color : {uint16_t(0x8000 | 5), uint16_t(0x2000 | 5), uint16_t(0xE000 | 5)}) {
        SCOPED_TRACE(color);
        LayoutDrawing d = Drawing("AC1018");
        d.layouts = {Model()};
        d.writer.entityColor = color;
        d.modelEntities = {Line(10, 10, 20, 20)};
        PluginSession s;
        ASSERT_TRUE(s.OpenBytes(d.build(), true)) << s.error();
        std::vector<Page> pages = DrainPages(s);
        ASSERT_EQ(pages.size(), 1u);
        ASSERT_EQ(pages[0].polylines.size(), 1u);
        EXPECT_EQ(pages[0].polylines[0][1].x, PageX(20));
    }
}

TEST(GraphicsPages, CountsBeyondWhatAPageTakesFailTheEntityOnly) {
    LayoutDrawing d = Drawing();
    d.layouts = {Model()};
    d.modelEntities = {
        // An LWPOLYLINE of 40000 points: refused, nothing drawn.
        {77, [](BitWriter& b) {
             b.BS(0);
             b.BL(40000);
             b.RD(10);
             b.RD(10);
         }, {}},
        // A LEADER whose count reaches past its record.
        {45, [](BitWriter& b) {
             b.B(false);
             b.BS(1);
             b.BS(0);
             b.BL(0x7FFFFFFF);
         }, {}},
        Line(10, 10, 20, 20),
    };
    PluginSession s;
    ASSERT_TRUE(s.OpenBytes(d.build(), true)) << s.error();
    std::vector<Page> pages = DrainPages(s);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].polylines.size(), 1u);
    EXPECT_EQ(pages[0].polylines[0].size(), 2u);
}

// A layout that is not the active one keeps its entities in a block record
// of its own ("*Paper_Space0"), owned by that record: they are paper space
// all the same, drawn on their layout's page through its transform and
// tested against its extents, and on no other page.
TEST(GraphicsPages, InactiveLayoutsDrawTheirOwnBlockAsPaperSpace) {
    for (const char* tag : {"AC1015", "AC1018"}) {
        SCOPED_TRACE(tag);
        LayoutDrawing d = Drawing(tag);
        LayoutSpec other = Paper("Other", 2);
        other.block = 0;
        other.extents[2] = 200;  // (0, 0)-(200, 8): a line at x 150 lies inside it, not in (0, 0)-(10, 8)
        d.layouts = {Model(), Paper("Active", 1), other};
        d.blocks.push_back({"*Paper_Space0", 0x60, {Line(150, 2, 190, 6)}, true});
        PluginSession s;
        ASSERT_TRUE(s.OpenBytes(d.build(), true)) << s.error();
        EXPECT_EQ(PageNames(s), (std::vector<std::string>{"Model", "Active", "Other"}));
        std::vector<Page> pages = DrainPages(s);
        ASSERT_EQ(pages.size(), 3u);
        EXPECT_TRUE(pages[0].polylines.empty());
        EXPECT_TRUE(pages[1].polylines.empty());
        ASSERT_EQ(pages[2].polylines.size(), 1u);
        // The layout's transform: (200, 8) wide, so (32767 - 2978.8) / 200.
        const double scale = (32767 - 32767.0 / 11) / 200;
        EXPECT_EQ(pages[2].polylines[0][0].x, int32_t(150 * scale) + 1489);
        EXPECT_EQ(pages[2].polylines[0][1].y, int32_t(6 * scale) + 1489);
    }
}

// A drawing far from its origin (survey coordinates in the millions) whose
// extents are small: the products with the scale pass 32 bits, the places
// on the page do not, and the drawing keeps its shape.
TEST(GraphicsPages, DrawingsFarFromTheOriginKeepTheirShape) {
    for (double origin : {5e6, -5e6, 3e8}) {
        SCOPED_TRACE(origin);
        LayoutDrawing d = Drawing();
        d.writer.extMinX = d.writer.extMinY = origin;
        d.writer.extMaxX = origin + 10;
        d.writer.extMaxY = origin + 5;
        d.modelEntities = {Line(origin + 1, origin + 1, origin + 9, origin + 4),
                           {18, [=](BitWriter& b) { dwgtest::CircleFields(b, origin + 5, origin + 2.5, 2); }, {}}};
        PluginSession s;
        ASSERT_TRUE(s.OpenBytes(d.build(), true)) << s.error();
        std::vector<Page> pages = DrainPages(s);
        ASSERT_EQ(pages.size(), 1u);
        ASSERT_EQ(pages[0].polylines.size(), 1u);
        ASSERT_EQ(pages[0].circles.size(), 1u);
        // (32767 - 2978.8) / 10 page units to the drawing unit, half an inch of margin.
        const double scale = (32767 - 32767.0 / 11) / 10;
        const auto& line = pages[0].polylines[0];
        EXPECT_NEAR(line[0].x, 1489 + 1 * scale, 1);
        EXPECT_NEAR(line[0].y, 1489 + 1 * scale, 1);
        EXPECT_NEAR(line[1].x, 1489 + 9 * scale, 1);
        EXPECT_NEAR(line[1].y, 1489 + 4 * scale, 1);
        EXPECT_NEAR(pages[0].circles[0].ptCenter.x, 1489 + 5 * scale, 1);
        EXPECT_EQ(pages[0].circles[0].nRadius, int32_t(2 * scale));
    }
}

// A viewport limits the model space its page shows to its view; the next
// page, without a viewport, shows the whole model again, whichever page was
// built before it.
TEST(GraphicsPages, AViewportsViewEndsWithItsPage) {
    LayoutDrawing d = Drawing();
    d.layouts = {Model(), Paper("WithView", 1), Paper("Plain", 2)};
    d.layouts[2].block = 0;
    d.blocks.push_back({"*Paper_Space0", 0x60, {}, true});
    // A viewport (5, 4) of 4 x 2 on the sheet, showing model space around
    // (20, 20) 10 units high: a line near (80, 40) lies outside its view.
    d.paperEntities = {{34, [](BitWriter& b) {
                            b.BD3(5, 4, 0);
                            b.BD(4);
                            b.BD(2);
                            b.BD3(0, 0, 0);
                            b.BD3(0, 0, 1);
                            b.BD(0);
                            b.BD(10);
                            for (int i = 0; i < 4; ++i) b.BD(0);
                            b.RD(20);
                            b.RD(20);
                        }, {}}};
    d.modelEntities = {Line(80, 40, 90, 45)};
    PluginSession s;
    ASSERT_TRUE(s.OpenBytes(d.build(), true)) << s.error();
    std::vector<Page> pages = DrainPages(s);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].polylines.size(), 1u);
    EXPECT_TRUE(pages[1].polylines.empty());
    ASSERT_EQ(pages[2].polylines.size(), 1u);
    EXPECT_EQ(pages[2].polylines[0][0].x, PageX(80));
    // Page 3 again, after page 2: the same.
    ASSERT_EQ(s.handle->fpGotoPage(s.handle, 2), 1);
    ASSERT_EQ(s.handle->fpGotoPage(s.handle, 3), 1);
    std::vector<Page> again = DrainPages(s);
    ASSERT_EQ(again.size(), 1u);
    ASSERT_EQ(again[0].polylines.size(), 1u);
    EXPECT_EQ(again[0].polylines[0][0].x, PageX(80));
}

// A LEADER annotated by an MTEXT ends with a stroke toward the last MTEXT
// of its page; on a page without one before it the stroke has no length,
// whichever page was built before.
TEST(GraphicsPages, ALeadersStrokeGoesToAnMtextOfItsOwnPage) {
    LayoutDrawing d = Drawing();
    d.layouts = {Model(), Paper("Sheet", 1)};
    d.modelEntities = {{44, [](BitWriter& b) {
                            b.BD3(60, 20, 0);
                            b.BD3(0, 0, 1);
                            b.BD3(1, 0, 0);
                            b.BD(10);
                            b.BD(2);
                            b.BS(1);
                            b.BS(1);
                            b.BD(2);
                            b.BD(10);
                            b.TV("note");
                            b.BS(1);
                            b.BD(1);
                            b.B(false);
                        }, {}}};
    // On the sheet, before the model's MTEXT is drawn: a leader of 2 vertices.
    d.paperEntities = {{45, [](BitWriter& b) {
                            b.B(false);
                            b.BS(0);
                            b.BS(0);
                            b.BL(2);
                            b.BD3(1, 1, 0);
                            b.BD3(3, 2, 0);
                            b.BD3(3, 2, 0);
                            for (int i = 0; i < 4; ++i) b.BD3(0, 0, 0);
                            b.BD(0);
                            b.BD(0);
                            b.B(false);
                            b.B(false);
                        }, {}}};
    for (bool modelFirst : {true, false}) {
        SCOPED_TRACE(modelFirst);
        PluginSession s;
        ASSERT_TRUE(s.OpenBytes(d.build(), true)) << s.error();
        if (modelFirst) DrainPages(s);  // page 1, then page 2 again
        ASSERT_EQ(s.handle->fpGotoPage(s.handle, 2), 1);
        std::vector<Page> pages = DrainPages(s);
        ASSERT_EQ(pages.size(), 1u);
        ASSERT_EQ(pages[0].polylines.size(), 1u);
        const auto& leader = pages[0].polylines[0];
        ASSERT_EQ(leader.size(), 3u);
        EXPECT_EQ(leader[2].x, leader[1].x);
        EXPECT_EQ(leader[2].y, leader[1].y);
    }
}

TEST(GraphicsPages, GoingBackToAPageStartsItAfresh) {
    LayoutDrawing d = Drawing();
    d.layouts = {Model(), Paper("First", 1)};
    d.modelEntities = {Line(10, 10, 20, 20)};
    PluginSession s;
    ASSERT_TRUE(s.OpenBytes(d.build(), true)) << s.error();
    ASSERT_EQ(s.handle->fpGotoPage(s.handle, 2), 1);
    ASSERT_EQ(s.handle->fpGotoPage(s.handle, 1), 1);
    _GFTPobject* o = s.handle->fpGetObject(s.handle);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->objectID, filledAreaAttObjID);
    s.host.objServices()->GFdestroyObject(s.host.objServices(), o);
    std::vector<Page> rest = DrainPages(s);
    ASSERT_GE(rest.size(), 1u);
    EXPECT_EQ(rest[0].ids.back(), nxtPageObjID);  // page 1 whole, then page 2
    EXPECT_EQ(std::count(rest[0].ids.begin(), rest[0].ids.end(), uint32_t(filledAreaAttObjID)), 1);
}

}  // namespace
