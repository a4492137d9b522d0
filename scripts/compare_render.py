#!/usr/bin/python3
"""Compares our EMF pages, as LibreOffice renders them, with the PDF pages
as pdftoppm renders them at 96 dpi.

For each page: the PDF page is rendered with `pdftoppm -r 96`, the page's EMF
file (from `filterhost convert`) is rendered with `soffice --headless
--convert-to png`, and the two are compared by the ink agreement: the F1 score
of dark pixels, with a 2-pixel tolerance.

How the two renderings are brought together:
- LibreOffice places an EMF on a page of its own (its default paper size) and
  shrinks it to fit the margins when it is larger, so its picture has neither
  our page's size nor position. Both renderings are therefore cropped to the
  box around their ink.
- LibreOffice is asked for twice (or more, for large pages) the pixels of its
  page at 96 dpi, so its crop is at least as fine as the pdftoppm crop. The
  ink mask of the LibreOffice crop is then resampled to the size of the
  pdftoppm crop, each axis on its own: every target pixel covers a block of
  source pixels and is ink when any pixel of the block is ink (where the
  source is smaller, a block is one pixel: nearest neighbour). Nothing is
  blurred or averaged, so a one-pixel line stays one pixel wide and is never
  lost.
- A pixel is ink when its luminance (ITU-R 601 weights, transparency laid
  on white) is below INK_LEVEL.
- Precision: the share of EMF ink pixels lying within 2 pixels (a 5x5 square)
  of a PDF ink pixel; recall: the share of PDF ink pixels within 2 pixels of an
  EMF ink pixel; F1 = 2PR / (P + R). Two blank pages agree (1.0).

Pages are classed by what the PDF page holds: "paths" (no text, no images),
"text", "images", "text+images", or "blank" (no ink at 96 dpi). With --gate, a
"paths" or image-only page must reach 0.85 and a page with text 0.7; blank
pages are reported only.

Standard library plus numpy and PIL (Debian's python3-numpy and python3-pil).
"""

import argparse
import concurrent.futures
import json
import math
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

INK_LEVEL = 160
TOLERANCE = 2
PATHS_MIN = 0.85
TEXT_MIN = 0.70
REF_DPI = 96


# ----------------------------------------------------------------- masks

def ink_mask(path):
    """Boolean array, True where the PNG at `path` is dark."""
    im = Image.open(path)
    if im.mode in ("RGBA", "LA", "P", "PA"):
        im = im.convert("RGBA")
        white = Image.new("RGBA", im.size, (255, 255, 255, 255))
        im = Image.alpha_composite(white, im)
    grey = np.asarray(im.convert("L"), dtype=np.uint8)
    return grey < INK_LEVEL


def ink_box(mask):
    """(top, bottom, left, right) of the ink, end-exclusive, or None."""
    rows = np.flatnonzero(mask.any(axis=1))
    if rows.size == 0:
        return None
    cols = np.flatnonzero(mask.any(axis=0))
    return rows[0], rows[-1] + 1, cols[0], cols[-1] + 1


def block_edges(src, dst):
    """Start and end of the source block of each of `dst` target pixels."""
    edges = np.floor(np.arange(dst + 1) * (src / dst) + 1e-9).astype(np.int64)
    starts = np.minimum(edges[:-1], src - 1)
    ends = np.maximum(edges[1:], starts + 1)
    return starts, ends


def resample_any(mask, height, width):
    """Resizes a boolean mask: a target pixel is True when any source pixel
    of its block is (no averaging, so thin lines survive)."""
    sh, sw = mask.shape
    if (sh, sw) == (height, width):
        return mask
    integral = np.zeros((sh + 1, sw + 1), dtype=np.int64)
    integral[1:, 1:] = mask.astype(np.int64).cumsum(0).cumsum(1)
    r0, r1 = block_edges(sh, height)
    c0, c1 = block_edges(sw, width)
    total = (integral[np.ix_(r1, c1)] - integral[np.ix_(r0, c1)]
             - integral[np.ix_(r1, c0)] + integral[np.ix_(r0, c0)])
    return total > 0


def dilate(mask, radius):
    """Square (Chebyshev) dilation by `radius` pixels."""
    h, w = mask.shape
    padded = np.zeros((h + 2 * radius, w + 2 * radius), dtype=bool)
    padded[radius:radius + h, radius:radius + w] = mask
    rows = np.zeros((h, w + 2 * radius), dtype=bool)
    for d in range(2 * radius + 1):
        rows |= padded[d:d + h, :]
    out = np.zeros((h, w), dtype=bool)
    for d in range(2 * radius + 1):
        out |= rows[:, d:d + w]
    return out


def agreement(ref_png, emf_png):
    """Ink agreement of two renderings: dict with f1, precision, recall,
    the scale of the EMF crop against the reference crop, and a note."""
    ref = ink_mask(ref_png)
    emf = ink_mask(emf_png)
    rb, eb = ink_box(ref), ink_box(emf)
    if rb is None and eb is None:
        return {"f1": 1.0, "precision": 1.0, "recall": 1.0, "note": "both blank"}
    if rb is None or eb is None:
        note = "EMF rendering is blank" if eb is None else "PDF page is blank, EMF is not"
        return {"f1": 0.0, "precision": 0.0, "recall": 0.0, "note": note}
    ref_c = ref[rb[0]:rb[1], rb[2]:rb[3]]
    emf_c = emf[eb[0]:eb[1], eb[2]:eb[3]]
    h, w = ref_c.shape
    sy, sx = emf_c.shape[0] / h, emf_c.shape[1] / w
    emf_r = resample_any(emf_c, h, w)
    emf_ink, ref_ink = int(emf_r.sum()), int(ref_c.sum())
    precision = float((emf_r & dilate(ref_c, TOLERANCE)).sum()) / emf_ink
    recall = float((ref_c & dilate(emf_r, TOLERANCE)).sum()) / ref_ink
    f1 = 0.0 if precision + recall == 0 else 2 * precision * recall / (precision + recall)
    note = ""
    if abs(sx - sy) > 0.05 * max(sx, sy):
        note = "ink boxes differ in shape (%.3f x %.3f)" % (sx, sy)
    return {"f1": f1, "precision": precision, "recall": recall,
            "scale": (sx, sy), "crop": (w, h), "note": note}


# ----------------------------------------------------------------- tools

def run(cmd, timeout, **kw):
    """Runs `cmd` in a process group of its own; None when it timed out (the
    whole group is then killed: soffice leaves its worker process behind)."""
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            start_new_session=True, **kw)
    try:
        out, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.communicate()
        return None
    return subprocess.CompletedProcess(cmd, proc.returncode, out, err)


def pdf_pages(pdf):
    """Page count and page sizes in points (from pdfinfo), or (None, [])."""
    r = run(["pdfinfo", "-f", "1", "-l", "100000", pdf], 120)
    if r is None or r.returncode != 0:
        return None, []
    text = r.stdout.decode("latin-1")
    m = re.search(r"^Pages:\s+(\d+)", text, re.M)
    sizes = [(float(a), float(b)) for a, b in
             re.findall(r"^Page\s+\d+ size:\s+([\d.]+) x ([\d.]+)", text, re.M)]
    return (int(m.group(1)) if m else None), sizes


def runs(pages):
    """Sorted page numbers as (first, last) runs of consecutive pages."""
    out = []
    for p in pages:
        if out and p == out[-1][1] + 1:
            out[-1][1] = p
        else:
            out.append([p, p])
    return out


class PdfPages:
    """pdftoppm renderings and the text and image facts of the wanted pages,
    one tool run per run of consecutive pages (a tool run per page would
    parse a large file over and over)."""

    def __init__(self, pdf, pages, base):
        self.png, self.text, self.images = {}, set(), set()
        for first, last in runs(pages):
            rng = ["-f", str(first), "-l", str(last)]
            stem = os.path.join(base, "ref-%d" % first)
            run(["pdftoppm", "-q", "-r", str(REF_DPI), "-png"] + rng + [pdf, stem],
                120 + 10 * (last - first + 1))
            for f in os.listdir(base):
                m = re.match(re.escape("ref-%d" % first) + r"-0*(\d+)\.png$", f)
                if m and first <= int(m.group(1)) <= last:
                    self.png[int(m.group(1))] = os.path.join(base, f)
            r = run(["pdftotext", "-q"] + rng + [pdf, "-"], 300)
            if r is not None and r.returncode == 0:
                for k, chunk in enumerate(r.stdout.split(b"\f")):
                    if re.sub(rb"\s", b"", chunk):
                        self.text.add(first + k)
            r = run(["pdfimages", "-q", "-list"] + rng + [pdf], 300)
            if r is not None and r.returncode == 0:
                for row in r.stdout.decode("latin-1").splitlines()[2:]:
                    cols = row.split()
                    if cols and cols[0].isdigit():
                        self.images.add(int(cols[0]))

    def page_class(self, page):
        text, images = page in self.text, page in self.images
        if text and images:
            return "text+images"
        if text:
            return "text"
        if images:
            return "images"
        ref = self.png.get(page)
        if ref and ink_box(ink_mask(ref)) is None:
            return "blank"
        return "paths"


class LibreOffice:
    """Runs soffice headless with a private profile (so it neither meets a
    running instance nor the user's settings) and a fixed paper locale."""

    def __init__(self, work, name="lo-profile"):
        self.work = work
        self.profile = os.path.join(work, name)
        self.page_px = None
        self.env = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8", SAL_USE_VCLPLUGIN="svp")

    def convert(self, emfs, outdir, size=None):
        os.makedirs(outdir, exist_ok=True)
        target = "png"
        if size:
            opts = {"PixelWidth": {"type": "long", "value": str(size[0])},
                    "PixelHeight": {"type": "long", "value": str(size[1])}}
            target = "png:draw_png_Export:" + json.dumps(opts, separators=(",", ":"))
        cmd = ["soffice", "-env:UserInstallation=file://" + self.profile, "--headless",
               "--norestore", "--nolockcheck", "--convert-to", target, "--outdir", outdir] + emfs
        run(cmd, 120 + 10 * len(emfs), env=self.env)
        return {e: os.path.join(outdir, os.path.splitext(os.path.basename(e))[0] + ".png")
                for e in emfs}

    def convert_all(self, emfs, outdir, size, batch=40):
        """Converts in batches of `batch` files. A batch ends early when
        LibreOffice fails on a file (or quits part way): the rest is taken up
        again, and a file that fails on its own is left out."""
        pngs = {}
        left = list(emfs)
        while left:
            chunk, left = left[:batch], left[batch:]
            done = self.convert(chunk, outdir, size)
            pngs.update(done)
            unmade = [e for e in chunk if not os.path.exists(done[e])]
            if unmade:
                # Tried alone once more, then left out; the files after it
                # go back into the queue.
                pngs.update(self.convert(unmade[:1], outdir, size))
                left = unmade[1:] + left
        return pngs

    def default_page(self):
        """Pixel size of LibreOffice's own page at its default resolution."""
        if self.page_px is None:
            probe = os.path.join(self.work, "lo-probe", "probe.emf")
            os.makedirs(os.path.dirname(probe), exist_ok=True)
            probe_emf(probe)
            out = self.convert([probe], os.path.dirname(probe))[probe]
            if not os.path.exists(out):
                raise RuntimeError("LibreOffice did not convert the probe EMF")
            self.page_px = Image.open(out).size
        return self.page_px


def probe_emf(path):
    """Writes a one-line EMF: enough for LibreOffice to show its page size."""
    import struct
    recs = [struct.pack("<III", 17, 12, 1),                                   # SETMAPMODE MM_TEXT
            struct.pack("<IIiiiiI", 4, 44, 10, 10, 50, 50, 2) + struct.pack("<iiii", 10, 10, 50, 50),
            struct.pack("<IIIII", 14, 20, 0, 16, 20)]                         # EOF
    body = b"".join(recs)
    size = 108 + len(body)
    hdr = (struct.pack("<II", 1, 108) + struct.pack("<iiii", 10, 10, 50, 50)
           + struct.pack("<iiii", 0, 0, 1600, 1600)
           + struct.pack("<IIIIHHIII", 0x464D4520, 0x10000, size, len(recs) + 1, 1, 0, 0, 0, 0)
           + struct.pack("<iiii", 96, 96, 25, 25) + struct.pack("<III", 0, 0, 0)
           + struct.pack("<ii", 25400, 25400))
    with open(path, "wb") as f:
        f.write(hdr + body)


# ----------------------------------------------------------------- driver

def parse_spec(spec):
    """FILE or FILE:PAGES with PAGES like 1,3-5."""
    m = re.match(r"^(.*?):([\d,\-]+)$", spec)
    if not m or not os.path.exists(m.group(1)) and os.path.exists(spec):
        return spec, None
    pages = set()
    for part in m.group(2).split(","):
        if "-" in part:
            a, b = part.split("-", 1)
            pages.update(range(int(a), int(b) + 1))
        elif part:
            pages.add(int(part))
    return m.group(1), sorted(pages)


def file_dir(work, pdf, index=None):
    """The folder under `work` for one PDF's renderings."""
    name = re.sub(r"[^A-Za-z0-9._-]", "_", os.path.basename(pdf)) + ".render"
    return os.path.join(work, name if index is None else "%03d-%s" % (index, name))


def threshold(cls):
    if cls in ("paths", "images"):
        return PATHS_MIN
    if cls.startswith("text"):
        return TEXT_MIN
    return None


def compare_file(pdf, pages, emf_dir, base, lo, filterhost=None, timeout=600):
    """Yields one result dict per page of `pdf`, keeping renderings in `base`.
    When `filterhost` is given the EMF files are made into `emf_dir` first;
    otherwise they must be there."""
    os.makedirs(base, exist_ok=True)
    convert_note = ""
    if filterhost:
        shutil.rmtree(emf_dir, ignore_errors=True)
        r = run([filterhost, "convert", pdf, emf_dir], timeout)
        if r is None:
            convert_note = "filterhost convert timed out"
        elif r.returncode != 0:
            err = r.stderr.decode("utf-8", "replace").strip().splitlines()
            convert_note = "filterhost convert failed (%d)%s" % (
                r.returncode, ": " + err[-1] if err else "")
    count, sizes = pdf_pages(pdf)
    emfs = sorted(f for f in os.listdir(emf_dir) if re.match(r"page-\d+\.emf$", f)) \
        if os.path.isdir(emf_dir) else []
    if count is None:
        count = len(emfs)
    wanted = [p for p in (pages or range(1, count + 1)) if 1 <= p <= count]
    # Ask LibreOffice for at least twice the pixels its page has at 96 dpi;
    # more when our page is much larger than its paper, since it then shrinks
    # the picture to fit.
    lw, lh = lo.default_page()
    factor = 2
    if sizes:
        big = max(max(w / 72 * REF_DPI / lw, h / 72 * REF_DPI / lh) for w, h in sizes)
        factor = min(4, max(2, math.ceil(2 * big)))
    todo = {}
    for p in wanted:
        e = os.path.join(emf_dir, "page-%04d.emf" % p)
        if os.path.exists(e):
            todo[p] = e
    pngs = lo.convert_all(list(todo.values()), os.path.join(base, "lo"),
                          (lw * factor, lh * factor))
    facts = PdfPages(pdf, wanted, base)
    for p in wanted:
        res = {"file": pdf, "page": p, "f1": 0.0, "note": ""}
        ref = facts.png.get(p)
        res["class"] = facts.page_class(p)
        if ref is None:
            res["note"] = "pdftoppm failed"
        elif p not in todo:
            res["note"] = convert_note or "no EMF for this page"
        elif not os.path.exists(pngs[todo[p]]):
            res["note"] = "LibreOffice did not render the EMF"
        else:
            res.update(agreement(ref, pngs[todo[p]]))
            if convert_note:
                res["note"] = (res["note"] + "; " if res["note"] else "") + convert_note
        yield res


def format_result(res):
    extra = []
    if "precision" in res:
        extra.append("P=%.3f R=%.3f" % (res["precision"], res["recall"]))
    if "scale" in res:
        extra.append("scale=%.3fx%.3f" % res["scale"])
    if res.get("note"):
        extra.append(res["note"])
    return "%s\t%d\t%.3f\t%s\t%s" % (res["file"], res["page"], res["f1"], res["class"],
                                      " ".join(extra))


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("specs", nargs="*", metavar="PDF[:PAGES]")
    ap.add_argument("--gate", action="append", default=[], metavar="PDF[:PAGES]",
                    help="compare and fail below the page class's minimum")
    ap.add_argument("--filterhost", default="build/bin/filterhost")
    ap.add_argument("--emf-dir", help="use the EMF files in this folder (one PDF only) "
                    "instead of running filterhost")
    ap.add_argument("--work", help="keep renderings in this folder")
    ap.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1),
                    help="files compared at the same time (one LibreOffice each)")
    a = ap.parse_args(argv)
    jobs = [(s, False) for s in a.specs] + [(s, True) for s in a.gate]
    if not jobs:
        ap.error("no PDF given")
    if a.emf_dir and len(jobs) != 1:
        ap.error("--emf-dir takes one PDF")
    for tool in ("soffice", "pdftoppm", "pdftotext", "pdfimages", "pdfinfo"):
        if shutil.which(tool) is None:
            print("compare-render: %s not found (run scripts/setup.sh --render)" % tool,
                  file=sys.stderr)
            return 2
    if not a.emf_dir and not os.access(a.filterhost, os.X_OK):
        print("compare-render: %s not found (build first)" % a.filterhost, file=sys.stderr)
        return 2
    work = os.path.abspath(a.work or tempfile.mkdtemp(prefix="compare-render-"))
    os.makedirs(work, exist_ok=True)
    offices = queue.Queue()
    first = LibreOffice(work, "lo-profile-0")
    try:
        first.default_page()
    except RuntimeError as e:
        print("compare-render: %s" % e, file=sys.stderr)
        return 2
    offices.put(first)
    for k in range(1, max(1, a.jobs)):
        lo = LibreOffice(work, "lo-profile-%d" % k)
        lo.page_px = first.page_px
        offices.put(lo)

    def one(index, spec, gated):
        pdf, pages = parse_spec(spec)
        if not os.path.exists(pdf):
            return ["%s\t-\t0.000\t-\tfile not found" % pdf], ["%s: not found" % pdf] if gated else []
        base = file_dir(work, pdf, index)
        emf_dir = a.emf_dir or os.path.join(base, "emf")
        lo = offices.get()
        lines, failed = [], []
        try:
            for res in compare_file(pdf, pages, emf_dir, base, lo,
                                    None if a.emf_dir else a.filterhost):
                line = format_result(res)
                need = threshold(res["class"]) if gated else None
                if need is not None and res["f1"] < need:
                    line += "\tBELOW %.2f" % need
                    failed.append("%s page %d: %.3f < %.2f" % (pdf, res["page"], res["f1"], need))
                lines.append(line)
        finally:
            offices.put(lo)
        return lines, failed

    failures = []
    try:
        with concurrent.futures.ThreadPoolExecutor(max(1, a.jobs)) as pool:
            futures = [pool.submit(one, i, s, g) for i, (s, g) in enumerate(jobs)]
            for f in futures:                      # in the order given
                lines, failed = f.result()
                for line in lines:
                    print(line, flush=True)
                failures += failed
    finally:
        if not a.work:
            shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("compare-render: %d page(s) below their minimum:" % len(failures), file=sys.stderr)
        for f in failures:
            print("  " + f, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
