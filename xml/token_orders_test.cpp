// Documents in the token orders that ordinary documents have: the smallest
// documents of the faults once seen, and a few hundred random documents of
// valid structure (seeded: MARKUP_RANDOM_SEED picks another set), through
// the converter in every style-sheet mode, the attribute mode and every
// output encoding; each output reads clean and keeps each text run once.
#include <cstdio>

#include "html/testing/token_orders.h"
#include "xml/testing/xml_run.h"

namespace {

using namespace markuptest;

TEST(TokenOrders, FaultFixturesReadCleanInEveryMode) {
    Tally t = expectClean("xml", fixtureDocs(), "fixtures", false);
    EXPECT_EQ(t.clean, t.total);
}

// A table in a cell stays inside that cell, and the cell goes on after it:
// the text after the inner table and the outer table's next cell are the
// outer table's.
TEST(TokenOrders, TableInACellStaysInTheCell) {
    const std::string doc = "table 2880 2880\ntext ta.\ntable 1440 1440\nmerge 1\ntext tb.\ncell\n/table\ntext tc.\ncell\n"
                            "text td.\n/table\ntext te.\n";
    const std::string folder = scratchFolder("xml", "nested");
    for (const Mode& m : modes("xml")) {
        std::string out, error;
        ASSERT_TRUE(convertDoc("xml", doc, m, folder + "/n.xml", &out, &error)) << error;
        std::ofstream(folder + "/n.xml", std::ios::binary) << out;
        auto xpath = [&](const std::string& expr) {
            return tagloomtest::runCommand(tagloomtest::shellQuoted(XMLLINT_EXE) + " --xpath " +
                                           tagloomtest::shellQuoted(expr) + " " + tagloomtest::shellQuoted(folder + "/n.xml"))
                .out;
        };
        EXPECT_EQ(xpath("count(/r/table)"), "1\n") << m.name << "\n" << out;
        EXPECT_EQ(xpath("count(/r/table/tr/td/table)"), "1\n") << m.name << "\n" << out;
        EXPECT_EQ(xpath("normalize-space(/r/table/tr/td[1])"), "ta. tb. tc.\n") << m.name << "\n" << out;
        EXPECT_EQ(xpath("normalize-space(/r/table/tr/td[2])"), "td.\n") << m.name << "\n" << out;
        EXPECT_EQ(xpath("count(/r/table/tr/td/table/tr/td[@colspan=\"2\"])"), "1\n") << m.name << "\n" << out;
    }
}

TEST(TokenOrders, RandomDocumentsReadCleanInEveryMode) {
    const uint64_t seed = randomSeed();
    Tally t = expectClean("xml", randomDocs(seed, randomCount()), "random", true);
    printf("xml seed %llu: %d of %d conversions read clean\n", static_cast<unsigned long long>(seed), t.clean, t.total);
    EXPECT_EQ(t.clean, t.total);
}

}  // namespace
