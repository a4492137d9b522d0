#!/usr/bin/env bash
# Configures a build tree with the options scripts/demo.sh and scripts/test.sh
# share, so that one builds what the other has built.
# Usage: scripts/configure.sh [build-dir] [extra cmake args...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -G Ninja -DDOCSUITE_WERROR=ON "$@" >/dev/null
