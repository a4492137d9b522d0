// Both converters through their interface, loaded by file name: the host's
// conversion-state record as they read it (the text window a host sets for
// each run, the cell-range filter that keeps the content of some cells of
// each row only), and the anchors of footnote and endnote references.
#include <gtest/gtest.h>

#include <string>

#include "platform/filterhost/converter_host.h"
#include "platform/filterhost/doc_format.h"
#include "html/testing/doc_run.h"
#include "platform/host/host.h"

namespace {

bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

class BothConverters : public ::testing::TestWithParam<const char*> {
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
TEST_P(BothConverters, TextWindowCutsEachRun) {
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
TEST_P(BothConverters, CellRangeFilterKeepsTheCellsOfTheRange) {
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

// A footnote or endnote reference (page objects 6 and 7) wraps the next run
// in a link to an anchor name the host gives; the note's own number (after
// page objects 9 and 10) is wrapped in the target of the same name. The
// queues pair references and targets in order, footnotes and endnotes apart;
// a target announced with no reference queued writes no anchor.
TEST_P(BothConverters, NoteReferencesLinkToTheirNotes) {
    const std::string footRef = "raw 0A 07 00 00 00 06 00\n", endRef = "raw 0A 07 00 00 00 07 00\n",
                      footTarget = "raw 0A 07 00 00 00 09 00\n", endTarget = "raw 0A 07 00 00 00 0A 00\n";
    const bool xml = std::string(GetParam()) == "tagloom";
    auto link = [&](const char* name, const char* run) {
        return xml ? std::string("xlink:href=\"#") + name + "\">" + run + "</a>"
                   : std::string("<a href=\"#") + name + "\">" + run + "</a>";
    };
    auto target = [&](const char* name, const char* run) {
        return xml ? std::string("name=\"") + name + "\"/>" + run : std::string("<a name=\"") + name + "\">" + run + "</a>";
    };
    // The host names the anchors note1, note2, ... in the order it is asked.
    std::string out = convert("text See\n" + footRef + "text 1\ntext  and\n" + endRef + "text i\n" + footRef +
                                  "text 2\nbreak\n" + footTarget + "text 1\ntext  first note\nbreak\n" + footTarget +
                                  "text 2\ntext  second note\nbreak\n" + endTarget + "text i\ntext  end note\nbreak\n",
                              nullptr);
    const std::string inOrder[] = {link("note1", "1"),   link("note2", "i"),   link("note3", "2"),
                                   target("note1", "1"), target("note3", "2"), target("note2", "i")};
    size_t at = 0;
    for (const std::string& part : inOrder) {
        size_t found = out.find(part, at);
        EXPECT_NE(found, std::string::npos) << part << " after offset " << at << "\n" << out;
        if (found != std::string::npos) at = found + part.size();
    }
    EXPECT_FALSE(has(out, "first note</a>")) << "the target holds the number only\n" << out;
    // A target with nothing queued, and a reference whose run comes later.
    out = convert(footTarget + "text x\nbreak\n" + footRef + "break\ntext y\n", nullptr);
    EXPECT_FALSE(has(out, "name=\"")) << out;
    EXPECT_TRUE(has(out, link("note1", "y"))) << out;
}

INSTANTIATE_TEST_SUITE_P(Converters, BothConverters, ::testing::Values("webloom", "tagloom"));

}  // namespace
