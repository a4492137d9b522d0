#!/usr/bin/env python3
"""Checks that the mail container reader's stages include only their own or
lower stages.

The stages from the bottom: tnef (the TNEF parse, the context and its
records, property lookup, stream input and text conversion); subfiles (names,
times, metadata, sub-file records, the copy of a record's data); render, mime
and ole beside each other (message rendering, MIME and S/MIME, OLE
attachments), which do not include each other; then the entry points and the
container operations that run the stages in order (the files directly in
mail/). Tests, fuzz targets and mail/testing are not checked; a source file
in a folder that is no stage fails the check.
Usage: scripts/check-mail-includes.py [source-root]"""
import os
import re
import sys

LEVEL = {"tnef": 0, "subfiles": 1, "render": 2, "mime": 2, "ole": 2, "entry": 3}


def stage(path):
    parts = path.split("/")
    if len(parts) == 2:
        return "entry"
    return parts[1] if parts[1] in LEVEL else None


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    bad = []
    for folder, _, files in os.walk(os.path.join(root, "mail")):
        for name in files:
            if not name.endswith((".cpp", ".h")) or name.endswith(("_test.cpp", "_fuzz.cpp")):
                continue
            path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
            if path.startswith("mail/testing/"):
                continue
            own = stage(path)
            if own is None:
                bad.append("file outside every stage folder: " + path)
                continue
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                for target in re.findall(r'^\s*#\s*include\s+"(mail/[^"]+)"', f.read(), re.M):
                    other = stage(target)
                    if other is None or other == own:
                        continue
                    if LEVEL[other] >= LEVEL[own]:
                        bad.append("include against the stage order: %s -> %s" % (path, target))
    for line in sorted(bad):
        print(line)
    if bad:
        return 1
    print("mail includes follow the stage order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
