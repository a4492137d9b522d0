#!/usr/bin/env bash
# Builds the benchmarks with the project's optimised build type (-O2, as CI
# builds) and runs each of them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build-bench
# The corpus benchmarks find ../shared/corpus beside the source tree.
export DOCSUITE_SOURCE="${DOCSUITE_SOURCE:-$PWD}"
for b in build-bench/bench/*_bench; do
  echo "== $b"
  "$b" "$@"
done
