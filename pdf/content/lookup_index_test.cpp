// Resource names and cached forms found through their hash index: the same
// entry a scan finds, for tables large enough to be indexed, and the bound
// on the names one table keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/content/content_fixture.h"

using namespace contenttest;

namespace {

std::vector<Recorded> Polylines(const std::vector<Recorded>& objs) {
    std::vector<Recorded> out;
    for (auto& o : objs)
        if (o.id == polylineObjID) out.push_back(o);
    return out;
}

// A form stroking one line from (x, 0) to (x, 1).
std::pair<int, std::pair<std::string, std::string>> LineForm(int num, int x) {
    return {num, {"/Type /XObject /Subtype /Form /BBox [0 0 1000 1000]",
                  std::to_string(x) + " 0 m " + std::to_string(x) + " 1 l S"}};
}

TEST(LookupIndex, ManyNamesFindTheirOwnForm) {
    // 60 names, each its own form at its own x; drawn out of order, twice.
    Page p;
    std::string names;
    for (int i = 0; i < 60; ++i) {
        names += "/F" + std::to_string(i) + " " + std::to_string(100 + i) + " 0 R ";
        p.streamObjects.push_back(LineForm(100 + i, i));
    }
    p.resources = "<< /XObject << " + names + ">> >>";
    std::vector<int> order;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 60; ++i) order.push_back((i * 37 + round) % 60);
    for (int i : order) p.content += "/F" + std::to_string(i) + " Do\n";
    auto lines = Polylines(ContentOf(p));
    ASSERT_EQ(lines.size(), order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        ASSERT_FALSE(lines[k].pts.empty());
        EXPECT_EQ(lines[k].pts[0].x, order[k] * 1000) << "Do number " << k;
    }
}

TEST(LookupIndex, RepeatedNameTakesTheFirstEntry) {
    // /Dup is named twice among more names than a scan covers.
    Page p;
    std::string names;
    for (int i = 0; i < 40; ++i) names += "/N" + std::to_string(i) + " 100 0 R ";
    names += "/Dup 101 0 R /Dup 102 0 R";
    p.resources = "<< /XObject << " + names + " >> >>";
    p.streamObjects = {LineForm(100, 1), LineForm(101, 2), LineForm(102, 3)};
    p.content = "/Dup Do /N39 Do /Missing Do /N0 Do";
    auto lines = Polylines(ContentOf(p));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].pts[0].x, 2000);
    EXPECT_EQ(lines[1].pts[0].x, 1000);
    EXPECT_EQ(lines[2].pts[0].x, 1000);
}

TEST(LookupIndex, NamesBeyondTheTableBoundAreNotReadAndThePageGoesOn) {
    // 70,000 names: the first 65,536 are kept, the rest are not found; the
    // page is interpreted to its end.
    Page p;
    std::string names;
    names.reserve(70000 * 16);
    for (int i = 0; i < 70000; ++i) names += "/N" + std::to_string(i) + " 100 0 R ";
    p.resources = "<< /XObject << " + names + ">> >>";
    p.streamObjects = {LineForm(100, 7)};
    p.content = "/N69999 Do /N65535 Do /N65536 Do 0 0 m 1 1 l S";
    auto objs = ContentOf(p);
    ASSERT_FALSE(objs.empty());
    auto lines = Polylines(objs);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].pts[0].x, 7000);  // /N65535, the last name kept
    EXPECT_EQ(lines[1].pts[0].x, 0);     // the page's own line
}

}  // namespace
