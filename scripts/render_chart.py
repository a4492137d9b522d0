#!/usr/bin/python3
"""Renders charts that `filterhost chart` writes with LibreOffice and checks
them: every chart type, grouping and value-axis kind of a fixed matrix, the
project's sample chart, and the fuzz seeds.

For each chart:
- filterhost prints the view and the plot area (in the EMF's logical units,
  y growing upward); the EMF's polygons and polylines, and its text as wide
  as the face LibreOffice draws it in makes it, must all lie inside the view:
  nothing is drawn outside it.
- LibreOffice renders the EMF (scripts/compare_render.py's runner). It places
  the picture on a page of its own, so the rendering is related to the EMF by
  the box around its ink: the extent of the drawing records maps onto the
  rendered ink box. The plot area, mapped the same way, must hold ink of the
  series: at least MIN_PLOT_INK of its pixels.

Standard library plus numpy and PIL (Debian's python3-numpy and python3-pil).
"""

import argparse
import json
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_render import LibreOffice, ink_box, ink_mask  # noqa: E402

MIN_PLOT_INK = 0.0005
EDGE_TOLERANCE = 2  # logical units a point may stand outside the view (rounding)

BODIES = {
    "bars": "category North\ncategory South\ncategory East\nseries 2 1 A 10 -4 22\nseries 2 1 B 14 9 17\n"
            "axis 1 grid 1 0\n",
    "areas": "series 1 1 A 5 -5 8 3\nseries 1 1 B 2 6 4 7\n",
    "lines": "series 0 1 A 5 -5 8 3\nseries 0 1 B 2 6 4 7\n",
    "horizontal": "series 2 0 A 10 20 30\nseries 2 0 B 5 15 25\n",
    "secondary": "axiscount 3\nseries 2 1 A 10 20 30\nseries 0 3 B 500 700 600\n",
}
# Logarithmic axes take positive data only.
POSITIVE = {
    "bars": "series 2 1 A 10 4 22\nseries 2 1 B 14 9 170\naxis 1 grid 1 0\n",
    "areas": "series 1 1 A 5 50 8 3\nseries 1 1 B 2 6 4 70\n",
    "lines": "series 0 1 A 5 50 8 3\nseries 0 1 B 2 6 4 70\n",
}
EXTRA = {
    "scatter": "series 4 1 X 1 2 3 4\nseries 5 1 Y 3 1 4 1\nseries 5 1 Z 2 7 1 8\n",
    "bubbles": "series 4 1 X 1 2 3\nseries 5 1 Y 3 1 4\nseries 6 1 S 1 4 2\n",
    "bubbles10": "type 10\nseries 0 1 A 3 1 4\nseries 0 1 B 1 5 9\n",
    "stock": "type 8\nstock 1 0\nseries 9 1 L 10 12 11\nseries 8 1 H 20 22 24\nseries 10 1 O 12 20 14\n"
             "series 11 1 C 18 14 22\nseries 12 3 V 100 200 150\n",
    "updown": "type 8\nstock 0 1\nseries 9 1 L 10 12\nseries 8 1 H 20 22\nseries 10 1 O 12 20\n"
              "series 11 1 C 18 14\n",
    "mixed": "series 1 1 A 5 -5 8 3\nseries 2 1 B 2 6 4 7\nseries 0 1 T 3 4 5 6\n",
    "pyramids": "group bar 1\nbars 0 100 4 0\nseries 2 1 A 2 4\nseries 2 1 B 3 1\nseries 2 1 C 5 5\n",
    "cylinders": "type 4\nbars 0 100 1 0\nseries 2 1 A 2 4 3\nseries 2 1 B 3 1 2\n",
    "titled": "category North\ncategory South\ncategory East\ncategory West\nseries 2 1 A 10 -4 22 7\n"
              "series 2 1 B 14 9 17 3\nseries 2 1 C 5 6 7 8\naxis 1 title Tons\naxis 0 title Region\n",
    "line-ink": "series 0 1 A 5 -5 8 3 9 1\nseries 0 1 B 2 6 4 7 0 3\n",
    "bubbles10-bars": "type 10\nseries 2 1 A 3 1 4\nseries 2 1 B 1 5 9\n",
    "hostile": "series 0 1 A 5 nan 8 inf 3 -inf\nseries 2 1 B 1e308 -1e308 4 2 6 1\n",
    "tiny": "view 0 0 10 10\nseries 2 1 A 1 2\naxis 1 title A long value axis title\naxis 0 title Another one\n",
}
# Charts that need not have ink in their plot area (nothing fits).
NO_INK = {"tiny"}


def charts():
    out = {}
    for t in ("0", "3", "4"):
        for g in ("0", "1", "2"):
            for name, body in BODIES.items():
                head = "type %s\ngroup bar %s\ngroup area %s\ngroup line %s\n" % (t, g, g, g)
                out["t%s-g%s-%s" % (t, g, name)] = head + body
                if g != "2":  # a percent chart's axis is not logarithmic
                    out["t%s-g%s-%s-log" % (t, g, name)] = head + POSITIVE.get(name, body) + "axis 1 scale 1\n"
                out["t%s-g%s-%s-reversed" % (t, g, name)] = head + body + "axis 1 reversed 1\n"
    out.update(EXTRA)
    return out


def drawing_points(emf, text=True):
    """The points of the drawing records, in logical units (y down from the top);
    with text, the moves and reference points of text records too."""
    pts = []
    o = 0
    while o + 8 <= len(emf):
        t, size = struct.unpack_from("<II", emf, o)
        if size < 8:
            break
        if t in (3, 4, 2, 5, 6, 7) and size >= 28:  # polygon, polyline, beziers: cptl then points
            n = struct.unpack_from("<I", emf, o + 24)[0]
            for i in range(min(n, (size - 28) // 8)):
                pts.append(struct.unpack_from("<ii", emf, o + 28 + 8 * i))
        elif t in (86, 87, 85, 88, 89) and size >= 28:  # 16-bit forms
            n = struct.unpack_from("<I", emf, o + 24)[0]
            for i in range(min(n, (size - 28) // 4)):
                pts.append(struct.unpack_from("<hh", emf, o + 28 + 4 * i))
        elif t == 27 and size >= 16 and text:  # move to (before text)
            pts.append(struct.unpack_from("<ii", emf, o + 8))
        elif t == 84 and size >= 44 and text:  # text: its reference point
            pts.append(struct.unpack_from("<ii", emf, o + 36))
        o += size
    return pts


# The faces LibreOffice draws the host's fonts in (fonts-liberation2): the
# advance of a text record is measured in them.
FACES = "/usr/share/fonts/truetype/liberation2/Liberation%s-%s.ttf"
_faces = {}


def advance(text, face, bold, height):
    """The advance of `text` at em height `height` in the Liberation face of
    the kind the face name names (fixed, serif or sans, as the host takes
    them)."""
    from PIL import ImageFont
    kind = ("Mono" if "Courier" in face or "Mono" in face else
            "Sans" if not face or "Arial" in face or "Helvetica" in face else "Serif")
    key = (kind, bold)
    if key not in _faces:
        _faces[key] = ImageFont.truetype(FACES % (kind, "Bold" if bold else "Regular"), 1000)
    return _faces[key].getlength(text) * height / 1000


def text_points(emf):
    """The corners of each text record as drawn: its advance in the face it
    is drawn in, ascent 0.9 and descent 0.2 of the em height, turned by the
    font's escapement about the reference point (y down)."""
    import math
    pts, o, cur, fonts, font = [], 0, (0, 0), {}, (200, 0, "", False)
    while o + 8 <= len(emf):
        t, size = struct.unpack_from("<II", emf, o)
        if size < 8:
            break
        if t == 27 and size >= 16:
            cur = struct.unpack_from("<ii", emf, o + 8)
        elif t == 82 and size >= 104:  # create font: index, then the LOGFONT
            idx, h, _, esc, _, weight = struct.unpack_from("<Iiiiii", emf, o + 8)
            face = emf[o + 40:o + 104].decode("utf-16-le", "replace").split("\0")[0]
            fonts[idx] = (abs(h), esc, face, weight >= 600)
        elif t == 37 and size >= 12:
            font = fonts.get(struct.unpack_from("<I", emf, o + 8)[0], font)
        elif t in (84, 108) and size >= 44:
            if t == 84:
                n, at = struct.unpack_from("<II", emf, o + 44)
            else:
                n, at = struct.unpack_from("<I", emf, o + 16)[0], 36
            text = emf[o + at:o + at + 2 * n].decode("utf-16-le", "replace")
            h, esc, face, bold = font
            w = advance(text, face, bold, h)
            a = esc / 10 * math.pi / 180
            ux, uy, vx, vy = math.cos(a), -math.sin(a), math.sin(a), math.cos(a)
            for d in (0, w):
                for e in (-0.9 * h, 0.2 * h):
                    pts.append((cur[0] + ux * d + vx * e, cur[1] + uy * d + vy * e))
            cur = (cur[0] + ux * w, cur[1] + uy * w)
        o += size
    return pts


def check(name, spec, work, filterhost, lo_pngs):
    """Returns (problems, json) for one chart; rendering is checked later."""
    path = os.path.join(work, name + ".chart")
    with open(path, "w") as f:
        f.write(spec)
    emf = os.path.join(work, name + ".emf")
    r = subprocess.run([filterhost, "chart", path, emf], capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        return ["filterhost failed: " + (r.stderr.strip() or r.stdout.strip())], None, emf
    info = json.loads(r.stdout.strip().splitlines()[-1])
    problems = []
    if info["result"] != 1 or info["failed"] != 0:
        problems.append("layout result %s, %s failed calls" % (info["result"], info["failed"]))
    with open(emf, "rb") as f:
        data = f.read()
    l, b, rgt, t = info["view"]
    width, height = rgt - l, t - b
    for x, y in drawing_points(data, text=False) + text_points(data):
        if not (l - EDGE_TOLERANCE <= x <= rgt + EDGE_TOLERANCE and -EDGE_TOLERANCE <= y <= height + EDGE_TOLERANCE):
            problems.append("drawn outside the view at (%d, %d)" % (x, y))
            break
    return problems, info, emf


def plot_ink(png, emf, info):
    """The share of ink pixels in the rendered plot area."""
    mask = ink_mask(png)
    box = ink_box(mask)
    if box is None:
        return 0.0
    with open(emf, "rb") as f:
        pts = drawing_points(f.read())
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    ex0, ex1, ey0, ey1 = min(xs), max(xs), min(ys), max(ys)
    by0, by1, bx0, bx1 = box
    sx = (bx1 - bx0) / max(1, ex1 - ex0)
    sy = (by1 - by0) / max(1, ey1 - ey0)
    top = info["view"][3]
    pl, pb, pr, pt = info["plot"]
    # Logical y runs down from the view's top; the plot's box, 3 pixels in.
    x0 = int(bx0 + (pl - ex0) * sx) + 3
    x1 = int(bx0 + (pr - ex0) * sx) - 3
    y0 = int(by0 + ((top - pt) - ey0) * sy) + 3
    y1 = int(by0 + ((top - pb) - ey0) * sy) - 3
    if x1 <= x0 or y1 <= y0:
        return 0.0
    area = mask[max(0, y0):y1, max(0, x0):x1]
    return float(np.count_nonzero(area)) / max(1, area.size)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default="build")
    ap.add_argument("--work")
    args = ap.parse_args(argv)
    if args.work:
        os.makedirs(args.work, exist_ok=True)
        return check_all(args.build, args.work)
    with tempfile.TemporaryDirectory(prefix="render-chart-", ignore_cleanup_errors=True) as work:
        return check_all(args.build, work)


def check_all(build, work):
    """Renders every chart in work; 1 when one fails."""
    filterhost = os.path.join(build, "bin", "filterhost")
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    specs = charts()
    with open(os.path.join(root, "samples", "sample.chart")) as f:
        specs["sample"] = f.read()
    results = {}
    for name, spec in sorted(specs.items()):
        results[name] = check(name, spec, work, filterhost, None)
    lo = LibreOffice(work)
    emfs = [r[2] for r in results.values() if r[1] is not None]
    pngs = lo.convert_all(emfs, os.path.join(work, "png"), None)
    failed = 0
    for name in sorted(results):
        problems, info, emf = results[name]
        share = None
        if info is not None:
            png = pngs.get(emf)
            if not png or not os.path.exists(png):
                problems.append("LibreOffice did not render it")
            else:
                share = plot_ink(png, emf, info)
                if share < MIN_PLOT_INK and name not in NO_INK:
                    problems.append("no ink in the plot area (%.4f)" % share)
        failed += bool(problems)
        print("%-28s %s %s" % (name, "ok  " if not problems else "FAIL",
                                "plot ink %.3f" % share if share is not None else "") +
              ("" if not problems else "  " + "; ".join(problems)))
    print("%d passed, %d failed" % (len(results) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
