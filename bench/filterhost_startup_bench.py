#!/usr/bin/env python3
"""Whole runs of filterhost as a user starts them, beside the peer tools, in
CPU time (user + system of the child, summed over the files, median of the
rounds): `filterhost text` on the corpus's VSD diagrams beside vsd2text, and
`filterhost mail --extract` on its TNEF files beside tnef.

Usage: bench/filterhost_startup_bench.py [BUILD] [--rounds N]
"""
import glob
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def corpus():
    env = os.environ.get("DOCSUITE_CORPUS")
    if env:
        return env
    for up in ("..", "../..", "../../.."):
        c = os.path.join(ROOT, up, "shared", "corpus")
        if os.path.isdir(c):
            return c
    sys.exit("filterhost_startup_bench: no corpus (set DOCSUITE_CORPUS)")


def cpu_of(argv, cwd=None):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def total(commands, rounds):
    sums = []
    for _ in range(rounds):
        sums.append(sum(cpu_of(argv, cwd) for argv, cwd in commands))
    return statistics.median(sums)


def main():
    args = sys.argv[1:]
    rounds = 5
    if "--rounds" in args:
        i = args.index("--rounds")
        rounds = int(args[i + 1])
        del args[i:i + 2]
    build = args[0] if args else os.path.join(ROOT, "build")
    fh = os.path.join(build, "bin", "filterhost")
    if not os.access(fh, os.X_OK):
        sys.exit(f"filterhost_startup_bench: no {fh}: build first")
    c = corpus()
    work = tempfile.mkdtemp()
    try:
        # The diagrams our reader takes (version 11) and vsd2text reads too.
        vsd = [f for f in sorted(glob.glob(os.path.join(c, "vsd", "*.vsd")))
               if subprocess.run([fh, "info", f], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL).returncode == 0]
        tnef = sorted(glob.glob(os.path.join(c, "tnef", "*.tnef")) + glob.glob(os.path.join(c, "tnef", "*.dat")))
        rows = []
        if shutil.which("vsd2text") and vsd:
            ours = total([([fh, "text", f], None) for f in vsd], rounds)
            peer = total([(["vsd2text", f], None) for f in vsd], rounds)
            rows.append((f"text, {len(vsd)} VSD files", "vsd2text", ours, peer))
        if shutil.which("tnef") and tnef:
            def out(i):
                d = os.path.join(work, str(i))
                os.makedirs(d, exist_ok=True)
                return d
            ours = total([([fh, "mail", f, "--extract", out(i)], None) for i, f in enumerate(tnef)], rounds)
            peer = total([(["tnef", "--overwrite", "-C", out(1000 + i), f], None) for i, f in enumerate(tnef)], rounds)
            rows.append((f"extract, {len(tnef)} TNEF files", "tnef", ours, peer))
        for name, peer_name, ours, peer in rows:
            print(f"{name}: filterhost {ours * 1000:.1f} ms CPU, {peer_name} {peer * 1000:.1f} ms, "
                  f"ratio {ours / peer if peer else float('nan'):.2f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
