#!/usr/bin/env python3
"""Checks many converter outputs in one run, as real consumers read them.

check_batch.py LIST   LIST holds one line per output: KIND<TAB>PATH<TAB>CODEC
and optionally <TAB>DOC<TAB>ROUTE, KIND "html" or "xml", CODEC the Python codec
of the output's encoding or "-" (html5lib then finds the encoding; XML is then
read by its declaration), DOC the DOC file that the output was made of: each
of its text runs must sit where its tokens put it (structure.py), ROUTE
"export" for the export driver's output, whose table of contents (HTML: the
list of class "toc", XML: the Contents element) repeats the headings and is
left out of the text and the structure.
HTML goes through html5lib (every parse error but unknown-doctype counts),
XML through xmllint --noout (all files in one call) and is then read for its
text. Prints one line per output: PATH<TAB>PROBLEMS<TAB>TEXT, the problems
joined by " | " (empty when clean), the text with its white space runs as
single blanks.
"""
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

import html5lib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import structure  # noqa: E402


def one_line(s):
    return " ".join(s.split())


def html_result(path, codec):
    data = open(path, "rb").read()
    if codec != "-":
        data = data.decode(codec)
    parser = html5lib.HTMLParser(tree=html5lib.getTreeBuilder("etree"), namespaceHTMLElements=False)
    doc = parser.parse(data)
    problems = ["html5lib %s %s %s" % (pos, code, args) for pos, code, args in parser.errors
                if code != "unknown-doctype"]
    body = doc.find("body")
    return problems, "".join(body.itertext()) if body is not None else "", body


def xml_text(path, codec):
    data = open(path, "rb").read()
    if codec != "-":
        text = data.decode(codec)
        if text.startswith("<?xml"):
            text = text[text.index("?>") + 2:]
        root = ET.fromstring(text)
    else:
        root = ET.fromstring(data)
    return "".join(root.itertext()), root


def drop_contents(root):
    """Removes the export's table of contents from the tree."""
    for parent in list(root.iter()):
        for child in list(parent):
            tag = child.tag.rsplit("}", 1)[-1] if isinstance(child.tag, str) else ""
            if tag == "Contents" or (tag == "ul" and child.get("class") == "toc"):
                parent.remove(child)


def main(argv):
    entries = [(line.rstrip("\n").split("\t") + ["", ""])[:5] for line in open(argv[0], encoding="utf-8")
               if line.strip()]
    xml_paths = [p for kind, p, _, _, _ in entries if kind == "xml"]
    lint = {}
    # xmllint names the file at the start of each report line.
    for start in range(0, len(xml_paths), 200):
        batch = xml_paths[start:start + 200]
        r = subprocess.run(["xmllint", "--noout"] + batch, capture_output=True, text=True, errors="replace")
        for line in r.stderr.splitlines():
            for p in batch:
                if line.startswith(p + ":"):
                    lint.setdefault(p, []).append("xmllint " + line[len(p) + 1:])
                    break
    out = []
    for kind, path, codec, doc, route in entries:
        root = None
        if kind == "html":
            try:
                problems, text, root = html_result(path, codec)
            except UnicodeDecodeError as e:
                problems, text = ["not %s: %s" % (codec, e)], ""
        else:
            problems = lint.get(path, [])
            try:
                text, root = xml_text(path, codec) if not problems else ("", None)
            except Exception as e:  # a parser that reads it otherwise than xmllint
                problems = ["etree %s" % e]
                text = ""
        if route == "export" and root is not None:
            drop_contents(root)
            text = one_line("".join(root.itertext()))
        if doc and root is not None and not problems:
            problems = ["structure " + p for p in
                        structure.check_places(root, open(doc, encoding="utf-8", errors="replace").read())]
        out.append("%s\t%s\t%s\n" % (path, one_line(" | ".join(problems)), one_line(text)))
    sys.stdout.write("".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
