// Documents in the token orders that ordinary documents have: the smallest
// documents of the faults once seen, and a few hundred random documents of
// valid structure (seeded: MARKUP_RANDOM_SEED picks another set), through
// the converter in every style-sheet mode, the attribute mode and every
// output encoding, and through the export driver's route; each output reads
// clean, keeps each text run once and puts it where its tokens put it.
#include <cstdio>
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

TEST(TokenOrders, RandomDocumentsReadCleanInEveryMode) {
    const uint64_t seed = randomSeed();
    Tally t = expectClean("xml", randomDocs(seed, randomCount()), "random", true);
    printf("xml seed %llu: %d of %d conversions parse without an error, %d of them put each text run where its tokens put it, %d also keep each text run once\n",
           static_cast<unsigned long long>(seed), t.parsed, t.total, t.placed, t.clean);
    printf("%s", t.byModeText("xml").c_str());
    EXPECT_EQ(t.clean, t.total);
}

// The same documents through the export driver: every one exports, and its
// blocks together read as the document.
TEST(TokenOrders, RandomDocumentsExportCleanly) {
    const uint64_t seed = randomSeed();
    Tally t = expectClean("xml", randomDocs(seed, randomCount()), "export", false, true);
    printf("xml export seed %llu: %d of %d exports parse without an error, %d of them put each text run where its tokens put it, %d also keep each text run once\n",
           static_cast<unsigned long long>(seed), t.parsed, t.total, t.placed, t.clean);
    printf("%s", t.byModeText("xml").c_str());
    EXPECT_EQ(t.clean, t.total);
}

}  // namespace
