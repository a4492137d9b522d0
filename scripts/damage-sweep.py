#!/usr/bin/env python3
"""Runs filterhost on damaged copies of the real-file corpus and sorts the outcomes.

Usage: scripts/damage-sweep.py [--build DIR] [--corpus DIR] [--jobs N] [--timeout S]
                               [--only SUBSTR]... [--damage NAME]... [--command NAME]...
                               [--keep DIR] [--json FILE]

Every corpus file (the documents and mail files under shared/corpus, not their
reference facts) and every DOC token file of the checkout (samples/, the
markup converters' seeds and goldens) and every chart description of the checkout
(samples/, chart/seeds) is copied with each damage below, made with a seed taken from
the file's name so that every run makes the same bytes:

  cut1 cut10 cut50 cut90 cut99   the file cut to that per cent of its length
  cutlast                        the file less its last byte
  flipA flipB flipC              four bytes at random places XORed with a random non-zero byte
  zero4k                         4 KiB at a random place set to zero

The intact file is run too ("intact"). Each copy is run through the commands a
user runs on its kind of file, each with a fresh output folder and a timeout:

  documents (pdf, dwg, vsd, one, shapes)   text, dump, info, convert (notebooks: extract too)
  mail (tnef, mime, S/MIME)                info, mail, mail --json, mail --extract, extract,
                                           export in four forms (below)
  DOC token files (doc)                    markup html, markup xml (each also with
                                           --css external), export in four forms
  chart descriptions (chart)               chart (SPEC OUT.emf)

  export forms: export (HTML), export --xml, export --frame (HTML in the XML
  frame), export --xml --frame --db (with the export database)

and each outcome is put in one class:

  a  a signal, or a sanitizer or library-assertion report on stderr
  b  no exit within the timeout (a hang)
  c  exit 0 with nothing at all written (no standard output, no file), or
     exit 0 from convert/extract/mail --extract/chart with no file written, where
     the intact file does write something
  d  a non-zero exit without a message on stderr that names the file (for
     chart: the description, or the EMF file when writing it failed) and a cause;
     for chart also a message that holds raw control bytes (what it quotes
     of a damaged description must be shown, not sent to the terminal)
  e  a file under a final name that is not whole (after a failure or not), a
     sub-file that the tool names as not extracted, or a temporary file left
     behind. Whole is: an EMF page whose header's size is the file's and whose
     last record is EOF; an .htm whose last tag is </html> (</PelvanXMLExport>
     when framed); an .xml that parses with expat (the unframed XML body, which
     has no root element of its own, inside one; an export database's page
     marks <% NAME %> left out); an export database that
     export/testing/db_reader.py reads without a problem
  f  a cut file that exits 0 with no warning on stderr where the intact file
     gives strictly more (text for the page readers, sub-file bytes for mail,
     the bytes of the written files for export, markup and chart); counted as a
     fault for mail only (a cut DOC file has no end to miss: it is a shorter
     document; a chart description is one setting a line with no end mark, so
     a description cut after a line is a smaller chart, and one cut inside a
     line ends in a shorter setting that is valid as it stands)
  ok anything else (a clean result or a clean refusal)

It prints the counts per class and command and the runs of classes a-f
(grouped by the first line that tells them apart); --json writes every outcome.
It needs a build with the plug-ins, best the sanitizer build:

  cmake -S . -B build-asan -G Ninja -DDOCSUITE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  ninja -C build-asan

A developer tool: a whole sweep runs about 19700 commands (some minutes on six
jobs), so CI does not run it.
"""
import argparse
import collections
import concurrent.futures
import json
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import xml.parsers.expat
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)

DOC_KINDS = {"pdf", "dwg", "vsd", "one", "shapes"}
MAIL_KINDS = {"tnef", "mime"}
TOKEN_KIND = "doc"
# The DOC token files of the checkout, beside the corpus's real files.
TOKEN_FOLDERS = ["samples", "html/testing/seeds", "html/testing/goldens", "xml/testing/seeds"]
CHART_KIND = "chart"
# The chart descriptions of the checkout. The random chart generator
# (chart/testing) is a test library that writes descriptions in memory only.
CHART_FOLDERS = ["samples", "chart/seeds"]
EXPORTS = [("export", []), ("export-xml", ["--xml"]), ("export-frame", ["--frame"]),
           ("export-db", ["--xml", "--frame", "--db"])]
REFERENCE_SUFFIXES = (".json", ".p1.txt", ".md", ".sh", ".py", ".js")
CUTS = [("cut1", 0.01), ("cut10", 0.10), ("cut50", 0.50), ("cut90", 0.90), ("cut99", 0.99)]
DAMAGES = [name for name, _ in CUTS] + ["cutlast", "flipA", "flipB", "flipC", "zero4k"]
SANITIZER = re.compile(r"ERROR: (Address|Leak|Memory|Thread)Sanitizer|runtime error:|"
                       r"UndefinedBehaviorSanitizer|Assertion .* failed|terminate called")


def find_corpus(arg):
    if arg:
        return arg
    if os.environ.get("DOCSUITE_CORPUS"):
        return os.environ["DOCSUITE_CORPUS"]
    d = SOURCE
    for _ in range(3):
        cand = os.path.join(os.path.dirname(d), "shared", "corpus")
        if os.path.isdir(cand):
            return cand
        d = os.path.dirname(d)
    sys.exit("damage-sweep: no corpus found beside the checkout; name it with --corpus")


def corpus_files(corpus):
    files = []
    for kind in sorted(os.listdir(corpus)):
        folder = os.path.join(corpus, kind)
        if not os.path.isdir(folder) or kind not in DOC_KINDS | MAIL_KINDS:
            continue
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not name.endswith(REFERENCE_SUFFIXES):
                files.append((kind, path))
    for folder in TOKEN_FOLDERS:
        folder = os.path.join(SOURCE, folder)
        for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            if name.endswith(".doc"):
                files.append((TOKEN_KIND, os.path.join(folder, name)))
    for folder in CHART_FOLDERS:
        folder = os.path.join(SOURCE, folder)
        for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            if name.endswith(".chart"):
                files.append((CHART_KIND, os.path.join(folder, name)))
    return files


def damaged(data, damage, name):
    rng = random.Random(zlib.crc32((name + "/" + damage).encode()))
    n = len(data)
    for cut, frac in CUTS:
        if damage == cut:
            return data[:int(n * frac)]
    if damage == "cutlast":
        return data[:max(n - 1, 0)]
    out = bytearray(data)
    if damage.startswith("flip") and n:
        for _ in range(4):
            out[rng.randrange(n)] ^= rng.randrange(1, 256)
    elif damage == "zero4k" and n:
        start = rng.randrange(max(n - 4096, 0) + 1)
        out[start:start + 4096] = bytes(len(out[start:start + 4096]))
    return bytes(out)


def commands(kind, path):
    """(name, argv tail, writes-files) for each command a user runs on the file."""
    if kind == CHART_KIND:
        stem = os.path.splitext(os.path.basename(path))[0]
        return [("chart", ["chart", path, "{out}/" + stem + ".emf"], True)]
    exports = [(name, ["export"] + opts + [path, "{out}"], True) for name, opts in EXPORTS]
    if kind == TOKEN_KIND:
        stem = os.path.splitext(os.path.basename(path))[0]
        return [("markup-html", ["markup", "html", path, "{out}/" + stem + ".htm"], True),
                ("markup-xml", ["markup", "xml", path, "{out}/" + stem + ".xml"], True),
                ("markup-html-css", ["markup", "html", "--css", "external", path, "{out}/" + stem + ".htm"], True),
                ("markup-xml-css", ["markup", "xml", "--css", "external", path, "{out}/" + stem + ".xml"], True)] + exports
    if kind in MAIL_KINDS:
        return [("info", ["info", path], False), ("mail", ["mail", path], False),
                ("mail-json", ["mail", "--json", path], False),
                ("mail-extract", ["mail", path, "--extract", "{out}"], True),
                ("extract", ["extract", path, "{out}"], True)] + exports
    cmds = [("text", ["text", path], False), ("dump", ["dump", path], False),
            ("info", ["info", path], False), ("convert", ["convert", path, "{out}"], True)]
    if kind == "one":
        cmds.append(("extract", ["extract", path, "{out}"], True))
    return cmds


def emf_whole(path):
    """True when the file is one whole EMF: the header's size is the file's and it ends in EOF."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 88 or struct.unpack_from("<I", data, 0)[0] != 1:
        return False
    if struct.unpack_from("<I", data, 48)[0] != len(data):
        return False
    pos = 0
    last = None
    while pos + 8 <= len(data):
        rtype, size = struct.unpack_from("<II", data, pos)
        if size < 8 or size % 4 or pos + size > len(data):
            return False
        last = rtype
        pos += size
    return pos == len(data) and last == 14


def html_whole(path):
    """True when the page's last tag closes it: </html>, or </PelvanXMLExport> when framed."""
    with open(path, "rb") as f:
        data = f.read().rstrip().lower()
    return data.endswith(b"</html>") or data.endswith(b"</pelvanxmlexport>")


def xml_whole(path):
    """True when the file parses as XML; a body without a root element is parsed inside one."""
    with open(path, "rb") as f:
        data = f.read()
    # The marks an export with a database sets where a page starts are for
    # the database's reader, not XML.
    data = re.sub(rb"\n<% [^%\n]* %>\n", b"\n", data)
    if not data.lstrip().startswith(b"<?xml"):
        data = b"<body>" + data + b"</body>"
    try:
        xml.parsers.expat.ParserCreate().Parse(data, True)
    except xml.parsers.expat.ExpatError:
        return False
    return True


_DB_READER = None


def db_whole(path):
    """True when export/testing/db_reader.py reads the database without a problem."""
    global _DB_READER
    if _DB_READER is None:
        import importlib.util
        spec = importlib.util.spec_from_file_location(
            "db_reader", os.path.join(SOURCE, "export", "testing", "db_reader.py"))
        _DB_READER = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(_DB_READER)
    with open(path, "rb") as f:
        data = f.read()
    try:
        _DB_READER.read(data)
    except (_DB_READER.Problem, struct.error, IndexError, ValueError, UnicodeDecodeError):
        return False
    return True


WHOLE = {".emf": emf_whole, ".htm": html_whole, ".html": html_whole, ".xml": xml_whole, ".db": db_whole}


def written_files(out):
    files = {}
    if not os.path.isdir(out):
        return files
    for root, _, names in os.walk(out):
        for name in names:
            p = os.path.join(root, name)
            files[os.path.relpath(p, out)] = p
    return files


def run_one(exe, argv, out, timeout):
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1:allocator_may_return_null=1")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1")
    args = [exe] + [a.replace("{out}", out) for a in argv]
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                            start_new_session=True)
    try:
        stdout, stderr = proc.communicate(timeout=timeout)
        return proc.returncode, stdout, stderr, False
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        stdout, stderr = proc.communicate()
        return None, stdout, stderr, True


def observe(exe, kind, path, work, timeout, only_commands=None):
    """Runs every command on one file: {command: facts}."""
    facts = {}
    for i, (cmd, argv, writes) in enumerate(commands(kind, path)):
        if only_commands and not cmd.startswith(tuple(only_commands)):
            continue
        out = os.path.join(work, "out%d" % i)
        if any(a.startswith("{out}/") for a in argv):
            os.makedirs(out)
        rc, stdout, stderr, hung = run_one(exe, argv, out, timeout)
        files = written_files(out)
        contents = {}
        broken = []
        for rel, p in files.items():
            with open(p, "rb") as f:
                contents[rel] = f.read()
            whole = WHOLE.get(os.path.splitext(rel)[1].lower())
            if whole and not os.path.basename(rel).startswith(".") and not whole(p):
                broken.append(rel)
        facts[cmd] = {"rc": rc, "hung": hung, "stdout": stdout, "stderr": stderr.decode("utf-8", "replace"),
                      "files": contents, "broken": broken, "writes": writes}
        shutil.rmtree(out, ignore_errors=True)
    return facts


def classify(kind, damage, path, cmd, got, intact):
    err = got["stderr"]
    if got["hung"]:
        return "b", "timeout"
    m = SANITIZER.search(err)
    rc = got["rc"]
    if m or rc is None or rc < 0 or rc >= 128:
        line = next((l for l in err.splitlines() if SANITIZER.search(l)), "signal %s" % rc)
        # The first frame in the project's own sources tells one fault from another.
        frame = next((f.group(1) for f in re.finditer(r"#\d+ 0x[0-9a-f]+ in (.*)", err)
                      if SOURCE in f.group(1)), "")
        return "a", (line.strip()[:120] + " @ " + frame.replace(SOURCE + "/", "")[:160]).strip(" @")
    files = {k: v for k, v in got["files"].items() if not os.path.basename(k).startswith(".")}
    temps = [k for k in got["files"] if os.path.basename(k).startswith(".")]
    if rc != 0:
        lines = [l for l in err.splitlines() if path in l or os.path.basename(path) in l]
        named = any(len(l.split(path, 1)[-1].strip(" :")) > 3 for l in lines)
        if kind == CHART_KIND and not named:
            # A chart that cannot be written names the EMF file instead.
            named = any(re.search(r"\.emf: .{4}", l) for l in err.splitlines())
        if kind == CHART_KIND and named and re.search(r"[\x00-\x08\x0b-\x1f\x7f]", err):
            return "d", "exit %d: the message holds raw control bytes of the file" % rc
        if not named:
            return "d", "exit %d: %s" % (rc, (err.strip().splitlines() or ["(no message)"])[0][:160])
        partial = list(got["broken"]) + temps
        # A sub-file the tool names as not extracted must not be on disk
        # (under its name, unless another sub-file was written under it).
        out = got["stdout"].decode("utf-8", "replace")
        for m in re.finditer(r"sub-file (\d+) \((.*?)\) not extracted", err):
            for rel in ("subfile-%04d" % int(m.group(1)), m.group(2)):
                if rel in files and "-> %s (" % rel not in out:
                    partial.append(rel)
        if partial:
            return "e", "exit %d leaves %s" % (rc, ", ".join(sorted(partial))[:160])
        return "ok", "refused"
    if temps or got["broken"]:
        return "e", "exit 0 leaves %s" % ", ".join(sorted(temps + got["broken"]))[:160]
    base = intact.get(cmd) if intact else None
    nothing = not got["stdout"] and not files
    none_written = got["writes"] and not files
    # The intact file has no result to hold a damaged one to.
    if base is not None and nothing and (base["rc"] != 0 or base["stdout"] or base["files"]):
        return "c", "exit 0, nothing written"
    if base is not None and none_written and (base["rc"] != 0 or base["files"]):
        return "c", "exit 0, no file written"
    if base and damage.startswith("cut") and base["rc"] == 0 and not err.strip():
        if cmd.startswith(("export", "markup", "chart")):
            lost = sum(len(v) for v in base["files"].values()) - sum(len(v) for v in files.values())
            if lost > 0:
                return "f", "exit 0, %d output bytes fewer than intact, no warning" % lost
        if kind in MAIL_KINDS and cmd in ("mail-extract", "extract"):
            lost = sum(len(v) for v in base["files"].values()) - sum(len(v) for v in files.values())
            if lost > 0:
                return "f", "exit 0, %d sub-file bytes fewer than intact, no warning" % lost
        if kind in DOC_KINDS and cmd == "text" and len(got["stdout"]) < len(base["stdout"]):
            return "f", "exit 0, %d text bytes fewer than intact, no warning" % (
                len(base["stdout"]) - len(got["stdout"]))
    return "ok", ""


def sweep_file(args, kind, path, tmp):
    name = os.path.basename(path)
    with open(path, "rb") as f:
        data = f.read()
    work = tempfile.mkdtemp(dir=tmp)
    results = []
    try:
        intact = observe(args.exe, kind, path, work, args.timeout, args.command)
        for cmd, got in intact.items():
            cls, why = classify(kind, "intact", path, cmd, got, None)
            results.append((kind, name, "intact", cmd, cls, why))
        for damage in args.damages:
            folder = os.path.join(work, damage)
            os.makedirs(folder)
            copy = os.path.join(folder, name)
            with open(copy, "wb") as f:
                f.write(damaged(data, damage, name))
            got = observe(args.exe, kind, copy, folder, args.timeout, args.command)
            for cmd, facts in got.items():
                cls, why = classify(kind, damage, copy, cmd, facts, intact)
                results.append((kind, name, damage, cmd, cls, why.replace(copy, "FILE")))
                if cls not in ("ok",) and args.keep:
                    keep = os.path.join(args.keep, kind, damage)
                    os.makedirs(keep, exist_ok=True)
                    shutil.copy(copy, os.path.join(keep, name))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return results


def main():
    ap = argparse.ArgumentParser(description="Runs filterhost on damaged corpus copies and sorts the outcomes.")
    ap.add_argument("--build", default=os.path.join(SOURCE, "build-asan"))
    ap.add_argument("--corpus")
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--timeout", type=float, default=20)
    ap.add_argument("--only", action="append", help="keep the files whose path holds this (repeatable)")
    ap.add_argument("--damage", action="append", choices=DAMAGES, help="run only these damages")
    ap.add_argument("--command", action="append",
                    help="run only the commands whose name starts with this (export, markup, mail-json; repeatable)")
    ap.add_argument("--keep", help="copy every damaged file with a fault into this folder")
    ap.add_argument("--json", help="write every outcome to this file, one JSON object a line")
    args = ap.parse_args()
    args.exe = os.path.join(args.build, "bin", "filterhost")
    if not os.access(args.exe, os.X_OK):
        sys.exit("damage-sweep: %s is not built" % args.exe)
    args.damages = args.damage or DAMAGES
    files = corpus_files(find_corpus(args.corpus))
    if args.only:
        files = [f for f in files if any(s in f[1] for s in args.only)]
    tmp = tempfile.mkdtemp(prefix="damage-sweep-")
    results = []
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            futures = [pool.submit(sweep_file, args, kind, path, tmp) for kind, path in files]
            for done, fut in enumerate(concurrent.futures.as_completed(futures), 1):
                results.extend(fut.result())
                if done % 25 == 0:
                    print("damage-sweep: %d of %d files" % (done, len(files)), file=sys.stderr)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    if args.json:
        with open(args.json, "w") as f:
            for kind, name, damage, cmd, cls, why in sorted(results):
                f.write(json.dumps({"kind": kind, "file": name, "damage": damage, "command": cmd,
                                    "class": cls, "why": why}) + "\n")
    classes = ["a", "b", "c", "d", "e", "f", "ok"]
    table = collections.Counter((r[3], r[4]) for r in results)
    cmds = sorted({r[3] for r in results})
    print("%d files, %d runs" % (len(files), len(results)))
    print("%-16s" % "command" + "".join("%7s" % c for c in classes))
    for cmd in cmds:
        print("%-16s" % cmd + "".join("%7d" % table[(cmd, c)] for c in classes))
    print("%-16s" % "all" + "".join("%7d" % sum(table[(cmd, c)] for cmd in cmds) for c in classes))
    faults = collections.defaultdict(list)
    for kind, name, damage, cmd, cls, why in results:
        if cls != "ok":
            faults[(cls, kind, cmd, re.sub(r"\d+", "N", why))].append("%s:%s" % (name, damage))
    for (cls, kind, cmd, why), runs in sorted(faults.items()):
        print("\n[%s] %s %s (%d): %s" % (cls, kind, cmd, len(runs), why))
        print("    " + " ".join(runs[:8]) + (" ..." if len(runs) > 8 else ""))


if __name__ == "__main__":
    main()
