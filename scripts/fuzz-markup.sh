#!/usr/bin/env bash
# Runs random DOC documents of valid structure through the HTML and XML
# converters in every mode and through both export routes (`filterhost
# export`, `export --xml --frame`) with a new seed each run (CI runs a fixed
# one), checks each output for well-formedness and structure (every text run
# in the cell, row, table, item and list its tokens put it in), prints per
# converter, mode and route the outputs that fail either, and the seed so that
# a failure can be run again.
#   scripts/fuzz-markup.sh [documents] [seed]     (default 1000, a new seed)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build}"
docs="${1:-1000}"
seed="${2:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
ninja -C "$build" webloom_tests tagloom_tests filterhost
echo "seed $seed, $docs documents"
status=0
for t in webloom_tests tagloom_tests; do
  DOCSUITE_BUILD="$build" DOCSUITE_SOURCE="$root" MARKUP_RANDOM_SEED="$seed" MARKUP_RANDOM_DOCS="$docs" \
    "$build/bin/$t" --gtest_filter='TokenOrders.Random*' || status=1
done
exit $status
