#!/usr/bin/env python3
"""Writes samples/sample.pdf: a three-page document of our own with text in the
standard Helvetica font, lines, rectangles and a filled curve; pages 1 and 3
have Flate-compressed content, page 2 plain content; a classic
cross-reference table."""
import os
import sys
import zlib

PAGES = [
    ("flate", b"""BT /F1 24 Tf 72 720 Td (Leafwright sample, page 1) Tj ET
BT /F1 12 Tf 72 690 Td (A Flate-compressed content stream with text and shapes.) Tj ET
0.2 0.4 0.8 rg 72 500 200 120 re f
0 0 0 RG 2 w 72 480 m 540 480 l S
1 0 0 rg 320 500 m 380 620 460 620 520 500 c h f
"""),
    ("plain", b"""BT /F1 24 Tf 72 720 Td (Page 2: plain content) Tj ET
BT /F1 12 Tf 72 690 Td (This stream is stored without a filter.) Tj ET
0 0.5 0 RG 4 w 100 400 m 300 600 l 500 400 l h S
0.9 0.9 0.2 rg 150 200 300 100 re f
"""),
    ("flate", b"""BT /F1 24 Tf 72 720 Td (Page 3) Tj ET
q 0.5 0 0 0.5 100 100 cm 0 0 1 RG 10 w 0 0 m 400 400 l S Q
BT /F1 10 Tf 72 72 Td (End of the sample.) Tj ET
"""),
]


def build():
    objects = {}
    objects[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    kids = " ".join(f"{3 + 2 * i} 0 R" for i in range(len(PAGES)))
    objects[2] = f"<< /Type /Pages /Kids [{kids}] /Count {len(PAGES)} /MediaBox [0 0 612 792] >>".encode()
    font = 3 + 2 * len(PAGES)
    for i, (kind, content) in enumerate(PAGES):
        page, stream = 3 + 2 * i, 4 + 2 * i
        objects[page] = (f"<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 {font} 0 R >> >> "
                         f"/Contents {stream} 0 R >>").encode()
        data = zlib.compress(content, 9) if kind == "flate" else content
        filt = b" /Filter /FlateDecode" if kind == "flate" else b""
        objects[stream] = b"<< /Length %d%s >>\nstream\n" % (len(data), filt) + data + b"\nendstream"
    objects[font] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    objects[font + 1] = b"<< /Producer (leafwright make-sample-pdf.py) /Title (Leafwright sample) >>"
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for num in sorted(objects):
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + objects[num] + b"\nendobj\n"
    size = max(objects) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for num in range(1, size):
        out += b"%010d 00000 n \n" % offsets[num]
    out += b"trailer\n<< /Size %d /Root 1 0 R /Info %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, font + 1, xref)
    return bytes(out)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "samples", "sample.pdf")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(build())


if __name__ == "__main__":
    main()
