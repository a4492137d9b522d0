// The reader protocol of the plug-in, loaded by file name, on notebooks
// written in code.
#include <gtest/gtest.h>


#include "one/testing/fixtures.h"
#include "one/testing/notebook_writer.h"
#include "one/testing/plugin_session.h"
#include "one/store/file_header.h"
#include "one/util/status.h"

namespace {

using namespace jotbinder;
using namespace jotbinder::testing;

std::vector<uint32_t> ids(const std::vector<Drawn>& page) {
    std::vector<uint32_t> r;
    for (const Drawn& d : page) r.push_back(d.id);
    return r;
}

std::vector<std::string> runs(const std::vector<Drawn>& page) {
    std::vector<std::string> r;
    for (const Drawn& d : page)
        if (d.id == textStringObjID) r.push_back(d.text);
    return r;
}

// n pages holding one paragraph each: "A", "B", ...
std::vector<PageSpec> letterPages(int n) {
    std::vector<PageSpec> pages(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        OutlineSpec o;
        o.paragraphs = {std::u16string(1, char16_t(u'A' + i))};
        pages[size_t(i)].outlines = {o};
    }
    return pages;
}

class OneReader : public ::testing::Test {
protected:
    void SetUp() override {
        if (!plugin_.loaded()) GTEST_SKIP() << "jotbinder not built: " << plugin_.error();
        profile_ = plugin_.host().makeProfile(0);
    }
    void TearDown() override {
        if (!plugin_.loaded()) return;
        plugin_.shutDown(handle_);
        handle_ = nullptr;
        EXPECT_EQ(plugin_.host().liveObjects(), 0);
    }
    void* start(const Bytes& file) {
        plugin_.shutDown(handle_);
        handle_ = plugin_.start(file, &profile_, &error_);
        return handle_;
    }
    OnePlugin plugin_;
    _GFTPprofile profile_{};
    void* handle_ = nullptr;
    uint32_t error_ = 0;
};

TEST_F(OneReader, ThreePagesInOrderEachEndedByANextPageObject) {
    std::vector<PageSpec> pages(3);
    for (int i = 0; i < 3; ++i) {
        OutlineSpec o;
        o.paragraphs = {u"page " + std::u16string(1, char16_t(u'1' + i))};
        pages[size_t(i)].outlines = {o};
    }
    ASSERT_NE(start(NotebookFixture(pages)), nullptr);
    EXPECT_EQ(error_, 0u);
    EXPECT_EQ(profile_.nPages, 3);
    EXPECT_EQ(profile_.nFormatID, 62u);
    auto* header = static_cast<SourceHandle*>(handle_);
    EXPECT_EQ(header->nSignature, 4580u);
    EXPECT_EQ(header->pProfile, &profile_);
    auto drawn = plugin_.drain(handle_);
    ASSERT_EQ(drawn.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(runs(drawn[size_t(i)]), std::vector<std::string>{"page " + std::to_string(i + 1)});
    // Nothing follows the last page: no end object.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(header->fpGetObject(handle_), nullptr);
}

TEST_F(OneReader, PageSizeFrameAndObjectOrder) {
    PageSpec page;
    page.title = {u"Title one", u"Title two"};
    OutlineSpec o;
    o.paragraphs = {u"body"};
    page.outlines = {o};
    ASSERT_NE(start(NotebookFixture({page})), nullptr);
    EXPECT_EQ(profile_.rcPage[2], 816);
    EXPECT_EQ(profile_.rcPage[3], 1056);
    EXPECT_DOUBLE_EQ(profile_.dPageWidth, 8.5);
    EXPECT_DOUBLE_EQ(profile_.dPageHeight, 11.0);
    EXPECT_EQ(profile_.nCharSet, 0u);
    auto drawn = plugin_.drain(handle_);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(ids(drawn[0]), (std::vector<uint32_t>{38, 40, 41, 46, 41, 46, 48, 38, 40, 41, 46, 48}));
    const Drawn& title = drawn[0][0];
    EXPECT_EQ(title.box[0], 0);
    EXPECT_EQ(title.box[1], 1056);
    EXPECT_EQ(title.box[2], 816);
    EXPECT_EQ(title.frameKind, 12u);
    EXPECT_EQ(drawn[0][1].fontHeight, -16) << "a 12-point em height at 96 units an inch";
    const Drawn& outline = drawn[0][7];
    EXPECT_EQ(outline.box[0], 96);
    EXPECT_EQ(outline.box[1], 912);
    EXPECT_EQ(outline.box[3], 0);
    EXPECT_EQ(drawn[0][2].text, "Title one");
    EXPECT_EQ(drawn[0][2].charset, 51u);
    EXPECT_EQ(drawn[0][2].chars, 9);
    EXPECT_EQ(drawn[0][2].bytes, 18);
}

TEST_F(OneReader, OutlinesWidenThePageAndTablesUseTabs) {
    PageSpec page;
    OutlineSpec wide;
    wide.x = 14;
    wide.width = 6;
    wide.paragraphs = {u"x"};
    OutlineSpec t;
    t.tables = {TableSpec{{{u"a", u"b"}, {u"c", u"d"}}}};
    page.outlines = {wide, t};
    ASSERT_NE(start(NotebookFixture({page})), nullptr);
    EXPECT_EQ(profile_.rcPage[2], 20 * 48);
    auto drawn = plugin_.drain(handle_);
    ASSERT_EQ(drawn.size(), 1u);
    std::vector<uint32_t> got = ids(drawn[0]);
    std::vector<uint32_t> table(got.begin() + 5, got.end());
    EXPECT_EQ(table, (std::vector<uint32_t>{38, 40, 41, 45, 41, 45, 46, 41, 45, 41, 45, 46, 48}));
}

// An empty paragraph (no text, or a terminator alone) keeps its separator:
// the empty line stays, and the cells after an empty cell stay in their
// columns.
TEST_F(OneReader, EmptyParagraphsAndCellsKeepTheirSeparators) {
    PageSpec page;
    OutlineSpec o;
    o.paragraphs = {u"x", u"", std::u16string(1, u'\0'), u"y"};
    o.tables = {TableSpec{{{u"a", u"", u"c"}, {u"", u"e", u""}}}};
    page.outlines = {o};
    ASSERT_NE(start(NotebookFixture({page})), nullptr);
    auto drawn = plugin_.drain(handle_);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(ids(drawn[0]), (std::vector<uint32_t>{38, 40, 41, 46, 46, 46, 41, 46,  // paragraphs
                                                    41, 45, 45, 41, 45, 46,        // a, (empty), c
                                                    45, 41, 45, 45, 46,            // (empty), e, (empty)
                                                    48}));
    EXPECT_EQ(runs(drawn[0]), (std::vector<std::string>{"x", "y", "a", "c", "e"}));
}

// A cell that holds a picture alone gives no text, but its tab: the cells
// after it stay in their columns.
TEST_F(OneReader, ACellWithoutAParagraphKeepsItsColumn) {
    PageSpec page;
    OutlineSpec o;
    o.tables = {TableSpec{{{u"a", u"picture", u"c"}, {u"picture", u"e", u"f"}}, {{0, 1}, {1, 0}}}};
    page.outlines = {o};
    ASSERT_NE(start(NotebookFixture({page})), nullptr);
    auto drawn = plugin_.drain(handle_);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(ids(drawn[0]), (std::vector<uint32_t>{38, 40, 41, 45, 45, 41, 45, 46, 45, 41, 45, 41, 45, 46, 48}));
    EXPECT_EQ(runs(drawn[0]), (std::vector<std::string>{"a", "c", "e", "f"}));
}

TEST_F(OneReader, EmptyNotebookGivesOneNextPageObject) {
    ASSERT_NE(start(NotebookFixture({})), nullptr);
    EXPECT_EQ(profile_.nPages, 0);
    EXPECT_EQ(profile_.rcPage[2], 0);
    EXPECT_EQ(profile_.dPageWidth, 0.0);
    auto* header = static_cast<SourceHandle*>(handle_);
    _GFTPobject* o = header->fpGetObject(handle_);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->objectID, uint32_t(nxtPageObjID));
    plugin_.host().objServices()->GFdestroyObject(plugin_.host().objServices(), o);
    EXPECT_EQ(header->fpGetObject(handle_), nullptr);
    EXPECT_EQ(header->fpGetObject(handle_), nullptr);
}

TEST_F(OneReader, GotoPageAndTheOperationsThatOfferNothing) {
    ASSERT_NE(start(NotebookFixture(letterPages(3))), nullptr);
    auto* header = static_cast<SourceHandle*>(handle_);
    EXPECT_EQ(header->fpGotoPage(handle_, 2), 1);
    auto fromTwo = plugin_.drain(handle_);
    ASSERT_EQ(fromTwo.size(), 2u);
    EXPECT_EQ(runs(fromTwo[0]), std::vector<std::string>{"B"});
    EXPECT_EQ(runs(fromTwo[1]), std::vector<std::string>{"C"});
    // -1 restarts at page 1, whose objects were never handed out; pages 2 and
    // 3 are not handed out again.
    EXPECT_EQ(header->fpGotoPage(handle_, -1), 1);
    auto again = plugin_.drain(handle_);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(runs(again[0]), std::vector<std::string>{"A"});
    // Page 0 has no object: the reader steps on.
    EXPECT_EQ(header->fpGotoPage(handle_, 0), 1);
    EXPECT_EQ(header->fpGetObject(handle_), nullptr);
    EXPECT_EQ(header->fpGotoPage(nullptr, 1), 0);
    EXPECT_EQ(header->fpGotoPage(handle_, 99), 1);
    using Names = int (*)(void*, int32_t*, unsigned char***);
    using Summary = int (*)(void*, void*, int32_t);
    int32_t count = 77;
    unsigned char** names = reinterpret_cast<unsigned char**>(&count);
    EXPECT_NE(header->fpGetPageNames, nullptr);
    EXPECT_EQ(reinterpret_cast<Names>(plugin_.symbol("getPageNamesONE"))(handle_, &count, &names), 0);
    EXPECT_EQ(count, 77);
    EXPECT_EQ(reinterpret_cast<Summary>(plugin_.symbol("getSummaryInfoExONE"))(handle_, nullptr, 1), 1);
    EXPECT_EQ(reinterpret_cast<Summary>(plugin_.symbol("getSummaryInfoExONE"))(handle_, nullptr, 0), 0);
}

// Any page number is accepted; far outside the document every call gives no
// object, and the page index neither wraps nor leaves the document unusable.
TEST_F(OneReader, ExtremePageNumbersGiveNoObjectAndDoNotWrap) {
    ASSERT_NE(start(NotebookFixture(letterPages(2))), nullptr);
    auto* header = static_cast<SourceHandle*>(handle_);
    const int32_t rows[] = {INT32_MAX, INT32_MAX - 1, 3, INT32_MIN, INT32_MIN + 1};
    for (int32_t page : rows) {
        SCOPED_TRACE(page);
        EXPECT_EQ(header->fpGotoPage(handle_, page), 1);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(header->fpGetObject(handle_), nullptr);
    }
    // Page 2 is still whole after all of that, and the document ends after it.
    EXPECT_EQ(header->fpGotoPage(handle_, 2), 1);
    auto drawn = plugin_.drain(handle_);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(runs(drawn[0]), std::vector<std::string>{"B"});
}

TEST_F(OneReader, TableOfContentsListsEntriesDepthFirst) {
    ASSERT_NE(start(TocFixture({TocEntry{u"A", {TocEntry{u"A1", {}}}}, TocEntry{u"B", {}}})), nullptr);
    EXPECT_EQ(profile_.nPages, 1);
    EXPECT_EQ(profile_.rcPage[2], 0);
    auto drawn = plugin_.drain(handle_);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(ids(drawn[0]), (std::vector<uint32_t>{41, 46, 41, 46, 41, 46}));
    EXPECT_EQ(runs(drawn[0]), (std::vector<std::string>{"A", "A1", "B"}));

    // Entries without a name, or named by a terminator alone, list nothing;
    // their sub-entries are still listed.
    ASSERT_NE(start(TocFixture({TocEntry{u"", {TocEntry{u"C", {}}}}, TocEntry{std::u16string(1, u'\0'), {}},
                                TocEntry{u"D", {}}})),
              nullptr);
    drawn = plugin_.drain(handle_);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(ids(drawn[0]), (std::vector<uint32_t>{41, 46, 41, 46}));
    EXPECT_EQ(runs(drawn[0]), (std::vector<std::string>{"C", "D"}));
}

TEST_F(OneReader, StartFailuresSetTheErrorWord) {
    Bytes other(300, 0);
    other[0] = 1;
    other[172] = 1;
    EXPECT_EQ(start(other), nullptr);
    EXPECT_EQ(error_, kMalformed);
    Bytes zeroRoot(300, 0);
    std::copy(kSectionFileType, kSectionFileType + 16, zeroRoot.begin());
    EXPECT_EQ(start(zeroRoot), nullptr);
    EXPECT_EQ(error_, kUnsupported);
    EXPECT_EQ(start(Bytes(100, 0)), nullptr);
    EXPECT_EQ(error_, kMalformed);
    EXPECT_EQ(plugin_.startSrcONE(nullptr, &profile_), nullptr);
    EXPECT_EQ(plugin_.startSrcONE(plugin_.input(), nullptr), nullptr);
    EXPECT_EQ(start(FragmentLoopFixture()), nullptr);
    EXPECT_EQ(error_, kMalformed);
}

// Page trees that are not trees: a cycle is walked once along each path and
// a child listed twice at every level is cut off by the notebook's node
// budget, both in bounded time and memory.
TEST_F(OneReader, CyclesAndFanOutInThePageTreeAreBounded) {
    ASSERT_NE(start(TocCycleFixture()), nullptr);
    auto drawn = plugin_.drain(handle_);
    ASSERT_EQ(drawn.size(), 1u);
    // An entry's name is listed for every entry that lists it; an entry already
    // on the path (the root, A itself, B's A) is not walked again.
    EXPECT_EQ(runs(drawn[0]), (std::vector<std::string>{"A", "root", "A", "B", "A", "B"}));

    // 2^60 paths: only the budget ends the walk (a sanitizer build takes
    // seconds here, an unbounded walk would never end).
    ASSERT_NE(start(TocFanOutFixture(60)), nullptr);
    drawn = plugin_.drain(handle_, 10000000);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_GT(runs(drawn[0]).size(), 1000u);
    // The budget counts the entries walked; once it is spent, the entries
    // still on the path list their two children's names without walking them.
    EXPECT_LE(runs(drawn[0]).size(), 200000u + 2 * 60);

    // Twelve revisions, each a page with such a tree, share the one budget:
    // together they list no more than one page alone (each page's root still
    // names its two children), instead of twelve times its objects.
    ASSERT_NE(start(TocFanOutFixture(60, 12)), nullptr);
    EXPECT_EQ(profile_.nPages, 12);
    drawn = plugin_.drain(handle_, 10000000);
    ASSERT_EQ(drawn.size(), 12u);
    size_t total = 0;
    for (const auto& page : drawn) total += runs(page).size();
    EXPECT_GT(total, 1000u);
    EXPECT_LE(total, 200000u + 12 * 2 * 60);
}

// A revision that depends on itself, or two that depend on each other, is
// never merged into itself: such revisions find no parent, stay unused and
// give no page (the document is one next-page object).
TEST_F(OneReader, RevisionsDependingOnThemselvesGiveNoPage) {
    for (bool mutual : {false, true}) {
        SCOPED_TRACE(mutual ? "mutual" : "self");
        ASSERT_NE(start(TocSelfDependentFixture(mutual)), nullptr);
        EXPECT_EQ(error_, kOk);
        EXPECT_EQ(profile_.nPages, 0);
        auto drawn = plugin_.drain(handle_);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_TRUE(drawn[0].empty());
    }
}

// How revisions resolve: a dependent revision is merged into its parent
// wherever the parent is listed; one whose parent is missing is never used;
// of independent revisions sharing their metadata GUID only the last stays.
TEST_F(OneReader, RevisionsResolveIntoTheSurvivingPages) {
    struct Case {
        const char* name;
        std::vector<TocRevision> revisions;
        std::vector<std::vector<std::string>> pages;
    };
    // rid, parent, metadata GUID, entry declared at n, root, the n the root lists.
    const TocRevision dependentFirst{2, 3, 0, u"merged", 5, false, {}};
    const TocRevision parent{3, 0, 0, u"", 1, true, {5}};
    const TocRevision orphan{2, 9, 0, u"orphan", 1, true, {1}};
    const TocRevision kept{3, 0, 0, u"kept", 1, true, {1}};
    const TocRevision first{1, 0, 7, u"first", 1, true, {1}};
    const TocRevision second{2, 0, 7, u"second", 1, true, {1}};
    const TocRevision other{2, 0, 8, u"second", 1, true, {1}};
    const Case cases[] = {
        // The parent alone lists an entry that only the dependent declares.
        {"parent alone", {parent}, {{}}},
        {"dependent listed before its parent", {dependentFirst, parent}, {{"merged"}}},
        {"dependent after its parent", {parent, dependentFirst}, {{"merged"}}},
        {"parent missing", {orphan, kept}, {{"kept"}}},
        {"same metadata GUID", {first, second}, {{"second"}}},
        {"different metadata GUIDs", {first, other}, {{"first"}, {"second"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(start(TocRevisionsFixture(c.revisions)), nullptr);
        EXPECT_EQ(error_, kOk);
        EXPECT_EQ(profile_.nPages, int32_t(c.pages.size()));
        auto drawn = plugin_.drain(handle_);
        ASSERT_EQ(drawn.size(), c.pages.size());
        for (size_t i = 0; i < drawn.size(); ++i) EXPECT_EQ(runs(drawn[i]), c.pages[i]) << "page " << i + 1;
    }
}

}  // namespace
