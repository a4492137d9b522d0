#!/usr/bin/env python3
"""Fonts, sizes and colours of the HTML converter's pages as a browser shows
them: a small document of a large red run and a small blue run goes through
`filterhost markup html` in every CSS mode and through `filterhost export`,
each page is rendered by headless Chromium into a screenshot, and in each
screenshot the run's pixels must have its colour and a height that its size
gives (capital letters: about 0.72 of the font's em).

    bash scripts/check-browser.sh [BUILD]

Needs Debian's chromium and python3-pil (bash scripts/setup.sh --browser).
Exits 1 naming each page and run that does not show as written.
"""
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
FILTERHOST = os.path.join(BUILD, "bin", "filterhost")

# The runs: colour as the DOC line gives it, point size, and the colour test
# of a pixel well inside a glyph (anti-aliased edges are left out).
RUNS = [
    ("red", "FF0000", 36, lambda r, g, b: r > 160 and g < 90 and b < 90),
    ("blue", "0000FF", 10, lambda r, g, b: b > 160 and r < 90 and g < 90),
]
CAP_HEIGHT = 0.716  # of the em, Arial and its metric twin Liberation Sans


def document():
    lines = ["#!doc", "title Browser check", "fontname 1 Arial"]
    for name, colour, size, _ in RUNS:
        lines += [f"font 1 {size}", f"color {colour}", "text HHHHHH", "break"]
    lines += ["color 000000", "font 1 12", "text end", "break"]
    return "\n".join(lines) + "\n"


def chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    sys.exit("check-browser: chromium is not installed (bash scripts/setup.sh --browser)")


def screenshot(browser, page, png, work):
    profile = tempfile.mkdtemp(prefix="profile-", dir=work)
    args = [browser, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--hide-scrollbars", f"--user-data-dir={profile}", "--window-size=900,700",
            f"--screenshot={png}", "file://" + page]
    if os.geteuid() == 0:
        args.insert(1, "--no-sandbox")
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if r.returncode != 0 or not os.path.exists(png):
        raise RuntimeError(f"chromium failed ({r.returncode}): {r.stderr.decode(errors='replace')[-400:]}")


def measure(png, test):
    """Bounding box height and pixel count of the pixels that pass `test`."""
    img = Image.open(png).convert("RGB")
    w, h = img.size
    px = img.load()
    top, bottom, count = h, -1, 0
    for y in range(h):
        for x in range(w):
            if test(*px[x, y]):
                count += 1
                top = min(top, y)
                bottom = max(bottom, y)
    return (bottom - top + 1 if count else 0), count


def pages(work):
    doc = os.path.join(work, "runs.doc")
    with open(doc, "w") as f:
        f.write(document())
    out = []
    for mode in ("none", "inline", "external"):
        page = os.path.join(work, f"css-{mode}.htm")
        subprocess.run([FILTERHOST, "markup", "html", "--css", mode, doc, page], check=True,
                       stdout=subprocess.DEVNULL)
        out.append((f"markup --css {mode}", page))
    exported = os.path.join(work, "export")
    os.mkdir(exported)
    subprocess.run([FILTERHOST, "export", doc, exported], check=True, stdout=subprocess.DEVNULL)
    out.append(("export", os.path.join(exported, "runs.htm")))
    return out


def main():
    browser = chromium()
    failures = []
    with tempfile.TemporaryDirectory(prefix="check-browser-") as work:
        for label, page in pages(work):
            png = page + ".png"
            screenshot(browser, page, png, work)
            for name, _, size, test in RUNS:
                height, count = measure(png, test)
                px = size * 96 / 72
                low, high = 0.8 * CAP_HEIGHT * px, 1.25 * CAP_HEIGHT * px
                verdict = "ok" if count and low <= height <= high else "FAIL"
                print(f"{label}: {name} {size}pt run: {count} pixels of its colour, "
                      f"{height}px high (capitals of {size}pt: {low:.0f} to {high:.0f}px) {verdict}")
                if verdict != "ok":
                    failures.append(f"{label}: the {name} {size}pt run")
    if failures:
        print("check-browser: not shown as written: " + "; ".join(failures), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
