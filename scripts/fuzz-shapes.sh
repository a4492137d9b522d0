#!/usr/bin/env bash
# Builds the preset-shape reader's libFuzzer target with clang and runs it for
# a set time on a copy of its seeds (the writer's streams and the sample).
#   scripts/fuzz-shapes.sh [seconds]        (default 120)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz-shapes}"
seconds="${1:-120}"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHAPEFORGE_FUZZ=ON >/dev/null
ninja -C "$build" shapeforge_fuzz
work="$build/shapes/fuzz-work"
mkdir -p "$work"
cp -n "$build"/shapes/fuzz-seeds/* "$root/samples/sample.shapes" "$work"/ 2>/dev/null || true
exec "$build/bin/shapeforge_fuzz" -max_total_time="$seconds" -max_len=1048576 -timeout=20 -rss_limit_mb=4096 "$work"
