// The factory's helpers that no stream reaches: anchors of the page or of a
// rectangle's size, and point lists joined and reversed.
#include <gtest/gtest.h>

#include "platform/host/host.h"
#include "shapes/factory/obj_factory.h"
#include "shapes/output/point_lists.h"

namespace {

// Gives the factory a hand-made context, with only the profile and the two service tables set and
// a page of 2880 by 1440, so that its helpers run without a stream. One test compares anchors
// field by field; the other joins and reverses point lists from the host and checks through the
// count of live blocks that each is freed once.
struct Fixture {
    gfhost::Host host{gfhost::HostOptions{}};
    _GFTPprofile profile = host.makeProfile(0);
    _TPSPContext context{};
    Fixture() {
        context.pProfile = &profile;
        context.pGfif = host.objServices();
        context.pZapi = host.genServices();
        profile.rcPage[2] = 2880;
        profile.rcPage[3] = 1440;
    }
};

std::vector<int32_t> fields(const shapeforge::_TPSPAnchorRect& r) { return {r.L, r.B, r.R, r.T, r.cx, r.cy, r.W, r.H}; }

TEST(ShapesAnchorSize, PageAndCentredRectangle) {
    Fixture f;
    shapeforge::ObjFactory factory(&f.context);
    shapeforge::_TPSPAnchorRect a{};
    factory.getAnchorSize(&a);
    EXPECT_EQ(fields(a), (std::vector<int32_t>{0, 0, 2880, 1440, 1440, 720, 2880, 1440}));
    const int64_t inch[4] = {0, 0, 914400, 457200};  // 1440 x 720 twips
    // The rectangle is centred on the page and only its size counts: left is (2880 - 1440) / 2 =
    // 720 and bottom (1440 - 720) / 2 = 360, so right is 2160 and top 1080.
    ASSERT_TRUE(factory.getAnchorSize(inch, &a));
    EXPECT_EQ(fields(a), (std::vector<int32_t>{720, 360, 2160, 1080, 1440, 720, 1440, 720}));
    const int64_t point[4] = {5, 5, 5, 5};
    // Refused because width and height are both 0; one of them alone may be 0.
    EXPECT_FALSE(factory.getAnchorSize(point, &a));
}

TEST(ShapesAnchorSize, PointListsJoinAndReverse) {
    Fixture f;
    _GFTPgfifServices* t = f.host.objServices();
    auto list = [&](std::vector<_GFTPpoint> pts) {
        _GFTPptsList* l = t->GFcreatePtsList(t, int32_t(pts.size()));
        std::copy(pts.begin(), pts.end(), l->pts);
        return l;
    };
    auto points = [](const _GFTPptsList* l) {
        std::vector<std::pair<int32_t, int32_t>> v;
        for (uint32_t i = 0; i < l->nCount; ++i) v.push_back({l->pts[i].x, l->pts[i].y});
        return v;
    };
    int64_t blocks = f.host.liveBlocks();
    _GFTPptsList* second = list({{3, 4}, {5, 6}});
    // The first list is used up by the join, while the second stays the caller's and is read again
    // below.
    _GFTPptsList* joined = shapeforge::addPtsList(t, list({{1, 2}}), second);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(points(joined), (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {3, 4}, {5, 6}}));
    shapeforge::reversePtsList(joined);
    EXPECT_EQ(points(joined), (std::vector<std::pair<int32_t, int32_t>>{{5, 6}, {3, 4}, {1, 2}}));
    // Without a first list the result is a new list with the second's points, so both have to be
    // freed.
    _GFTPptsList* copy = shapeforge::addPtsList(t, nullptr, second);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(points(copy), points(second));
    EXPECT_EQ(shapeforge::addPtsList(t, list({{1, 1}}), nullptr), nullptr);  // the first is freed
    shapeforge::reversePtsList(nullptr);
    for (_GFTPptsList* l : {joined, copy, second}) t->GFfreePtsList(t, l);
    EXPECT_EQ(f.host.liveBlocks(), blocks);
}

}  // namespace
