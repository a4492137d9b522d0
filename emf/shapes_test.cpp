/*
 * Draws shapes, masked fills, clips and regions through the EMF writer on a test host, then walks
 * the resulting bytes and compares record fields with hand-computed values. Most tests use a
 * Session, whose page top is at 15840; two start the writer directly on a small page with its top
 * at 100. A document has to be finished before it is walked, and w.ok() is asserted before records
 * are picked out by index. Checks on liveObjects confirm that drawn objects and their temporary
 * copies are gone.
 */
#include <gtest/gtest.h>

#include "emf/testing/session.h"

using namespace emftest;
using namespace emfwalk;

namespace {
// Reads n consecutive fields from offset 8, just after type and size, so index i is the field at
// byte 8 + 4 * i.
std::vector<int32_t> fields(const Record& r, int n) {
    std::vector<int32_t> v;
    for (int i = 0; i < n; ++i) v.push_back(r.i32(8 + 4 * i));
    return v;
}
// A page whose top edge is at 100.
_GFTPprofile smallPage(TestHost& h) {
    _GFTPprofile p = h.profile(1, 1);
    p.rcPage[2] = 200;
    p.rcPage[3] = 100;
    return p;
}
}  // namespace

// Three ways of naming the same two corners must give one result: left 10, top 15790, right 30,
// bottom 15820.
TEST(Shapes, RectangleCornersInAnyOrder) {
    Session s;
    s.put(s.host.rect(10, 50, 30, 20));
    s.put(s.host.rect(30, 20, 10, 50));
    s.put(s.host.rect(10, 20, 30, 50));
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    auto rects = w.all(EMR_RECTANGLE);
    ASSERT_EQ(rects.size(), 3u);
    std::vector<int32_t> want = {10, 15840 - 50, 30, 15840 - 20};
    for (auto* r : rects) EXPECT_EQ(fields(*r, 4), want);
}

TEST(Shapes, PolygonBoundsAreWidened) {
    TestHost host;
    _GFTPprofile p = smallPage(host);
    _GFTPIOobj* out = host.output();
    void* h = startTrgEMF(out, &p, nullptr);
    putEMFobject(h, host.polygon({{0, 0}, {5, 5}, {10, 0}}));
    putEMFobject(h, host.create(theEndObjID));
    // The walked records point into this vector, so it has to outlive w.
    std::vector<uint8_t> file = host.bytes(out);
    Walk w = walk(file);
    ASSERT_TRUE(w.ok()) << w.errorText();
    auto polys = w.all(EMR_POLYGON);
    ASSERT_EQ(polys.size(), 1u);
    // The flipped triangle spans x 0 to 10 and y 95 to 100; the stored bounds are 10 units wider
    // on all four sides.
    EXPECT_EQ(fields(*polys[0], 4), (std::vector<int32_t>{-10, 85, 20, 110}));
    EXPECT_EQ(polys[0]->u32(24), 3u);
    EXPECT_EQ(polys[0]->i32(32), 100);
    shutDownEMFtrg(h);
}

// One record takes 24028 bytes, more than the 20480 usable bytes of the record buffer, so it has
// to be flushed partway. The second polygon shows that the writer carries on properly afterwards.
TEST(Shapes, LargePolygonIsStreamedWhole) {
    Session s;
    std::vector<_GFTPpoint> pts;
    for (int i = 0; i < 3000; ++i) pts.push_back({i, i % 7});
    EXPECT_EQ(s.put(s.host.polygon(pts)), 1);
    EXPECT_EQ(s.put(s.host.polygon(pts)), 1);
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    auto polys = w.all(EMR_POLYGON);
    ASSERT_EQ(polys.size(), 2u);
    for (auto* r : polys) {
        EXPECT_EQ(r->size, 8u * 3000 + 28);
        // Checks the last point, where lost or repeated bytes would show: x is 2999 and y is 2999
        // % 7 = 3, flipped to 15837.
        EXPECT_EQ(r->i32(28 + 8 * 2999), 2999);
        EXPECT_EQ(r->i32(32 + 8 * 2999), 15840 - 2999 % 7);
    }
    EXPECT_GT(s.host.writes(s.out), 3);
}

TEST(Shapes, EllipsesAxisAlignedAndRotated) {
    Session s;
    s.put(s.host.ellipse({100, 100}, {130, 100}, {100, 120}));
    s.put(s.host.ellipse({100, 100}, {100, 120}, {130, 100}));  // first axis end above the centre
    s.put(s.host.ellipse({100, 100}, {130, 130}, {80, 120}));   // rotated
    EXPECT_EQ(s.host.liveObjects(), 0);
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    auto ell = w.all(EMR_ELLIPSE);
    ASSERT_EQ(ell.size(), 2u);
    // The centre's y of 100 flips to 15740; radii 30 and 20 then give 70, 15720, 130, 15760 for
    // either order of the axis ends.
    std::vector<int32_t> want = {70, 15740 - 20, 130, 15740 + 20};
    EXPECT_EQ(fields(*ell[0], 4), want);
    EXPECT_EQ(fields(*ell[1], 4), want);
    EXPECT_EQ(w.count(EMR_POLYGON), 1u);
    EXPECT_EQ(s.host.liveBlocks() > 0, true);
}

TEST(Shapes, RotatedEllipseConversionFailureIsReported) {
    Session s;
    // Makes the host conversion fail after the copy was made, the path on which EMFtConvertedOut
    // must clean up by itself.
    s.host.obj()->GFellipseToPolygon = [](GFdrawContext, _GFTPobject*) -> _GFTPobject* { return nullptr; };
    EXPECT_EQ(s.put(s.host.ellipse({100, 100}, {130, 130}, {80, 120})), 0);
    EXPECT_EQ(s.host.liveObjects(), 0);  // the copy is destroyed too
}

TEST(Shapes, RoundRectangle) {
    Session s;
    s.put(s.host.roundRect(30, 20, 10, 50, 6, 8));
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    auto rr = w.all(EMR_ROUNDRECT);
    ASSERT_EQ(rr.size(), 1u);
    // The box is sorted and flipped, while the corner size 6 by 8 comes through unchanged.
    EXPECT_EQ(fields(*rr[0], 6), (std::vector<int32_t>{10, 15790, 30, 15820, 6, 8}));
}

TEST(MaskedFill, GradientAt45DegreesGoesThroughTheMask) {
    Session s;
    _GFTPobject* f = s.host.fillAtt(5, 0, 0);
    f->u.fillAtt.gradient.nKind = 1;
    f->u.fillAtt.gradient.nAngle = 45;
    s.put(f);
    EXPECT_EQ(s.put(s.host.rect(0, 0, 100, 100)), 1);
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    // Collects raster mode changes and rectangles in file order; 1000 marks a rectangle and cannot
    // be mistaken for the modes 7 and 13.
    std::vector<uint32_t> seq;
    for (const Record& r : w.records)
        if (r.type == EMR_SETROP2) seq.push_back(r.u32(8));
        else if (r.type == EMR_RECTANGLE) seq.push_back(1000);
    // The rectangle is drawn in copy mode (13) between two spells of xor mode (7), and copy mode
    // is restored at the end. Xor applied twice cancels out, which is what leaves the area outside
    // the shape as it was.
    EXPECT_EQ(seq, (std::vector<uint32_t>{7, 13, 1000, 7, 13}));
    // The attributes remain pending, so the next filled shape writes them again.
    EXPECT_EQ(s.t()->fill.bPending, 1u);
}

TEST(MaskedFill, RightAngleGradientAndPictureMode4PaintDirectly) {
    // Variant 0 is a gradient at 90 degrees, variant 1 fill style 4 with picture mode 4. Neither
    // may switch the raster mode, so the single rectangle record cannot come from a mask.
    for (int variant = 0; variant < 2; ++variant) {
        Session s;
        _GFTPobject* f = s.host.fillAtt(variant ? 4 : 5, 0x123456, 1);
        f->u.fillAtt.gradient.nKind = 1;
        f->u.fillAtt.gradient.nAngle = 90;
        f->u.fillAtt.nPictureMode = 4;
        s.put(f);
        _GFTPobject* r = s.host.rect(0, 0, 100, 100);
        EXPECT_EQ(s.put(r), 1);
        Walk w = s.finish();
        ASSERT_TRUE(w.ok()) << w.errorText();
        EXPECT_EQ(w.count(EMR_SETROP2), 0u) << variant;
        EXPECT_EQ(w.count(EMR_RECTANGLE), 1u) << variant;  // the edge
    }
}

// Three equal points leave a box without area. The painter has nothing to cover, but the polygon
// record is still expected once.
TEST(MaskedFill, PointBoundsSkipThePainterButKeepTheOutline) {
    Session s;
    _GFTPobject* f = s.host.fillAtt(5, 0, 1);
    f->u.fillAtt.gradient.nKind = 2;
    s.put(f);
    EXPECT_EQ(s.put(s.host.polygon({{5, 5}, {5, 5}, {5, 5}})), 1);
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    EXPECT_EQ(w.count(EMR_SETROP2), 0u);
    EXPECT_EQ(w.count(EMR_POLYGON), 1u);
}

// The rotated ellipse reaches the mask as one polygon and the upright one as one ellipse; neither
// shape is written twice.
TEST(MaskedFill, RotatedEllipseIsMaskedAsAPolygon) {
    Session s;
    s.put(s.host.fillAtt(5, 0, 0));
    EXPECT_EQ(s.put(s.host.ellipse({100, 100}, {130, 130}, {80, 120})), 1);
    EXPECT_EQ(s.put(s.host.ellipse({100, 100}, {130, 100}, {100, 120})), 1);
    EXPECT_EQ(s.host.liveObjects(), 0);
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    EXPECT_EQ(w.count(EMR_POLYGON), 1u);
    EXPECT_EQ(w.count(EMR_ELLIPSE), 1u);
}

// Five clip objects yield three records, so at least two of them write nothing and still return 1.
TEST(Clipping, RectangleClipAndReset) {
    TestHost host;
    _GFTPprofile p = smallPage(host);
    _GFTPIOobj* out = host.output();
    void* h = startTrgEMF(out, &p, nullptr);
    EXPECT_EQ(putEMFobject(h, host.clip(1, host.rect(10, 50, 30, 20))), 1);
    EXPECT_EQ(putEMFobject(h, host.clip(0, nullptr)), 1);
    EXPECT_EQ(putEMFobject(h, host.clip(0, host.rect(1, 1, 2, 2))), 1);
    EXPECT_EQ(putEMFobject(h, host.clip(1, host.polygon({{0, 0}, {1, 1}, {2, 0}}))), 1);
    EXPECT_EQ(putEMFobject(h, host.clip(7, nullptr)), 1);
    putEMFobject(h, host.create(theEndObjID));
    EXPECT_EQ(host.liveObjects(), 0);
    std::vector<uint8_t> file = host.bytes(out);
    Walk w = walk(file);
    ASSERT_TRUE(w.ok()) << w.errorText();
    EXPECT_EQ(Session::body(w), (std::vector<uint32_t>{EMR_EXTSELECTCLIPRGN, EMR_INTERSECTCLIPRECT, EMR_EXTSELECTCLIPRGN}));
    // The box flips to 10, 50, 30, 80; the record holds right and bottom one unit further, 31 and
    // 81.
    EXPECT_EQ(fields(*w.all(EMR_INTERSECTCLIPRECT)[0], 4), (std::vector<int32_t>{10, 50, 31, 81}));
    const Record& sel = *w.all(EMR_EXTSELECTCLIPRGN)[0];
    // 16 bytes before the region data, 32 of region header and 16 for one rectangle.
    EXPECT_EQ(sel.size, 64u);
    EXPECT_EQ(sel.u32(12), 5u);
    // Index 8 is byte 40, the right side of the region's bounds; index 12 is byte 56, the right
    // side of the rectangle.
    EXPECT_EQ(fields(sel, 14)[8], 200);   // the page rectangle as the region's bounds
    EXPECT_EQ(fields(sel, 14)[12], 200);  // and as its one rectangle
    shutDownEMFtrg(h);
}

namespace {
// An inner vector holds top, bottom and then x pairs, so it needs at least two entries: {100, 90,
// 0, 10, 20, 30} is one scan with two pairs. The max calls keep the allocation sizes above zero
// for empty lists.
_GFTPobject* region(TestHost& host, uint32_t mode, const std::vector<std::vector<int32_t>>& scans) {
    _GFTPobject* o = host.create(regionObjID);
    o->u.region.nPaintMode = mode;
    auto* list = static_cast<GFregionScanList*>(host.alloc(sizeof(GFregionScanList), true));
    list->nScans = uint32_t(scans.size());
    list->pScans = static_cast<GFregionScan*>(host.alloc(int64_t(sizeof(GFregionScan) * std::max<size_t>(1, scans.size())), true));
    for (size_t i = 0; i < scans.size(); ++i) {
        GFregionScan& sc = list->pScans[i];
        sc.nTop = scans[i][0];
        sc.nBottom = scans[i][1];
        sc.nPairs = uint32_t((scans[i].size() - 2) / 2);
        sc.pX = static_cast<int32_t*>(host.alloc(int64_t(4 * std::max<size_t>(1, scans[i].size() - 2)), true));
        for (size_t k = 2; k < scans[i].size(); ++k) sc.pX[k - 2] = scans[i][k];
    }
    o->u.region.pScans = list;
    return o;
}
}  // namespace

// Mode 5 is unknown and the last region has one scan without height and one pair without width, so
// both return 1 and add no record.
TEST(Regions, PaintedInvertedOrLeftAlone) {
    Session s;
    EXPECT_EQ(s.put(region(s.host, 1, {{100, 90, 0, 10, 20, 30}, {90, 80, 5, 15}})), 1);
    EXPECT_EQ(s.put(region(s.host, 2, {{100, 90, 0, 10}})), 1);
    EXPECT_EQ(s.put(region(s.host, 5, {{100, 90, 0, 10}})), 1);
    EXPECT_EQ(s.put(region(s.host, 0, {{100, 100, 0, 10}, {90, 80, 7, 7}})), 1);  // no area
    EXPECT_EQ(s.host.liveObjects(), 0);
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    EXPECT_EQ(Session::body(w), (std::vector<uint32_t>{EMR_PAINTRGN, EMR_INVERTRGN}));
    const Record& p = *w.all(EMR_PAINTRGN)[0];
    // Two pairs in the first scan and one in the second make three rectangles, hence 80 bytes of
    // region data.
    EXPECT_EQ(p.u32(24), 32u + 3 * 16);
    EXPECT_EQ(p.u32(36), 3u);
    EXPECT_EQ(fields(p, 4), (std::vector<int32_t>{0, 15740, 30, 15760}));
    EXPECT_EQ(p.i32(60), 0);      // first rectangle: left
    EXPECT_EQ(p.i32(64), 15740);  // top, flipped
}
