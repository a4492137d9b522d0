/*
 * Checks the EMF records written for Bezier curves, arcs, circles and point markers. Each case
 * builds a Page1000, which opens a writer on a test host, feeds it objects through put, and calls
 * finish, which ends the document and hands its bytes to walk. The tests then count records by
 * type and read their integers at fixed byte offsets. Y values come out as 1000 minus the input,
 * so expected boxes are worked out against that page height. Where a test replaces a host
 * conversion, it does so before putting the object that needs it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "emf/testing/family_objects.h"
#include "emf/testing/session.h"

using namespace emftest;
using namespace emfwalk;

namespace {
// The default offset 8 skips the record's type and size words, so the first four values are the
// bounds or the box.
std::vector<int32_t> fields(const Record& r, size_t n, size_t from = 8) {
    std::vector<int32_t> v;
    for (size_t k = 0; k < n; ++k) v.push_back(r.i32(from + 4 * k));
    return v;
}

// A writer on a page whose top edge Y is 1000.
struct Page1000 {
    // Members are initialised in declaration order, and prof is made from host, so host has to
    // stay first.
    TestHost host;
    _GFTPprofile prof;
    _GFTPIOobj* out;
    void* h;
    std::vector<uint8_t> file;
    Page1000() : prof(host.profile(1, 1)) {
        // The page rectangle must be set before startTrgEMF, because starting the file reads
        // rcPage[3] as the top edge that every y is subtracted from.
        prof.rcPage[2] = 1000;
        prof.rcPage[3] = 1000;
        host.obj()->GFcirArcToEllArc = [](const GFcirArcPayload* a, GFellArcParams* o) {
            *o = {a->ptCenter, a->nRadius, a->nRadius, a->dStartAngle, a->dEndAngle, 0};
        };
        // Same conversion as for the open arc, except that bChord is carried through where the
        // open form passes 0.
        host.obj()->GFclsCirArcToEllArc = [](const GFcirArcPayload* a, GFellArcParams* o) {
            *o = {a->ptCenter, a->nRadius, a->nRadius, a->dStartAngle, a->dEndAngle, a->bChord};
        };
        out = host.output();
        h = startTrgEMF(out, &prof, nullptr);
    }
    ~Page1000() { shutDownEMFtrg(h); }
    int put(_GFTPobject* o) { return putEMFobject(h, o); }
    // The end object makes the writer add the end-of-file record and rewrite the header, so it has
    // to go in before the bytes are taken. Objects put after this are not written.
    Walk finish() {
        put(host.create(theEndObjID));
        file = host.bytes(out);
        return walk(file);
    }
    _GFTPobject* cirArc(uint32_t id, _GFTPpoint c, int32_t r, double a0, double a1, uint32_t chord = 0) {
        _GFTPobject* o = host.create(id);
        o->u.cirArc = {c, r, a0, a1, chord};
        return o;
    }
};
}  // namespace

// Two segments that share a joint need 1 + 3 + 3 = 7 points. When the second starts elsewhere,
// three more points bridge the gap, giving 10.
TEST(Curves, BezierPointCountsFollowContinuity) {
    struct Case {
        _GFTPpoint secondStart;
        uint32_t points;
    } cases[] = {{{30, 0}, 7}, {{50, 50}, 10}};
    for (const Case& c : cases) {
        Page1000 p;
        _GFTPobject* b = bezier(p.host, bezierObjID,
                                {{{0, 0}, {10, 10}, {20, 10}, {30, 0}}, {c.secondStart, {40, 10}, {50, 10}, {60, 0}}});
        b->fpGetBounds = nullptr;  // bounds from the curve's own points
        EXPECT_EQ(p.put(b), 1);
        Walk w = p.finish();
        ASSERT_TRUE(w.ok()) << w.errorText();
        auto pb = w.all(EMR_POLYBEZIER);
        ASSERT_EQ(pb.size(), 1u);
        EXPECT_EQ(pb[0]->u32(24), c.points);
        // The lowest y is 0, which flips to 1000. The highest is 10 in the joined case, giving
        // 990, and 50 in the broken one, giving 950.
        EXPECT_EQ(fields(*pb[0], 4), (std::vector<int32_t>{0, 1000 - (c.points == 10 ? 50 : 10), 60, 1000}));
        if (c.points == 10)
            for (size_t k = 4; k < 7; ++k) {
                // Points begin at byte 28 and take 8 bytes each. Indexes 4 to 6 are the bridge:
                // all three sit on the new start (50, 50), so the curve runs straight there before
                // the second segment.
                EXPECT_EQ(pb[0]->i32(28 + 8 * k), 50);
                EXPECT_EQ(pb[0]->i32(32 + 8 * k), 950);
            }
    }
}

// With one pass a single path is stroked and filled together. With two passes the outline has to
// be built twice, since filling a path uses it up, and the combined record must not appear.
TEST(Curves, ClosedBezierKeepsItsOutlineInTwoPasses) {
    for (bool twoPass : {false, true}) {
        Page1000 p;
        p.put(p.host.fillAtt(twoPass ? 7 : 1, 0x00FF00, twoPass ? 2 : 1, twoPass));
        _GFTPobject* b = bezier(p.host, bezierCloseObjID, {{{0, 0}, {10, 10}, {20, 10}, {30, 0}}});
        b->fpGetBounds = nullptr;
        EXPECT_EQ(p.put(b), 1);
        Walk w = p.finish();
        ASSERT_TRUE(w.ok()) << w.errorText();
        if (twoPass) {
            EXPECT_EQ(w.count(EMR_BEGINPATH), 2u);
            EXPECT_EQ(w.count(EMR_FILLPATH), 1u);
            EXPECT_EQ(w.count(EMR_STROKEPATH), 1u);
            EXPECT_EQ(w.count(EMR_STROKEANDFILLPATH), 0u);
        } else {
            EXPECT_EQ(w.count(EMR_BEGINPATH), 1u);
            EXPECT_EQ(w.count(EMR_STROKEANDFILLPATH), 1u);
        }
    }
}

TEST(Curves, CircularArcBoxAndEndPoints) {
    struct Case {
        int32_t r;
        double a0, a1;
        std::vector<int32_t> expect;
    } cases[] = {
        {50, 0, 90, {50, 850, 150, 950, 150, 900, 100, 850}},
        // cos 120 degrees x 10 is -5: rounded to -5, not towards zero.
        {10, 120, 240, {90, 890, 110, 910, 95, 891, 95, 909}},
    };
    for (const Case& c : cases) {
        Page1000 p;
        EXPECT_EQ(p.put(p.cirArc(cirArcObjID, {100, 100}, c.r, c.a0, c.a1)), 1);
        Walk w = p.finish();
        ASSERT_TRUE(w.ok()) << w.errorText();
        ASSERT_EQ(w.count(EMR_ARC), 1u);
        EXPECT_EQ(fields(*w.all(EMR_ARC)[0], 8), c.expect);
    }
}

// The two arcs differ only in the last argument, so the record type must follow the chord flag: 1
// gives a chord and 0 a pie.
TEST(Curves, ClosedCircularArcChordOrPie) {
    Page1000 p;
    p.put(p.cirArc(cirArcCloseObjID, {100, 100}, 50, 0, 90, 1));
    p.put(p.cirArc(cirArcCloseObjID, {100, 100}, 50, 0, 90, 0));
    Walk w = p.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    EXPECT_EQ(w.count(EMR_CHORD), 1u);
    EXPECT_EQ(w.count(EMR_PIE), 1u);
}

// Flipping y swaps top and bottom: 100 + 40 becomes 860 and 100 - 40 becomes 940. The smaller
// value still has to come first in the box.
TEST(Curves, CircleBoxIsOrdered) {
    Page1000 p;
    _GFTPobject* c = p.host.create(circleObjID);
    c->u.circle = {{100, 100}, 40};
    EXPECT_EQ(p.put(c), 1);
    Walk w = p.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    ASSERT_EQ(w.count(EMR_ELLIPSE), 1u);
    EXPECT_EQ(fields(*w.all(EMR_ELLIPSE)[0], 4), (std::vector<int32_t>{60, 860, 140, 940}));
}

TEST(Curves, EllipticalArcsAlignedAndRotated) {
    Page1000 p;
    p.host.obj()->GFellArcToPolyline = [](GFdrawContext, _GFTPobject* copy) -> _GFTPobject* {
        copy->objectID = polylineObjID;  // the test host's conversion: an empty polyline
        copy->u.polyline = {0, nullptr};
        return copy;
    };
    _GFTPobject* aligned = p.host.create(ellArcObjID);
    // Both axis points lie level with or straight above the centre, so the box is 60 wide and 30
    // high on each side: x 40 to 160, y 870 to 930.
    aligned->u.ellArc = {{100, 100}, {100, 130}, {160, 100}, {160, 100}, {100, 130}};
    EXPECT_EQ(p.put(aligned), 1);
    _GFTPobject* rot = p.host.create(ellArcObjID);
    // Here the axis points are offset by (30, 30) and (-20, 20), so no upright box describes the
    // ellipse and the writer has to go through the conversion above.
    rot->u.ellArc = {{100, 100}, {130, 130}, {80, 120}, {130, 130}, {80, 120}};
    EXPECT_EQ(p.put(rot), 1);
    Walk w = p.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    auto arcs = w.all(EMR_ARC);
    ASSERT_EQ(arcs.size(), 1u);  // the rotated one never becomes an arc record
    EXPECT_EQ(fields(*arcs[0], 8), (std::vector<int32_t>{40, 870, 160, 930, 160, 900, 100, 870}));
    // The copy passed to the conversion must be released as well as the objects that were put.
    EXPECT_EQ(p.host.liveObjects(), 0);
}

// A null conversion result must make the put return 0, and neither the original nor the copy may
// stay alive.
TEST(Curves, RotatedArcWhoseConversionFailsIsRefused) {
    Page1000 p;
    p.host.obj()->GFclsEllArcToPolygon = [](GFdrawContext, _GFTPobject*) -> _GFTPobject* { return nullptr; };
    _GFTPobject* rot = p.host.create(ellArcCloseObjID);
    rot->u.ellArcClose = {1, {100, 100}, {130, 130}, {80, 120}, {130, 130}, {80, 120}};
    EXPECT_EQ(p.put(rot), 0);
    EXPECT_EQ(p.host.liveObjects(), 0);
}

TEST(Markers, ShapesPerTypeAndHalfSize) {
    struct Case {
        uint32_t type, size;
        uint32_t record;
        size_t perPoint;
        // The half size is the size divided by two, rounded down but at least 1: 7 gives 3, while
        // 1 and 0 both give 1. Type 99 expects no polygon at all, yet the put still succeeds.
        int32_t half;
    } cases[] = {
        {2058, 7, EMR_POLYLINE, 4, 3}, {2056, 1, EMR_POLYLINE, 2, 1}, {2057, 0, EMR_POLYLINE, 2, 1},
        {15, 10, EMR_RECTANGLE, 1, 5}, {16, 4, EMR_ELLIPSE, 1, 2},    {2064, 4, EMR_ELLIPSE, 1, 2},
        {14, 6, EMR_POLYGON, 1, 3},    {17, 6, EMR_POLYGON, 1, 3},    {99, 6, EMR_POLYGON, 0, 3},
    };
    for (const Case& c : cases) {
        Page1000 p;
        _GFTPobject* a = p.host.create(markerAttObjID);
        a->u.markerAtt.nMarkerType = c.type;
        a->u.markerAtt.nMarkerSize = c.size;
        a->u.markerAtt.color = TestHost::rgb(0xFF0000);
        EXPECT_EQ(p.put(a), 1);
        _GFTPobject* m = p.host.create(polyMarkerObjID);
        m->u.marker.pPoints = p.host.points({{100, 100}, {200, 300}});
        EXPECT_EQ(p.put(m), 1);
        Walk w = p.finish();
        ASSERT_TRUE(w.ok()) << w.errorText();
        // Two points are put, so each record count is twice the number per marker.
        EXPECT_EQ(w.count(c.record), 2 * c.perPoint) << c.type;
        // Only rectangles and ellipses carry their box directly at byte 8. The first point (100,
        // 100) flips to (100, 900), so size 10 gives 95, 895, 105, 905.
        if (c.record == EMR_RECTANGLE || (c.record == EMR_ELLIPSE && c.perPoint)) {
            EXPECT_EQ(fields(*w.all(c.record)[0], 4),
                      (std::vector<int32_t>{100 - c.half, 900 - c.half, 100 + c.half, 900 + c.half}));
        }
    }
}

TEST(Markers, ConnectingLineNeedsTwoPoints) {
    for (size_t n : {1u, 3u}) {
        Page1000 p;
        _GFTPobject* m = p.host.create(polyMarkerObjID);
        m->u.marker.bConnect = 1;
        std::vector<_GFTPpoint> pts;
        for (size_t k = 0; k < n; ++k) pts.push_back({int32_t(10 * k), 10});
        m->u.marker.pPoints = p.host.points(pts);
        EXPECT_EQ(p.put(m), 1);
        Walk w = p.finish();
        ASSERT_TRUE(w.ok()) << w.errorText();
        size_t lines = 0;
        // The connecting line is recognised by its point count at byte 24: with three points it
        // holds 3.
        for (const Record* r : w.all(EMR_POLYLINE)) lines += r->u32(24) == n && n > 2;
        EXPECT_EQ(lines, n >= 2 ? 1u : 0u);
        // No marker attribute is put, so the starting type 2058 applies and draws four polylines
        // per point. One point gives 4 records; three give 12 plus the connecting line, 13.
        EXPECT_EQ(w.count(EMR_POLYLINE), 4 * n + (n >= 2 ? 1 : 0));
    }
}
