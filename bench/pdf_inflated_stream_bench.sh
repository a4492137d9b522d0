#!/usr/bin/env bash
# A page whose content stream inflates to GIB gibibytes (default 1) of blanks
# followed by one line of text, from a file of about 1 MB per gibibyte:
# wall and CPU time and peak resident size of `filterhost text`, pdftotext
# and `mutool draw -F txt`, and whether each prints the line (goal: the line
# read, memory bounded whatever the stream inflates to, time within
# pdftotext's).
# Usage: bench/pdf_inflated_stream_bench.sh [build-dir] [GIB]   (Debian's time,
# poppler-utils and mupdf-tools)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
gib=${2:-1}
if [ ! -x "$build/bin/filterhost" ] || [ ! -e "$build/bin/libleafwright.so" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
ninja -C "$build" filterhost leafwright rastermill cbmap >/dev/null
[ -x /usr/bin/time ] || { echo "GNU time is missing: apt-get install time" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/inflated.pdf" "$gib" <<'PY'
import sys, zlib
path, gib = sys.argv[1], int(sys.argv[2])
block = b" " * (16 << 20)
tail = b"BT /F1 12 Tf 72 700 Td (The last line is here) Tj ET\n"
def segment(data, wbits, flush):
    c = zlib.compressobj(9, zlib.DEFLATED, wbits)
    return c.compress(data) + c.flush(flush)
blocks = 64 * gib
data = segment(block, 15, zlib.Z_FULL_FLUSH) + segment(block, -15, zlib.Z_FULL_FLUSH) * (blocks - 1)
data += segment(tail, -15, zlib.Z_FINISH)
adler = 1
for _ in range(blocks):
    adler = zlib.adler32(block, adler)
data += zlib.adler32(tail, adler).to_bytes(4, "big")
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
out, offsets = b"%PDF-1.4\n", []
for i, o in enumerate(objs):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1) + b"".join(b"%010d 00000 n \n" % o for o in offsets)
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(path, "wb").write(out)
print("file: %.2f MB, content inflates to %d GiB and %d bytes" % (len(out) / 1e6, gib, len(tail)))
PY
printf "%-12s %8s %8s %10s  %s\n" tool "wall s" "CPU s" "peak MB" "last line"
measure() {
  local name=$1; shift
  /usr/bin/time -f "%e %U %S %M" -o "$work/t" "$@" >"$work/out" 2>/dev/null || true
  read -r wall user sys kb <"$work/t"
  local found=no
  grep -q "The last line is here" "$work/out" && found=yes
  awk -v n="$name" -v w="$wall" -v u="$user" -v s="$sys" -v k="$kb" -v f="$found" \
    'BEGIN { printf "%-12s %8.2f %8.2f %10.1f  %s\n", n, w, u + s, k / 1024, f }'
}
measure filterhost "$build/bin/filterhost" text "$work/inflated.pdf"
command -v pdftotext >/dev/null && measure pdftotext pdftotext -q "$work/inflated.pdf" -
command -v mutool >/dev/null && measure mutool mutool draw -q -F txt "$work/inflated.pdf"
