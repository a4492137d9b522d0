#!/usr/bin/env python3
"""Writes a text PDF of N pages: a balanced page tree of 100 kids a node,
four shared Type 1 fonts with /Widths and a ToUnicode map, and on every page
its own content stream of a few lines in those fonts, a link annotation and
(every tenth page) a font of its own. Usage: make_pages_pdf.py PAGES OUT"""
import sys


def to_unicode():
    lines = ["/CIDInit /ProcSet findresource begin 12 dict begin begincmap",
             "1 begincodespacerange <00> <FF> endcodespacerange", "95 beginbfchar"]
    lines += ["<%02X> <%04X>" % (c, c) for c in range(32, 127)]
    lines += ["endbfchar endcmap CMapName currentdict /CMap defineresource pop end end"]
    body = "\n".join(lines)
    return "<< /Length %d >>\nstream\n%s\nendstream" % (len(body), body)


def font(name, tounicode):
    widths = " ".join(str(250 + (c * 37) % 500) for c in range(32, 127))
    return ("<< /Type /Font /Subtype /Type1 /BaseFont /%s /FirstChar 32 /LastChar 126 /Widths [%s] "
            "/Encoding /WinAnsiEncoding /ToUnicode %d 0 R >>" % (name, widths, tounicode))


WORDS = ("the quick brown fox jumps over a lazy dog while seven wizards quietly "
         "judge boxing matches on the riverbank").split()


def content(page):
    ops = ["BT"]
    y = 740
    for line in range(12):
        f = "/F%d" % (1 + line % 4)
        words = " ".join(WORDS[(page + line + i) % len(WORDS)] for i in range(9))
        ops.append("%s 10 Tf 1 0 0 1 72 %d Tm (%d.%d %s) Tj" % (f, y, page + 1, line + 1, words))
        y -= 14
    if page % 10 == 0:
        ops.append("/FP 9 Tf 1 0 0 1 72 %d Tm (own font on page %d) Tj" % (y, page + 1))
    ops.append("ET 0.5 w 72 60 m 540 60 l S")
    body = "\n".join(ops)
    return "<< /Length %d >>\nstream\n%s\nendstream" % (len(body), body)


def main():
    pages, out_path = int(sys.argv[1]), sys.argv[2]
    per_node = 100
    objs = {}
    # 1 catalog, 2 root, 3..3+nodes-1 nodes, then 4 fonts and one map, then pages.
    nodes = (pages + per_node - 1) // per_node
    fonts = 3 + nodes
    tomap = fonts + 4
    first = tomap + 1
    per_page = 3  # page, content, annotation; every tenth page adds a font
    objs[1] = "<< /Type /Catalog /Pages 2 0 R >>"
    objs[2] = "<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 612 792] >>" % (
        " ".join("%d 0 R" % (3 + n) for n in range(nodes)), pages)
    for i, name in enumerate(("Helvetica", "Times-Roman", "Courier", "Helvetica-Bold")):
        objs[fonts + i] = font(name, tomap)
    objs[tomap] = to_unicode()
    page_obj = []
    num = first
    for p in range(pages):
        page_obj.append(num)
        num += per_page + (1 if p % 10 == 0 else 0)
    for n in range(nodes):
        kids = page_obj[n * per_node:(n + 1) * per_node]
        objs[3 + n] = "<< /Type /Pages /Parent 2 0 R /Kids [%s] /Count %d >>" % (
            " ".join("%d 0 R" % k for k in kids), len(kids))
    for p, obj in enumerate(page_obj):
        fres = " ".join("/F%d %d 0 R" % (1 + i, fonts + i) for i in range(4))
        if p % 10 == 0:
            fres += " /FP %d 0 R" % (obj + 3)
            objs[obj + 3] = font("Times-Italic", tomap)
        objs[obj] = ("<< /Type /Page /Parent %d 0 R /Resources << /Font << %s >> >> /Contents %d 0 R "
                     "/Annots [%d 0 R] >>" % (3 + p // per_node, fres, obj + 1, obj + 2))
        objs[obj + 1] = content(p)
        objs[obj + 2] = ("<< /Type /Annot /Subtype /Link /Rect [72 50 200 70] /Border [0 0 0] "
                         "/A << /S /URI /URI (http://example.com/%d) >> >>" % (p + 1))
    size = max(objs) + 1
    with open(out_path, "wb") as f:
        f.write(b"%PDF-1.4\n")
        offsets = [0] * size
        for n in range(1, size):
            if n not in objs:
                continue
            offsets[n] = f.tell()
            f.write(("%d 0 obj\n%s\nendobj\n" % (n, objs[n])).encode("latin-1"))
        xref = f.tell()
        f.write(("xref\n0 %d\n0000000000 65535 f \n" % size).encode())
        for n in range(1, size):
            if n in objs:
                f.write(("%010d 00000 n \n" % offsets[n]).encode())
            else:
                f.write(b"0000000000 65535 f \n")
        f.write(("trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)).encode())


if __name__ == "__main__":
    main()
