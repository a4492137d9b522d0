#!/usr/bin/env python3
"""Checks that the export driver's stages include only their own or lower stages.

The stages, each a static library of export/CMakeLists.txt, from the bottom:
context (the context record, the API declarations, the heap, the produced-file
list); configuration and templates (tokens, output, the XML frame) beside each
other; macros; anchors (with callbacks and split files) and the database beside
each other; the page walk; the conversion driver; the entry points (api).
Stages on one level do not include each other. Tests, fuzz targets and
export/testing are not checked; a source file in a folder that is no stage
fails the check. The build checks calls the same way: each stage links on its
own against the stages below it.
Usage: scripts/check-export-includes.py [source-root]"""
import os
import re
import sys

LEVEL = {"context": 0, "config": 1, "templates": 1, "macros": 2, "anchors": 3, "db": 3, "walk": 4, "convert": 5,
         "api": 6}


def stage(path):
    parts = path.split("/")
    return parts[1] if len(parts) > 2 and parts[1] in LEVEL else None


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    bad = []
    for folder, _, files in os.walk(os.path.join(root, "export")):
        for name in files:
            if not name.endswith((".cpp", ".h")) or name.endswith(("_test.cpp", "_fuzz.cpp")):
                continue
            path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
            if path.startswith("export/testing/"):
                continue
            own = stage(path)
            if own is None:
                bad.append("file outside every stage folder: " + path)
                continue
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                for target in re.findall(r'^\s*#\s*include\s+"(export/[^"]+)"', f.read(), re.M):
                    other = stage(target)
                    if other is None or other == own:
                        continue
                    if LEVEL[other] >= LEVEL[own]:
                        bad.append("include against the stage order: %s -> %s" % (path, target))
    for line in sorted(bad):
        print(line)
    if bad:
        return 1
    print("export includes follow the stage order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
