#!/usr/bin/env bash
# Runs random MIME and TNEF messages of valid structure through the mail
# reader next to Python's email package, tnef and ytnef with a new seed each
# run (CI runs a fixed one), and prints the seed so that a difference can be
# run again (MAIL_RANDOM_KEEP=1 keeps the messages and what was extracted,
# MAIL_RANDOM_ALL=1 prints every difference).
#   scripts/fuzz-mail.sh [messages] [seed]     (default 500, a new seed)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build}"
messages="${1:-500}"
seed="${2:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
ninja -C "$build" wrapsack_tests wrapsack mimesack cellarfile plainloom filterhost
echo "seed $seed, $messages messages of each kind"
DOCSUITE_BUILD="$build" DOCSUITE_SOURCE="$root" MAIL_RANDOM_SEED="$seed" MAIL_RANDOM_MESSAGES="$messages" \
  "$build/bin/wrapsack_tests" --gtest_filter='RandomMessages.*'
