#!/usr/bin/env bash
# Builds everything and runs every test. Usage: scripts/test.sh [build-dir] [extra cmake args...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
dir=${1:-build}
shift || true
bash scripts/configure.sh "$dir" "$@"
ninja -C "$dir"
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" --timeout 600
