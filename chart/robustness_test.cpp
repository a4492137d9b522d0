// Chart records as documents give them: any counts, units, overlap, gap and
// label skip. Each case lays out and drains without a crash, a hang or a
// number that is not one reaching an integer (the sanitizer build checks).
#include <gtest/gtest.h>

#include <string>

#include "chart/testing/plot_fixture.h"

namespace {

using charttest::engine;
using charttest::Obj;
using charttest::Plot;


void drainsClean(const std::string& spec) {
    int64_t objects = engine().host().liveObjects();
    {
        Plot p(engine(), spec);
        std::vector<Obj> all = p.drain();
        EXPECT_LT(all.size(), 5000000u) << spec;
    }
    EXPECT_EQ(engine().host().liveObjects(), objects) << spec;
}

TEST(BadInput, ZeroAndNegativeDenominators) {
    const char* cases[] = {
        "bars -100 0 0 0\nseries 2 1 - 1 2\nseries 0 1 - 3 4",  // clustered: P / ((N-1)o + n + g) = P / 0
        "group bar 1\nbars -200 0 0 0\nseries 2 1 - 1 2\nseries 2 3 - 3 4",  // stacked beside axis 3
        "type 4\nbars 0 -100 0 0\nseries 2 1 - 1 2",    // 3-D: P / (1 + g) at a gap of -100
        "type 4\nbars -100 50 0 0\nseries 2 1 - 1 2",   // 3-D: S / (1 + o) at an overlap of -100
        "type 4\nbars -100 -100 0 1\nseries 2 1 - 1 2\nseries 2 1 - 3 4",
        "type 3\nbars -100 -100 0 0\nseries 2 1 - 1 2\nseries 2 1 - 3 4",
        "type 8\nbars -25 0 0 0\nseries 9 1 - 1\nseries 8 1 - 3\nseries 10 1 - 2\nseries 11 1 - 2\nseries 12 3 - 5",
        "series 4 1 - 1 2\nseries 5 1 - 1 2\nseries 6 1 - 0 0",   // no positive bubble
        "group bar 1\nbars 0 0 4 0\nseries 2 1 - 0 0\nseries 2 1 - 0 0",  // a flat stack of pyramids
        "group bar 2\nbars 0 0 2 0\nseries 2 1 - 0 0\nseries 2 1 - 0 0",
        "view 0 0 10 10\nseries 2 1 - 1 2\naxis 1 title A long title",   // no room left after the margins
        "view 0 0 0 0\nseries 2 1 - 1 2",
        "view 0 0 -5000 -5000\nseries 1 1 - 1 2",
        "series 2 1 -",                                  // no categories
        "category A\nseries 4 1 -\nseries 5 1 -",
    };
    for (const char* spec : cases) drainsClean(spec);
}

TEST(BadInput, NumbersThatAreNotNumbers) {
    const char* cases[] = {
        "series 2 1 - nan inf -inf 5",
        "series 1 1 - nan 1 -inf",
        "series 0 1 - inf inf",
        "group bar 2\nseries 2 1 - nan 2\nseries 2 1 - inf 3",
        "series 2 1 - 1e308 -1e308",
        "series 2 1 - 5\naxis 1 min nan max inf",
        "series 2 1 - 5\naxis 1 major nan minor inf",
        "series 2 1 - 5\naxis 1 major -3 minor -1",
        "series 2 1 - 5\naxis 1 cross nan",
        "series 4 1 - nan 1\nseries 5 1 - 1 inf",
        "series 2 1 - 1 2\naxis 1 scale 1 min 0 max 1e300",
        "type 10\nseries 0 1 - nan 5 1e300",
        "series 2 1 - 1e-300 2e-300",
        "type 4\nangles 2147483647 -2147483648 -2147483648\nseries 2 1 - 1 2",
    };
    for (const char* spec : cases) drainsClean(spec);
}

TEST(BadInput, CountsAndSkips) {
    const char* cases[] = {
        "series 2 1 - 1 2 3\naxis 0 skip -2147483648\naxis 1 skip 2147483647",
        "series 2 1 - 1 2 3\naxis 0 skip -5",
        "series 2 1 - 3 47\naxis 1 major 1e-12 grid 1 1 ticks 3 3",
        "series 2 9 - 1 2",           // a value axis that does not exist
        "series 99 1 - 1 2",          // a kind that joins no list
        "axiscount 2147483647\nseries 2 3 - 1 2",
        "series 4 1 - 1\nseries 4 1 - 1\nseries 4 1 - 1\nseries 4 1 - 1\nseries 4 1 - 1\nseries 5 1 - 1",
        "bars 2147483647 2147483647 1 1\nseries 2 1 - 1 2\nseries 2 1 - 1 2",
        "type 3\nbars -2147483648 2147483647 0 0\nseries 2 1 - 1 2",
    };
    for (const char* spec : cases) drainsClean(spec);
}

// Labels are numbered from the data index: a skip below -1 gives no labels
// (and no negative data indexes).
TEST(BadInput, NegativeSkipGivesNoLabels) {
    Plot p(engine(), "series 2 1 - 1 2 3\naxis 0 skip -9");
    size_t texts = 0;
    for (const Obj& o : p.plotList()) texts += o.id == textStringObjID && !o.text.empty() && o.text[0] != '-';
    Plot none(engine(), "series 2 1 - 1 2 3\naxis 0 skip -1");
    size_t noneTexts = 0;
    for (const Obj& o : none.plotList()) noneTexts += o.id == textStringObjID;
    EXPECT_EQ(texts, noneTexts);
}

// A second define-view with more series than the first reuses no array that
// is too small.
TEST(BadInput, SecondDefineViewWithMoreSeries) {
    Plot p(engine(), "series 4 1 - 1 2\nseries 5 1 - 1 2\nseries 4 1 - 1 2\nseries 5 1 - 1 2\nseries 4 1 - 1 2\n"
                     "series 4 1 - 1 2\nseries 4 1 - 1 2\nseries 5 1 - 1 2", false);
    GraphChartRecord* c = p.chart();
    int32_t all = c->seriesCount;
    c->seriesCount = 2;
    p.define();
    c->seriesCount = all;
    p.define();
    EXPECT_EQ(p.get()->xCount, 5);
    EXPECT_EQ(p.get()->yCount, 3);
    p.drain();
}

TEST(Process, EndObjectsBeforeAndAfter) {
    Plot p(engine(), "series 2 1 - 1 2", false);
    _GFTPgfifServices* t = engine().host().objServices();
    // Before the view is defined: end objects only, and the series are never drawn.
    _GFTPobject* a = p.get()->fpProcess(p.get());
    _GFTPobject* b = p.get()->fpProcess(p.get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->objectID, uint32_t(theEndObjID));
    EXPECT_NE(a, b);
    t->GFdestroyObject(t, a);
    t->GFdestroyObject(t, b);
    EXPECT_EQ(p.get()->plotted, 0u);
    p.define();
    EXPECT_FALSE(p.drain().empty());
    // Drained: every call a new end object.
    a = p.get()->fpProcess(p.get());
    b = p.get()->fpProcess(p.get());
    EXPECT_EQ(a->objectID, uint32_t(theEndObjID));
    EXPECT_EQ(b->objectID, uint32_t(theEndObjID));
    EXPECT_NE(a, b);
    t->GFdestroyObject(t, a);
    t->GFdestroyObject(t, b);
}

TEST(Process, NothingToLayOut) {
    for (const char* spec : {"type 2\nseries 2 1 - 1", "type 6\nseries 2 1 - 1", "type 0"}) {
        Plot p(engine(), spec);
        EXPECT_TRUE(p.plotList().empty()) << spec;
        EXPECT_TRUE(p.drain().empty()) << spec;
        EXPECT_EQ(p.get()->plotted, 0u) << spec;
        EXPECT_TRUE(p.calls("SetView").empty()) << spec;
    }
}

// Without the world library or its entry point no plot is made, and what was
// allocated and loaded is given back.
TEST(Process, MissingWorldLibrary) {
    _GFTPgfifServices* real = engine().host().objServices();
    chartspec::ChartSpec spec;
    std::string err;
    ASSERT_TRUE(chartspec::parse("series 2 1 - 1", &spec, &err));
    for (int variant = 0; variant < 2; ++variant) {
        _GFTPgfifServices table = *real;
        if (variant == 0)
            table.GFloadLibrary = [](_GFTPgfifServices*, const char*, void**) { return 0; };
        else
            table.GFgetSymbol = [](_GFTPgfifServices*, void*, const char*) -> void* { return nullptr; };
        chartspec::ChartRecords records(&table);
        ASSERT_TRUE(records.build(spec));
        int64_t blocks = engine().host().liveBlocks();
        int ok = 1;
        EXPECT_EQ(engine().create()(records.host(), records.chart(), &ok), nullptr);
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(engine().host().liveBlocks(), blocks);
    }
}

}  // namespace

namespace {

// The host's services with a budget: after that many allocations and
// creations every further one fails.
struct Budget {
    _GFTPgfifServices table;
    _GFTPgfifServices* real;
    int64_t left;
};

Budget* budget(_GFTPgfifServices* t) { return reinterpret_cast<Budget*>(t); }
bool spend(_GFTPgfifServices* t) { return budget(t)->left-- > 0; }

void* bMalloc(_GFTPgfifServices* t, int64_t n) { return spend(t) ? budget(t)->real->GFmalloc(budget(t)->real, n) : nullptr; }
void* bCalloc(_GFTPgfifServices* t, int64_t n, int64_t s) {
    return spend(t) ? budget(t)->real->GFcalloc(budget(t)->real, n, s) : nullptr;
}
_GFTPobject* bCreate(_GFTPgfifServices* t, uint32_t id) {
    return spend(t) ? budget(t)->real->GFcreateObject(budget(t)->real, id) : nullptr;
}
_GFTPptsList* bPts(_GFTPgfifServices* t, int32_t n) {
    return spend(t) ? budget(t)->real->GFcreatePtsList(budget(t)->real, n) : nullptr;
}

// Every failure point of a layout and drain: the plot is made or refused,
// laid out as far as it goes and drained, and nothing is left behind.
TEST(BadInput, ServicesThatRunOut) {
    const char* specs[] = {
        "category A\ncategory B\nseries 2 1 N 1 -2\nseries 0 1 - 3 4\naxis 1 grid 1 1 minor 1 ticks 2 2 title T\n"
        "axis 0 title C",
        "type 4\ngroup bar 1\nbars 0 100 4 0\nseries 2 1 - 1 2\nseries 2 3 - 2 3\naxiscount 3\naxis 3 title S",
        "group bar 1\nbars 0 0 2 0\nseries 2 1 - 1 2\nseries 2 1 - 3 4",
        "series 4 1 - 1 2\nseries 5 1 - 1 2\nseries 6 1 - 1 2",
        "type 8\nstock 1 1\nseries 9 1 - 1\nseries 8 1 - 3\nseries 10 1 - 2\nseries 11 1 - 2\nseries 12 3 - 5",
        "series 1 1 - 5 -5 5\ntype 10",
    };
    _GFTPgfifServices* real = engine().host().objServices();
    for (const char* text : specs) {
        chartspec::ChartSpec spec;
        std::string err;
        ASSERT_TRUE(chartspec::parse(text, &spec, &err));
        chartspec::ChartRecords records(real);
        ASSERT_TRUE(records.build(spec));
        int64_t blocks = engine().host().liveBlocks(), objects = engine().host().liveObjects();
        for (int64_t allowed = 0; allowed < 600; allowed += allowed < 100 ? 1 : 7) {
            Budget b{*real, real, allowed};
            b.table.GFmalloc = bMalloc;
            b.table.GFcalloc = bCalloc;
            b.table.GFcreateObject = bCreate;
            b.table.GFcreatePtsList = bPts;
            records.host()->services = &b.table;
            int ok = 0;
            GraphPlot* plot = engine().create()(records.host(), records.chart(), &ok);
            if (plot) {
                EXPECT_EQ(plot->fpDefineView(plot, &records.view()), 1);
                for (int i = 0; i < 100000; ++i) {
                    _GFTPobject* o = plot->fpProcess(plot);
                    bool end = !o || o->objectID == theEndObjID;
                    if (o) real->GFdestroyObject(real, o);
                    if (end) break;
                }
                plot->fpDestroy(plot);
            } else {
                EXPECT_EQ(ok, 0);
            }
            ASSERT_EQ(engine().host().liveObjects(), objects) << text << " after " << allowed;
            ASSERT_EQ(engine().host().liveBlocks(), blocks) << text << " after " << allowed;
        }
        records.host()->services = real;
    }
}

}  // namespace
