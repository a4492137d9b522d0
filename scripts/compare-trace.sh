#!/usr/bin/env bash
# Compares the path geometry of PDF pages as leafwright hands it out
# (`filterhost dump`) with `mutool trace` (Debian's mupdf-tools). Not part of
# the test run; for looking at differences by hand.
#   scripts/compare-trace.sh FILE PAGE [FILE PAGE ...]
# Our side comes from scripts/trace_points.cpp, built here against the build
# tree's host library (filterhost's dump shortens point lists).
# Both sides give points before the transformation: ours in thousandths of a
# unit (divided by 1000 here), mutool's in units. For each page it prints the
# paths each side has, how many of mutool's path anchors (move, line and
# curve end points) lie on one of our points within 0.002 units, and the
# first paths whose anchors we do not have.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
command -v mutool >/dev/null || { echo "mutool not found (apt-get install mupdf-tools)" >&2; exit 2; }
[ $# -ge 2 ] && [ $(($# % 2)) -eq 0 ] || { echo "usage: $0 FILE PAGE [FILE PAGE ...]" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ninja -C "$build" docsuite_host leafwright >/dev/null
c++ -std=c++20 -O1 -I"$root" "$root/scripts/trace_points.cpp" "$build/platform/host/libdocsuite_host.a" \
  -ltiff -lopenjp2 -ldl -o "$work/trace_points"
while [ $# -ge 2 ]; do
  file="$1" page="$2"
  shift 2
  mutool trace "$file" "$page" >"$work/trace.xml" 2>/dev/null
  "$work/trace_points" "$build/bin" "$file" "$page" >"$work/dump.txt"
  python3 - "$file" "$page" "$work/trace.xml" "$work/dump.txt" <<'PY'
import re, sys
import xml.etree.ElementTree as ET
name, page, trace, dump = sys.argv[1:]

# mutool: every stroke, fill and clip path with its anchors in user space.
theirs = []
for el in ET.parse(trace).iter():
    if el.tag not in ("fill_path", "stroke_path", "clip_path", "clip_stroke_path"):
        continue
    pts, curves = [], 0
    for op in el:
        if op.tag in ("moveto", "lineto"):
            pts.append((float(op.get("x")), float(op.get("y"))))
        elif op.tag == "curveto":
            curves += 1
            pts.append((float(op.get("x3")), float(op.get("y3"))))
    theirs.append((el.tag, pts, curves, el.get("transform", "")))

# ours: polylines, polygons, rectangles and clip rectangles, in units.
ours, kinds = [], {}
pair = re.compile(r"\((-?\d+),(-?\d+)\)")
for line in open(dump):
    words = line.split()
    if not words:
        continue
    kind = words[0]
    if kind in ("polyline", "polygon"):
        pts = [(int(x) / 1000, int(y) / 1000) for x, y in pair.findall(line)]
    elif kind in ("rectangle", "clipArea") and "box=" in line:
        b = [int(v) / 1000 for v in re.search(r"box=\((-?\d+),(-?\d+),(-?\d+),(-?\d+)\)", line).groups()]
        pts = [(b[0], b[1]), (b[2], b[1]), (b[2], b[3]), (b[0], b[3])]
    else:
        continue
    kinds[kind] = kinds.get(kind, 0) + 1
    ours.extend(pts)

grid = {}
for x, y in ours:
    grid.setdefault((round(x), round(y)), []).append((x, y))

def have(p, tol=0.002):
    x, y = p
    for gx in (round(x) - 1, round(x), round(x) + 1):
        for gy in (round(y) - 1, round(y), round(y) + 1):
            for q in grid.get((gx, gy), ()):
                if abs(q[0] - x) <= tol and abs(q[1] - y) <= tol:
                    return True
    return False

anchors = sum(len(p) for _, p, _, _ in theirs)
found = sum(have(p) for _, pts, _, _ in theirs for p in pts)
curves = sum(c for _, _, c, _ in theirs)
tags = {}
for t, _, _, _ in theirs:
    tags[t] = tags.get(t, 0) + 1
print(f"== {name} page {page}")
print(f"  mutool: {len(theirs)} paths {tags}, {anchors} anchors, {curves} curves")
print(f"  ours:   {kinds}, {len(ours)} points")
print(f"  anchors found among our points: {found}/{anchors}" + (f" ({100 * found / anchors:.1f}%)" if anchors else ""))
shown = 0
for t, pts, c, tr in theirs:
    missing = [p for p in pts if not have(p)]
    if missing and shown < 5:
        shown += 1
        print(f"  missing: {t} transform=[{tr}] {len(missing)}/{len(pts)} anchors, e.g. {missing[:3]}")
PY
done
