#!/usr/bin/python3
"""Checks that text is drawn at its size: in each reader's path, two lines of
capital H in a font of a known size go through `filterhost convert` into an
EMF file, LibreOffice renders it, and the height of the H glyphs in the
rendering (their cap height) is set against the cap height the font size
gives.

The ruler is the step between the two lines: the H glyphs' tops of the two
lines lie one line step apart. In the PDF the step is fixed by the page
(1.2 times the size, the Td between the lines); elsewhere it is the host's
line step for the frame's em height E, E * 6 // 5 units, the em height being
the size in the page's units (E is read back from the EMF's font record and
must be the size). The measured cap height in points is then

    cap pixels / step pixels * step points

and it must come within TOLERANCE of CAP_HEIGHT times the size (Liberation
Sans, the face LibreOffice draws Arial and Helvetica in; the host draws text
without a face name in Arial). For the PDF the same page is also
rendered by pdftoppm and its H measured the same way: both must agree.

Files: the PDF is written here; the diagram, notebook, drawing and preset
shape come from the fixture writers (build/bin/text_size_fixtures); the
drawing's text entities are drawn with --graphics, 10 drawing units (two em
heights) apart; the chart's value labels stand half the plot's height apart.

Usage: render_text_size.py [--build DIR] [--work DIR]
Standard library plus numpy and PIL (Debian's python3-numpy and python3-pil).
"""

import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_render import LibreOffice, ink_mask, run  # noqa: E402
from render_selftest import write_pdf  # noqa: E402

CAP_HEIGHT = 1409 / 2048  # Liberation Sans, in ems
TOLERANCE = 0.04          # share of the expected cap height
PDF_SIZE = 36
PDF_DPI = 384             # pdftoppm's resolution for the PDF reference
LO_FACTOR = 6             # LibreOffice renders at this many times its page's pixels

# The diagram reader fits its 8.5 x 11 inch page, with half-inch margins, into
# the page rectangle of 8500 x 11000 units: a point of the diagram is drawn
# min(8500 / 9.5, 11000 / 12) / 1000 points large.
VSD_SCALE = min(8500 / 9.5, 11000 / 12) / 1000

# name, file, font size in points as drawn (None: the em height of the
# EMF's font, for text whose size is the drawing's), what carries it
CASES = [
    ("pdf", "text.pdf", PDF_SIZE, "PDF reader, Helvetica 36 pt"),
    ("vsd", "text.vsd", 36 * VSD_SCALE, "VSD reader, a shape's 36-pt character format"),
    ("one", "text.one", 12, "notebook reader, its 12-pt text"),
    ("dwg", "text.dwg", 12, "DWG reader, its 12-pt text pages"),
    ("dwg-graphics", "graphics.dwg", None, "DWG reader with --graphics, text entities of height 5 drawing units"),
    ("sp", "text.sp", 36, "preset-shape reader, a 36-pt character record"),
    ("chart", "text.chart", 8, "chart engine, 8-pt value labels 11, 44 and 77"),
]

# A column chart whose value axis is labelled 11, 44 and 77 (flat-topped
# digits) in the 8-point labels of `filterhost chart`, in twips.
CHART = ("type 0\nview 0 0 7200 4320\ncategory x\ncategory x\nseries 2 1 - 20 50\n"
         "axis 1 min 11 max 77 major 33\n")
TWIPS_PER_POINT = 20


def write_text_pdf(path):
    """Two lines of H, 1.2 sizes apart, on a Letter page."""
    step = 1.2 * PDF_SIZE
    content = ("BT /F1 %d Tf 100 600 Td (HHH) Tj 0 %.1f Td (HHH) Tj ET" % (PDF_SIZE, -step)).encode()
    write_pdf(path, [(612, 792, content)])
    return step


# ----------------------------------------------------------------- glyphs

def components(mask):
    """Bounding boxes (top, bottom, left, right), end-exclusive, of the
    8-connected ink components: runs of each row joined with the runs of the
    row above that touch them."""
    parent = []

    def find(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    boxes = []
    prev = []  # (x0, x1, label) of the row above
    for y in range(mask.shape[0]):
        row = mask[y]
        if not row.any():
            prev = []
            continue
        edges = np.flatnonzero(np.diff(np.concatenate(([0], row.view(np.int8), [0]))))
        cur = []
        for x0, x1 in zip(edges[0::2], edges[1::2]):
            label = len(parent)
            parent.append(label)
            boxes.append([y, y + 1, int(x0), int(x1)])
            for p0, p1, pl in prev:
                if p0 <= x1 and x0 <= p1:  # touching, diagonals included
                    a, b = find(pl), find(label)
                    if a != b:
                        parent[b] = a
            cur.append((int(x0), int(x1), label))
        prev = cur
    merged = {}
    for i, b in enumerate(boxes):
        r = find(i)
        if r in merged:
            m = merged[r]
            m[0], m[1] = min(m[0], b[0]), max(m[1], b[1])
            m[2], m[3] = min(m[2], b[2]), max(m[3], b[3])
        else:
            merged[r] = list(b)
    return list(merged.values())


def glyph_rows(png, rows, per_row):
    """(cap height, tops of the rows) in pixels of `rows` lines of `per_row`
    flat-topped glyphs of one height (capital H, the digits 1, 4 and 7): the
    tallest group of rows x per_row components of one height whose tops fall
    into that many rows, top row first."""
    boxes = [b for b in components(ink_mask(png)) if b[1] - b[0] >= 5]
    best = None
    for b in boxes:
        h = b[1] - b[0]
        group = [c for c in boxes if abs((c[1] - c[0]) - h) <= 2 and (c[1] - c[0]) < 4 * (c[3] - c[2])]
        if len(group) == rows * per_row and (best is None or h > best[0]):
            best = (h, group)
    if best is None:
        return None
    group = sorted(best[1])
    lines = [group[k * per_row:(k + 1) * per_row] for k in range(rows)]
    for upper, lower in zip(lines, lines[1:]):
        if max(c[0] for c in upper) >= min(c[0] for c in lower):
            return None
    heights = sorted(c[1] - c[0] for c in group)
    cap = float(np.median(heights))
    return cap, [float(np.median([c[0] for c in line])) for line in lines]


# ----------------------------------------------------------------- EMF facts

def emf_em_height(path):
    """|lfHeight| of the first font the EMF creates, and its sign."""
    with open(path, "rb") as f:
        data = f.read()
    o = 0
    while o + 8 <= len(data):
        kind, size = struct.unpack_from("<II", data, o)
        if size < 8:
            break
        if kind == 82 and size >= 16:  # EMR_EXTCREATEFONTINDIRECTW: index, then the LOGFONT
            h = struct.unpack_from("<i", data, o + 12)[0]
            return abs(h), h < 0
        o += size
    return None, None


def units_per_point(filterhost, path, graphics=False):
    """Logical units per point of the page (of its graphics pages when asked)."""
    r = subprocess.run([filterhost] + (["--graphics"] if graphics else []) + ["info", "--json", path],
                       capture_output=True, text=True, timeout=60)
    if r.returncode != 0:
        return None
    info = json.loads(r.stdout)
    rect, width = info.get("rc_page"), info.get("page_width_in")
    if not rect or not width:
        return None
    return (rect[2] - rect[0]) / (width * 72)


# ----------------------------------------------------------------- driver

def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default="build")
    ap.add_argument("--work")
    a = ap.parse_args(argv)
    filterhost = os.path.join(a.build, "bin", "filterhost")
    fixtures = os.path.join(a.build, "bin", "text_size_fixtures")
    for tool in (filterhost, fixtures):
        if not os.access(tool, os.X_OK):
            print("render-text-size: %s not found (build first)" % tool, file=sys.stderr)
            return 2
    for tool in ("soffice", "pdftoppm"):
        if shutil.which(tool) is None:
            print("render-text-size: %s not found (run scripts/setup.sh --render)" % tool, file=sys.stderr)
            return 2
    work = os.path.abspath(a.work or tempfile.mkdtemp(prefix="render-text-size-"))
    os.makedirs(work, exist_ok=True)
    problems = []
    try:
        files = os.path.join(work, "files")
        os.makedirs(files, exist_ok=True)
        r = subprocess.run([fixtures, files], capture_output=True, text=True, timeout=60)
        if r.returncode != 0:
            print("render-text-size: the fixture writer failed: %s" % r.stderr.strip(), file=sys.stderr)
            return 1
        pdf_step = write_text_pdf(os.path.join(files, "text.pdf"))
        with open(os.path.join(files, "text.chart"), "w") as f:
            f.write(CHART)
        emfs, plot = {}, None
        for name, file, _, _ in CASES:
            out = os.path.join(work, name)
            shutil.rmtree(out, ignore_errors=True)
            emf = os.path.join(work, name + ".emf")
            if name == "chart":
                r = run([filterhost, "chart", os.path.join(files, file), emf], 120)
                if r is not None and r.returncode == 0:
                    plot = json.loads(r.stdout.decode().strip().splitlines()[-1])["plot"]
                page = emf
            else:
                graphics = ["--graphics"] if name == "dwg-graphics" else []
                r = run([filterhost] + graphics + ["convert", os.path.join(files, file), out], 120)
                page = os.path.join(out, "page-0001.emf")
            if r is None or r.returncode != 0 or not os.path.exists(page):
                problems.append("%s: filterhost failed" % name)
                continue
            if page != emf:
                shutil.copy(page, emf)
            emfs[name] = emf
        lo = LibreOffice(work)
        lw, lh = lo.default_page()
        pngs = lo.convert(list(emfs.values()), os.path.join(work, "lo"), (lw * LO_FACTOR, lh * LO_FACTOR))
        ref = os.path.join(work, "ref")
        run(["pdftoppm", "-q", "-r", str(PDF_DPI), "-png", "-singlefile", os.path.join(files, "text.pdf"), ref], 120)
        print("path\tdrawn size pt\texpected cap pt\tmeasured cap pt\tratio\tnote")
        for name, file, size, what in CASES:
            if name not in emfs:
                continue
            png = pngs[emfs[name]]
            rows, per_row = (3, 2) if name == "chart" else (2, 3)
            got = glyph_rows(png, rows, per_row) if os.path.exists(png) else None
            if got is None:
                problems.append("%s: the glyph rows are not found in LibreOffice's rendering" % name)
                continue
            cap, tops = got
            step_px = tops[1] - tops[0]
            note = what
            if name == "pdf":
                step_pt = pdf_step
                pdf_ref = glyph_rows(ref + ".png", 2, 3) if os.path.exists(ref + ".png") else None
                if pdf_ref is None:
                    problems.append("pdf: the glyph rows are not found in pdftoppm's rendering")
                else:
                    ref_pt = pdf_ref[0] * 72 / PDF_DPI
                    note += "; pdftoppm: %.2f pt" % ref_pt
                    if abs(cap / step_px * step_pt - ref_pt) > TOLERANCE * ref_pt:
                        problems.append("pdf: %.2f pt against pdftoppm's %.2f pt" % (cap / step_px * step_pt, ref_pt))
            else:
                em, negative = emf_em_height(emfs[name])
                if name == "chart":
                    # The labels stand at the values 11, 44 and 77 of the plot's height.
                    upp = TWIPS_PER_POINT
                    step_pt = (plot[3] - plot[1]) / 2 / upp if plot else None
                elif name == "dwg-graphics":
                    # Baselines 10 drawing units apart, the text 5 high: two em heights.
                    upp = units_per_point(filterhost, os.path.join(files, file), graphics=True)
                    step_pt = 2 * em / upp if em and upp else None
                    size = em / upp if em and upp else None
                else:
                    upp = units_per_point(filterhost, os.path.join(files, file))
                    step_pt = (em * 6 // 5) / upp if em and upp else None
                if not em or not step_pt:
                    problems.append("%s: no font record, page size or plot area" % name)
                    continue
                note += "; em %d units = %.2f pt, lfHeight %s" % (em, em / upp, "negative" if negative else "positive")
                if size is None or abs(em / upp - size) > 0.05 * size:
                    problems.append("%s: the font's em height is %.2f pt, not %.2f" % (name, em / upp, size))
            expected = CAP_HEIGHT * size
            measured = cap / step_px * step_pt
            ratio = measured / expected
            print("%s\t%.2f\t%.2f\t%.2f\t%.3f\t%s" % (name, size, expected, measured, ratio, note), flush=True)
            if abs(ratio - 1) > TOLERANCE:
                problems.append("%s: cap height %.2f pt, expected %.2f pt" % (name, measured, expected))
    finally:
        if not a.work:
            shutil.rmtree(work, ignore_errors=True)
    if problems:
        print("render-text-size: %d problem(s):" % len(problems), file=sys.stderr)
        for p in problems:
            print("  " + p, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
