#!/usr/bin/env bash
# Writes random compound files of valid structure with a new seed each run
# (CI runs a fixed one), reads them with the compound-file reader, olefile and
# gsf, and prints the seed so that a difference can be run again.
#   scripts/fuzz-cellarfile.sh [files] [seed]     (default 500, a new seed)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build}"
files="${1:-500}"
seed="${2:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
ninja -C "$build" cellarfile_random_tests
echo "seed $seed, $files files"
DOCSUITE_SOURCE="$root" CELLARFILE_RANDOM_SEED="$seed" CELLARFILE_RANDOM_FILES="$files" \
  "$build/bin/cellarfile_random_tests" --gtest_filter='RandomCompounds.*'
