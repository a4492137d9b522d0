#!/usr/bin/env bash
# Times opening and walking generated PDFs of 10 to 10,000 pages with the
# leafwright plug-in, and `qpdf --check` on the very same files in the same
# run; prints the figures, the ratio to qpdf and the 10,000 / 1,000 scaling.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-pdf}"
ninja -C "$build" pdf_open_bench leafwright >/dev/null
# The generated documents and the figures go to a folder of the run's own.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work"
json="$work/bench.json"
"$build/bench/pdf_open_bench" --benchmark_format=json --benchmark_out="$json" --benchmark_out_format=json \
  --benchmark_min_time=0.5 >/dev/null
python3 - "$json" "$TMPDIR" <<'PY'
import json, subprocess, sys, time
data = json.load(open(sys.argv[1]))
ms = {}
for b in data["benchmarks"]:
    ms[int(b["name"].split("/")[1])] = b["real_time"]
print(f"{'pages':>6} {'leafwright ms':>14} {'qpdf --check ms':>16} {'ratio':>7}")
for pages in sorted(ms):
    path = f"{sys.argv[2]}/leafwright-bench-{pages}.pdf"
    runs = []
    for _ in range(3):
        t0 = time.perf_counter()
        subprocess.run(["qpdf", "--check", path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        runs.append((time.perf_counter() - t0) * 1000)
    q = min(runs)
    print(f"{pages:>6} {ms[pages]:>14.2f} {q:>16.2f} {ms[pages] / q:>7.3f}")
if 1000 in ms and 10000 in ms:
    print(f"scaling 10000/1000: {ms[10000] / ms[1000]:.2f} (must stay within 15)")
PY
