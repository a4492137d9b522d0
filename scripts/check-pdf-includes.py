#!/usr/bin/env python3
"""Checks that the PDF reader's stages include only their own or lower stages.

The stages in pipeline order, each a static library of pdf/CMakeLists.txt:
base (character classes, the heap), filters, security, syntax (the lexer,
string buffers and dictionary lookups), file (object loading), fonts, images,
content (operators, paths, colour, text output, image painting, the object
queue), annots, page (set-up, page tree, page driving), then the entry points
(the files directly in pdf/). The document context and the heap
(pdf/context.h, pdf/heap.h, pdf/result_codes.h) are shared by every stage.
Tests, fuzz targets and pdf/testing are not checked; a source file in a
folder that is no stage fails the check.

The build checks calls the same way: each stage links on its own against
the stages below it. This script catches what the linker cannot see, an
include of a higher stage's header that uses no symbol of it.

KNOWN lists includes that may go against the order; it is empty, and a
listed one that is gone fails the check too (so the list only shrinks).
Usage: scripts/check-pdf-includes.py [source-root]"""
import os
import re
import sys

ORDER = ["base", "filters", "security", "syntax", "file", "fonts", "images", "content", "annots", "page", "entry"]
SHARED = {"pdf/context.h", "pdf/heap.h", "pdf/result_codes.h"}

KNOWN = set()


def stage(path):
    parts = path.split("/")
    if len(parts) == 2:
        return "entry"
    return parts[1] if parts[1] in ORDER else None


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    found = set()
    for folder, _, files in os.walk(os.path.join(root, "pdf")):
        for name in files:
            if not name.endswith((".cpp", ".h")) or name.endswith(("_test.cpp", "_fuzz.cpp")):
                continue
            path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
            if path.startswith("pdf/testing/"):
                continue
            own = stage(path)
            if own is None:
                found.add(path + " -> (no stage)")
                continue
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                for target in re.findall(r'^\s*#\s*include\s+"(pdf/[^"]+)"', f.read(), re.M):
                    other = stage(target)
                    if target in SHARED or other is None:
                        continue
                    if ORDER.index(other) > ORDER.index(own):
                        found.add(path + " -> " + target)
    new = sorted(found - KNOWN)
    gone = sorted(KNOWN - found)
    for line in new:
        if line.endswith(" -> (no stage)"):
            print("file outside every stage folder: " + line[: -len(" -> (no stage)")])
        else:
            print("include against the stage order: " + line)
    for line in gone:
        print("no longer there (take it off the known list): " + line)
    if new or gone:
        return 1
    print("pdf includes follow the stage order (%d known exceptions)" % len(KNOWN))
    return 0


if __name__ == "__main__":
    sys.exit(main())
