// Documents in the token orders that ordinary documents have: the smallest
// documents of the faults once seen, and a few hundred random documents of
// valid structure (seeded: MARKUP_RANDOM_SEED picks another set), through
// the converter in every style-sheet mode, the attribute mode and every
// output encoding, and through the export driver's route; each output reads
// clean, keeps each text run once and puts it where its tokens put it.
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "html/testing/token_orders.h"
#include "xml/testing/xml_run.h"

namespace {

using namespace markuptest;

TEST(TokenOrders, FaultFixturesReadCleanInEveryMode) {
    Tally t = expectClean("xml", fixtureDocs(), "fixtures", false);
    EXPECT_EQ(t.clean, t.total);
}

// XPath answers (one line each) over a document's XML in every mode.
struct XPathCase {
    const char* name;
    const char* doc;
    std::vector<std::pair<const char*, const char*>> answers;  // expression, answer
};

void expectAnswers(const XPathCase& c) {
    const std::string folder = scratchFolder("xml", "xpath");
    for (const Mode& m : modes("xml")) {
        std::string out, error;
        ASSERT_TRUE(convertDoc("xml", c.doc, m, folder + "/x.xml", &out, &error)) << c.name << ": " << error;
        std::ofstream(folder + "/x.xml", std::ios::binary) << out;
        for (const auto& [expr, answer] : c.answers) {
            const std::string got = tagloomtest::runCommand(tagloomtest::shellQuoted(XMLLINT_EXE) + " --xpath " +
                                                            tagloomtest::shellQuoted(expr) + " " +
                                                            tagloomtest::shellQuoted(folder + "/x.xml"))
                                        .out;
            EXPECT_EQ(got, std::string(answer) + "\n") << c.name << " " << m.name << ": " << expr << "\n" << out;
        }
    }
}

// A table in a cell stays inside that cell, and the cell goes on after it:
// the text after the inner table and the outer table's next cell are the
// outer table's.
TEST(TokenOrders, TableInACellStaysInTheCell) {
    const XPathCase cases[] = {
        {"text after the nested table", "table 2880 2880\ntext ta.\ntable 1440 1440\nmerge 1\ntext tb.\ncell\n/table\ntext tc.\ncell\n"
         "text td.\n/table\ntext te.\n",
         {{"count(/r/table)", "1"},
          {"count(/r/table/tr/td/table)", "1"},
          {"normalize-space(/r/table/tr/td[1])", "ta. tb. tc."},
          {"normalize-space(/r/table/tr/td[2])", "td."},
          {"count(/r/table/tr/td/table/tr/td[@colspan=\"2\"])", "1"}}},
        {"a merge after the nested table", "table 2880 2880 2880\ntext ta.\ntable 1440 1440\ntext tb.\n/table\nmerge 1\ntext tc.\ncell\n"
         "cell\ntext td.\n/table\n",
         {{"count(/r/table)", "1"},
          {"count(/r/table/tr/td[@colspan=\"2\"])", "1"},
          {"starts-with(normalize-space(/r/table/tr/td[1]), \"ta. tb.\")", "true"},
          {"count(/r/table/tr/td[1]/table)", "1"},
          {"normalize-space(/r/table/tr/td[2])", "tc."}}},
    };
    for (const XPathCase& c : cases) expectAnswers(c);
}

// A zone holds what its tokens enclose: a whole list or table, or a run; a
// zone that ended does not hold the next one.
TEST(TokenOrders, ZonesHoldWhatTheirTokensHold) {
    const XPathCase cases[] = {
        {"zone around a whole list", "zone A\nlist bullet\ntext ta.\n/list\n/zone\ntext tb.\n",
         {{"count(/r/Zone[@name=\"A\"]/ul)", "1"}, {"normalize-space(/r/Zone[@name=\"A\"])", "ta."}}},
        {"zone around a table", "zone A\ntable 1440\ntext ta.\n/table\n/zone\ntext tb.\n",
         {{"count(/r/Zone[@name=\"A\"]/table)", "1"}, {"normalize-space(/r/Zone[@name=\"A\"])", "ta."}}},
        {"two zones in one paragraph", "zone A\ntext tx.\n/zone\nzone B\ntext ty.\n/zone\nbreak\n",
         {{"count(//Zone[@name=\"A\"]//Zone)", "0"},
          {"normalize-space(//Zone[@name=\"A\"])", "tx."},
          {"normalize-space(//Zone[@name=\"B\"])", "ty."}}},
        {"two run zones after text", "text tq.\nzone A\ntext tx.\n/zone\nzone B\ntext ty.\n/zone\nbreak\n",
         {{"count(//Zone[@name=\"A\"]//Zone)", "0"}, {"count(/r/*/Zone)", "2"}}},
    };
    for (const XPathCase& c : cases) expectAnswers(c);
}

TEST(TokenOrders, RandomDocumentsReadCleanInEveryMode) { expectRandomDocsClean("xml", false); }

// The same documents through the export driver: every one exports, and its
// blocks together read as the document.
TEST(TokenOrders, RandomDocumentsExportCleanly) { expectRandomDocsClean("xml", true); }

// Documents whose blocks cross structure: a heading or page break in a table
// keeps the table whole in its block, a list and a link across a block end
// are closed there and opened again; each route's output reads clean, every
// run where its tokens put it, and the XML paragraph ids stay unique.
TEST(TokenOrders, ExportBlocksNestAndKeepTheirTables) {
    const TokenOrderCase cases[] = {
        {"heading in a table", "table 1440\nheading 1 th.\ntext ta.\n/table\ntext tb.\n"},
        {"page in a table", "table 1440 1440\ntext ta.\npage\ncell\ntext tb.\n/table\n"},
        {"heading in a nested table", "table 2880\ntable 1440\ntext ta.\nheading 2 th.\n/table\ntext tb.\n/table\n"},
        {"list across a page", "list bullet\ntext ta.\nbreak\npage\ntext tb.\n/list\ntext tc.\n"},
        {"link across a heading", "text ta.\nlink http://example.org/\ntext tb.\nheading 1 th.\ntext tc.\n/link\ntext td.\n"},
        {"paragraphs over pages", "text ta.\nbreak\npage\ntext tb.\nbreak\nheading 1 th.\ntext tc.\nbreak\n"},
    };
    std::vector<std::pair<std::string, RandomDoc>> docs;
    for (const TokenOrderCase& c : cases) {
        RandomDoc d{c.doc, {}};
        std::istringstream in(c.doc);
        for (std::string l; std::getline(in, l);) {
            if (l.rfind("text ", 0) == 0) d.runs.push_back(l.substr(5));
            if (l.rfind("heading ", 0) == 0) d.runs.push_back(l.substr(10));
        }
        docs.emplace_back("case" + std::to_string(docs.size()), d);
    }
    for (const char* kind : {"html", "xml"}) {
        Tally t = expectClean(kind, docs, std::string("blocks-") + kind, false, true);
        EXPECT_EQ(t.clean, t.total) << kind;
        EXPECT_EQ(t.total, int(docs.size())) << kind;
    }
    const std::string folder = scratchFolder("xml", "blocks-xml");
    std::vector<Output> outs;
    exportAll("xml", docs, folder, &outs);
    ASSERT_EQ(outs.size(), docs.size());
    for (const Output& o : outs) {
        std::ifstream in(o.path);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string x = ss.str();
        std::map<std::string, int> ids;
        for (size_t at = x.find("<p id=\""); at != std::string::npos; at = x.find("<p id=\"", at + 1))
            ++ids[x.substr(at + 7, x.find('"', at + 7) - at - 7)];
        EXPECT_FALSE(ids.empty()) << o.label;
        for (const auto& [id, n] : ids) EXPECT_EQ(n, 1) << o.label << ": paragraph id " << id << "\n" << x;
    }
}

// A document that does not read is refused with its reason on standard
// error, and leaves no output.
TEST(TokenOrders, ExportRefusesAnUnreadableDocumentSayingWhy) {
    const std::string folder = scratchFolder("xml", "refused");
    std::ofstream(folder + "/bad.doc") << "#!doc\ntext ta.\n/table\n";
    for (const char* route : {"export", "export --xml --frame"}) {
        const tagloomtest::CmdResult r = tagloomtest::runCommand(
            tagloomtest::shellQuoted(FILTERHOST_EXE) + " " + route + " " + tagloomtest::shellQuoted(folder + "/bad.doc") +
            " " + tagloomtest::shellQuoted(folder) + " 2>&1");
        EXPECT_NE(r.status, 0) << route;
        EXPECT_NE(r.out.find("line 3: /table without table"), std::string::npos) << route << ": " << r.out;
        EXPECT_NE(access((folder + "/bad.htm").c_str(), F_OK), 0) << route;
        EXPECT_NE(access((folder + "/bad.xml").c_str(), F_OK), 0) << route;
    }
}

}  // namespace
