#!/usr/bin/env bash
# Text extraction next to `mutool draw -F txt`, in one run:
# - speed: CPU time of `filterhost text` and mutool on the five corpus files
#   with the most pages, run in turn over seven rounds, each file's best
#   round, and the ratio of the totals (goal: at most 0.5);
# - memory: peak resident size of `filterhost text`, `filterhost dump` and
#   mutool on generated text documents of 1,000, 10,000 and 100,000 pages
#   (goal: ten times the pages within three times the memory);
# - memory on documents whose pages share their objects: 1,000 and 10,000
#   pages joined with qpdf from copies of two corpus files (goal: ten times
#   the pages within 2.5 times the memory, as mutool does);
# - speed on a large pdfTeX file with object streams, joined with qpdf from
#   corpus TeX files, and on one whose pages draw their text through form
#   XObjects, laid over with qpdf (goal: at most 0.5 of mutool's CPU time).
# Usage: bench/pdf_text_peer_bench.sh [build-dir]   (Debian's mupdf-tools, qpdf and time)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
if [ ! -x "$build/bin/filterhost" ] || [ ! -e "$build/bin/libleafwright.so" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
ninja -C "$build" filterhost leafwright rastermill cbmap >/dev/null
command -v mutool >/dev/null || { echo "mutool is missing: apt-get install mupdf-tools" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time is missing: apt-get install time" >&2; exit 1; }
command -v qpdf >/dev/null || { echo "qpdf is missing: apt-get install qpdf" >&2; exit 1; }
corpus=${DOCSUITE_CORPUS:-}
if [ -z "$corpus" ]; then
  for d in . .. ../.. ../../..; do
    if [ -d "$d/shared/corpus/pdf" ]; then corpus="$d/shared/corpus"; break; fi
  done
fi
[ -n "$corpus" ] && [ -d "$corpus/pdf" ] || { echo "corpus not found: set DOCSUITE_CORPUS" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$build/bin/filterhost" "$corpus/pdf" "$work" "$(dirname "$0")/make_pages_pdf.py" <<'PY'
import os, resource, subprocess, sys, time
fh, corpus, work, maker = sys.argv[1:5]
files = ["tex-pdftex-objstm-311p.pdf", "reportlab-userguide-134p.pdf", "tex-luatex-cid-63p.pdf",
         "tex-pdfetex-jpeg-textannot-42p.pdf", "tex-dvipdfmx-type3-cjk-41p.pdf"]

def run(cmd):
    """Wall seconds and peak resident size (KB) of one run. GNU time reports
    the peak of the command alone (a child's own figure would start from the
    size of the forked interpreter)."""
    peak = os.path.join(work, "peak")
    t0 = time.perf_counter()
    p = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak] + cmd,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - t0
    if p.returncode != 0:
        sys.exit("failed: " + " ".join(cmd))
    return elapsed, int(open(peak).read().split()[-1])

def cpu(cmd):
    """CPU seconds (user and system) of one run, from the reaped child's usage."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    p = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if p.returncode != 0:
        sys.exit("failed: " + " ".join(cmd))
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)

# The two commands run in turn, round after round, so that a slower spell of
# the machine falls on both: each file's figure is its best round, and the
# ratio of the totals is also given as the median of the rounds' own ratios.
rounds = 7
print(f"speed (CPU ms, best of {rounds} interleaved rounds)")
print(f"{'file':<40} {'filterhost':>11} {'mutool':>9} {'ratio':>7}")
ours = theirs = 0.0
per_round = [[0.0, 0.0] for _ in range(rounds)]
for name in files:
    path = os.path.join(corpus, name)
    a_runs, b_runs = [], []
    for r in range(rounds):
        a_runs.append(cpu([fh, "text", path]))
        b_runs.append(cpu(["mutool", "draw", "-q", "-F", "txt", "-o", "/dev/null", path]))
        per_round[r][0] += a_runs[-1]
        per_round[r][1] += b_runs[-1]
    a, b = min(a_runs), min(b_runs)
    ours += a
    theirs += b
    print(f"{name:<40} {a * 1000:>11.1f} {b * 1000:>9.1f} {a / b:>7.3f}")
paired = sorted(x / y for x, y in per_round)
print(f"{'total':<40} {ours * 1000:>11.1f} {theirs * 1000:>9.1f} {ours / theirs:>7.3f}")
print(f"median of the rounds' total ratios {paired[rounds // 2]:.3f} (range {paired[0]:.3f}-{paired[-1]:.3f}; goal: at most 0.5)")

print("\npeak memory (MB) and time (s) on generated text documents")
print(f"{'pages':>7} {'text MB':>8} {'dump MB':>8} {'mutool MB':>10} {'text s':>7} {'mutool s':>9}")
peaks = {}
for pages in (1000, 10000, 100000):
    path = os.path.join(work, f"pages-{pages}.pdf")
    subprocess.run([sys.executable, maker, str(pages), path], check=True)
    ts, text = run([fh, "text", path])
    _, dump = run([fh, "dump", path])
    tm, mu = run(["mutool", "draw", "-q", "-F", "txt", "-o", "/dev/null", path])
    peaks[pages] = (text, dump)
    print(f"{pages:>7} {text / 1024:>8.1f} {dump / 1024:>8.1f} {mu / 1024:>10.1f} {ts:>7.2f} {tm:>9.2f}")
    os.remove(path)
for a, b in ((1000, 10000), (10000, 100000)):
    print(f"{b}/{a} pages: text x{peaks[b][0] / peaks[a][0]:.2f}, dump x{peaks[b][1] / peaks[a][1]:.2f} (goal: at most 3)")

def join(out, sources, streams=False):
    cmd = ["qpdf", "--empty"] + (["--object-streams=generate"] if streams else []) + ["--pages"] + sources + ["--", out]
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

# The pages of one copy of a source file share its fonts and resources, so
# the reader's memory must not grow by what each page used.
print("\npeak memory (MB) on documents whose pages share their objects")
print(f"{'document':<28} {'pages':>6} {'text MB':>8} {'mutool MB':>10}")
for name in ("gropdf-links-8p.pdf", "gs10-pdf17-17p.pdf"):
    source = os.path.join(corpus, name)
    pages = int(subprocess.run(["qpdf", "--show-npages", source], capture_output=True, text=True).stdout)
    small = os.path.join(work, "shared-1k.pdf")
    large = os.path.join(work, "shared-10k.pdf")
    join(small, [source] * -(-1000 // pages))
    join(large, [small] * 10)
    figures = []
    for path in (small, large):
        n = int(subprocess.run(["qpdf", "--show-npages", path], capture_output=True, text=True).stdout)
        _, text = run([fh, "text", path])
        _, mu = run(["mutool", "draw", "-q", "-F", "txt", "-o", "/dev/null", path])
        figures.append((text, mu))
        print(f"{name:<28} {n:>6} {text / 1024:>8.1f} {mu / 1024:>10.1f}")
    print(f"{name:<28} x10 pages: text x{figures[1][0] / figures[0][0]:.2f}, mutool x{figures[1][1] / figures[0][1]:.2f}"
          " (goal: at most 2.5)")
    os.remove(small)
    os.remove(large)

# A large pdfTeX document with object streams: three copies of the largest
# TeX file with other TeX output between them, compressed into object streams.
tex = [os.path.join(corpus, n) for n in ("tex-pdftex-objstm-311p.pdf", "tex-pdfetex-jpeg-textannot-42p.pdf",
                                         "tex-pdftex-objstm-311p.pdf", "tex-luatex-cid-63p.pdf",
                                         "tex-pdftex-type1-type3-7p.pdf", "tex-pdftex-objstm-311p.pdf")]
big = os.path.join(work, "tex-objstm-large.pdf")
join(big, tex, streams=True)
# The largest TeX file with the pages of another one laid over its own, in
# object streams: qpdf turns each page's content and each overlay page into a
# form XObject with text, as pdfTeX files that include PDF figures have them.
forms = os.path.join(work, "tex-objstm-forms.pdf")
subprocess.run(["qpdf", os.path.join(corpus, "tex-pdftex-objstm-311p.pdf"), "--overlay",
                os.path.join(corpus, "tex-pdftex-type1-type3-7p.pdf"), "--from=1-7", "--repeat=1-7", "--",
                "--object-streams=generate", forms], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
for path, what in ((big, "pdfTeX file with object streams"),
                   (forms, "pdfTeX file with object streams and text in form XObjects")):
    a_runs, b_runs = [], []
    for _ in range(rounds):
        a_runs.append(cpu([fh, "text", path]))
        b_runs.append(cpu(["mutool", "draw", "-q", "-F", "txt", "-o", "/dev/null", path]))
    n = int(subprocess.run(["qpdf", "--show-npages", path], capture_output=True, text=True).stdout)
    a, b = min(a_runs), min(b_runs)
    paired = sorted(x / y for x, y in zip(a_runs, b_runs))
    print(f"\nspeed on a {n}-page {what} (CPU ms, best of {rounds} interleaved rounds)")
    print(f"filterhost {a * 1000:.1f}, mutool {b * 1000:.1f}, ratio {a / b:.3f}; median of the rounds' ratios"
          f" {paired[rounds // 2]:.3f} (goal: at most 0.5)")
PY
