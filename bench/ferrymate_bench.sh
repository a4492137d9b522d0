#!/usr/bin/env bash
# Times ferrymate against cp and dos2unix on the same data, in one run:
# a tree of 10,000 small files, one 1 GiB file, and a 200 MB text file
# converted from CR LF to LF. Usage: bench/ferrymate_bench.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
if [ ! -x "$build/bin/ferrymate" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  ninja -C "$build" ferrymate >/dev/null
fi
fm=$(realpath "$build/bin/ferrymate")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export RUR9=1

mkdir -p "$work/tree"
for d in $(seq 0 99); do
  mkdir -p "$work/tree/d$d"
  for f in $(seq 0 99); do printf 'file %d %d\n' "$d" "$f" > "$work/tree/d$d/f$f.txt"; done
done
head -c 1073741824 /dev/urandom > "$work/big.bin"
python3 - "$work/text.txt" <<'PY'
import sys
line = b"The quick brown fox jumps over the lazy dog, 0123456789.\r\n"
with open(sys.argv[1], "wb") as f:
    for _ in range(200 * 1024 * 1024 // len(line)):
        f.write(line)
PY

secs() { local s e; s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N); awk -v s="$s" -v e="$e" 'BEGIN { print e - s }'; }
row() { printf '%-28s %8.2f s %8.2f s\n' "$1" "$2" "$3"; }

sync
t_cp_tree=$(secs cp -rp "$work/tree" "$work/cp-tree")
t_fm_tree=$(secs "$fm" -r "$work/tree/*" "$work/fm-tree")
t_cp_big=$(secs cp -p "$work/big.bin" "$work/cp-big.bin")
mkdir -p "$work/fm-big"
t_fm_big=$(secs "$fm" "$work/big.bin" "$work/fm-big")
cp "$work/text.txt" "$work/d2u.txt"
t_d2u=$(secs dos2unix -q "$work/d2u.txt")
mkdir -p "$work/fm-text"
t_fm_conv=$(secs "$fm" -c pctounix "$work/text.txt" "$work/fm-text")

printf '%-28s %10s %10s\n' "job" "reference" "ferrymate"
row "tree of 10,000 small files" "$t_cp_tree" "$t_fm_tree"
row "one 1 GiB file" "$t_cp_big" "$t_fm_big"
row "convert 200 MB CR LF text" "$t_d2u" "$t_fm_conv"
