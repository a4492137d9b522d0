// A drawing's comments through the plug-in: the comments page that follows
// a drawing page (each comment's name, its text after a tab, its author and
// date) and the callouts drawn on the page itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "vsd/testing/plugin_session.h"
#include "vsd/testing/stream_builder.h"

namespace plancraft {
namespace {

using namespace plancraft::testing;

// A comment of a page: position, user, number, date (a day value) and text.
ChunkSpec Note(uint32_t id, double x, double y, uint32_t user, uint16_t number, double day,
               const std::u16string& text) {
    Bytes d(61, 0);
    Bytes v;
    PutF64(v, x);
    std::copy(v.begin(), v.end(), d.begin() + 1);
    v.clear();
    PutF64(v, y);
    std::copy(v.begin(), v.end(), d.begin() + 10);
    Patch32(d, 18, user);
    d[22] = uint8_t(number), d[23] = uint8_t(number >> 8);
    d[24] = 0x28;
    v.clear();
    PutF64(v, day);
    std::copy(v.begin(), v.end(), d.begin() + 25);
    Patch32(d, 33, 0xFFFFFFFD);
    const Bytes cell = CellFormula(2, 5, 0x69, CellTextValue(text));
    d.insert(d.end(), cell.begin(), cell.end());
    return MakeChunk(198, id, 2, d, 0);
}

DocumentSpec Commented() {
    DocumentSpec d;
    PageSpec p;
    p.name = u"P";
    ShapeSpec s;
    s.pinX = 2, s.pinY = 2;
    s.geometry = {{{138, {0, 0}}, {139, {1, 0}}}};
    p.shapes = {s};
    ChunkSpec notes;
    notes.type = 117;
    notes.id = 41;
    notes.level = 1;
    notes.list = 2;
    notes.data = Bytes(28, 0);
    Patch32(notes.data, 20, 2);
    // 25569.5 is 1 January 1970 (08:00 by the date constant's offset);
    // 25600 is 1 February 1970.
    p.sheetExtra = {notes, Note(0, 1.5, 3, 0, 1, 25569.5, u"Check the beam"),
                    Note(1, 4, 5, 1, 2, 25600.25, u"Moved left")};
    d.pages = {p};
    d.users = {{u"Ada Lovelace", u"AL"}, {u"Charles Babbage", u"CB"}};
    return d;
}

std::vector<std::u16string> Runs(const std::vector<DrawnObject>& objs) {
    std::vector<std::u16string> runs;
    for (const DrawnObject& o : objs)
        if (o.id == textStringObjID) runs.push_back(o.text);
    return runs;
}

TEST(VsdComments, CommentsPageListsNameTextAuthorAndDate) {
    PluginSession s(0x100);
    ASSERT_TRUE(s.OpenStream(BuildDocument(Commented())));
    ASSERT_EQ(s.profile.nPages, 2);
    ASSERT_EQ(s.handle->fpGotoPage(s.handle, 2), 1);
    const auto objs = s.Drain();
    const auto runs = Runs(objs);
    auto at = [&](const std::u16string& r) { return std::find(runs.begin(), runs.end(), r) - runs.begin(); };
    for (const char16_t* r : {u"Page 1 Comments", u"AL1", u"Check the beam", u"Ada Lovelace", u"CB2", u"Moved left",
                              u"Charles Babbage"})
        EXPECT_LT(size_t(at(r)), runs.size()) << std::string(r, r + std::char_traits<char16_t>::length(r));
    // Each comment: its name, a tab, its text, then its author and date.
    EXPECT_LT(at(u"AL1"), at(u"Check the beam"));
    EXPECT_LT(at(u"Check the beam"), at(u"Ada Lovelace"));
    EXPECT_LT(at(u"Ada Lovelace"), at(u"CB2"));
    const size_t date = size_t(at(u"Ada Lovelace")) + 1;
    ASSERT_LT(date, runs.size());
    EXPECT_EQ(runs[date], u",  1/ 1/1970");
    const size_t second = size_t(at(u"Charles Babbage")) + 1;
    ASSERT_LT(second, runs.size());
    EXPECT_EQ(runs[second], u",  2/ 1/1970");
    const auto tabs = std::count_if(objs.begin(), objs.end(), [](const DrawnObject& o) { return o.id == tabObjID; });
    EXPECT_EQ(tabs, 2) << "one tab before each comment's text";
}

// With comments pages and unfiltered layers, each comment is also drawn on
// its page as a callout holding the comment's name.
TEST(VsdComments, CalloutsOnThePageCarryTheCommentNames) {
    for (uint32_t flags : {0x100u, 0x110u}) {
        SCOPED_TRACE(flags);
        PluginSession s(flags);
        ASSERT_TRUE(s.OpenStream(BuildDocument(Commented())));
        // The drawing page: the objects before its page end.
        auto objs = s.Drain();
        objs.erase(std::find_if(objs.begin(), objs.end(), [](const DrawnObject& o) { return o.id == nxtPageObjID; }),
                   objs.end());
        const auto runs = Runs(objs);
        const bool callouts = flags == 0x110;
        EXPECT_EQ(std::count(runs.begin(), runs.end(), u"AL1"), callouts ? 1 : 0);
        EXPECT_EQ(std::count(runs.begin(), runs.end(), u"CB2"), callouts ? 1 : 0);
    }
}

}  // namespace
}  // namespace plancraft
