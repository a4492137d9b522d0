#!/usr/bin/env bash
# Builds everything and runs every test. Usage: scripts/test.sh [build-dir] [extra cmake args...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
dir=${1:-build}
shift || true
bash scripts/configure.sh "$dir" "$@"
ninja -C "$dir"
# The tests and the tools they run make their scratch files in a temporary
# folder of this run's own (TMPDIR, and TEST_TMPDIR for GoogleTest's
# TempDir()), removed when the run ends however it ends, so that a test killed
# by the timeout leaves nothing in the machine's temporary folder.
run_tmp="$(mktemp -d "${TMPDIR:-/tmp}/docsuite-test.XXXXXX")"
trap 'chmod -R u+rwx "$run_tmp" 2>/dev/null; rm -rf "$run_tmp"' EXIT
status=0
TMPDIR="$run_tmp" TEST_TMPDIR="$run_tmp" ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" --timeout 600 ||
  status=$?
# Every test removes what it made: anything left is named and fails the run.
if [ -n "$(ls -A "$run_tmp")" ]; then
  echo "scripts/test.sh: the tests left these in their temporary folder:" >&2
  ls -A "$run_tmp" | sed 's/^/  /' >&2
  status=1
fi
exit "$status"
