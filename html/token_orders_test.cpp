// Documents in the token orders that ordinary documents have: the smallest
// documents of the faults once seen, and a few hundred random documents of
// valid structure (seeded: MARKUP_RANDOM_SEED picks another set), through
// the converter in every style-sheet mode, the attribute mode and every
// output encoding, and through the export driver's route; each output reads
// clean, keeps each text run once and puts it where its tokens put it.
#include <cstdio>

#include "html/testing/token_orders.h"

namespace {

using namespace markuptest;

TEST(TokenOrders, FaultFixturesReadCleanInEveryMode) {
    Tally t = expectClean("html", fixtureDocs(), "fixtures", false);
    EXPECT_EQ(t.clean, t.total);
}

TEST(TokenOrders, RandomDocumentsReadCleanInEveryMode) {
    const uint64_t seed = randomSeed();
    Tally t = expectClean("html", randomDocs(seed, randomCount()), "random", true);
    printf("html seed %llu: %d of %d conversions parse without an error, %d of them put each text run where its tokens put it, %d also keep each text run once\n",
           static_cast<unsigned long long>(seed), t.parsed, t.total, t.placed, t.clean);
    printf("%s", t.byModeText("html").c_str());
    EXPECT_EQ(t.clean, t.total);
}

// The same documents through the export driver: every one exports, and its
// blocks together read as the document.
TEST(TokenOrders, RandomDocumentsExportCleanly) {
    const uint64_t seed = randomSeed();
    Tally t = expectClean("html", randomDocs(seed, randomCount()), "export", false, true);
    printf("html export seed %llu: %d of %d exports parse without an error, %d of them put each text run where its tokens put it, %d also keep each text run once\n",
           static_cast<unsigned long long>(seed), t.parsed, t.total, t.placed, t.clean);
    printf("%s", t.byModeText("html").c_str());
    EXPECT_EQ(t.clean, t.total);
}

}  // namespace
