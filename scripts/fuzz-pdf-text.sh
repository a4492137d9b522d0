#!/usr/bin/env bash
# Runs random text pages through `filterhost text` and pdftotext with a new
# seed each run (CI runs a fixed one), prints the seed so that a failure can
# be run again, and keeps the documents with a report of every page's F1
# and features, summed up by feature at the end.
#   scripts/fuzz-pdf-text.sh [documents] [seed]     (default 1000 per class, a new seed)
# FUZZ_KEEP_DIR names the folder the documents stay in (default: a new temporary one).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build}"
docs="${1:-1000}"
seed="${2:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}"
keep="${FUZZ_KEEP_DIR:-$(mktemp -d -t fuzz-pdf-text.XXXXXX)}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
ninja -C "$build" filterhost_tests filterhost
echo "seed $seed, $docs documents per class, kept in $keep"
status=0
DOCSUITE_BUILD="$build" DOCSUITE_SOURCE="$root" PDF_RANDOM_SEED="$seed" PDF_RANDOM_DOCS="$docs" PDF_RANDOM_KEEP="$keep" \
  "$build/bin/filterhost_tests" --gtest_filter='RandomTextPages.*' || status=1
for class in "$keep"/*/; do
  [ -f "$class/report.tsv" ] || continue
  echo "== $(basename "$class")"
  python3 "$root/pdf/testing/random_text_classes.py" "$class/report.tsv"
done
exit $status
