#!/usr/bin/env python3
"""Decodes bitmaps with PIL, the peer of the host's bitmap decoder.

Usage: decode_bitmaps.py LIST
LIST names one bitmap a line; each is decoded (a file with its "BM" header
by Image.open, a bare one as a device-independent bitmap), converted to RGB
and written beside it as NAME.rgb: width x height x 3 bytes, top row first.
A bitmap PIL cannot read gets NAME.err with the reason instead.
"""
import io
import sys

from PIL import BmpImagePlugin, Image


def decode(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] == b"BM":
        im = Image.open(io.BytesIO(data))
    else:
        im = BmpImagePlugin.DibImageFile(io.BytesIO(data))
    im.load()
    return im.convert("RGB")


def main(argv):
    with open(argv[1]) as f:
        paths = [line.rstrip("\n") for line in f if line.strip()]
    for path in paths:
        try:
            rgb = decode(path)
        except Exception as e:  # noqa: BLE001 - the reason is the result
            with open(path + ".err", "w") as out:
                out.write("%s: %s\n" % (type(e).__name__, e))
            continue
        with open(path + ".rgb", "wb") as out:
            out.write(rgb.tobytes())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
