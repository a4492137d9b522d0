#!/usr/bin/env python3
"""Checks converter output as real consumers read it.

check_markup.py FILE...   .htm/.html through html5lib (no parse error but
unknown-doctype) and tidy (no error); .css through tinycss2 (no parse error).
check_markup.py --text FILE   prints the document's text content (one line).
check_markup.py --attrs FILE  prints every element and attribute, one per line.
check_markup.py --head FILE   prints the title and the meta contents as JSON.
check_markup.py --paragraphs FILE  prints the body's child elements and the
text of each as JSON.
--encoding CODEC before a mode reads the file in that Python codec (utf-7,
latin-1, ...) instead of letting html5lib find the encoding.
Exit status 0 when every file passes; the problems are printed.
"""
import json
import subprocess
import sys

import html5lib
import tinycss2


def check_html(path, data):
    problems = []
    parser = html5lib.HTMLParser(tree=html5lib.getTreeBuilder("etree"))
    parser.parse(data)
    for pos, code, args in parser.errors:
        if code != "unknown-doctype":
            problems.append("%s:%s: html5lib %s %s" % (path, pos, code, args))
    r = subprocess.run(["tidy", "-q", "-e", path], capture_output=True, text=True)
    if r.returncode >= 2:
        problems.append("%s: tidy: %s" % (path, r.stderr.strip()))
    return problems


def check_css(path, data):
    rules = tinycss2.parse_stylesheet(data.decode("utf-8", "replace"), skip_comments=True, skip_whitespace=True)
    problems = []
    for rule in rules:
        if rule.type == "error":
            problems.append("%s: tinycss2 %s" % (path, rule.message))
        elif rule.type == "qualified-rule":
            for d in tinycss2.parse_declaration_list(rule.content, skip_comments=True, skip_whitespace=True):
                if d.type == "error":
                    problems.append("%s: tinycss2 %s" % (path, d.message))
    return problems


def main(argv):
    codec = None
    if len(argv) > 1 and argv[0] == "--encoding":
        codec = argv[1]
        argv = argv[2:]
    if argv and argv[0] in ("--text", "--attrs", "--head", "--paragraphs"):
        data = open(argv[1], "rb").read()
        if codec:
            data = data.decode(codec)
        doc = html5lib.parse(data, treebuilder="etree", namespaceHTMLElements=False)
        if argv[0] == "--text":
            body = doc.find("body")
            sys.stdout.write(" ".join("".join(body.itertext() if body is not None else []).split()))
        elif argv[0] == "--paragraphs":
            body = doc.find("body")
            kids = list(body) if body is not None else []
            sys.stdout.write(json.dumps({"elements": [k.tag for k in kids],
                                         "texts": ["".join(k.itertext()) for k in kids],
                                         "loose": (body.text or "").strip() if body is not None else ""},
                                        ensure_ascii=True))
        elif argv[0] == "--head":
            title = doc.find(".//title")
            metas = {m.get("name"): m.get("content") for m in doc.iter("meta") if m.get("name")}
            sys.stdout.write(json.dumps({"title": title.text if title is not None else None, "meta": metas},
                                        ensure_ascii=True))
        else:
            for el in doc.iter():
                sys.stdout.write("%s\n" % el.tag)
                for k, v in sorted(el.attrib.items()):
                    sys.stdout.write("%s@%s=%s\n" % (el.tag, k, v))
        return 0
    problems = []
    for path in argv:
        data = open(path, "rb").read()
        if path.endswith(".css"):
            problems += check_css(path, data)
        else:
            problems += check_html(path, data)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
