#include "mail/fuzz_targets.h"

namespace wrapsack {

void fuzzDirectEntries(const uint8_t*, size_t) {}

}  // namespace wrapsack
