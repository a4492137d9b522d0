#!/usr/bin/python3
"""Compares the diagram reader with libvisio's tools and LibreOffice on the
corpus's version 11 VSD files.

  compare_vsd.py paths  [--filterhost F] [FILE ...]
  compare_vsd.py render [--filterhost F] [--work DIR] [--gate MEAN] [FILE ...]

paths: the straight-line paths of vsd2raw (sub-paths of M and L actions,
in inches from the page's top left corner) against the polygons, polylines
and rectangles of `filterhost dump --json`. A path agrees when every one of
its end points lies within 0.01 inch of one of our points. The page's units
per inch are taken from the drawing: the value that maps whole paths of ours
onto paths of vsd2raw most often (the reader scales a page down to fit its
shapes); without such a pair, the unscaled page's.

render: the EMF pages of `filterhost convert`, rendered by LibreOffice, against
LibreOffice's own import of the VSD file (converted to PDF, rendered by
pdftoppm at 96 dpi). Both are cropped by the drawing page, not by the ink:
the reference is the whole PDF page; our page lies 0.5 inch inside the EMF's
frame, at the reader's units per inch (found as for paths). To find where
LibreOffice puts the EMF frame, a copy of each EMF with a thin frame drawn
just inside its bounds is rendered as well. The score is the ink agreement
of scripts/compare_render.py (F1 of dark pixels within 2 pixels).

Figures are given for the tuning files and, apart, for the held-out files
(HELD_OUT), which were kept out of the reader's tuning. Standard library plus
numpy and PIL (scripts/setup.sh --render).
"""

import argparse
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# The corpus's version 11 files (the others are refused by both sides).
VERSION11 = [
    "libvisio-bitmaps2.vsd",
    "libvisio-fdo86729-utf8.vsd",
    "libvisio-tdf76829-datetime-format.vsd",
    "libvisio-tdf76829-numeric-format.vsd",
    "poi-diagram-44501a.vsd",
    "poi-diagram-44501e.vsd",
    "poi-diagram-NegativeChunkLength.vsd",
    "poi-diagram-SimpleMacro.vsd",
]
# Kept out of the tuning of the reader: figures on them are reported apart.
HELD_OUT = {"libvisio-tdf76829-datetime-format.vsd", "libvisio-tdf76829-numeric-format.vsd"}

NEAR = 0.01     # inches
MARGIN = 0.5    # inches of margin around the page in our logical units
FRAME_INSET = 20  # EMF units: the locating frame lies this far inside the bounds


def corpus_dir():
    env = os.environ.get("DOCSUITE_CORPUS")
    if env:
        return os.path.join(env, "vsd")
    for up in ("..", "../..", "../../.."):
        d = os.path.normpath(os.path.join(HERE, "..", up, "shared", "corpus", "vsd"))
        if os.path.isdir(d):
            return d
    sys.exit("compare_vsd: shared corpus not found; set DOCSUITE_CORPUS to the corpus folder")


def run(cmd, timeout=300):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    if r.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(cmd), r.returncode,
                                                   r.stderr.decode("utf-8", "replace").strip()[-300:]))
    return r.stdout.decode("utf-8", "replace")


# ----------------------------------------------------------------- vsd2raw and our dump

def field(text, key):
    m = re.search(re.escape(key) + r": (-?[\d.]+)", text)
    return float(m.group(1)) if m else float("nan")


def raw_pages(out):
    """vsd2raw's pages: name, width, height (inches) and straight-line sub-paths."""
    pages = []
    for line in out.splitlines():
        call = line.strip()
        if call.startswith("startPage("):
            m = re.search(r"draw:name: (.*?), svg:height: ", call)
            pages.append({"name": m.group(1) if m else "", "width": field(call, "svg:width"),
                          "height": field(call, "svg:height"), "paths": []})
        elif call.startswith("drawPath") and pages:
            actions = []
            # Items are "(... librevenge:path-action: X, ... svg:x: ...in, svg:y: ...in)".
            for m in re.finditer(r"\(([^()]*)\)", call):
                k = re.search(r"path-action: (\w)", m.group(1))
                if k:
                    actions.append((k.group(1), (field(m.group(1), "svg:x"), field(m.group(1), "svg:y"))))
            if not all(k in "MLZ" for k, _ in actions):
                continue
            sub = []
            for k, p in actions:
                if k == "M":
                    if len(sub) > 1:
                        pages[-1]["paths"].append(sub)
                    sub = [p]
                elif k == "L":
                    sub.append(p)
            if len(sub) > 1:
                pages[-1]["paths"].append(sub)
    return pages


def our_pages(out):
    """Our pages by number: the page rectangle and the point lists (logical units, y up)."""
    pages = {}
    for line in out.splitlines():
        try:
            o = json.loads(line)
        except ValueError:
            continue
        if not isinstance(o, dict) or "page" not in o:
            continue
        p = pages.setdefault(o["page"], {"rc": None, "paths": []})
        kind = o.get("kind", "")
        if kind in ("polygon", "polyline"):
            p["paths"].append([tuple(v) for v in o["points"]])
        elif kind in ("rectangle", "roundRect") and "box" in o:
            b = o["box"]
            if p["rc"] is None:
                p["rc"] = b
                continue
            p["paths"].append([(b[0], b[1]), (b[2], b[1]), (b[2], b[3]), (b[0], b[3]), (b[0], b[1])])
    return pages


def inches(v, dpi, height):
    return v[0] / dpi - MARGIN, height - (v[1] / dpi - MARGIN)


def near(a, b):
    return abs(a[0] - b[0]) <= NEAR and abs(a[1] - b[1]) <= NEAR


def fit_dpi(raw, ours):
    votes = {}
    for sub in raw["paths"]:
        if sub[0][0] < 0.1:
            continue
        for p in ours:
            for path in p["paths"]:
                if len(path) != len(sub):
                    continue
                dpi = path[0][0] / (sub[0][0] + MARGIN)
                if not dpi > 1:
                    continue
                if all(near(inches(path[i], dpi, raw["height"]), sub[i]) for i in range(len(path))):
                    key = round(dpi * 4)
                    votes[key] = votes.get(key, 0) + 1
    if votes:
        return max(votes.items(), key=lambda kv: kv[1])[0] / 4.0
    p = ours[0] if ours else None
    if not p or not p["rc"]:
        return 0
    rc = p["rc"]
    return min((rc[2] - rc[0]) / (raw["width"] + 2 * MARGIN), (rc[3] - rc[1]) / (raw["height"] + 2 * MARGIN))


def read_file(filterhost, path):
    """vsd2raw's pages, each with its candidates among our pages and its units per inch."""
    raw = raw_pages(run(["vsd2raw", path]))
    ours = our_pages(run([filterhost, "dump", "--json", path]))
    names = json.loads(run([filterhost, "info", "--json", path])).get("page_names", [])
    out = []
    for page in raw:
        # A foreground page is ours of the same name; a background page (not
        # one of ours) is drawn into every page that uses it.
        cands = [(i + 1, ours[i + 1]) for i, n in enumerate(names) if n == page["name"] and i + 1 in ours]
        background = not cands
        if background:
            cands = sorted(ours.items())
        out.append((page, cands, fit_dpi(page, [p for _, p in cands]), background))
    return out


def paths(args):
    totals = {"tuning": [0, 0], "held out": [0, 0]}
    for path in args.files:
        name = os.path.basename(path)
        total = agreed = 0
        for page, cands, dpi, _ in read_file(args.filterhost, path):
            for sub in page["paths"]:
                total += 1
                if any(all(any(near(inches(v, dpi, page["height"]), pt) for q in p["paths"] for v in q)
                           for pt in sub) for _, p in cands):
                    agreed += 1
        part = "held out" if name in HELD_OUT else "tuning"
        totals[part][0] += agreed
        totals[part][1] += total
        print("%s\t%s\t%d of %d straight-line paths agree" % (name, part, agreed, total), flush=True)
    for part, (a, t) in totals.items():
        print("%s files: %d of %d" % (part, a, t))
    a = sum(v[0] for v in totals.values())
    t = sum(v[1] for v in totals.values())
    print("all files: %d of %d straight-line paths agree" % (a, t))
    return 0


# ----------------------------------------------------------------- rendering

def framed_copy(src, dst):
    """A copy of the EMF with a frame drawn last, just inside its bounds, in
    device units: the mapping, transformation and clipping are reset first,
    and the frame is outlined with a pen of its own. Returns the bounds."""
    d = bytearray(open(src, "rb").read())
    header = struct.unpack_from("<I", d, 4)[0]
    left, top, right, bottom = struct.unpack_from("<4i", d, 8)
    handles = struct.unpack_from("<H", d, 56)[0]
    # The end-of-file record is the last one.
    at, eof = header, None
    while at + 8 <= len(d):
        kind, size = struct.unpack_from("<II", d, at)
        if kind == 14 or size < 8:
            eof = at
            break
        at += size
    if eof is None:
        raise RuntimeError("%s: no end-of-file record" % src)
    i = FRAME_INSET
    recs = [struct.pack("<III", 17, 12, 1),                          # SETMAPMODE MM_TEXT
            struct.pack("<II6fI", 36, 36, 1, 0, 0, 1, 0, 0, 1),       # MODIFYWORLDTRANSFORM identity
            struct.pack("<IIii", 12, 16, 0, 0),                       # SETVIEWPORTORGEX
            struct.pack("<IIii", 10, 16, 0, 0),                       # SETWINDOWORGEX
            struct.pack("<IIII", 75, 16, 0, 5),                       # EXTSELECTCLIPRGN: no clip
            struct.pack("<IIIIiiI", 38, 28, handles, 0, 2 * i, 0, 0),  # CREATEPEN solid, black
            struct.pack("<III", 37, 12, handles),                     # SELECTOBJECT the pen
            struct.pack("<III", 37, 12, 0x80000005),                  # SELECTOBJECT NULL_BRUSH
            struct.pack("<II4i", 43, 24, left + i, top + i, right - i, bottom - i)]
    body = b"".join(recs)
    d[eof:eof] = body
    struct.pack_into("<I", d, 48, struct.unpack_from("<I", d, 48)[0] + len(body))   # nBytes
    struct.pack_into("<I", d, 52, struct.unpack_from("<I", d, 52)[0] + len(recs))   # nRecords
    struct.pack_into("<H", d, 56, handles + 1)
    open(dst, "wb").write(bytes(d))
    return (left, top, right, bottom)


def render(args):
    sys.path.insert(0, HERE)
    import numpy as np
    import compare_render as cr
    for tool in ("soffice", "pdftoppm", "vsd2raw"):
        if shutil.which(tool) is None:
            print("compare_vsd: %s not found (scripts/setup.sh --render)" % tool, file=sys.stderr)
            return 2
    work = os.path.abspath(args.work or tempfile.mkdtemp(prefix="compare-vsd-"))
    os.makedirs(work, exist_ok=True)
    lo = cr.LibreOffice(work)
    lw, lh = lo.default_page()
    scores = {"tuning": [], "held out": []}
    try:
        for path in args.files:
            name = os.path.basename(path)
            part = "held out" if name in HELD_OUT else "tuning"
            base = os.path.join(work, re.sub(r"[^A-Za-z0-9._-]", "_", name))
            os.makedirs(base, exist_ok=True)
            # LibreOffice's own import of the diagram, one PDF page a page.
            shutil.copy(path, os.path.join(base, name))
            cr.run(["soffice", "-env:UserInstallation=file://" + lo.profile, "--headless", "--norestore",
                    "--convert-to", "pdf", "--outdir", base, os.path.join(base, name)], 300, env=lo.env)
            pdf = os.path.join(base, os.path.splitext(name)[0] + ".pdf")
            if not os.path.exists(pdf):
                print("%s\t%s\t-\t0.000\tLibreOffice did not import it" % (name, part))
                continue
            cr.run(["pdftoppm", "-q", "-r", str(cr.REF_DPI), "-png", pdf, os.path.join(base, "ref")], 300)
            refs = sorted((f for f in os.listdir(base) if re.match(r"ref-0*\d+\.png$", f)),
                          key=lambda f: int(re.search(r"(\d+)\.png$", f).group(1)))
            emf_dir = os.path.join(base, "emf")
            shutil.rmtree(emf_dir, ignore_errors=True)
            run([args.filterhost, "convert", path, emf_dir])
            emfs = sorted(f for f in os.listdir(emf_dir) if re.match(r"page-\d+\.emf$", f))
            geometry = read_file(args.filterhost, path)
            todo, frames = [], {}
            for e in emfs:
                src = os.path.join(emf_dir, e)
                framed = os.path.join(emf_dir, "framed-" + e)
                frames[e] = framed_copy(src, framed)
                todo += [src, framed]
            pngs = lo.convert_all(todo, os.path.join(base, "lo"), (lw * 2, lh * 2))
            for k, e in enumerate(emfs):
                page_no = k + 1
                # LibreOffice's PDF has vsd2raw's pages, background pages among them.
                at = [i for i, g in enumerate(geometry) if not g[3] and any(n == page_no for n, _ in g[1])]
                fg = [geometry[i] for i in at]
                if not at or at[0] >= len(refs):
                    print("%s\t%s\t%d\t0.000\tno reference page" % (name, part, page_no))
                    scores[part].append(0.0)
                    continue
                raw, _, dpi, _ = fg[0]
                plain, framed = pngs[os.path.join(emf_dir, e)], pngs[os.path.join(emf_dir, "framed-" + e)]
                if not (os.path.exists(plain) and os.path.exists(framed)):
                    print("%s\t%s\t%d\t0.000\tLibreOffice did not render the EMF" % (name, part, page_no))
                    scores[part].append(0.0)
                    continue
                ours = cr.ink_mask(plain)
                box = cr.ink_box(cr.ink_mask(framed) & ~ours) or cr.ink_box(cr.ink_mask(framed))
                left, top, right, bottom = frames[e]
                # EMF units to rendered pixels, through the located frame.
                sx = (box[3] - box[2]) / float(right - left - 2 * FRAME_INSET)
                sy = (box[1] - box[0]) / float(bottom - top - 2 * FRAME_INSET)

                def px(x, y):
                    return (box[2] + (x - left - FRAME_INSET) * sx, box[0] + (y - top - FRAME_INSET) * sy)
                # Our drawing page in EMF units: y grows downwards from the top of the page rectangle.
                x0, y0 = px(MARGIN * dpi, bottom - (MARGIN + raw["height"]) * dpi)
                x1, y1 = px((MARGIN + raw["width"]) * dpi, bottom - MARGIN * dpi)
                crop = ours[max(0, int(round(y0))):int(round(y1)), max(0, int(round(x0))):int(round(x1))]
                ref = cr.ink_mask(os.path.join(base, refs[at[0]]))
                res = agreement(np, cr, ref, crop)
                if args.work:
                    # The two page crops side by side, for looking at by hand.
                    from PIL import Image
                    ours_r = cr.resample_any(crop, *ref.shape) if crop.size else np.zeros_like(ref)
                    pair = np.concatenate([~ref, np.ones((ref.shape[0], 8), bool), ~ours_r], axis=1)
                    Image.fromarray(pair.astype(np.uint8) * 255).save(os.path.join(base, "pair-%d.png" % page_no))
                scores[part].append(res["f1"])
                print("%s\t%s\t%d\t%.3f\tP=%.3f R=%.3f" % (name, part, page_no, res["f1"], res["precision"],
                                                         res["recall"]), flush=True)
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)
    for part, s in scores.items():
        if s:
            print("%s pages: %d, mean ink agreement %.3f" % (part, len(s), sum(s) / len(s)))
    s = scores["tuning"] + scores["held out"]
    mean = sum(s) / len(s) if s else 0.0
    if s:
        print("all pages: %d, mean ink agreement %.3f" % (len(s), mean))
    if args.gate is not None and mean < args.gate:
        print("compare_vsd: mean ink agreement %.3f below %.2f" % (mean, args.gate), file=sys.stderr)
        return 1
    return 0


def agreement(np, cr, ref, ours):
    """Ink F1 of two page crops, ours resampled to the reference's size."""
    if ours.size == 0:
        return {"f1": 0.0, "precision": 0.0, "recall": 0.0}
    h, w = ref.shape
    ours = cr.resample_any(ours, h, w)
    a, b = int(ours.sum()), int(ref.sum())
    if a == 0 and b == 0:
        return {"f1": 1.0, "precision": 1.0, "recall": 1.0}
    if a == 0 or b == 0:
        return {"f1": 0.0, "precision": 0.0, "recall": 0.0}
    p = float((ours & cr.dilate(ref, cr.TOLERANCE)).sum()) / a
    r = float((ref & cr.dilate(ours, cr.TOLERANCE)).sum()) / b
    return {"f1": 0.0 if p + r == 0 else 2 * p * r / (p + r), "precision": p, "recall": r}


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("mode", choices=("paths", "render"))
    ap.add_argument("files", nargs="*", help="VSD files (default: the corpus's version 11 files)")
    ap.add_argument("--filterhost", default=os.path.join(HERE, "..", "build", "bin", "filterhost"))
    ap.add_argument("--work", help="keep renderings in this folder")
    ap.add_argument("--gate", type=float, help="render: fail when the mean agreement of all pages is below this")
    a = ap.parse_intermixed_args(argv)
    if not a.files:
        a.files = [os.path.join(corpus_dir(), f) for f in VERSION11]
    if shutil.which("vsd2raw") is None:
        print("compare_vsd: vsd2raw not found (libvisio-tools, scripts/setup.sh)", file=sys.stderr)
        return 2
    return paths(a) if a.mode == "paths" else render(a)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
