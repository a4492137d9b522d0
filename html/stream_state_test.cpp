// The host's conversion-state record as both converters read it, through
// their interface loaded by file name: the text window a host sets for each
// run, and the cell-range filter that keeps the content of some cells of
// each row only.
#include <gtest/gtest.h>

#include <string>

#include "platform/filterhost/converter_host.h"
#include "platform/filterhost/doc_format.h"
#include "html/testing/doc_run.h"
#include "platform/host/host.h"

namespace {

bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

class StreamState : public ::testing::TestWithParam<const char*> {
protected:
    gfhost::Host host{[] {
        gfhost::HostOptions o;
        o.pluginDir = webloomtest::pluginDir();
        return o;
    }()};
    tag_RQXSAOpenStreamOptions options{};

    void SetUp() override {
        rqDefaultStreamOptions(&options);
        options.bOutputEncoding = 1;
        options.nOutputEncoding = 53;
    }
    // The DOC text through the converter with the state `adjust` sets; the
    // state after the conversion into *after.
    std::string convert(const std::string& text, void (*adjust)(CnvStreamState*), uint32_t flags = 0,
                        CnvStreamState* after = nullptr) {
        filterhost::DocModel doc;
        int line = 0;
        std::string why;
        EXPECT_TRUE(filterhost::parseDoc(text, &doc, &line, &why)) << why;
        filterhost::ConverterHost h(host, doc, "");
        EXPECT_TRUE(h.loadPlugin(GetParam(), &why)) << why;
        h.state().bCellRangeOff = 0;
        if (adjust) adjust(&h.state());
        EXPECT_TRUE(h.convert(&options, false, flags, &why, &line)) << why;
        if (after) *after = h.state();
        return h.output();
    }
};

// nTextStart..nTextEnd of each run is written, 0x7FFFFFFF meaning its end;
// the start reads 0 again after the run, so the next run is whole. With
// flag 0x1 the window is not read.
TEST_P(StreamState, TextWindowCutsEachRun) {
    struct Case {
        const char* what;
        int32_t start, end;
        uint32_t flags;
        const char* present;
        const char* absent[2];
    } cases[] = {
        {"inside the run", 2, 5, 0, "cde", {"ab", "fg"}},
        {"to the end", 3, CNV_TEXT_END_OF_RUN, 0, "defgh", {"abc", nullptr}},
        {"end past the run", 1, 400, 0, "bcdefgh", {"abc", nullptr}},
        {"whole runs asked", 2, 5, CNV_FLAG_WHOLE_TEXT, "abcdefgh", {nullptr, nullptr}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        static const Case* current;
        current = &c;
        CnvStreamState after{};
        std::string out = convert("text abcdefgh\nbreak\n", [](CnvStreamState* s) {
            s->nTextStart = current->start;
            s->nTextEnd = current->end;
        }, c.flags, &after);
        EXPECT_TRUE(has(out, c.present)) << out;
        for (const char* a : c.absent) {
            if (a) {
                EXPECT_FALSE(has(out, a)) << out;
            }
        }
        if (!(c.flags & CNV_FLAG_WHOLE_TEXT)) {
            EXPECT_EQ(after.nTextStart, 0);
        }
    }
    // The start is set back after the first run: the second one is whole.
    std::string out = convert("text abcdefgh\nbreak\ntext wxyz\nbreak\n", [](CnvStreamState* s) {
        s->nTextStart = 4;
        s->nTextEnd = CNV_TEXT_END_OF_RUN;
    });
    EXPECT_TRUE(has(out, "efgh")) << out;
    EXPECT_FALSE(has(out, "abcd")) << out;
    EXPECT_TRUE(has(out, "wxyz")) << out;
}

// With both switches off, only the cells nFirstCell..nLastCell of each row
// keep their text; a merged cell counts by its span. Either switch turns the
// filter off. The row definition sets the row's cell count, the table's end
// clears it.
TEST_P(StreamState, CellRangeFilterKeepsTheCellsOfTheRange) {
    // Two rows: three cells, then a cell merged over two (a cell token for
    // each cell it covers) and the last one.
    const std::string rows = "table 1440 1440 1440\ntext c0\ncell\ntext c1\ncell\ntext c2\ncell\n"
                             "merge 1\ntext m01\ncell\ncell\ntext m2\n/table\ntext after\nbreak\n";
    struct Case {
        const char* what;
        int32_t first, last;
        uint32_t off, off2;
        std::vector<const char*> present, absent;
    } cases[] = {
        {"middle cell", 1, 1, 0, 0, {"c1", "after"}, {"c0", "c2", "m01", "m2"}},
        {"merged cell and the next", 0, 0, 0, 0, {"c0", "m01", "after"}, {"c1", "c2", "m2"}},
        {"after a merged span", 2, 2, 0, 0, {"c2", "m2", "after"}, {"c0", "c1", "m01"}},
        {"range past the row", 5, 9, 0, 0, {"after"}, {"c0", "c1", "c2", "m01", "m2"}},
        {"first switch", 1, 1, 1, 0, {"c0", "c1", "c2", "m01", "m2"}, {}},
        {"second switch", 1, 1, 0, 1, {"c0", "c1", "c2", "m01", "m2"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        static const Case* current;
        current = &c;
        CnvStreamState after{};
        std::string out = convert(rows, [](CnvStreamState* s) {
            s->nFirstCell = current->first;
            s->nLastCell = current->last;
            s->bCellRangeOff = current->off;
            s->bCellRangeOff2 = current->off2;
        }, 0, &after);
        for (const char* p : c.present) EXPECT_TRUE(has(out, p)) << p << "\n" << out;
        for (const char* a : c.absent) EXPECT_FALSE(has(out, a)) << a << "\n" << out;
        EXPECT_EQ(after.nRowCells, 0);
    }
    // While the row is open its cell count and current cell are the
    // converter's: the text of a cell is kept by the index it counted.
    CnvStreamState during{};
    convert("table 1440 1440 1440\ntext c0\ncell\ntext c1\n", [](CnvStreamState* s) {
        s->nFirstCell = 1;
        s->nLastCell = 1;
    }, 0, &during);
    EXPECT_EQ(during.nRowCells, 3);
    EXPECT_EQ(during.nCurrentCell, 1);
}

INSTANTIATE_TEST_SUITE_P(Converters, StreamState, ::testing::Values("webloom", "tagloom"));

}  // namespace
