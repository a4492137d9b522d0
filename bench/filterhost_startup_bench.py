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


def cpu_of(argv, out=None):
    # Every run extracts into an empty folder, as a user extracting one file
    # does: a folder filling up over the rounds would time the search for
    # free names instead.
    if out:
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def totals(ours, peer, rounds):
    """Median CPU time of the two command lists; each file's runs alternate
    between the two, so that a load that comes and goes weighs on both."""
    sums = ([], [])
    for _ in range(rounds):
        round_sums = [0.0, 0.0]
        for a, b in zip(ours, peer):
            round_sums[0] += cpu_of(*a)
            round_sums[1] += cpu_of(*b)
        sums[0].append(round_sums[0])
        sums[1].append(round_sums[1])
    return statistics.median(sums[0]), statistics.median(sums[1])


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
            ours, peer = totals([([fh, "text", f], None) for f in vsd], [(["vsd2text", f], None) for f in vsd],
                                rounds)
            rows.append((f"text, {len(vsd)} VSD files", "vsd2text", ours, peer))
        if shutil.which("tnef") and tnef:
            out = os.path.join(work, "out")
            ours, peer = totals([([fh, "mail", f, "--extract", out], out) for f in tnef],
                                [(["tnef", "--overwrite", "-C", out, f], out) for f in tnef], rounds)
            rows.append((f"extract, {len(tnef)} TNEF files", "tnef", ours, peer))
        for name, peer_name, ours, peer in rows:
            print(f"{name}: filterhost {ours * 1000:.1f} ms CPU, {peer_name} {peer * 1000:.1f} ms, "
                  f"ratio {ours / peer if peer else float('nan'):.2f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
