#!/usr/bin/python3
"""Checks the rendering comparison itself, without our converter: writes a
small PDF and, by hand, EMF files drawing the same pages, runs them through
LibreOffice and pdftoppm as compare_render.py does, and checks that

- page 1 (paths on a Letter page, larger than LibreOffice's printable area,
  so it shrinks the picture) agrees to at least 0.95,
- page 2 (a small page whose EMF misses one shape and moves another) scores
  below 0.7, so a wrong drawing cannot pass,
- page 3 (a line of Helvetica drawn as EMF text in "Arial") is printed only:
  it shows what font substitution alone costs.

Usage: render_selftest.py [WORKDIR]
"""

import os
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare_render as cr  # noqa: E402

PX = 96 / 72  # EMF device pixels per PDF point


# ----------------------------------------------------------------- shapes

def page_shapes(variant):
    """Shapes in PDF points, origin top left, y down:
    ("line", width, [(x, y)...]) stroked open polyline,
    ("rect", width, x, y, w, h) stroked, ("fill", x, y, w, h) black,
    ("ellipse", width, x, y, w, h) stroked."""
    if variant == "letter":
        return [("rect", 1, 36, 36, 540, 720),
                ("line", 0.75, [(72, 100), (300, 400), (540, 120)]),
                ("fill", 100, 500, 120, 60),
                ("ellipse", 2, 320, 450, 200, 140),
                ("line", 0.75, [(72, 700), (540, 700)]),
                ("rect", 3, 380, 620, 60, 40)]
    if variant == "small":
        return [("rect", 1, 10, 10, 220, 130),
                ("fill", 30, 30, 50, 40),
                ("ellipse", 1.5, 120, 40, 80, 80),
                ("line", 0.75, [(20, 120), (220, 20)])]
    if variant == "small-wrong":            # ellipse gone, filled box moved
        return [("rect", 1, 10, 10, 220, 130),
                ("fill", 150, 80, 50, 40),
                ("line", 0.75, [(20, 120), (220, 20)])]
    raise ValueError(variant)


KAPPA = 0.5522847498


def ellipse_path(x, y, w, h):
    rx, ry, cx, cy = w / 2, h / 2, x + w / 2, y + h / 2
    kx, ky = rx * KAPPA, ry * KAPPA
    return [("m", cx + rx, cy),
            ("c", cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry),
            ("c", cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy),
            ("c", cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry),
            ("c", cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy)]


# ----------------------------------------------------------------- PDF

def pdf_content(shapes, height, text=None):
    out = []

    def pt(x, y):
        return "%.2f %.2f" % (x, height - y)
    for s in shapes:
        if s[0] == "line":
            pts = s[2]
            out.append("%.2f w %s m %s S" % (s[1], pt(*pts[0]),
                                             " ".join(pt(*p) + " l" for p in pts[1:])))
        elif s[0] == "rect":
            out.append("%.2f w %.2f %.2f %.2f %.2f re S" % (s[1], s[2], height - s[3] - s[5],
                                                            s[4], s[5]))
        elif s[0] == "fill":
            out.append("0 g %.2f %.2f %.2f %.2f re f" % (s[1], height - s[2] - s[4], s[3], s[4]))
        elif s[0] == "ellipse":
            ops = []
            for seg in ellipse_path(*s[2:]):
                if seg[0] == "m":
                    ops.append(pt(seg[1], seg[2]) + " m")
                else:
                    ops.append(" ".join(pt(seg[i], seg[i + 1]) for i in (1, 3, 5)) + " c")
            out.append("%.2f w %s h S" % (s[1], " ".join(ops)))
    if text:
        x, y, size, string = text
        out.append("BT /F1 %d Tf %s Td (%s) Tj ET" % (size, pt(x, y), string))
    return "\n".join(out).encode("ascii")


def write_pdf(path, pages):
    """pages: list of (width, height, content bytes)."""
    objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
            3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}
    kids = []
    n = 4
    for w, h, content in pages:
        objs[n + 1] = b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"
        objs[n] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] "
                   b"/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % (w, h, n + 1))
        kids.append(b"%d 0 R" % n)
        n += 2
    objs[2] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % len(pages)
    data = bytearray(b"%PDF-1.4\n")
    offsets = {}
    for i in sorted(objs):
        offsets[i] = len(data)
        data += b"%d 0 obj\n" % i + objs[i] + b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (n)
    for i in range(1, n):
        data += b"%010d 00000 n \n" % offsets[i]
    data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (n, xref)
    with open(path, "wb") as f:
        f.write(bytes(data))


# ----------------------------------------------------------------- EMF

class Emf:
    def __init__(self, width_pt, height_pt):
        self.w, self.h = width_pt, height_pt
        self.recs = []
        self.handles = 1
        self.rec(17, struct.pack("<I", 1))                        # SETMAPMODE MM_TEXT
        self.rec(18, struct.pack("<I", 1))                        # SETBKMODE TRANSPARENT

    def rec(self, kind, payload):
        self.recs.append(struct.pack("<II", kind, 8 + len(payload)) + payload)

    @staticmethod
    def p(v):
        return int(round(v * PX))

    def pen(self, width):
        ih = self.handles
        self.handles += 1
        self.rec(38, struct.pack("<IIiiI", ih, 0, max(1, self.p(width)), 0, 0))  # CREATEPEN
        self.rec(37, struct.pack("<I", ih))                                       # SELECTOBJECT
        return ih

    def free(self, ih):
        self.rec(40, struct.pack("<I", ih))                                       # DELETEOBJECT

    def bounds_of(self, pts):
        xs, ys = [q[0] for q in pts], [q[1] for q in pts]
        return struct.pack("<iiii", min(xs), min(ys), max(xs), max(ys))

    def shape(self, s):
        if s[0] == "fill":
            self.rec(37, struct.pack("<I", 0x80000008))            # NULL_PEN
            self.rec(37, struct.pack("<I", 0x80000004))            # BLACK_BRUSH
            x0, y0 = self.p(s[1]), self.p(s[2])
            x1, y1 = self.p(s[1] + s[3]), self.p(s[2] + s[4])
            self.rec(43, struct.pack("<iiii", x0, y0, x1, y1))     # RECTANGLE
            return
        ih = self.pen(s[1])
        self.rec(37, struct.pack("<I", 0x80000005))                # NULL_BRUSH
        if s[0] == "line":
            pts = [(self.p(x), self.p(y)) for x, y in s[2]]
            self.rec(4, self.bounds_of(pts) + struct.pack("<I", len(pts))
                     + b"".join(struct.pack("<ii", *q) for q in pts))   # POLYLINE
        elif s[0] in ("rect", "ellipse"):
            box = struct.pack("<iiii", self.p(s[2]), self.p(s[3]),
                              self.p(s[2] + s[4]), self.p(s[3] + s[5]))
            self.rec(43 if s[0] == "rect" else 42, box)           # RECTANGLE / ELLIPSE
        self.rec(37, struct.pack("<I", 0x80000007))                # BLACK_PEN
        self.free(ih)

    def text(self, x, y, size, string, face="Arial"):
        ih = self.handles
        self.handles += 1
        name = face.encode("utf-16-le").ljust(64, b"\0")
        logfont = struct.pack("<iiiiiBBBBBBBB", -self.p(size), 0, 0, 0, 400,
                              0, 0, 0, 0, 0, 0, 0, 0) + name
        self.rec(82, struct.pack("<I", ih) + logfont)             # EXTCREATEFONTINDIRECTW
        self.rec(37, struct.pack("<I", ih))
        self.rec(22, struct.pack("<I", 24))                        # SETTEXTALIGN TA_BASELINE
        self.rec(24, struct.pack("<I", 0))                         # SETTEXTCOLOR black
        chars = string.encode("utf-16-le")
        chars += b"\0" * (-len(chars) % 4)
        px, py = self.p(x), self.p(y)
        body = (struct.pack("<iiii", 0, 0, -1, -1) + struct.pack("<Iff", 1, 1.0, 1.0)
                + struct.pack("<iiIIIiiiiI", px, py, len(string), 76, 0, 0, 0, -1, -1, 0)
                + chars)
        self.rec(84, body)                                         # EXTTEXTOUTW
        self.rec(37, struct.pack("<I", 0x8000000D))                # SYSTEM_FONT
        self.free(ih)

    def write(self, path):
        self.rec(14, struct.pack("<III", 0, 16, 20))               # EOF
        body = b"".join(self.recs)
        wpx, hpx = self.p(self.w), self.p(self.h)
        wum, hum = int(round(self.w / 72 * 25400)), int(round(self.h / 72 * 25400))
        size = 108 + len(body)
        hdr = (struct.pack("<II", 1, 108) + struct.pack("<iiii", 0, 0, wpx - 1, hpx - 1)
               + struct.pack("<iiii", 0, 0, wum // 10 - 1, hum // 10 - 1)
               + struct.pack("<IIIIHHIII", 0x464D4520, 0x10000, size, len(self.recs) + 1,
                             self.handles, 0, 0, 0, 0)
               + struct.pack("<iiii", wpx, hpx, round(wum / 1000), round(hum / 1000))
               + struct.pack("<III", 0, 0, 0) + struct.pack("<ii", wum, hum))
        with open(path, "wb") as f:
            f.write(hdr + body)


# ----------------------------------------------------------------- check

def main(argv):
    if argv:
        os.makedirs(argv[0], exist_ok=True)
        return selftest(argv[0])
    with tempfile.TemporaryDirectory(prefix="render-selftest-", ignore_cleanup_errors=True) as work:
        return selftest(work)


def selftest(work):
    """Renders the self-test pages in work; 1 when a verdict is wrong."""
    emf_dir = os.path.join(work, "emf")
    os.makedirs(emf_dir, exist_ok=True)
    text = (40, 60, 18, "Rendering agreement 0123456789")
    pages = [(612, 792, "letter", "letter", None),
             (240, 150, "small", "small-wrong", None),
             (400, 100, None, None, text)]
    pdf_pages = []
    for i, (w, h, pdf_kind, emf_kind, txt) in enumerate(pages, 1):
        pdf_pages.append((w, h, pdf_content(page_shapes(pdf_kind) if pdf_kind else [], h, txt)))
        e = Emf(w, h)
        for s in page_shapes(emf_kind) if emf_kind else []:
            e.shape(s)
        if txt:
            e.text(*txt)
        e.write(os.path.join(emf_dir, "page-%04d.emf" % i))
    pdf = os.path.join(work, "selftest.pdf")
    write_pdf(pdf, pdf_pages)
    lo = cr.LibreOffice(os.path.abspath(work))
    ok = True
    for res in cr.compare_file(pdf, None, emf_dir, os.path.join(work, "render"), lo):
        line = cr.format_result(res)
        if res["page"] == 1 and res["f1"] < 0.95:
            ok, line = False, line + "\tFAIL: same drawing must reach 0.95"
        if res["page"] == 2 and res["f1"] >= 0.7:
            ok, line = False, line + "\tFAIL: a different drawing must stay below 0.7"
        print("selftest " + line, flush=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
