#!/usr/bin/env python3
"""Lists the parts of many messages in one run, as peer readers see them.

check_mail.py PEER LIST   LIST holds one message path a line. PEER is
"email" (Python's email package, MIME), "tnef" or "ytnef" (the tools unpack
each TNEF stream into a folder of its own), or "tnef-body" (the bodies tnef
saves with --save-body, message-body.rtf among them, and nothing else). Prints one line per named part:
PATH<TAB>NAME<TAB>SIZE<TAB>SHA256. Python's walk stops at an attached
message (message/rfc822): it is listed with SIZE and SHA256 "-", and its own
parts under PATH/NAME, as a reader that opens the attached message finds them.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import email
import email.policy


def line(path, name, data):
    if data is None:
        return "%s\t%s\t-\t-\n" % (path, name)
    return "%s\t%s\t%d\t%s\n" % (path, name, len(data), hashlib.sha256(data).hexdigest())


def mime_parts(msg, path, out):
    todo = [msg]
    while todo:
        part = todo.pop(0)
        ctype = part.get_content_type()
        if ctype == "message/rfc822":
            name = part.get_filename()
            inner = part.get_payload(0)
            if name:
                out.append(line(path, name, None))
                mime_parts(inner, path + "/" + name, out)
            continue
        if part.is_multipart():
            todo[0:0] = part.get_payload()
            continue
        name = part.get_filename()
        if name:
            out.append(line(path, name, part.get_payload(decode=True) or b""))


def tnef_parts(tool, path, out):
    folder = tempfile.mkdtemp(prefix="checkmail")
    try:
        cmd = {"tnef": ["tnef", "--overwrite", "-C", folder, path],
               "tnef-body": ["tnef", "--overwrite", "--save-body=message-body", "-C", folder, path],
               "ytnef": ["ytnef", "-f", folder, path]}[tool]
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for name in sorted(os.listdir(folder)):
            full = os.path.join(folder, name)
            if tool == "tnef-body" and not name.startswith("message-body."):
                continue
            if os.path.isfile(full):
                out.append(line(path, os.fsdecode(name), open(full, "rb").read()))
    finally:
        shutil.rmtree(folder)


def main(argv):
    peer, listing = argv
    out = []
    for path in (l.rstrip("\n") for l in open(listing, encoding="utf-8")):
        if not path:
            continue
        if peer == "email":
            mime_parts(email.message_from_bytes(open(path, "rb").read(), policy=email.policy.default), path, out)
        else:
            tnef_parts(peer, path, out)
    # Names on disk as their bytes, UTF-8 or not.
    sys.stdout.buffer.write("".join(out).encode("utf-8", "surrogateescape"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
