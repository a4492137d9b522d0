// The plug-in loaded by file name through the stand-in host, as a real host
// loads it, writing objects made by that host's own services.
#ifdef METASCRIBE_WITH_HOST
#include <gtest/gtest.h>

#include "emf/testing/emf_walker.h"
#include "platform/host/host.h"

using namespace emfwalk;

namespace {
using StartFn = void* (*)(_GFTPIOobj*, _GFTPprofile*, GFProgressFunc);
using PutFn = int (*)(void*, _GFTPobject*);
using ShutFn = void (*)(void*);

// Drives the writer only through its three exported functions: start it on a stream, put objects
// one at a time, shut it down. The test draws two pages, each into a memory stream of its own,
// with a page object switching from the first to the second. Afterwards the streams are walked for
// well-formed records, and the host's counts of live objects and blocks show whether everything
// was given back. The host is declared before the library so that it outlives it on destruction.
struct Loaded {
    gfhost::Host host{gfhost::HostOptions{METASCRIBE_DIR, "", "", "", '?'}};
    gfhost::Library lib;
    StartFn start = nullptr;
    PutFn put = nullptr;
    ShutFn shut = nullptr;
    bool open() {
        std::string err;
        if (!lib.open(host.libraryPath("metascribe"), &err)) return false;
        start = reinterpret_cast<StartFn>(lib.symbol("startTrgEMF"));
        put = reinterpret_cast<PutFn>(lib.symbol("putEMFobject"));
        shut = reinterpret_cast<ShutFn>(lib.symbol("shutDownEMFtrg"));
        // All three entry points must be found, or the test stops before it calls through a null
        // pointer.
        return start && put && shut;
    }
    _GFTPobject* make(uint32_t id) { return host.objServices()->GFcreateObject(host.objServices(), id); }
    _GFTPptsList* pts(std::initializer_list<_GFTPpoint> p) {
        _GFTPptsList* l = host.objServices()->GFcreatePtsList(host.objServices(), int32_t(p.size()));
        int i = 0;
        for (const _GFTPpoint& q : p) l->pts[i++] = q;
        return l;
    }
};
}  // namespace

TEST(Plugin, WritesPagesWithTheHostsObjects) {
    Loaded L;
    ASSERT_TRUE(L.open());
    // Taken after loading, so that only what the writing itself leaves behind shows in the
    // comparison at the end.
    int64_t blocks = L.host.liveBlocks();
    _GFTPprofile prof = L.host.makeProfile(36);
    prof.dPageWidth = 8.5;
    prof.dPageHeight = 11;
    // 12240 / 8.5 and 15840 / 11 are both 1440, so the scale is the same across and down.
    prof.rcPage[2] = 12240;
    prof.rcPage[3] = 15840;
    // The value for which EMFtGetColor takes colours as red, green and blue bytes instead of
    // palette indexes.
    prof.nColorFormat = 4;
    _GFTPIOobj* first = L.host.outputMemoryStream();
    _GFTPIOobj* second = L.host.outputMemoryStream();
    void* h = L.start(first, &prof, nullptr);
    ASSERT_NE(h, nullptr);

    _GFTPobject* fill = L.make(filledAreaAttObjID);
    fill->u.fillAtt.nFillKind = 13;
    fill->u.fillAtt.nPatternSet = 2;
    fill->u.fillAtt.bEdge = 1;
    fill->u.fillAtt.nEdgeStyle = 1;
    EXPECT_EQ(L.put(h, fill), 1);
    _GFTPobject* ell = L.make(ellipseObjID);
    // The axis ends lie at (300, 300) and (-200, 200) from the centre: perpendicular, but both
    // slanted, so the ellipse is rotated and has to come out as a polygon.
    ell->u.ellipse = {{1000, 1000}, {1300, 1300}, {800, 1200}};
    EXPECT_EQ(L.put(h, ell), 1);
    _GFTPobject* poly = L.make(polygonObjID);
    poly->u.polygon.pPoints = L.pts({{0, 0}, {500, 900}, {1000, 0}});
    EXPECT_EQ(L.put(h, poly), 1);
    _GFTPobject* grad = L.make(filledAreaAttObjID);
    grad->u.fillAtt.nFillKind = 5;
    grad->u.fillAtt.gradient.nKind = 1;
    // 30 is not a right angle, so isRightAngleGradient rejects it and the shapes that follow
    // cannot count on the direct gradient path.
    grad->u.fillAtt.gradient.nAngle = 30;
    EXPECT_EQ(L.put(h, grad), 1);
    _GFTPobject* rect = L.make(rectangleObjID);
    int32_t box[4] = {100, 100, 2000, 900};
    memcpy(rect->u.rect.rcBox, box, sizeof(box));
    EXPECT_EQ(L.put(h, rect), 1);
    _GFTPobject* ell2 = L.make(ellipseObjID);
    ell2->u.ellipse = {{3000, 3000}, {3300, 3300}, {2800, 3200}};
    EXPECT_EQ(L.put(h, ell2), 1);
    _GFTPobject* next = L.make(nxtPageObjID);
    // The objects put after this one belong to page two and go to the second stream.
    next->u.nextPage.pNextStream = second;
    EXPECT_EQ(L.put(h, next), 1);
    _GFTPobject* line = L.make(polylineObjID);
    line->u.polyline.pPoints = L.pts({{0, 0}, {100, 100}, {200, 0}});
    EXPECT_EQ(L.put(h, line), 1);
    _GFTPobject* clip = L.make(clipAreaObjID);
    EXPECT_EQ(L.put(h, clip), 1);
    // No next stream is set on this page object, and the result is 2 instead of 1.
    EXPECT_EQ(L.put(h, L.make(nxtPageObjID)), 2);
    L.shut(h);

    // The test frees none of the objects it made, so zero here means that each one was released
    // after being put.
    EXPECT_EQ(L.host.liveObjects(), 0);
    for (_GFTPIOobj* s : {first, second}) {
        std::vector<uint8_t> bytes = gfhost::Host::streamBytes(s);
        Walk w = walk(bytes);
        EXPECT_TRUE(w.ok()) << w.errorText();
    }
    std::vector<uint8_t> a = gfhost::Host::streamBytes(first);
    Walk wa = walk(a);
    EXPECT_EQ(wa.count(EMR_CREATEDIBPATTERNBRUSHPT), 1u);
    // A lower bound, because a masked shape can be written more than once, for its black copy and
    // again for its edge.
    EXPECT_GE(wa.count(EMR_POLYGON), 3u);  // two rotated ellipses and the polygon
    EXPECT_EQ(wa.count(EMR_ELLIPSE), 0u);
    // The streams were made after the block count was taken, so they must go before it is
    // compared.
    gfhost::Host::releaseStream(first);
    gfhost::Host::releaseStream(second);
    EXPECT_EQ(L.host.liveBlocks(), blocks);
}
#endif
