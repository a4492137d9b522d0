#!/usr/bin/env python3
"""Reads an XML body framed as the export driver frames it (from standard
input) and prints each element name and each element@attribute name once,
sorted, one per line."""
import sys
import xml.etree.ElementTree as ET

root = ET.fromstring(sys.stdin.buffer.read())
names = set()
for el in root.iter():
    names.add(el.tag)
    for k in el.attrib:
        names.add("%s@%s" % (el.tag, k))
sys.stdout.write("".join(n + "\n" for n in sorted(names)))
