// Documents in the token orders that ordinary documents have: the smallest
// documents of the faults once seen, and a few hundred random documents of
// valid structure (seeded: MARKUP_RANDOM_SEED picks another set), through
// the converter in every style-sheet mode, the attribute mode and every
// output encoding, and through the export driver's route; each output reads
// clean, keeps each text run once and puts it where its tokens put it.

#include "html/testing/token_orders.h"

namespace {

using namespace markuptest;

TEST(TokenOrders, FaultFixturesReadCleanInEveryMode) {
    Tally t = expectClean("html", fixtureDocs(), "fixtures", false);
    EXPECT_EQ(t.clean, t.total);
}

TEST(TokenOrders, RandomDocumentsReadCleanInEveryMode) { expectRandomDocsClean("html", false); }

// The same documents through the export driver: every one exports, and its
// blocks together read as the document.
TEST(TokenOrders, RandomDocumentsExportCleanly) { expectRandomDocsClean("html", true); }

}  // namespace
