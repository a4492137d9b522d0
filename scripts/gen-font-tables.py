#!/usr/bin/env python3
"""Generates the font tables of the PDF reader (pdf/fonts/data/*.cpp).

Sources (Debian packages, needed only to regenerate; the output is checked in):
  python-matplotlib-data  the AFM metrics of the fourteen standard fonts
                          (/usr/share/matplotlib/mpl-data/fonts/pdfcorefonts)
  aglfn                   the Adobe Glyph List and the ZapfDingbats glyph list
                          (/usr/share/aglfn/glyphlist.txt, zapfdingbats.txt);
                          the Wingdings glyph names that the glyph list adds
                          are listed below (SYMBOL_FONT_NAMES)
The WinAnsi, MacRoman and PDFDoc encodings are the published base encodings;
their code points come from Python's cp1252 and mac_roman codecs and Latin-1,
adjusted where the PDF encodings differ, then named through the glyph list.

Usage: scripts/gen-font-tables.py [output folder, default pdf/fonts/data]
"""
import os
import sys

AFM_DIR = "/usr/share/matplotlib/mpl-data/fonts/pdfcorefonts"
AGL = "/usr/share/aglfn/glyphlist.txt"
ZAPF = "/usr/share/aglfn/zapfdingbats.txt"

# Names that several glyph lists give different values: the first list's value wins.
GLYPH_FIRST_VALUES = {
    "Omega": 0x03A9, "Delta": 0x2206, "Scedilla": 0x015E, "scedilla": 0xF6C2,
    "copyrightserif": 0x00A9, "copyrightsans": 0x00A9, "fraction": 0x2215,
    "telephone": 0x260F, "mu": 0x00B5, "sun": 0x263C, "macron": 0x00AF,
    "registerserif": 0x00AE, "registersans": 0x00AE, "periodcentered": 0x002E,
    "Tcommaaccent": 0x0162, "tcommaaccent": 0x0163, "trademarkserif": 0x2122,
}
# Glyph names of the symbol fonts (Wingdings, whose glyphs producers name in
# /Differences as the font names them) that neither list holds, with the
# characters they show; a name the lists hold keeps the lists' value.
SYMBOL_FONT_NAMES = """
pencil 270F scissors 2702 scissorscutting 2701 readingglasses 1F453 bell 1F514
book 1F4D6 candle 1F56F telephonesolid 260E telhandsetcirc 2706 envelopeback 1F582
envelopefront 2709 mailboxflagdwn 1F4EA mailboxflagup 1F4EB mailbxopnflgup 1F4EC
mailbxopnflgdwn 1F4ED folder 1F4C1 folderopen 1F4C2 filetalltext1 1F4C4
filetalltext 1F5CF filetalltext3 1F5D0 filecabinet 1F5C4 hourglass 231B keyboard 2328
mouse2button 1F5B0 ballpoint 1F5B2 pc 1F4BB harddisk 1F5B4 floppy3 1F5AB floppy5 1F5AC
tapereel 2707 handwrite 270D handwriteleft 1F58E handv 270C handok 1F44C thumbup 1F44D
thumbdown 1F44E handptleft 261C handptright 261E handptup 261D handptdwn 261F
handhalt 270B smileface 263A neutralface 1F610 frownface 2639 bomb 1F4A3
skullcrossbones 2620 flag 2690 pennant 1F3F1 airplane 2708 sunshine 263C droplet 1F4A7
snowflake 2744 crossoutline 271D crossshadow 271E crossceltic 1F548 crossmaltese 2720
starofdavid 2721 crescentstar 262A yinyang 262F om 0950 wheel 2638 aries 2648 taurus 2649
gemini 264A cancer 264B leo 264C virgo 264D libra 264E scorpio 264F saggitarius 2650
capricorn 2651 aquarius 2652 pisces 2653 ampersanditlc 1F670 ampersandit 1F675
circle6 25CF circleshadowdwn 274D square6 25A0 box3 25A1 box4 2610 boxshadowdwn 2751
boxshadowup 2752 lozenge4 2B27 lozenge6 29EB rhombus6 25C6 xrhombus 2756 rhombus4 2B25
clear 2327 escape 2BB9 command 2318 rosette 1F3F5 rosettesolid 1F3F6
quotedbllftbld 275D quotedblrtbld 275E zerosans 24EA onesans 2460 twosans 2461
threesans 2462 foursans 2463 fivesans 2464 sixsans 2465 sevensans 2466 eightsans 2467
ninesans 2468 tensans 2469 zerosansinv 24FF onesansinv 2776 twosansinv 2777
threesansinv 2778 foursansinv 2779 fivesansinv 277A sixsansinv 277B sevensansinv 277C
eightsansinv 277D ninesansinv 277E tensansinv 277F budleafne 2767 budleafnw 2619
budleafsw 2619 budleafse 2767 vineleafboldne 2766 vineleafboldnw 2766
vineleafboldsw 2766 vineleafboldse 2766 circle2 00B7 circle4 2022 square2 25AA
ring2 26AA ring4 25CB ring6 25EF ringbutton2 25C9 target 25CE circleshadowup 274D
square4 25AA box2 25FB tristar2 2726 crosstar2 2726 pentastar2 2605 hexstar2 2736
octastar2 2734 dodecastar3 2739 octastar4 2735 registersquare 2BD0 registercircle 2316
cuspopen 27E1 cuspopen1 2311 query 2BD1 circlestar 272A starshadow 2730
oneoclock 1F550 twooclock 1F551 threeoclock 1F552 fouroclock 1F553 fiveoclock 1F554
sixoclock 1F555 sevenoclock 1F556 eightoclock 1F557 nineoclock 1F558 tenoclock 1F559
elevenoclock 1F55A twelveoclock 1F55B arrowdwnleft1 2BB0 arrowdwnrt1 2BB1
arrowupleft1 2BB2 arrowuprt1 2BB3 arrowleftup1 2BB4 arrowrtup1 2BB5 arrowleftdwn1 2BB6
arrowrtdwn1 2BB7 quiltsquare2 2B1A quiltsquare2inv 2B1B leafccwsw 2767 leafccwnw 2767
leafccwse 2767 leafccwne 2767 leafnw 2766 leafsw 2766 leafne 2766 leafse 2766
deleteleft 232B deleteright 2326 head2left 2B98 head2right 2B9A head2up 2B99
head2down 2B9B circleleft 2B88 circleright 2B8A circleup 2B89 circledown 2B8B
barb2left 2B05 barb2right 2B95 barb2up 2B06 barb2down 2B07 barb2nw 2B09 barb2ne 2B08
barb2sw 2B0B barb2se 2B0A barb4left 2190 barb4right 2192 barb4up 2191 barb4down 2193
barb4nw 2196 barb4ne 2197 barb4sw 2199 barb4se 2198 bleft 21E6 bright 21E8 bup 21E7
bdown 21E9 bleftright 2B04 bupdown 21F3 bnw 2B01 bne 2B00 bsw 2B03 bse 2B02 bdash1 2B6C
bdash2 2B6E xmarkbld 2717 checkbld 2714 boxxmarkbld 2612 boxcheckbld 2611
"""
LATIN_OVERRIDES = {"tcommaaccent": 0x021B, "Tcommaaccent": 0x021A, "Scedilla": 0xF6C1,
                   "Delta": 0x0394, "macron": 0x02C9, "mu": 0x03BC}
SYMBOL_OVERRIDES = {"apple": 0xF8FE, "Delta": 0x0394, "mu": 0x03BC,
                    "trademarksans": 0x2122, "copyrightsans": 0xF8E9}
# Extra code rows of two Times tables: code -> (character, width).
TIMES_EXTRA = {
    "Times-Roman": {146: (0x2019, 332), 147: (0x201C, 445), 148: (0x201D, 445),
                    150: (0x2013, 399), 201: (0x00C9, 488)},
    "Times-Bold": {146: (0x2019, 332), 150: (0x2013, 498), 201: (0x00C9, 667)},
}
SETS = ["Courier", "Helvetica", "Helvetica-Bold", "Symbol", "Times-Bold",
        "Times-BoldItalic", "Times-Italic", "Times-Roman", "ZapfDingbats"]


def fnv(name):
    h = 2166136261
    for ch in name.encode("latin-1"):
        h = ((h ^ ch) * 16777619) & 0xFFFFFFFF
    return h


def slot_table(names):
    size = 1
    while size < len(names) * 2:
        size *= 2
    slots = [0] * size
    for i, n in enumerate(names):
        j = fnv(n) & (size - 1)
        while slots[j]:
            j = (j + 1) & (size - 1)
        slots[j] = i + 1
    return slots, size - 1


def read_glyph_list():
    entries = []  # ordered, first value of a name wins
    seen = {}
    for path in (AGL, ZAPF):
        for line in open(path, encoding="latin-1"):
            if line.startswith("#") or ";" not in line:
                continue
            name, vals = line.strip().split(";")
            v = int(vals.split()[0], 16)
            if name in seen:
                continue
            seen[name] = len(entries)
            entries.append([name, v])
    words = SYMBOL_FONT_NAMES.split()
    for name, v in zip(words[0::2], words[1::2]):
        if name not in seen:
            seen[name] = len(entries)
            entries.append([name, int(v, 16)])
    for name, v in GLYPH_FIRST_VALUES.items():
        if name in seen:
            entries[seen[name]][1] = v
        else:
            seen[name] = len(entries)
            entries.append([name, v])
    return entries, {n: v for n, v in entries}


def read_afm(name):
    glyphs = []
    for line in open(os.path.join(AFM_DIR, name + ".afm"), encoding="latin-1"):
        if not line.startswith("C "):
            continue
        fields = {}
        for part in line.split(";"):
            p = part.split()
            if p:
                fields[p[0]] = p[1:]
        glyphs.append((int(fields["C"][0]), fields["N"][0], int(fields["WX"][0])))
    return glyphs


def cstr(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


# --- base encodings --------------------------------------------------------
def standard_encoding():
    return {c: n for c, n, _ in read_afm("Times-Roman") if c >= 0}


PDFDOC_SPECIAL = {
    0x18: 0x02D8, 0x19: 0x02C7, 0x1A: 0x02C6, 0x1B: 0x02D9, 0x1C: 0x02DD, 0x1D: 0x02DB,
    0x1E: 0x02DA, 0x1F: 0x02DC, 0x80: 0x2022, 0x81: 0x2020, 0x82: 0x2021, 0x83: 0x2026,
    0x84: 0x2014, 0x85: 0x2013, 0x86: 0x0192, 0x87: 0x2044, 0x88: 0x2039, 0x89: 0x203A,
    0x8A: 0x2212, 0x8B: 0x2030, 0x8C: 0x201E, 0x8D: 0x201C, 0x8E: 0x201D, 0x8F: 0x2018,
    0x90: 0x2019, 0x91: 0x201A, 0x92: 0x2122, 0x93: 0xFB01, 0x94: 0xFB02, 0x95: 0x0141,
    0x96: 0x0152, 0x97: 0x0160, 0x98: 0x0178, 0x99: 0x017D, 0x9A: 0x0131, 0x9B: 0x0142,
    0x9C: 0x0153, 0x9D: 0x0161, 0x9E: 0x017E, 0xA0: 0x20AC,
}
# Mac OS Roman characters outside the standard Latin character set, which the
# PDF MacRomanEncoding leaves undefined.
MAC_UNDEFINED = {0xAD, 0xB0, 0xB2, 0xB3, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBD, 0xC3,
                 0xC5, 0xC6, 0xD7, 0xF0}
# Codes that encode the space a second time: MacRomanEncoding 202 and
# WinAnsiEncoding 160 (the no-break space of those character sets).
SECOND_SPACE = {"MacRoman": 202, "WinAnsi": 160}
# Rows of the difference tables named as the reader's glyph list names them.
DIFF_NAMES = {
    "MacRoman": {181: "mugreek", 202: "space", 218: "divisionslash", 248: "firsttonechinese"},
    "WinAnsi": {128: "euro", 160: "space", 173: "hyphen", 175: "firsttonechinese", 181: "mugreek"},
    "PDFDoc": {135: "divisionslash", 160: "euro", 175: "firsttonechinese", 181: "mugreek"},
}


def codec_points(kind):
    pts = {}
    for c in range(256):
        if kind == "WinAnsi":
            try:
                u = ord(bytes([c]).decode("cp1252"))
            except UnicodeDecodeError:
                u = None
        elif kind == "MacRoman":
            u = None if c in MAC_UNDEFINED else ord(bytes([c]).decode("mac_roman"))
            if c == 0xDB:
                u = 0x00A4  # currency, where newer Mac tables put the euro sign
        else:
            u = PDFDOC_SPECIAL.get(c, c)
            if c in (0x7F, 0x9F, 0xAD) or (c < 0x20 and c not in PDFDOC_SPECIAL):
                u = None
        if u is not None and c < 0x20:
            u = u if kind == "PDFDoc" else None
        if c == 0x7F and kind != "PDFDoc":
            u = None
        pts[c] = u
    return pts


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "pdf/fonts/data"
    os.makedirs(out, exist_ok=True)
    glyphs, gmap = read_glyph_list()
    latin_names = {n for _, n, _ in read_afm("Times-Roman")}
    agl = {}
    for line in open(AGL, encoding="latin-1"):
        if not line.startswith("#") and ";" in line:
            n, v = line.strip().split(";")
            agl[n] = int(v.split()[0], 16)
    by_unicode = {}
    for n in sorted(latin_names):
        by_unicode.setdefault(agl.get(n), n)
    for n, v in LATIN_OVERRIDES.items():
        by_unicode[v] = n
    gen = "// Generated by scripts/gen-font-tables.py; do not edit.\n"

    # Glyph list.
    names = [n for n, _ in glyphs]
    slots, mask = slot_table(names)
    with open(os.path.join(out, "glyph_list_data.cpp"), "w") as f:
        f.write(gen + '#include "pdf/fonts/tables.h"\n\n')
        f.write("const PDFGlyphName kGlyphList[] = {\n")
        for n, v in glyphs:
            f.write("    {%s, 0x%04X},\n" % (cstr(n), v))
        f.write("};\nconst int kGlyphListCount = %d;\n" % len(glyphs))
        f.write("const uint16_t kGlyphSlots[] = {\n")
        for i in range(0, len(slots), 16):
            f.write("    " + ", ".join(str(s) for s in slots[i:i + 16]) + ",\n")
        f.write("};\nconst uint32_t kGlyphSlotMask = %d;\n" % mask)

    # Metric sets.
    std = standard_encoding()
    with open(os.path.join(out, "metrics_data.cpp"), "w") as f:
        f.write(gen + '#include "pdf/fonts/tables.h"\n\n')
        for si, s in enumerate(SETS):
            afm = read_afm(s)
            ov = SYMBOL_OVERRIDES if s == "Symbol" else ({} if s == "ZapfDingbats" else LATIN_OVERRIDES)
            uni = {n: ov.get(n, gmap.get(n, 0x3F)) for _, n, _ in afm}
            id_ = "k" + s.replace("-", "")
            f.write("static const PDFGlyphMetric %sGlyphs[] = {\n" % id_)
            for _, n, w in afm:
                f.write("    {%s, 0x%04X, %d},\n" % (cstr(n), uni[n], w))
            f.write("};\n")
            sl, m = slot_table([n for _, n, _ in afm])
            f.write("static const uint16_t %sSlots[] = {%s};\n" % (id_, ", ".join(map(str, sl))))
            codes = [(0x3F, 0)] * 256
            for c, n, w in afm:
                if 0 <= c < 256:
                    codes[c] = (uni[n], w)
            for c, (u, w) in TIMES_EXTRA.get(s, {}).items():
                codes[c] = (u, w)
            f.write("static const PDFCodeInit %sCodes[256] = {\n" % id_)
            for i in range(0, 256, 8):
                f.write("    " + " ".join("{0x%04X, %d}," % codes[j] for j in range(i, i + 8)) + "\n")
            f.write("};\n")
            lens = [len(n) for _, n, _ in afm]
            f.write("const PDFMetricSet %sSet = {%s, %sGlyphs, %d, %sSlots, %d, %sCodes, %d, %d, %d};\n\n"
                    % (id_, cstr(s), id_, len(afm), id_, m, id_, codes[32][1], min(lens), max(lens)))
        # Default widths by StandardEncoding code.
        for s, extra in (("Helvetica", {}), ("Times-Roman", {231: 310})):
            w = {n: wx for _, n, wx in read_afm(s)}
            row = [w.get(std[c], 0) if c in std else 0 for c in range(256)]
            for c, v in extra.items():
                row[c] = v
            f.write("const int32_t k%sDefaultWidths[256] = {\n" % s.replace("-", ""))
            for i in range(0, 256, 16):
                f.write("    " + ", ".join(map(str, row[i:i + 16])) + ",\n")
            f.write("};\n")

    # Base encodings and difference tables.
    cols = {"Standard": {}, "MacRoman": {}, "WinAnsi": {}, "PDFDoc": {}}
    # The base encodings' glyph names take the Adobe Glyph List's values (not
    # the first values of names that several lists give: StandardEncoding's
    # fraction and periodcentered are U+2044 and U+00B7), macron aside.
    for c, n in std.items():
        cols["Standard"][c] = LATIN_OVERRIDES[n] if n == "macron" else agl[n]
    for k in ("MacRoman", "WinAnsi", "PDFDoc"):
        for c, u in codec_points(k).items():
            if u is not None:
                cols[k][c] = u
    table = []
    for c in range(256):
        row = []
        for k in ("Standard", "MacRoman", "WinAnsi", "PDFDoc"):
            u = cols[k].get(c)
            if c in (9, 10, 13):
                u = c
            if SECOND_SPACE.get(k) == c:
                u = 0x20
            if k == "WinAnsi":
                if c in (127, 129, 141, 143, 144, 157):
                    u = 0x2022
                elif c == 173:
                    u = 0x2D
            row.append(0x3F if u is None else u)
        table.append(row)
    diffs = {}
    for k, ci in (("MacRoman", 1), ("WinAnsi", 2), ("PDFDoc", 3)):
        rows = []
        for c in range(256):
            u = cols[k].get(c)
            named = DIFF_NAMES[k].get(c)
            if named:
                rows.append((c, named))
                continue
            if k == "WinAnsi" and c in (127, 129, 141, 143, 144, 157):
                rows.append((c, "bullet"))
                continue
            if u is None or (c < 32 and k != "PDFDoc"):
                continue
            su = cols["Standard"].get(c)
            listed = k == "WinAnsi" and c in (165, 171, 187, 191)
            if u != su or listed:
                n = by_unicode.get(u)
                if n is None:
                    continue
                rows.append((c, n))
        if k == "PDFDoc":
            rows += [(159, "question"), (240, "question")] if 159 not in dict(rows) else []
            rows.sort()
        diffs[k] = rows
    with open(os.path.join(out, "encodings_data.cpp"), "w") as f:
        f.write(gen + '#include "pdf/fonts/tables.h"\n\n')
        f.write("// Columns: StandardEncoding, MacRomanEncoding, WinAnsiEncoding, PDFDocEncoding.\n")
        f.write("const uint32_t kBaseEncodings[256][4] = {\n")
        for c, row in enumerate(table):
            f.write("    {0x%04X, 0x%04X, 0x%04X, 0x%04X},  // %d\n" % (*row, c))
        f.write("};\n\n")
        for k, rows in diffs.items():
            f.write("const PDFDiffRow k%sDiffs[] = {\n" % k)
            for c, n in rows:
                f.write("    {%d, %s},\n" % (c, cstr(n)))
            f.write("};\nconst int k%sDiffCount = %d;\n\n" % (k, len(rows)))
    print("glyphs %d, diffs %s" % (len(glyphs), {k: len(v) for k, v in diffs.items()}))


if __name__ == "__main__":
    main()
