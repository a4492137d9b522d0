// The host's text-frame layout: lines placed in the frame's box by its
// alignment code, turned about the box's centre by its rotation, and the
// frame's objects held until it ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/object_transform.h"

namespace {

struct Frames {
    gfhost::Host host{gfhost::HostOptions{}};
    _GFTPgfifServices* t = host.objServices();
    int64_t blocks = host.liveBlocks();
    int64_t objects = host.liveObjects();
    gfhost::ObjectTransformer tr{t};
    std::vector<_GFTPobject*> out;

    bool clean() const { return host.liveBlocks() == blocks && host.liveObjects() == objects; }
    void feed(_GFTPobject* o) { ASSERT_TRUE(tr.process(o, &out)); }
    void start(const int32_t box[4], int32_t rotation, uint32_t align) {
        _GFTPobject* s = t->GFcreateObject(t, textStartObjID);
        memcpy(s->u.textStart.rcBox, box, 4 * sizeof(int32_t));
        s->u.textStart.nRotation = rotation;
        s->u.textStart.nAlign = align;
        feed(s);
    }
    void height(int32_t h, const char* face = "Arial", int32_t weight = 400) {
        _GFTPobject* a = t->GFcreateObject(t, textCharAttObjID);
        a->u.textCharAtt.lfHeight = -h;
        a->u.textCharAtt.lfWeight = weight;
        strcpy(a->u.textCharAtt.lfFaceName, face);
        feed(a);
    }
    void run(const char* s) {
        _GFTPobject* r = t->GFcreateObject(t, textStringObjID);
        const size_t n = strlen(s);
        r->u.textString.pText = static_cast<uint8_t*>(t->GFmalloc(t, int64_t(n)));
        memcpy(r->u.textString.pText, s, n);
        r->u.textString.llBytes = r->u.textString.llChars = int64_t(n);
        r->u.textString.nCharSet = 53;
        feed(r);
    }
    void simple(uint32_t id) { feed(t->GFcreateObject(t, id)); }
    // The text of each line: a text object starts one, appended text
    // continues it.
    std::vector<std::string> lines() const {
        std::vector<std::string> v;
        for (const _GFTPobject* o : out) {
            const uint8_t* p = o->objectID == textObjID         ? o->u.text.pText
                               : o->objectID == appendTextObjID ? o->u.appendText.pText
                                                                : nullptr;
            if (!p) continue;
            const int64_t n = o->objectID == textObjID ? o->u.text.llLength : o->u.appendText.llLength;
            if (o->objectID == textObjID || v.empty()) v.emplace_back();
            for (int64_t i = 0; i + 1 < n; i += 2) v.back() += char(p[i]);
        }
        return v;
    }
    // The positions of the text objects (each line's first run).
    std::vector<_GFTPpoint> lineStarts() const {
        std::vector<_GFTPpoint> v;
        for (const _GFTPobject* o : out)
            if (o->objectID == textObjID) v.push_back({o->u.text.rcBox[0], o->u.text.rcBox[1]});
        return v;
    }
    ~Frames() {
        for (_GFTPobject* o : out) t->GFdestroyObject(t, o);
    }
};

// A 4000-unit square box, em height 200 in Arial (a, b and d 0.556 em wide,
// c 0.5; lines 240 apart): "abcd" is 433.6 wide, "ab" 222.4; the block of
// two lines is 480 high (the top to the last baseline's descent of 40).
constexpr int32_t kBox[4] = {1000, 5000, 5000, 1000};

void TwoLines(Frames& f, int32_t rotation, uint32_t align) {
    f.start(kBox, rotation, align);
    f.height(200);
    f.run("abcd");
    f.simple(lineBreakObjID);
    f.run("ab");
    f.simple(textEndObjID);
}

TEST(HostTextFrames, AlignmentCodesPlaceEachLineInTheBox) {
    const int32_t firstX[3] = {1000, 2783, 4566}, secondX[3] = {1000, 2889, 4778};
    const int32_t firstBaseline[3] = {4800, 4800 - 1760, 4800 - 3520};
    for (uint32_t code = 0; code < 9; ++code) {
        SCOPED_TRACE(code);
        Frames f;
        TwoLines(f, 0, code);
        const uint32_t h = code / 3, v = code % 3;
        const auto starts = f.lineStarts();
        ASSERT_EQ(starts.size(), 2u);
        EXPECT_EQ(starts[0].x, firstX[h]);
        EXPECT_EQ(starts[1].x, secondX[h]);
        EXPECT_EQ(starts[0].y, firstBaseline[v]);
        EXPECT_EQ(starts[1].y, firstBaseline[v] - 240);
        for (const _GFTPobject* o : f.out) {
            if (o->objectID == textAttObjID) {
                EXPECT_EQ(o->u.textAtt.nEscapement, 0);
            }
        }
    }
}

// Turned frames: every line start is the unturned one turned about the
// box's centre, and the text attributes carry the turn as escapement.
TEST(HostTextFrames, RotationTurnsLinesAboutTheBoxCentre) {
    const struct {
        int32_t rotation, escapement;
    } cases[] = {{0, 0}, {900, 900}, {-300, 3300}, {1800, 1800}};
    for (const auto& c : cases) {
        for (uint32_t code : {0u, 4u, 8u}) {
            SCOPED_TRACE(c.rotation);
            SCOPED_TRACE(code);
            Frames level, turned;
            TwoLines(level, 0, code);
            TwoLines(turned, c.rotation, code);
            const auto a = level.lineStarts(), b = turned.lineStarts();
            ASSERT_EQ(a.size(), 2u);
            ASSERT_EQ(b.size(), 2u);
            const double r = c.rotation * M_PI / 1800, cx = 3000, cy = 3000;
            for (size_t i = 0; i < 2; ++i) {
                const double x = cx + (a[i].x - cx) * std::cos(r) - (a[i].y - cy) * std::sin(r);
                const double y = cy + (a[i].x - cx) * std::sin(r) + (a[i].y - cy) * std::cos(r);
                EXPECT_NEAR(b[i].x, x, 1) << "line " << i;
                EXPECT_NEAR(b[i].y, y, 1) << "line " << i;
            }
            size_t attributes = 0;
            for (const _GFTPobject* o : turned.out) {
                if (o->objectID == textAttObjID) {
                    ++attributes;
                    EXPECT_EQ(o->u.textAtt.nEscapement, c.escapement);
                }
            }
            EXPECT_EQ(attributes, 1u);
        }
    }
}

// Lines end at the frame's width by the widths of the face the text is
// drawn in: at the last blank that fits (blanks at the end are dropped),
// before a run of which nothing fits, or inside a word wider than the line.
// Em height 100: in Arial a, b and d are 55.6 wide, c 50, W 94.4, the
// blank 27.8, i 22.2; in Courier every character is 60; in Arial bold a
// is 55.6, b 61.1.
TEST(HostTextFrames, LinesWrapAtTheFrameWidth) {
    const struct {
        const char* what;
        int32_t width;
        const char* face;
        int32_t weight;
        std::vector<const char*> runs;  // "|" is a line break
        std::vector<std::string> lines;
    } cases[] = {
        {"fits", 1000, "Arial", 400, {"abc abd"}, {"abc abd"}},
        {"just fits (355.8)", 356, "Arial", 400, {"abc abd"}, {"abc abd"}},
        {"a unit short", 355, "Arial", 400, {"abc abd"}, {"abc", "abd"}},
        {"the blank that does not fit ends the line", 280, "Arial", 400, {"abcab d"}, {"abcab", "d"}},
        {"blanks at the break dropped", 200, "Arial", 400, {"abc   abd"}, {"abc", "abd"}},
        {"several lines", 300, "Arial", 400, {"ab cd ab cd ab cd"}, {"ab cd", "ab cd", "ab cd"}},
        {"a long word is cut", 200, "Arial", 400, {"abcdabcd"}, {"abc", "dab", "cd"}},
        {"at least one character a line", 10, "Arial", 400, {"WW"}, {"W", "W"}},
        {"a run that does not fit starts the next line", 300, "Arial", 400, {"abc ", "abcd"}, {"abc ", "abcd"}},
        {"a line break starts over", 300, "Arial", 400, {"abcd", "|", "ab ab ab"}, {"abcd", "ab ab", "ab"}},
        {"wider capitals", 300, "Arial", 400, {"WWW iii"}, {"WWW", "iii"}},
        {"the same text fits in a fixed face by its own widths", 420, "Courier New", 400, {"abc abc"}, {"abc abc"}},
        {"a fixed face is wider", 400, "Courier New", 400, {"abc abc"}, {"abc", "abc"}},
        {"bold is wider", 340, "Arial", 700, {"ababab"}, {"ababa", "b"}},
        {"regular fits", 340, "Arial", 400, {"ababab"}, {"ababab"}},
        {"no width: no wrapping", 0, "Arial", 400, {"abc abc abc"}, {"abc abc abc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Frames f;
        const int32_t box[4] = {1000, 5000, 1000 + c.width, 1000};
        f.start(box, 0, 0);
        f.height(100, c.face, c.weight);
        for (const char* r : c.runs) {
            if (strcmp(r, "|") == 0) f.simple(lineBreakObjID);
            else f.run(r);
        }
        f.simple(textEndObjID);
        EXPECT_EQ(f.lines(), c.lines);
        // Each line one step (1.2 em) below the one before, from the left edge.
        const auto starts = f.lineStarts();
        ASSERT_EQ(starts.size(), c.lines.size());
        for (size_t i = 0; i < starts.size(); ++i) {
            EXPECT_EQ(starts[i].x, 1000);
            EXPECT_EQ(starts[i].y, 4900 - 120 * int32_t(i));
        }
    }
}

// A face without a name is drawn in Arial, whose widths lay the lines out;
// a named face is drawn as named.
TEST(HostTextFrames, UnnamedFacesAreDrawnInArial) {
    for (const char* face : {"", "Courier New"}) {
        SCOPED_TRACE(face);
        Frames f;
        f.start(kBox, 0, 0);
        f.height(200, face);
        f.run("ab");
        f.simple(textEndObjID);
        ASSERT_FALSE(f.out.empty());
        ASSERT_EQ(f.out[0]->objectID, uint32_t(textAttObjID));
        ASSERT_NE(f.out[0]->u.textAtt.pFont, nullptr);
        EXPECT_STREQ(f.out[0]->u.textAtt.pFont->szFaceName, face[0] ? face : "Arial");
        EXPECT_EQ(f.out[0]->u.textAtt.nHeight, 200);
    }
}

// Wrapped lines take the frame's alignment each by its own width: centred,
// "abc" (161.2) and "abd" (166.8) in a 200-wide box.
TEST(HostTextFrames, WrappedLinesAreAlignedOneByOne) {
    Frames f;
    const int32_t box[4] = {1000, 5000, 1200, 1000};
    f.start(box, 0, 3);
    f.height(100);
    f.run("abc abd");
    f.simple(textEndObjID);
    const auto starts = f.lineStarts();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].x, 1019);  // 1100 - 80.6
    EXPECT_EQ(starts[1].x, 1017);  // 1100 - 83.4
}

// The frame's objects wait for its end; an object of another kind ends
// what the frame holds so far, in order; objects still held when the
// transformer goes are freed.
TEST(HostTextFrames, FramesAreHeldUntilTheyEnd) {
    {
        Frames f;
        f.start(kBox, 0, 4);
        f.height(200);
        f.run("abcd");
        EXPECT_TRUE(f.out.empty()) << "held until the frame ends";
        f.simple(rectangleObjID);
        std::vector<uint32_t> ids;
        for (const _GFTPobject* o : f.out) ids.push_back(o->objectID);
        EXPECT_EQ(ids, (std::vector<uint32_t>{textAttObjID, textObjID, rectangleObjID}));
    }
    gfhost::Host host{gfhost::HostOptions{}};
    _GFTPgfifServices* t = host.objServices();
    const int64_t blocks = host.liveBlocks(), objects = host.liveObjects();
    {
        gfhost::ObjectTransformer tr{t};
        std::vector<_GFTPobject*> out;
        _GFTPobject* s = t->GFcreateObject(t, textStartObjID);
        memcpy(s->u.textStart.rcBox, kBox, sizeof kBox);
        ASSERT_TRUE(tr.process(s, &out));
        _GFTPobject* a = t->GFcreateObject(t, textCharAttObjID);
        a->u.textCharAtt.lfHeight = -200;
        ASSERT_TRUE(tr.process(a, &out));
        EXPECT_TRUE(out.empty());
        EXPECT_GT(host.liveObjects(), objects);
    }
    EXPECT_EQ(host.liveObjects(), objects);
    EXPECT_EQ(host.liveBlocks(), blocks);
}

}  // namespace
