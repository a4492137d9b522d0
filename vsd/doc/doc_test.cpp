// The document facade and the query class on documents built in code.
#include "vsd/doc/vis_doc_ex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "vsd/testing/stream_builder.h"

namespace plancraft {
namespace {

using namespace plancraft::testing;

// Takes a length in bytes, so "Door" needs 8; an odd last byte is dropped.
std::u16string Units(const uint8_t* p, uint64_t bytes) {
    std::u16string s;
    for (uint64_t i = 0; i + 1 < bytes; i += 2) s += char16_t(p[i] | p[i + 1] << 8);
    return s;
}

// A shape with an id and the builder's defaults for everything else, which each test then changes
// as it needs.
ShapeSpec Plain(uint32_t id) {
    ShapeSpec s;
    s.id = id;
    return s;
}

TEST(CVisDocEx, LoadRefusesShortAndOversizedHeaders) {
    DocumentSpec d;
    d.pages = {PageSpec{}};
    Bytes s = BuildDocument(d);
    CVisDocEx doc;
    EXPECT_EQ(doc.Load(s.data(), uint32_t(s.size())), 1);
    EXPECT_TRUE(doc.IsUnicode());
    EXPECT_EQ(doc.IsDocValid(), 1);
    CVisDocEx shortDoc;
    EXPECT_EQ(shortDoc.Load(s.data(), 53), 0) << "shorter than the header";
    Bytes big = s;
    // Offset 28 holds the stream's stated size. One byte more than is really passed is enough for
    // Load to refuse it.
    Patch32(big, 28, uint32_t(big.size() + 1));
    CVisDocEx oversized;
    EXPECT_EQ(oversized.Load(big.data(), uint32_t(big.size())), 0);
    // A refused load leaves no table behind, and Close still reports success with nothing to
    // release.
    EXPECT_EQ(oversized.IsDocValid(), 0);
    EXPECT_EQ(oversized.Close(), 1);
    Bytes noTrailer = s;
    // Clearing this one byte of a stream that loaded above makes Load fail.
    noTrailer[34] = 0;
    CVisDocEx empty;
    EXPECT_EQ(empty.Load(noTrailer.data(), uint32_t(noTrailer.size())), 0);
}

// Covers four sources of a name. A stored name wins; a page without one is "Page-" and its id; a
// shape with a master is the master's name, a dot and its id; a shape with neither is "Sheet." and
// its id.
TEST(CVisDocEx, GeneratedAndStoredNames) {
    DocumentSpec d;
    d.firstPageId = 7;
    PageSpec p;
    p.noName = true;
    ShapeSpec named = Plain(3);
    named.name = u"Door";
    ShapeSpec fromMaster = Plain(12);
    fromMaster.master = 0;
    // Matches the id of the single shape in the master defined below.
    fromMaster.masterShape = 1;
    p.shapes = {named, fromMaster, Plain(13)};
    d.pages = {p};
    MasterSpec m;
    m.name = u"M";
    m.shapes = {Plain(1)};
    d.masters = {m};
    Bytes s = BuildDocument(d);
    CVisDocEx doc;
    ASSERT_EQ(doc.Load(s.data(), uint32_t(s.size())), 1);
    const uint32_t id = doc.GetPageID(0, 0);
    // The first page's id is 7 while its index is 0, so this shows that GetPageID turns a position
    // into an id.
    EXPECT_EQ(id, 7u);
    CVisObj* page = doc.GetPage(id, nullptr);
    ASSERT_NE(page, nullptr);
    lstr name;
    doc.GetPageName(page, name);
    // Six units of two bytes each make the 12 bytes compared here.
    EXPECT_EQ(Units(name.data(), 12), u"Page-7");
    uint8_t buf[32];
    EXPECT_EQ(doc.GetPageName(page, buf, 14), 12u) << "the name and its terminator fit exactly";
    // The call needs 12 bytes of name and 2 of terminator. At 13 it returns 0 and leaves an empty
    // string, not a shortened name.
    EXPECT_EQ(doc.GetPageName(page, buf, 13), 0u);
    EXPECT_EQ(buf[0], 0);
    doc.GetShapeName(doc.GetShape(page, 3), name);
    EXPECT_EQ(Units(name.data(), 8), u"Door");
    doc.GetShapeName(doc.GetShape(page, 12), name);
    EXPECT_EQ(Units(name.data(), 8), u"M.12");
    doc.GetShapeName(doc.GetShape(page, 13), name);
    EXPECT_EQ(Units(name.data(), 16), u"Sheet.13");
}

// Group members count as well as the group itself: 10 shapes, 1 group and 5 members give 16. 1999
// is still counted, while 2000 gives -1, and so does 1990 + 1 + 20 = 2011.
TEST(CVisDocEx, CountsPageShapesUpToTheLimit) {
    struct Case {
        int shapes;
        int groupMembers;
        int32_t count;
    } cases[] = {{1999, 0, 1999}, {2000, 0, -1}, {10, 5, 16}, {1990, 20, -1}};
    for (const Case& c : cases) {
        DocumentSpec d;
        PageSpec p;
        for (int i = 0; i < c.shapes; ++i) p.shapes.push_back(Plain(uint32_t(i + 1)));
        if (c.groupMembers) {
            ShapeSpec g = Plain(uint32_t(c.shapes + 1));
            g.type = 71;
            // Member ids start at 50000 to stay clear of the page's own ids, which start at 1.
            for (int k = 0; k < c.groupMembers; ++k) g.members.push_back(Plain(uint32_t(50000 + k)));
            p.shapes.push_back(g);
        }
        d.pages = {p};
        Bytes s = BuildDocument(d);
        CVisDocEx doc;
        ASSERT_EQ(doc.Load(s.data(), uint32_t(s.size())), 1);
        EXPECT_EQ(doc.CountPageShapes(doc.GetPage(doc.GetPageID(0, 0), nullptr)), c.count) << c.shapes;
    }
}

TEST(CVisDocEx, DatesPositionsTypesAndText) {
    // Fixes the time zone so that the expected hour does not depend on the machine. tzset makes
    // the C library read the new value, which then holds for the rest of the process.
    setenv("TZ", "UTC", 1);
    tzset();
    DocumentSpec d;
    // Day 25569 is 1 January 1970 counted from 30 December 1899, and .5 is noon, so 12 less 4
    // gives the hour 8 expected below.
    d.created = 25569.5;
    PageSpec p;
    ShapeSpec s = Plain(1);
    s.pinX = 3, s.pinY = 4, s.width = 2, s.height = 1, s.locPinX = 1, s.locPinY = 0.5, s.angle = 0.5;
    s.flipX = 1;
    s.text = u"abc";
    ShapeSpec guide = Plain(2);
    guide.type = 77;
    p.shapes = {s, guide};
    d.pages = {p};
    Bytes bytes = BuildDocument(d);
    CVisDocEx doc;
    ASSERT_EQ(doc.Load(bytes.data(), uint32_t(bytes.size())), 1);
    struct tm t = doc.GetDocDateTime(kDateCreated);
    EXPECT_EQ(t.tm_year, 70);
    EXPECT_EQ(t.tm_hour, 8) << "the day value less 4 hours";
    // A date selector outside the enum gives a tm whose year is 0.
    EXPECT_EQ(doc.GetDocDateTime(eDocDateTime(9)).tm_year, 0);

    CVisObj* page = doc.GetPage(doc.GetPageID(0, 0), nullptr);
    CVisObj* shape = doc.GetShape(page, 1);
    tagPOSSIZE pos{};
    ASSERT_EQ(doc.GetShapePosSize(shape, 0, &pos), 1);
    // The position is the pin less the local pin: 3 - 1 = 2 across and 4 - 0.5 = 3.5 up. The angle
    // does not enter into it.
    EXPECT_DOUBLE_EQ(pos.x, 2);
    EXPECT_DOUBLE_EQ(pos.y, 3.5);
    EXPECT_DOUBLE_EQ(pos.width, 2);
    EXPECT_DOUBLE_EQ(pos.angle, 0.5);
    EXPECT_EQ(pos.flipX, 1);
    EXPECT_EQ(doc.GetShapeTextPosSize(shape, 0, &pos), 0) << "no text transform";
    EXPECT_EQ(doc.GetType(shape), kVisShape);
    EXPECT_EQ(doc.GetType(doc.GetShape(page, 2)), kVisGuide);
    // The object GetPage returns is not the page sheet, so its type is kVisOther.
    EXPECT_EQ(doc.GetType(page), kVisOther);
    EXPECT_EQ(doc.GetID(shape), 1u);

    unsigned long flags = 0;
    uint8_t buf[16];
    EXPECT_EQ(doc.GetShapeTextBytes(shape, &flags, buf, sizeof buf), 6u);
    EXPECT_EQ(Units(buf, 6), u"abc");
    // Unlike the name calls, which return 0 for a short buffer, this returns the size needed, so a
    // caller can allocate and ask again.
    EXPECT_EQ(doc.GetShapeTextBytes(shape, &flags, buf, 4), 6u) << "too small: the size alone";
    EXPECT_EQ(flags & 1, 1u);

    // Filled with nonzero bytes so that the clearing can be seen.
    uint8_t tip[8] = {9, 9, 9};
    EXPECT_EQ(doc.GetScreenTip(shape, tip, sizeof tip), 0u);
    EXPECT_EQ(tip[0] | tip[1], 0) << "string methods clear the buffer first";
    EXPECT_EQ(doc.Close(), 1);
    EXPECT_EQ(doc.IsDocValid(), 0);
}

}  // namespace
}  // namespace plancraft
