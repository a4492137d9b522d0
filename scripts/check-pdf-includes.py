#!/usr/bin/env python3
"""Checks that the PDF reader's stages include only their own or lower stages.

The stages in pipeline order: base, filters, security, syntax (the lexer
and lookups), file (object loading), fonts, images, content, annots, page,
then the entry points (the files directly in pdf/). The document context and
the heap (pdf/context.h, pdf/heap.h, pdf/result_codes.h) are shared by every stage.
Tests, fuzz targets and pdf/testing are not checked.

The includes listed in KNOWN go against the order today; each one is a place
still to restructure. A new upward include fails the check, and so does a
listed one that is gone (so the list only shrinks). Usage:
scripts/check-pdf-includes.py [source-root]"""
import os
import re
import sys

ORDER = ["base", "filters", "security", "syntax", "file", "fonts", "images", "content", "annots", "page", "entry"]
SHARED = {"pdf/context.h", "pdf/heap.h", "pdf/result_codes.h"}

KNOWN = {
    "pdf/annots/annot_draw.cpp -> pdf/page/page_setup.h",
    "pdf/annots/annot_widget.cpp -> pdf/page/page_setup.h",
    "pdf/file/page_root.cpp -> pdf/page/page_tree.h",
    "pdf/fonts/font_cache.cpp -> pdf/content/operators.h",
    "pdf/fonts/font_read.cpp -> pdf/content/operators.h",
    "pdf/fonts/text_output.cpp -> pdf/content/object_queue.h",
    "pdf/fonts/text_output.cpp -> pdf/content/operators.h",
    "pdf/fonts/text_output.cpp -> pdf/content/resources.h",
    "pdf/images/image_dict.cpp -> pdf/content/colour.h",
    "pdf/images/image_output.cpp -> pdf/content/object_queue.h",
    "pdf/images/image_placement.cpp -> pdf/content/matrix.h",
    "pdf/images/image_placement.cpp -> pdf/content/object_queue.h",
    "pdf/images/image_placement.cpp -> pdf/content/operators.h",
    "pdf/page/page_driver.cpp -> pdf/document.h",
    "pdf/syntax/dict_access.cpp -> pdf/file/objects.h",
    "pdf/syntax/string_values.cpp -> pdf/file/stream_decode.h",
}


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
        print("include against the stage order: " + line)
    for line in gone:
        print("no longer there (take it off the known list): " + line)
    if new or gone:
        return 1
    print("pdf includes follow the stage order (%d known exceptions)" % len(KNOWN))
    return 0


if __name__ == "__main__":
    sys.exit(main())
