// Path, clip and graphics-state operators, through whole documents.
#include <gtest/gtest.h>

#include "pdf/content/content_fixture.h"

using namespace contenttest;

namespace {

constexpr uint32_t L = polylineObjID, P = polygonObjID, LA = polylineAttObjID, FA = filledAreaAttObjID,
                   M = matrixAttObjID, C = clipAreaObjID;

TEST(Paths, StrokeEmitsAttributesAndOnePolyline) {
    auto objs = ContentOf("10 20 m 30 40 l S");
    ASSERT_EQ(Ids(objs), (std::vector<uint32_t>{LA, L}));
    EXPECT_EQ(objs[1].pts, Pts({{10000, 20000}, {30000, 40000}}));
    EXPECT_EQ(objs[0].line.nStyle, 1u);
    EXPECT_EQ(objs[0].line.nWidth, 20u);  // 1 point at 20 units per point, under the cap of 400
    // Seven times the rounded half width: 0.5 x 1 x 20 is 10, so 70.
    EXPECT_EQ(objs[0].line.aExtra[1], 70u);
}

// The width asked for is 50 x 20 = 1000. The extent is measured from the first point to the middle
// one, here the second; as the line is horizontal, its length in x counts alone.
TEST(Paths, WidthIsCappedByTheLinesExtent) {
    auto objs = ContentOf("50 w 0 0 m 1 0 l S");
    ASSERT_EQ(Ids(objs), (std::vector<uint32_t>{LA, L}));
    EXPECT_EQ(objs[0].line.nWidth, 20u);  // 1000 thousandths x 20 / 1000
}

TEST(Paths, RectangleFillIsAClosedPolygon) {
    auto objs = ContentOf("0 0 100 50 re f");
    ASSERT_EQ(Ids(objs), (std::vector<uint32_t>{FA, P}));
    // The fifth point comes from the h inside re. The empty subpath it opens is skipped, leaving a
    // single subpath, so no hole attributes are queued.
    EXPECT_EQ(objs[1].pts, Pts({{0, 0}, {100000, 0}, {100000, 50000}, {0, 50000}, {0, 0}}));
    EXPECT_EQ(objs[0].fill.bEdge, 0u);
    EXPECT_EQ(objs[0].fill.nFillKind, 1u);
}

TEST(Paths, InnerSubpathIsPaintedAsAHole) {
    auto objs = ContentOf("0 0 100 100 re 25 25 50 50 re f");
    // The pass for depth 1 queues hole attributes for each subpath before looking at its depth,
    // hence two FA in a row ahead of the one hole.
    ASSERT_EQ(Ids(objs), (std::vector<uint32_t>{FA, P, FA, FA, P}));
    EXPECT_EQ(objs[1].pts[1].x, 100000);
    EXPECT_EQ(objs[4].pts[1].x, 75000);
    EXPECT_EQ(objs[2].fill.fillColor.r, 255);  // white holes on a black fill
}

TEST(Paths, NestedRingsAlternateOutlinesAndHoles) {
    // Two rings, one inside the other: the inner ring is painted over the
    // outer ring's hole, and its own hole over it.
    auto objs = ContentOf("0 0 100 100 re 10 10 80 80 re 20 20 60 60 re 30 30 40 40 re f");
    // After the outermost polygon come four FA, one per subpath, with the depth 1 polygon behind
    // the second. Depths 2 and 3 then queue one FA and one polygon each.
    ASSERT_EQ(Ids(objs), (std::vector<uint32_t>{FA, P, FA, FA, P, FA, FA, FA, P, FA, P}));
    const int32_t corner[] = {0, 10000, 20000, 30000};
    const size_t polygon[] = {1, 4, 8, 10};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(objs[polygon[k]].pts[0].x, corner[k]) << k;
        // The attributes in force: black for the rings, white for the holes.
        EXPECT_EQ(objs[polygon[k] - 1].fill.fillColor.r, k % 2 ? 255 : 0) << k;
    }
}

// In the first case neither the first point of the square, 50 50, nor its middle one, 70 70, is
// inside the L, so both are painted as outlines and the two hole attributes have no polygon after
// them. In the second, 100 25 on the right edge counts as outside, and the middle point 50 75
// decides. In the third, equal boxes count only from the earlier subpath to the later.
TEST(Paths, OnlyShapesInsideAnOutlineAreHoles) {
    struct Case {
        const char* path;
        std::vector<uint32_t> ids;
    } cases[] = {
        // A square in the notch of an L: within the L's box, outside its outline.
        {"0 0 m 100 0 l 100 20 l 20 20 l 20 100 l 0 100 l h 50 50 20 20 re f", {FA, P, P, FA, FA}},
        // A hole whose first point lies on the outer outline.
        {"0 0 100 100 re 100 25 m 50 25 l 50 75 l 100 75 l h f", {FA, P, FA, FA, P}},
        // Two equal boxes: the later is the hole.
        {"0 0 100 100 re 0 0 100 100 re f", {FA, P, FA, FA, P}},
    };
    for (const Case& c : cases) EXPECT_EQ(Ids(ContentOf(c.path)), c.ids) << c.path;
}

// Outlined text: many letters side by side, each an outline with a hole (an
// "o"), in one fill. Every hole is found at any count, in near-linear time.
TEST(Paths, HolesAreKeptAtAnySubpathCount) {
    for (int letters : {10, 500, 1000, 2000, 20000}) {
        std::string c;
        for (int k = 0; k < letters; ++k) {
            // Letters are 5 wide at steps of 6 and 8 high at steps of 10, so their boxes never
            // touch. Each row has 100, so larger counts put many subpaths on the same left edge.
            const int x = (k % 100) * 6, y = (k / 100) * 10;
            c += std::to_string(x) + " " + std::to_string(y) + " 5 8 re " + std::to_string(x + 1) + " " +
                 std::to_string(y + 1) + " 3 6 re ";
        }
        c += "f";
        auto objs = ContentOf(c);
        int polygons = 0, holesPainted = 0;
        bool holeColour = false;
        for (const auto& o : objs) {
            // A polygon takes the attributes queued last, so the latest FA tells whether it is
            // painted as a hole; the fill itself is black, with red 0.
            if (o.id == FA) holeColour = o.fill.fillColor.r == 255;
            if (o.id == P) {
                ++polygons;
                holesPainted += holeColour;
            }
        }
        EXPECT_EQ(polygons, 2 * letters) << letters;
        EXPECT_EQ(holesPainted, letters) << letters;
    }
}

TEST(Paths, HoleColourFollowsTheFillColour) {
    // 0.7863 comes out as 200. With all three components at 174 or more the hole is grey 150;
    // green at 0.4 falls below that, which makes the hole white.
    struct Case { const char* colour; uint8_t hole; } cases[] = {{"0.7863 0.7863 0.7863 rg", 150}, {"0.7863 0.4 0.7863 rg", 255}};
    for (auto& c : cases) {
        auto objs = ContentOf(std::string(c.colour) + " 0 0 100 100 re 25 25 50 50 re f");
        ASSERT_EQ(objs.size(), 5u) << c.colour;
        EXPECT_EQ(objs[0].fill.fillColor.r, 200) << c.colour;
        EXPECT_EQ(objs[2].fill.fillColor.g, c.hole) << c.colour;
    }
}

TEST(Paths, ClosedSubpathThenLineGivesTwoPolylines) {
    auto objs = ContentOf("0 0 m 10 10 l h 20 20 l S");
    ASSERT_EQ(Ids(objs), (std::vector<uint32_t>{LA, L, L}));
    EXPECT_EQ(objs[1].pts, Pts({{0, 0}, {10000, 10000}, {0, 0}}));
    // The l after h lands in the empty subpath that h opened and becomes its only point.
    EXPECT_EQ(objs[2].pts, Pts({{20000, 20000}}));
}

TEST(Paths, DashArraysChooseLineStyles) {
    struct Case { const char* dash; uint32_t style; } cases[] = {
        {"[2 1] 0 d", 4}, {"[3] 0 d", 2}, {"[1] 0 d", 3}, {"[] 0 d", 1}, {"[0.5] 0 d", 1}, {"[3 5] 0 d", 4}};
    for (auto& c : cases) {
        auto objs = ContentOf(std::string(c.dash) + " 0 0 m 100 0 l S");
        ASSERT_EQ(objs.size(), 2u) << c.dash;
        EXPECT_EQ(objs[0].line.nStyle, c.style) << c.dash;
    }
}

TEST(Paths, CurveIsFlattenedFromItsStartToItsEnd) {
    auto objs = ContentOf("0 0 m 0 100 100 100 100 0 c S");
    ASSERT_EQ(Ids(objs), (std::vector<uint32_t>{LA, L}));
    // More than the four control points means the curve really was flattened; the exact number is
    // left to the host.
    ASSERT_GT(objs[1].pts.size(), 4u);
    EXPECT_EQ(objs[1].pts.front(), (_GFTPpoint{0, 0}));
    EXPECT_EQ(objs[1].pts.back(), (_GFTPpoint{100000, 0}));
    for (auto& p : objs[1].pts) EXPECT_GE(p.y, 0);
}

TEST(Paths, FillWithEdgeCarriesTheLine) {
    auto objs = ContentOf("2 w 1 0 0 RG 0 0 10 10 re B");
    ASSERT_EQ(Ids(objs), (std::vector<uint32_t>{FA, P}));
    EXPECT_EQ(objs[0].fill.bEdge, 1u);
    // 2 points x 20. The edge travels in the fill attributes, so no LA is expected.
    EXPECT_EQ(objs[0].fill.nEdgeWidth, 40u);
    EXPECT_EQ(objs[0].fill.edgeColor.r, 255);
}

TEST(Paths, ClipSendsTheBoundingRectangle) {
    auto objs = ContentOf("0 0 m 100 0 l 100 100 l h W n");
    ASSERT_EQ(Ids(objs), (std::vector<uint32_t>{C}));
    EXPECT_EQ(objs[0].clipMode, 1u);
    // The order is left, top, right, bottom, with the larger y as top. The n after W paints
    // nothing.
    EXPECT_EQ(std::vector<int32_t>(objs[0].box, objs[0].box + 4), (std::vector<int32_t>{0, 100000, 100000, 0}));
}

TEST(Paths, RestoreSendsTheSavedClip) {
    auto objs = ContentOf("q 0 0 100 100 re W n Q");
    // The first C is the clip set by W; the rest come from Q: the matrix, a clip without a shape,
    // then the saved rectangle of 612 by 792 points.
    ASSERT_EQ(Ids(objs), (std::vector<uint32_t>{C, M, C, C}));
    EXPECT_EQ(objs[2].clipMode, 0u);
    EXPECT_FALSE(objs[2].clipShape);
    EXPECT_EQ(objs[3].clipMode, 1u);
    EXPECT_EQ(std::vector<int32_t>(objs[3].box, objs[3].box + 4), (std::vector<int32_t>{0, 792000, 612000, 0}));
}

TEST(Paths, ConcatenationScalesTheLineWidth) {
    auto objs = ContentOf("2 0 0 2 0 0 cm 3 w 0 0 m 100 0 l S");
    ASSERT_EQ(Ids(objs), (std::vector<uint32_t>{M, LA, L}));
    // 3 points x the CTM's scale of 2 x 20 units.
    EXPECT_EQ(objs[1].line.nWidth, 120u);
    // Page matrix (thousandths to twips) times the CTM.
    EXPECT_DOUBLE_EQ(objs[0].m.m[0][0], 2 * 0.02);
}

TEST(Paths, SaveRestoreNestsTheState) {
    auto objs = ContentOf("q 5 w q 1 0 0 1 10 10 cm Q 0 0 m 100 0 l S Q 0 0 m 100 0 l S");
    // One M each for cm, the inner Q and the outer Q. The inner q was saved after "5 w", so the
    // first stroke is 5 x 20 wide; the outer Q brings back width 1.
    ASSERT_EQ(Ids(objs), (std::vector<uint32_t>{M, M, LA, L, M, LA, L}));
    EXPECT_EQ(objs[2].line.nWidth, 100u);
    EXPECT_EQ(objs[5].line.nWidth, 20u);
    EXPECT_DOUBLE_EQ(objs[1].m.m[2][0], 0.0);  // the inner Q restores the identity
}

TEST(Paths, BadOperandsSkipTheOperator) {
    // "10 l" lacks an operand and "+5" starts with a plus sign. Both are refused before the path
    // is touched, so the last l continues from 0 0.
    auto objs = ContentOf("0 0 m 10 l +5 5 l 20 20 l S");
    ASSERT_EQ(Ids(objs), (std::vector<uint32_t>{LA, L}));
    EXPECT_EQ(objs[1].pts, Pts({{0, 0}, {20000, 20000}}));
}

TEST(Paths, LongSubpathsAreThinnedToEveryFifthPoint) {
    std::string c = "0 0 m";
    for (int i = 1; i < 20000; ++i) {
        c += ' ';
        c += std::to_string(i);
        c += " 0 l";
    }
    auto objs = ContentOf(c + " S");
    ASSERT_EQ(Ids(objs), (std::vector<uint32_t>{LA, L}));
    // 20000 / 5 + 1 points: those at 0, 5, 10 and so on up to 19995, then the true last point,
    // 19999, so that the line keeps its end.
    EXPECT_EQ(objs[1].pts.size(), 4001u);
    EXPECT_EQ(objs[1].pts[1].x, 5000);
    EXPECT_EQ(objs[1].pts.back().x, 19999000);
}

TEST(Paths, GraphicsStateDictionarySetsWidthAndDash) {
    Page p;
    p.resources = "<< /ExtGState << /GS0 20 0 R >> >>";
    p.objects = {{20, "<< /Type /ExtGState /LW 1 /D [[2 1] 0] >>"}};
    p.content = "/GS0 gs 0 0 m 100 0 l S";
    auto objs = ContentOf(p);
    ASSERT_EQ(Ids(objs), (std::vector<uint32_t>{LA, L}));
    EXPECT_EQ(objs[0].line.nWidth, 40u);  // (LW + 1) points
    EXPECT_EQ(objs[0].line.nStyle, 4u);
}

}  // namespace
