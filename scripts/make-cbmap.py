#!/usr/bin/env python3
"""Builds the character-map file "cbmap.map" from poppler-data.

    make-cbmap.py POPPLER_DATA_DIR OUTPUT_FILE

POPPLER_DATA_DIR is normally /usr/share/poppler (Debian package poppler-data):
cMap/<Registry-Ordering>/<CMap> hold the predefined CJK CMaps (codes to CIDs),
cidToUnicode/<Registry-Ordering> the CID-to-Unicode tables (one hexadecimal
value per line, line n for CID n).

Each collection also gets "<Registry-Ordering>-Identity": two-byte codes that
are the collection's CIDs, for fonts with an Identity encoding.
Each CMap with codes one or two bytes long whose code-space ranges fit six
first-byte ranges is written as one entry: codes -> CID -> Unicode, and a
second entry of the same layout, "<CMap>.cid", whose pages hold the codes'
CIDs (0xFFFF none) for the widths of the glyphs. Longer
codes (the surrogate pairs of UTF-16 CMaps, UTF-8 and UTF-32 CMaps) do not
fit the file's two-byte pages and are left out.
File layout (numbers little-endian, characters UTF-16 big-endian):
  29 bytes   "Tolvane character map Headers"
  directory  {u16 length; name + ".map"; u32 offset} ..., ended by length 0
  per CMap   80-byte header: name[28], u32 page count, six ranges
             {u32 hex digits; u8 first-byte low; u8 first-byte high; 2 zero bytes}
             then pages of 516 bytes: u32 high byte, u16[256] characters
             (0xFFFF none), ascending by high byte; the page of high byte 0
             (one-byte codes) comes first.
A CID whose character lies beyond U+FFFF, or is unknown, is written as U+FFFD
so that the string it is part of goes on converting.
"""
import os
import re
import struct
import sys

SIGNATURE = b"Tolvane character map Headers"
HEX = re.compile(rb"<([0-9A-Fa-f]+)>")


def load_cid_to_unicode(path):
    table = []
    with open(path, "rb") as f:
        for line in f:
            tok = line.split()
            table.append(int(tok[0], 16) if tok else 0)
    return table


def parse_cmap(folder, name, depth=0):
    """Returns (codespace [(bytes, lo, hi)], {code: (bytes, cid)}) or None."""
    if depth > 8:
        return None
    try:
        text = open(os.path.join(folder, name), "rb").read()
    except OSError:
        return None
    space, codes = [], {}
    m = re.search(rb"/([A-Za-z0-9_.-]+)\s+usecmap", text)
    if m:
        parent = parse_cmap(folder, m.group(1).decode(), depth + 1)
        if parent is None:
            return None
        space, codes = list(parent[0]), dict(parent[1])
    for block in re.findall(rb"begincodespacerange(.*?)endcodespacerange", text, re.S):
        vals = HEX.findall(block)
        for lo, hi in zip(vals[0::2], vals[1::2]):
            space.append((len(lo) // 2, int(lo, 16), int(hi, 16)))
    for block in re.findall(rb"begincidrange(.*?)endcidrange", text, re.S):
        for lo, hi, cid in re.findall(rb"<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>\s*(\d+)", block):
            n, a, b, c = len(lo) // 2, int(lo, 16), int(hi, 16), int(cid)
            for code in range(a, b + 1):
                codes[code] = (n, c + code - a)
    for block in re.findall(rb"begincidchar(.*?)endcidchar", text, re.S):
        for code, cid in re.findall(rb"<([0-9A-Fa-f]+)>\s*(\d+)", block):
            codes[int(code, 16)] = (len(code) // 2, int(cid))
    return space, codes


def ranges_of(space):
    """Six first-byte ranges {digits, low, high}, or None when they do not fit."""
    out = []
    short = [r for r in space if r[0] in (1, 2)]
    if not short:
        return None
    for n, lo, hi in short:
        first_lo, first_hi = (lo, hi) if n == 1 else (lo >> 8, hi >> 8)
        if out and out[-1][0] == n * 2 and out[-1][2] + 1 >= first_lo:
            out[-1] = (n * 2, out[-1][1], max(out[-1][2], first_hi))
        else:
            out.append((n * 2, first_lo, first_hi))
    return out if len(out) <= 6 else None


def build_entry(name, space, codes, cid2uni):
    """The entry of characters and the entry of CIDs, or None."""
    ranges = ranges_of(space)
    if ranges is None or not codes:
        return None
    pages, cids = {}, {}
    for code, (n, cid) in codes.items():
        if n not in (1, 2):
            continue
        high = 0 if n == 1 else code >> 8
        page = pages.setdefault(high, [0xFFFF] * 256)
        if n == 2 and high == 0 and page[code & 0xFF] != 0xFFFF:
            continue  # a one-byte code of the same value keeps the slot
        u = cid2uni[cid] if cid < len(cid2uni) else 0
        page[code & 0xFF] = u if 0 < u <= 0xFFFF else 0xFFFD
        cids.setdefault(high, [0xFFFF] * 256)[code & 0xFF] = cid if cid < 0xFFFF else 0xFFFF
    order = sorted(pages)
    head = name.encode()[:27].ljust(28, b"\0") + struct.pack("<I", len(order))
    for i in range(6):
        d, lo, hi = ranges[i] if i < len(ranges) else (0, 0, 0)
        head += struct.pack("<IBBxx", d, lo, hi)

    def body(table):
        return b"".join(struct.pack("<I", h) + struct.pack(">256H", *table[h]) for h in order)

    return head + body(pages), head + body(cids)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    root, output = sys.argv[1], sys.argv[2]
    entries = []
    for ordering in sorted(os.listdir(os.path.join(root, "cidToUnicode"))):
        folder = os.path.join(root, "cMap", ordering)
        if not os.path.isdir(folder):
            continue
        cid2uni = load_cid_to_unicode(os.path.join(root, "cidToUnicode", ordering))
        for name in sorted(os.listdir(folder)):
            parsed = parse_cmap(folder, name)
            if parsed is None:
                continue
            data = build_entry(name, parsed[0], parsed[1], cid2uni)
            if data is not None:
                entries += [(name + ".map", data[0]), (name + ".cid", data[1])]
        # The collection's own CIDs as two-byte codes: the text of fonts whose
        # Identity encoding makes their codes CIDs of the collection.
        identity = {cid: (2, cid) for cid in range(min(len(cid2uni), 0x10000))}
        data = build_entry(ordering + "-Identity", [(2, 0, 0xFFFF)], identity, cid2uni)
        if data is not None:
            entries += [(ordering + "-Identity.map", data[0]), (ordering + "-Identity.cid", data[1])]
    directory_size = sum(2 + len(n) + 4 for n, _ in entries) + 2
    offset = len(SIGNATURE) + directory_size
    directory, blobs = b"", b""
    for name, data in entries:
        directory += struct.pack("<H", len(name)) + name.encode() + struct.pack("<I", offset + len(blobs))
        blobs += data
    directory += struct.pack("<H", 0)
    tmp = output + ".tmp"
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    with open(tmp, "wb") as f:
        f.write(SIGNATURE + directory + blobs)
    os.replace(tmp, output)
    maps = sum(n.endswith(".map") for n, _ in entries)
    print("cbmap.map: %d CMaps, %d bytes" % (maps, len(SIGNATURE) + directory_size + len(blobs)))


if __name__ == "__main__":
    main()
