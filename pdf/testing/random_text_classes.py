#!/usr/bin/env python3
"""Word F1 of random text pages by feature, from the report.tsv that the
random text page test writes into PDF_RANDOM_KEEP.

random_text_classes.py REPORT...   prints, for every feature, the pages that
use it, their mean F1 against pdftotext, how many are below 1, and the mean
of the pages without it; the features that lower F1 most come first.
"""
import collections
import sys


def main(paths):
    pages = []
    for path in paths:
        for line in open(path, encoding="utf-8"):
            cols = line.rstrip("\n").split("\t")
            if len(cols) < 5:
                continue
            pages.append((float(cols[2]), set(cols[4].split(",")) - {""}))
    if not pages:
        sys.exit("no pages")
    feats = collections.defaultdict(list)
    for f1, fs in pages:
        for f in fs:
            feats[f].append(f1)
    mean = sum(f for f, _ in pages) / len(pages)
    print("%d pages, mean F1 %.4f, %d at 1.0" % (len(pages), mean, sum(1 for f, _ in pages if f == 1)))
    rows = []
    for f, vals in feats.items():
        without = [f1 for f1, fs in pages if f not in fs]
        rows.append((sum(vals) / len(vals) - (sum(without) / len(without) if without else mean), f, vals, without))
    rows.sort()
    print("%-30s %6s %7s %6s %8s" % ("feature", "pages", "F1", "<1", "without"))
    for d, f, vals, without in rows:
        print("%-30s %6d %7.4f %6d %8.4f" % (f, len(vals), sum(vals) / len(vals), sum(1 for v in vals if v < 1),
                                            sum(without) / len(without) if without else float("nan")))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
