#!/usr/bin/env python3
"""Lists many compound files in one run, as other readers read them.

check_batch.py [--gsf] LIST   LIST holds one path per line. For each file,
olefile lists every storage and stream; prints one line per member:
PATH<TAB>MEMBER<TAB>SIZE<TAB>SHA256, a storage's MEMBER ending in "/" (size
0, no digest), names joined by "/". A problem prints PATH<TAB>!TOOL<TAB>TEXT:
an exception, a parsing issue olefile noted, or, with --gsf, a member that
libgsf's gsf tool lists, sizes or reads otherwise.
"""
import hashlib
import re
import subprocess
import sys

import olefile


def olefile_members(path):
    ole = olefile.OleFileIO(path)
    out = []
    problems = ["%s %s" % (t.__name__, m) for t, m in getattr(ole, "parsing_issues", [])]
    for names in ole.listdir(streams=False, storages=True):
        out.append(("/".join(names) + "/", 0, ""))
    for names in ole.listdir(streams=True, storages=False):
        data = ole.openstream(names).read()
        if len(data) != ole.get_size(names):
            problems.append("%s: read %d of %d bytes" % ("/".join(names), len(data), ole.get_size(names)))
        out.append(("/".join(names), len(data), hashlib.sha256(data).hexdigest()))
    ole.close()
    return sorted(out), problems


GSF_LINE = re.compile(r"^([fd])\s+(?:\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\s+)?(\d+) (.*)$")


def gsf_problems(path, members):
    """gsf's listing and bytes against olefile's."""
    r = subprocess.run(["gsf", "list", path], capture_output=True)
    if r.returncode != 0:
        return ["list failed: " + r.stderr.decode("utf-8", "replace").strip()]
    listed = {}
    for line in r.stdout.decode("utf-8", "replace").splitlines()[1:]:
        m = GSF_LINE.match(line)
        if not m or m.group(3) == "*root*":
            continue
        listed[m.group(3) + ("/" if m.group(1) == "d" else "")] = int(m.group(2))
    ours = {name: size for name, size, _ in members}
    # gsf lists a storage without members as an empty stream.
    for name in [n for n in ours if n.endswith("/")]:
        if listed.get(name[:-1]) == 0 and name not in listed:
            listed[name] = listed.pop(name[:-1])
    problems = []
    for name in sorted(set(listed) | set(ours)):
        if listed.get(name) != ours.get(name):
            problems.append("%s: gsf %s, olefile %s" % (name, listed.get(name), ours.get(name)))
    # gsf takes an argument beginning with "-" for an option: such streams
    # are compared by size only.
    streams = [(name, size, digest) for name, size, digest in members
               if not name.endswith("/") and size > 0 and not name.startswith("-")]
    if streams and not problems:
        # One call for all streams: their bytes one after another.
        r = subprocess.run(["gsf", "cat", path] + [name for name, _, _ in streams], capture_output=True)
        at = 0
        for name, size, digest in streams:
            if hashlib.sha256(r.stdout[at:at + size]).hexdigest() != digest:
                problems.append("%s: gsf cat gives other bytes" % name)
            at += size
        if r.returncode != 0 or at != len(r.stdout):
            problems.append("gsf cat gives %d bytes for %d" % (len(r.stdout), at))
    return problems


def main(argv):
    use_gsf = "--gsf" in argv
    argv = [a for a in argv if a != "--gsf"]
    out = []
    for path in [line.rstrip("\n") for line in open(argv[0], encoding="utf-8") if line.strip()]:
        try:
            members, problems = olefile_members(path)
        except Exception as e:  # olefile refuses the file
            members, problems = [], ["%s %s" % (type(e).__name__, e)]
        for p in problems:
            out.append("%s\t!olefile\t%s\n" % (path, p))
        if use_gsf and not problems:
            for p in gsf_problems(path, members):
                out.append("%s\t!gsf\t%s\n" % (path, p))
        for name, size, digest in members:
            out.append("%s\t%s\t%d\t%s\n" % (path, name, size, digest))
    sys.stdout.buffer.write("".join(out).encode("utf-8", "surrogateescape"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
