// A group's own text through the plug-in: its text block (the text transform
// below its sheet) places the frame in the group's frame, as a shape's does,
// and the frame comes after the group's members, so that their fills do not
// cover it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "vsd/testing/plugin_session.h"
#include "vsd/testing/stream_builder.h"

namespace plancraft {
namespace {

using namespace plancraft::testing;

struct Block {
    double pinX, pinY, width, height, locX, locY;
};

// The text transform record: pin, size and the pin's place in the block,
// in the owner's frame, and the block's angle.
ChunkSpec TextTransform(const Block& b) {
    ChunkSpec c;
    c.type = 156;
    c.id = 2;
    c.level = 1;
    for (double v : {b.pinX, b.pinY, b.width, b.height, b.locX, b.locY, 0.0}) PutUnit(c.data, 0, v);
    return c;
}

ShapeSpec Box(uint32_t id, uint32_t type, double pinX, double pinY, double w, double h) {
    ShapeSpec s;
    s.id = id;
    s.type = type;
    s.pinX = pinX, s.pinY = pinY, s.width = w, s.height = h, s.locPinX = w / 2, s.locPinY = h / 2;
    s.geometry = {{{138, {0, 0}}, {139, {w, 0}}, {139, {w, h}}, {139, {0, h}}, {139, {0, 0}}}};
    return s;
}

struct Frame {
    double left, bottom, right, top;  // page inches
    size_t at;                        // the text start's place among the drawn objects
};

std::vector<Frame> TextFrames(const std::vector<DrawnObject>& drawn) {
    const double dpi = std::min(8500 / 9.5, 11000 / 12.0);
    std::vector<Frame> out;
    for (size_t i = 0; i < drawn.size(); ++i) {
        if (drawn[i].id != textStartObjID) continue;
        _GFTPobject start;
        std::memcpy(&start, drawn[i].payload.data(), sizeof start);
        const int32_t* b = start.u.textStart.rcBox;  // left, top, right, bottom
        out.push_back({b[0] / dpi - 0.5, b[3] / dpi - 0.5, b[2] / dpi - 0.5, b[1] / dpi - 0.5, i});
    }
    return out;
}

TEST(VsdGroupText, PlacedByItsOwnTextBlockInItsFrameAndDrawnOverItsMembers) {
    const double m = 1 / 18.0;  // the default margins
    const struct {
        const char* what;
        uint32_t type;
        std::optional<Block> block;
        double left, bottom, width, height;  // the expected text block, page inches (before margins)
    } cases[] = {
        // The owner's box is 2 x 1 with its lower left corner at (2, 3.5).
        {"a group's block below its box", 71, Block{2.5, -0.25, 1, 0.5, 0.5, 0.25}, 4, 3, 1, 0.5},
        {"a group's block over its right half", 71, Block{1.5, 0.5, 1, 1, 0.5, 0.5}, 3, 3.5, 1, 1},
        {"a group without a block: its box", 71, std::nullopt, 2, 3.5, 2, 1},
        {"a shape's block below its box", 72, Block{2.5, -0.25, 1, 0.5, 0.5, 0.25}, 4, 3, 1, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShapeSpec owner = Box(1, c.type, 3, 4, 2, 1);
        owner.text = u"caption";
        if (c.block) owner.sheetExtra = {TextTransform(*c.block)};
        if (c.type == 71) owner.members = {Box(2, 72, 1, 0.5, 2, 1)};  // a member that covers the group
        DocumentSpec d;
        PageSpec p;
        p.name = u"P";
        p.shapes = {owner};
        d.pages = {p};
        PluginSession s;
        ASSERT_TRUE(s.OpenStream(BuildDocument(d)));
        const std::vector<DrawnObject> drawn = s.Drain();
        const std::vector<Frame> frames = TextFrames(drawn);
        ASSERT_EQ(frames.size(), 1u);
        const Frame& f = frames[0];
        EXPECT_NEAR(f.left, c.left + m, 0.005);
        EXPECT_NEAR(f.bottom, c.bottom + m, 0.005);
        EXPECT_NEAR(f.right, c.left + c.width - m, 0.005);
        EXPECT_NEAR(f.top, c.bottom + c.height - m, 0.005);
        // The owner's own geometry, the member's and the frame, in that order.
        std::vector<size_t> polygons;
        for (size_t i = 0; i < drawn.size(); ++i)
            if (drawn[i].id == polygonObjID) polygons.push_back(i);
        ASSERT_EQ(polygons.size(), c.type == 71 ? 2u : 1u);
        EXPECT_GT(f.at, polygons.back()) << "the text is drawn last";
    }
}

}  // namespace
}  // namespace plancraft
