#!/usr/bin/python3
"""Renders random documents of drawing objects, written through the EMF writer
by build/bin/random_emfs, with LibreOffice and checks each page against the
model of what was drawn (model.json, one document a line).

For each page (one EMF file):
- LibreOffice opens it: it converts to PNG and to SVG.
- The page's four corner marks, black squares drawn last, are ink where the
  page's frame maps onto the rendering. LibreOffice places the picture on a
  page of its own, so the rendering is related to the EMF by the box around
  its ink, which the marks span: the ink box must have the page's proportions
  (nothing drawn outside the page's frame widens it) and ink in each corner.
- Every solid-filled rectangle, polygon or ellipse that nothing later covers
  shows its colour over most of the box inside it.
- Every run of text appears in the SVG's text content, in the order drawn
  (text appended to a run is left out: LibreOffice does not draw it);
  each run left alone by the clip and by later objects stands about where it
  was placed (its SVG position within the run's box, widened by its height).

Usage: scripts/render-random-emf.sh [--build DIR] [--work DIR] [--seed N] [--count K]
Prints the seed and page of every failure. Standard library plus numpy and
PIL (Debian's python3-numpy and python3-pil).
"""

import argparse
import html
import json
import os
import re
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_render import LibreOffice, ink_box, ink_mask, run  # noqa: E402

ASPECT_TOLERANCE = 0.03  # share of the longer side, plus SLACK_PX
SLACK_PX = 3
FILL_SHARE = 0.5         # share of a fill's inner box in its colour
COLOUR_TOLERANCE = 48    # per channel


def convert(lo, emfs, outdir, target):
    """Converts many files per soffice call; returns {emf: output path}."""
    os.makedirs(outdir, exist_ok=True)
    ext = target.split(":")[0]
    batch = 40
    for i in range(0, len(emfs), batch):
        chunk = emfs[i:i + batch]
        cmd = ["soffice", "-env:UserInstallation=file://" + lo.profile, "--headless", "--norestore",
               "--nolockcheck", "--convert-to", target, "--outdir", outdir] + chunk
        run(cmd, 120 + 10 * len(chunk), env=lo.env)
    return {e: os.path.join(outdir, os.path.splitext(os.path.basename(e))[0] + "." + ext) for e in emfs}


def svg_texts(path):
    """The text runs of an SVG in document order: (text, x, y) in its units,
    with the page's size (width, height) in the same units."""
    with open(path, encoding="utf-8") as f:
        svg = f.read()
    m = re.search(r'viewBox="0 0 (\d+) (\d+)"', svg)
    size = (float(m.group(1)), float(m.group(2))) if m else (1.0, 1.0)
    runs = []
    for tm in re.finditer(r'<tspan class="TextPosition" x="(-?[\d.]+)" y="(-?[\d.]+)">(.*?)</tspan></tspan>', svg, re.S):
        text = "".join(html.unescape(t) for t in re.findall(r">([^<]*)", tm.group(3) + "<"))
        runs.append((text, float(tm.group(1)), float(tm.group(2))))
    return runs, size


class Mapping:
    """EMF units to pixels of the rendering: the page frame onto the ink box."""

    def __init__(self, frame, box):
        self.l, self.t, self.r, self.b = frame
        by0, by1, bx0, bx1 = box
        self.bx0, self.by0 = bx0, by0
        self.sx = (bx1 - bx0) / max(1, self.r - self.l)
        self.sy = (by1 - by0) / max(1, self.b - self.t)

    def px(self, x, y):
        return self.bx0 + (x - self.l) * self.sx, self.by0 + (y - self.t) * self.sy

    def rect(self, box):
        x0, y0 = self.px(box[0], box[1])
        x1, y1 = self.px(box[2], box[3])
        return int(round(min(x0, x1))), int(round(min(y0, y1))), int(round(max(x0, x1))), int(round(max(y0, y1)))


def check_page(page, png, svg):
    """Problems of one page, one string each."""
    if not png or not os.path.exists(png):
        return ["LibreOffice did not render it"]
    im = Image.open(png).convert("RGB")
    rgb = np.asarray(im, dtype=np.int32)
    if page["far"]:
        # LibreOffice shows only part of a page whose left edge lies further
        # from x 0 than the page is wide, and leaves out the text outside that
        # part: such a page must only open.
        return [] if svg and os.path.exists(svg) else ["LibreOffice did not convert it to SVG"]
    mask = ink_mask(png)
    box = ink_box(mask)
    if box is None:
        return ["the rendering is blank"]
    problems = []
    frame = page["frame"]
    fw, fh = frame[2] - frame[0], frame[3] - frame[1]
    bh, bw = box[1] - box[0], box[3] - box[2]
    want_h = bw * fh / fw
    if abs(bh - want_h) > ASPECT_TOLERANCE * max(bh, bw) + SLACK_PX:
        problems.append("ink box %dx%d px, the page's proportions give %dx%d: drawn outside the frame or cut"
                        % (bw, bh, bw, want_h))
    m = Mapping(frame, box)
    for mark in page["marks"]:
        x0, y0, x1, y1 = m.rect(mark)
        cx, cy = (x0 + x1) // 2, (y0 + y1) // 2
        area = mask[max(0, cy - 1):cy + 2, max(0, cx - 1):cx + 2]
        if area.size == 0 or not area.any():
            problems.append("corner mark at %s has no ink" % mark)
    for fill in page["fills"]:
        # One pixel in from each side: the edge pixels are blended.
        x0, y0, x1, y1 = m.rect(fill["inner"])
        x0, y0, x1, y1 = max(0, x0 + 1), max(0, y0 + 1), x1 - 1, y1 - 1
        if x1 - x0 < 2 or y1 - y0 < 2:
            continue  # too small to judge at this size
        area = rgb[y0:y1, x0:x1]
        want = np.array([(fill["rgb"] >> 16) & 255, (fill["rgb"] >> 8) & 255, fill["rgb"] & 255])
        near = (np.abs(area - want) <= COLOUR_TOLERANCE).all(axis=2)
        share = float(near.mean()) if near.size else 0.0
        if share < FILL_SHARE:
            problems.append("%s filled #%06x shows its colour on %.2f of %s" % (fill["kind"], fill["rgb"], share,
                                                                              fill["inner"]))
    return problems + check_text(page, m, svg, im.size)


def check_text(page, m, svg, png_size):
    """Problems of the page's text in the SVG: every run in order, and each
    visible run about where it was placed."""
    if not svg or not os.path.exists(svg):
        return ["LibreOffice did not convert it to SVG"]
    problems = []
    runs, size = svg_texts(svg)
    sx, sy = png_size[0] / size[0], png_size[1] / size[1]
    at = 0
    for text in page["texts"]:
        if text["appended"]:
            continue  # LibreOffice does not draw EMR_SMALLTEXTOUT
        while at < len(runs) and runs[at][0] != text["text"]:
            at += 1
        if at == len(runs):
            problems.append("text %r missing from the SVG or out of order" % text["text"])
            break
        _, x, y = runs[at]
        at += 1
        if not text["visible"]:
            continue
        px, py = x * sx, y * sy
        x0, y0, x1, y1 = m.rect(text["ink"])
        # The run's box is an estimate of its advance: LibreOffice's faces
        # may draw it up to half as wide again.
        pad = max(y1 - y0, 3)
        padx = max(pad, (x1 - x0) // 2)
        if not (x0 - padx <= px <= x1 + padx and y0 - pad <= py <= y1 + pad):
            problems.append("text %r at (%d, %d) px, placed in (%d, %d, %d, %d)" % (text["text"], px, py, x0, y0, x1, y1))
    return problems


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default="build")
    ap.add_argument("--work")
    ap.add_argument("--seed", type=int, default=1, help="first seed")
    ap.add_argument("--count", type=int, default=16, help="documents")
    args = ap.parse_args(argv)
    if args.work:
        os.makedirs(args.work, exist_ok=True)
        return check_all(args, args.work)
    with tempfile.TemporaryDirectory(prefix="render-random-emf-", ignore_cleanup_errors=True) as work:
        return check_all(args, work)


def check_all(args, work):
    tool = os.path.join(args.build, "bin", "random_emfs")
    files = os.path.join(work, "emf")
    os.makedirs(files, exist_ok=True)
    r = subprocess.run([tool, files, str(args.seed), str(args.count)], capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        print("random_emfs failed: " + (r.stderr.strip() or r.stdout.strip()))
        return 1
    docs = []
    with open(os.path.join(files, "model.json"), encoding="utf-8") as f:
        for line in f:
            docs.append(json.loads(line))
    emfs = [os.path.join(files, p["file"]) for d in docs for p in d["pages"]]
    lo = LibreOffice(work)
    pngs = convert(lo, emfs, os.path.join(work, "png"), "png")
    svgs = convert(lo, emfs, os.path.join(work, "svg"), "svg")
    failed = pages = 0
    for d in docs:
        for p in d["pages"]:
            emf = os.path.join(files, p["file"])
            problems = check_page(p, pngs.get(emf), svgs.get(emf))
            pages += 1
            if problems:
                failed += 1
                print("seed %d %s FAIL  %s" % (d["seed"], p["file"], "; ".join(problems[:4])))
    print("%d seeds from %d, %d pages: %d passed, %d failed" % (len(docs), args.seed, pages, pages - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
