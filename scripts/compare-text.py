#!/usr/bin/env python3
"""Page-1 words of `filterhost text` and `mutool draw -F txt` against the
pdftotext references (".p1.txt") of the corpus's PDF files, as multiset F1 of
the words split on white space (the measure of the filterhost corpus test).

usage: scripts/compare-text.py [BUILD_DIR] [--worst N] [--file NAME] [--list FILE] [--pdfs DIR]
The corpus is $DOCSUITE_CORPUS, else shared/corpus beside the source tree or
one of its parents. --list keeps the files named in FILE (one name a line:
a held-out part of the corpus); --pdfs measures the PDF files of DIR
instead (the documents scripts/fuzz-pdf-text.sh keeps, say), against page 1
as pdftotext reads it now.
"""
import collections
import concurrent.futures
import json
import os
import re
import subprocess
import sys


def corpus_root(src):
    env = os.environ.get("DOCSUITE_CORPUS")
    if env:
        return env
    up = os.path.join(src, "..")
    for _ in range(3):
        if os.path.isdir(os.path.join(up, "shared", "corpus")):
            return os.path.join(up, "shared", "corpus")
        up = os.path.join(up, "..")
    sys.exit("compare-text: shared corpus not found: $DOCSUITE_CORPUS is unset and there is no shared/corpus "
             f"beside {os.path.abspath(src)} or its two parent folders; set DOCSUITE_CORPUS to the corpus folder")


def f1(got, want):
    a = collections.Counter(got.split())
    b = collections.Counter(want.split())
    na, nb = sum(a.values()), sum(b.values())
    if na == 0 and nb == 0:
        return 1.0
    common = sum((a & b).values())
    if common == 0:
        return 0.0
    p, r = common / na, common / nb
    return 2 * p * r / (p + r)


def run(cmd):
    try:
        out = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60).stdout
    except subprocess.TimeoutExpired:
        return ""
    return out.decode("utf-8", "replace")


def page_one_ours(exe, path, password):
    cmd = [exe, "text", path] + (["--password", password] if password else [])
    return run(cmd).split("\f")[0]


def page_one_mutool(path, password):
    cmd = ["mutool", "draw", "-q", "-F", "txt", "-o", "-"] + (["-p", password] if password else []) + [path, "1"]
    return run(cmd)


def password_of(path):
    try:
        with open(path + ".json", encoding="utf-8") as f:
            m = re.search(r'"user_password":\s*"([^"]*)"', f.read())
            return m.group(1) if m else ""
    except OSError:
        return ""


def main():
    args = sys.argv[1:]
    worst, only = 0, None
    if "--worst" in args:
        i = args.index("--worst")
        worst = int(args[i + 1])
        del args[i:i + 2]
    if "--file" in args:
        i = args.index("--file")
        only = args[i + 1]
        del args[i:i + 2]
    listed, pdfs = None, None
    if "--list" in args:
        i = args.index("--list")
        with open(args[i + 1], encoding="utf-8") as f:
            listed = {line.strip() for line in f if line.strip()}
        del args[i:i + 2]
    if "--pdfs" in args:
        i = args.index("--pdfs")
        pdfs = args[i + 1]
        del args[i:i + 2]
    src = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = args[0] if args else os.path.join(src, "build")
    exe = os.path.join(build, "bin", "filterhost")
    if pdfs:
        root = pdfs
        names = sorted(os.path.relpath(os.path.join(d, n), root) for d, _, files in os.walk(root)
                       for n in files if n.endswith(".pdf"))
    else:
        root = os.path.join(corpus_root(src), "pdf")
        names = sorted(n[:-7] for n in os.listdir(root) if n.endswith(".p1.txt"))
    if only:
        names = [n for n in names if only in n]
    if listed is not None:
        names = [n for n in names if n in listed]

    def reference(path):
        if pdfs:
            return run(["pdftotext", "-q", "-f", "1", "-l", "1", path, "-"])
        with open(path + ".p1.txt", encoding="utf-8", errors="replace") as f:
            return f.read()

    def measure(name):
        path = os.path.join(root, name)
        want = reference(path)
        pw = password_of(path)
        return name, f1(page_one_ours(exe, path, pw), want), f1(page_one_mutool(path, pw), want)

    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        rows = list(pool.map(measure, names))
    rows.sort(key=lambda r: r[1] - r[2])
    shown = rows[:worst] if worst else rows
    for name, ours, mu in shown:
        print(f"{ours:.3f} {mu:.3f} {ours - mu:+.3f} {name}")
    n = len(rows)
    print(f"files {n}: ours mean {sum(r[1] for r in rows) / n:.3f}, {sum(r[1] >= 0.95 for r in rows)} at 0.95+; "
          f"mutool mean {sum(r[2] for r in rows) / n:.3f}, {sum(r[2] >= 0.95 for r in rows)} at 0.95+")


if __name__ == "__main__":
    main()
