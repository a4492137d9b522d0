#include <gtest/gtest.h>

#include "emf/testing/family_objects.h"
#include "emf/testing/session.h"
#include "platform/host/draw_context.h"

using namespace emftest;
using namespace emfwalk;

namespace {
constexpr int32_t kUnitsPerPixel = 15;  // 1440 units an inch on the test page, 96 pixels

// Paints the current fill's painter over a box of w x h pixels.
int paint(Session& s, int32_t w, int32_t h) {
    const _GFTPpoint mx = {w * kUnitsPerPixel, h * kUnitsPerPixel}, mn = {0, 0};
    return s.t()->fill.fpPainter(s.t(), &mx, &mn);
}
}  // namespace

TEST(Gradient, BandCounts) {
    struct Case {
        int32_t w, h, bands;
        size_t polygons;
    } cases[] = {{500, 500, 0, 64}, {30, 10, 0, 30}, {500, 500, 1, 1}, {500, 500, 1000, 256}};
    for (const Case& c : cases) {
        Session s;
        s.put(gradientFill(s.host, 1, {{0x000000, 0}, {0xFFFFFF, 100}}, 0, c.bands));
        EXPECT_EQ(paint(s, c.w, c.h), 1);
        Walk w = s.finish();
        ASSERT_TRUE(w.ok()) << w.errorText();
        EXPECT_EQ(w.count(EMR_POLYGON), c.polygons) << c.w;
        if (c.bands == 1) {
            auto b = w.all(EMR_CREATEBRUSHINDIRECT);
            EXPECT_EQ(b.back()->u32(16), 0u);  // the colour at position 0: black
        }
    }
}

TEST(Gradient, StopsThatEndEarlyFailThePainting) {
    Session s;
    s.put(gradientFill(s.host, 1, {{0x000000, 0}, {0xFFFFFF, 50}}));
    EXPECT_EQ(paint(s, 100, 100), 0);
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
}

TEST(Gradient, FewAndTooManyStops) {
    struct Case {
        int32_t stops;
        int result;
    } cases[] = {{0, 1}, {1, 1}, {-4, 1}, {40, 1}};
    for (const Case& c : cases) {
        for (uint32_t kind : {1u, 2u, 3u}) {
            Session s;
            std::vector<std::pair<uint32_t, int32_t>> stops;
            for (int32_t i = 0; i < std::min(c.stops, 32); ++i)
                stops.push_back({uint32_t(i * 0x070707), c.stops == 1 ? 100 : i * 100 / (std::min(c.stops, 32) - 1)});
            _GFTPobject* f = gradientFill(s.host, kind, stops);
            f->u.fillAtt.gradient.nStops = c.stops;
            s.put(f);
            EXPECT_EQ(paint(s, 50, 50), c.result) << c.stops << " kind " << kind;
            Walk w = s.finish();
            ASSERT_TRUE(w.ok()) << w.errorText();
            if (c.stops == 1) {
                EXPECT_GE(w.count(EMR_POLYGON) + w.count(EMR_RECTANGLE) + w.count(EMR_ELLIPSE), 1u);
            }
        }
    }
}

TEST(Gradient, AngleIsBroughtIntoRange) {
    Session s;
    s.put(gradientFill(s.host, 1, {{0x000000, 0}, {0xFFFFFF, 100}}, -90));
    EXPECT_EQ(paint(s, 100, 100), 1);
    EXPECT_EQ(s.t()->fill.gradient.nAngle, 270);
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
}

TEST(Gradient, NestedRectanglesAndEllipses) {
    for (uint32_t kind : {3u, 2u}) {
        Session s;
        s.put(gradientFill(s.host, kind, {{0x000000, 0}, {0xFFFFFF, 100}}, 0, 4));
        EXPECT_EQ(paint(s, 100, 60), 1);
        Walk w = s.finish();
        ASSERT_TRUE(w.ok()) << w.errorText();
        EXPECT_EQ(w.count(kind == 3 ? EMR_RECTANGLE : EMR_ELLIPSE), 7u);
    }
}

TEST(Gradient, ZeroOutputSizeDoesNotDivideByZero) {
    Session s(0, 0);
    ASSERT_NE(s.handle, nullptr);
    s.put(gradientFill(s.host, 1, {{0x000000, 0}, {0xFFFFFF, 100}}));
    const _GFTPpoint mx = {100, 100}, mn = {0, 0};
    EXPECT_EQ(s.t()->fill.fpPainter(s.t(), &mx, &mn), 1);
}

namespace {
// A picture fill whose raster source can be read only once.
struct FillPicture {
    Picture pic;
    GFdcPicture record{};
    FillPicture(int32_t frameW, int32_t frameH) {
        for (int i = 0; i < 4; ++i) pic.lines.push_back(std::vector<uint8_t>(12, uint8_t(i)));
        pic.fill(record.image, 4, 24);
        record.nKind = 1;
        record.image.rcFrame[1] = 0;
        record.image.rcFrame[2] = frameW;
        record.image.ptTopLeft = {0, frameH};
    }
};
_GFTPobject* pictureFill(TestHost& h, uint32_t mode) {
    _GFTPobject* f = h.fillAtt(4, 0x123456, 0);
    f->u.fillAtt.nPatternValue = 7;
    f->u.fillAtt.nPictureMode = mode;
    return f;
}
}  // namespace

TEST(PictureFill, PlacementsByMode) {
    struct Case {
        uint32_t mode;
        int32_t tileW, tileH;
        size_t records;
        int32_t left, top;  // of the first record, EMF coordinates
    } cases[] = {
        {6, 100, 50, 1, 100, 15840 - 100},  // centred in a box of 300 x 150 at the page's bottom left
        {1, 100, 50, 9, 0, 15840 - 150},    // three rows of three
        {2, 100, 50, 10, 0, 15840 - 150},   // bricks: the middle row starts half a tile left, four tiles
        {5, 100, 50, 1, 0, 15840 - 150},    // scaled by 3 to fill the box
    };
    for (const Case& c : cases) {
        Session s;
        FillPicture fp(c.tileW, c.tileH);
        ASSERT_TRUE(gfhostDrawContextSetPicture(s.handle, 7, &fp.record));
        s.put(pictureFill(s.host, c.mode));
        const _GFTPpoint mx = {300, 150}, mn = {0, 0};
        EXPECT_EQ(s.t()->fill.fpPainter(s.t(), &mx, &mn), 1) << c.mode;
        Walk w = s.finish();
        ASSERT_TRUE(w.ok()) << w.errorText();
        auto r = w.all(EMR_STRETCHDIBITS);
        ASSERT_EQ(r.size(), c.records) << c.mode;
        EXPECT_EQ(r[0]->i32(24), c.left) << c.mode;
        EXPECT_EQ(r[0]->i32(28), c.top) << c.mode;
        for (const Record* p : r) EXPECT_EQ(p->u32(60), 48u);  // every tile carries the whole picture
    }
}

TEST(PictureFill, TinyTilesAreCapped) {
    Session s;
    FillPicture fp(1, 1);
    ASSERT_TRUE(gfhostDrawContextSetPicture(s.handle, 7, &fp.record));
    s.put(pictureFill(s.host, 1));
    const _GFTPpoint mx = {12240, 15840}, mn = {0, 0};
    EXPECT_EQ(s.t()->fill.fpPainter(s.t(), &mx, &mn), 1);
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    EXPECT_LE(w.count(EMR_STRETCHDIBITS), 65u * 65u);
}

// A closed shape with a picture fill is painted in two exclusive-or passes
// around a black copy of itself. Without its picture the drawing context
// paints nothing, so the shape is not masked either: no black copy is left.
TEST(PictureFill, ShapesWithoutTheirPictureAreNotMaskedBlack) {
    Session s;
    s.put(pictureFill(s.host, 4));
    EXPECT_EQ(s.put(s.host.polygon({{0, 0}, {300, 0}, {150, 150}, {0, 0}})), 1);
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    size_t xorPasses = 0;
    for (const Record* r : w.all(EMR_SETROP2)) xorPasses += r->u32(8) == 7 ? 1 : 0;  // R2_XORPEN
    EXPECT_EQ(xorPasses, 0u);
    EXPECT_EQ(w.count(EMR_POLYGON), 0u) << "no black copy of the shape (the fill draws no edge)";
}

TEST(PictureFill, MissingPictureAndCallback) {
    Session s;
    s.put(pictureFill(s.host, 4));
    EXPECT_EQ(s.put(s.host.rect(0, 0, 100, 100)), 1);  // no picture for the number: nothing painted
    // The callback with a rectangle as the current object in picture mode 4.
    _GFTPobject* r = s.host.rect(1, 2, 3, 4);
    s.t()->pCurObject = r;
    GFtextureDescription d{};
    d.nKind = 3;
    GFtextureOut out{};
    EXPECT_EQ(EMFtSetTextureAttr(s.t(), &d, &out), 3);
    EXPECT_EQ(out.nKind, 3u);
    EXPECT_EQ(out.rcBox[3], 4);
    d.nKind = 2;
    EXPECT_EQ(EMFtSetTextureAttr(s.t(), &d, &out), 2);  // the host's attribute service says raster
    EXPECT_EQ(out.nKind, 1u);
    s.t()->pCurObject = nullptr;
    s.host.destroyObject(r);
    d.nKind = 5;
    EXPECT_EQ(EMFtSetTextureAttr(s.t(), &d, &out), 5);
    EXPECT_EQ(out.nKind, 1u);
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    EXPECT_EQ(w.count(EMR_STRETCHDIBITS), 0u);
}
