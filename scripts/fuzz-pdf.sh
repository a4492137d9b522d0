#!/usr/bin/env bash
# Builds the PDF reader's libFuzzer target with clang and runs it for a set
# time on a copy of its seed corpus (the test fixtures and the sample PDF).
#   scripts/fuzz-pdf.sh [seconds]        (default 300)
#   scripts/fuzz-pdf.sh --replay         replays the seeds once, as CI does
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
mode="${1:-300}"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLEAFWRIGHT_FUZZ=ON >/dev/null
ninja -C "$build" leafwright_fuzz rastermill
seeds="$build/pdf/fuzz-seeds"
if [ "$mode" = "--replay" ]; then
  exec "$build/bin/leafwright_fuzz" -runs=0 "$seeds"
fi
work="$build/pdf/fuzz-work"
mkdir -p "$work"
cp -n "$seeds"/*.pdf "$work"/ 2>/dev/null || true
exec "$build/bin/leafwright_fuzz" -max_total_time="$mode" -max_len=1048576 -timeout=20 -rss_limit_mb=4096 "$work"
