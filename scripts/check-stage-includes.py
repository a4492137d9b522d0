#!/usr/bin/env python3
"""Checks that the stages of a subsystem include only their own or lower
stages. Stages on one level do not include each other. Tests, fuzz targets
and the subsystem's testing/ folder are not checked; a source file in a
folder that is no stage fails the check.

export: the stages, each a static library of export/CMakeLists.txt, from the
bottom: context (the context record, the API declarations, the heap, the
produced-file list); configuration and templates (tokens, output, the XML
frame) beside each other; macros; anchors (with callbacks and split files)
and the database beside each other; the page walk; the conversion driver; the
entry points (api). The build checks calls the same way: each stage links on
its own against the stages below it.

mail: tnef (the TNEF parse, the context and its records, property lookup,
stream input and text conversion); subfiles (names, times, metadata,
sub-file records, the copy of a record's data); render, mime and ole beside
each other (message rendering, MIME and S/MIME, OLE attachments); then the
entry points and the container operations that run the stages in order (the
files directly in mail/). As for export, each stage is a static library of
mail/CMakeLists.txt that the build links on its own against the stages below.
Usage: scripts/check-stage-includes.py export|mail [source-root]"""
import os
import re
import sys

# Per subsystem: the level of each stage folder, and the stage of the files
# directly in the subsystem's folder (None: no file may stand there).
STAGES = {
    "export": ({"context": 0, "config": 1, "templates": 1, "macros": 2, "anchors": 3, "db": 3, "walk": 4,
                "convert": 5, "api": 6}, None),
    "mail": ({"tnef": 0, "subfiles": 1, "render": 2, "mime": 2, "ole": 2, "entry": 3}, "entry"),
}


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in STAGES:
        print(__doc__.splitlines()[-1])
        return 2
    top = sys.argv[1]
    level, top_stage = STAGES[top]
    root = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "..")

    def stage(path):
        parts = path.split("/")
        if len(parts) == 2:
            return top_stage
        return parts[1] if parts[1] in level else None

    bad = []
    for folder, _, files in os.walk(os.path.join(root, top)):
        for name in files:
            if not name.endswith((".cpp", ".h")) or name.endswith(("_test.cpp", "_fuzz.cpp")):
                continue
            path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
            if path.startswith(top + "/testing/"):
                continue
            own = stage(path)
            if own is None:
                bad.append("file outside every stage folder: " + path)
                continue
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                for target in re.findall(r'^\s*#\s*include\s+"(%s/[^"]+)"' % top, f.read(), re.M):
                    other = stage(target)
                    if other is None or other == own:
                        continue
                    if level[other] >= level[own]:
                        bad.append("include against the stage order: %s -> %s" % (path, target))
    for line in sorted(bad):
        print(line)
    if bad:
        return 1
    print("%s includes follow the stage order" % top)
    return 0


if __name__ == "__main__":
    sys.exit(main())
