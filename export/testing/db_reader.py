#!/usr/bin/env python3
"""Reads an export database with struct and checks it.

db_reader.py FILE...   parses each database (marker, header, volume options,
entries, index records, text blocks, pictures, blob area, source names),
checks that every offset and length lies inside the file and that the
entries' areas follow one another, and prints one JSON line per file.
Exit status 0 when every file passes; the problems are printed.
"""
import json
import struct
import sys

HEADER = struct.Struct(">HHIIIIIHHIII")       # offsets 4 to 43
OPTIONS_HEAD = struct.Struct(">HHHHHHI8HBB")  # 34 bytes
INDEX = struct.Struct(">HIII8sIII")           # 34 bytes
ENTRY = struct.Struct(">HIIIIIIIIIIIIH")      # 52 bytes
PICTURE = struct.Struct(">HHHI")              # 10 bytes


class Problem(Exception):
    pass


def need(cond, what):
    if not cond:
        raise Problem(what)


def inside(data, offset, length, what):
    need(0 <= offset and offset + length <= len(data), "%s [%d, +%d) outside the file of %d bytes"
         % (what, offset, length, len(data)))


def read(data):
    inside(data, 0, 44, "marker and header")
    need(data[:4] == b"\xff\xff\xff\xff", "no database marker")
    (version, reserved, entries, table, blob_off, blob_len, opt_off, opt_len, pre_len,
     name_lens, names, names_len) = HEADER.unpack_from(data, 4)
    need(version == 1, "version %d" % version)
    out = {"version": version, "entries": entries, "pre_block": pre_len}
    inside(data, 44, pre_len, "pre-block")
    need(opt_off == 44 + pre_len, "options at %d, not after the pre-block" % opt_off)
    inside(data, opt_off, opt_len, "volume options")
    head = OPTIONS_HEAD.unpack_from(data, opt_off)
    need(head[0] == 34 and head[1] == 1, "volume options head %r" % (head[:2],))
    text_lens = head[7:15]
    need(34 + sum(text_lens) == opt_len, "volume options length %d, texts %r" % (opt_len, text_lens))
    at = opt_off + 34
    texts = []
    for n in text_lens:
        if n:
            t = data[at:at + n]
            need(t.endswith(b"\0"), "volume option text without its NUL")
            texts.append(t[:-1].decode("latin-1"))
            at += n
    out["options"] = texts
    inside(data, table, ENTRY.size * entries, "entry table")
    if blob_len:
        inside(data, blob_off, blob_len, "blob area")
        need(blob_off == table + ENTRY.size * entries, "blob area does not follow the entry table")
    else:
        need(blob_off == 0, "blob offset without a blob area")
    docs = []
    area = opt_off + opt_len
    for i in range(entries):
        e = ENTRY.unpack_from(data, table + ENTRY.size * i)
        (mark, index_off, text_off, text_len, bookmarks, pic_off, pics, first_bmk, last_bmk,
         author_off, author_res, toc_start, doc_end, pic_value) = e
        doc = {"index": index_off, "text": text_off, "text_length": text_len, "bookmarks": bookmarks,
               "first": first_bmk, "last": last_bmk, "pictures": pics, "toc_start": toc_start, "end": doc_end}
        need(index_off >= area, "entry %d: index records at %d overlap what lies before" % (i, index_off))
        need((text_off - index_off) % INDEX.size == 0, "entry %d: index area is not whole records" % i)
        need(bookmarks == (last_bmk + 1 - first_bmk) & 0xffffffff, "entry %d: bookmark count" % i)
        inside(data, text_off, text_len, "entry %d text block" % i)
        block = data[text_off:text_off + text_len]
        need(text_len == 0 or block.endswith(b"\0"), "entry %d: text block does not end in a NUL" % i)
        records = []
        for k in range((text_off - index_off) // INDEX.size):
            level, count, pos, now, zero, v1, v2, toff = INDEX.unpack_from(data, index_off + INDEX.size * k)
            need(zero == b"\0" * 8, "entry %d record %d: reserved bytes" % (i, k))
            need(toff < max(text_len, 1), "entry %d record %d: text offset %d past the block" % (i, k, toff))
            end = block.find(b"\0", toff)
            records.append({"level": level, "count": count, "at": pos, "written": now,
                            "text": block[toff:end].decode("latin-1")})
        doc["records"] = records
        after = text_off + text_len
        if mark:
            need(pic_off == after, "entry %d: pictures do not follow its text block" % i)
            inside(data, pic_off, PICTURE.size * pics, "entry %d picture records" % i)
            names_at = pic_off + PICTURE.size * pics
            run = 0
            doc["picture_list"] = []
            for k in range(pics):
                v1, v2, n, off = PICTURE.unpack_from(data, pic_off + PICTURE.size * k)
                need(off == run, "entry %d picture %d: name offset" % (i, k))
                inside(data, names_at + off, n, "entry %d picture %d name" % (i, k))
                doc["picture_list"].append({"values": [v1, v2],
                                            "name": data[names_at + off:names_at + off + n].decode("latin-1")})
                run += n
            after = names_at + run
            doc["picture_value"] = pic_value
        else:
            need(pic_off == 0 and pics == 0 and pic_value == 0, "entry %d: pictures without the mark" % i)
        if author_off == 0xffffffff:
            need(author_res == 0xffffffff, "entry %d: author reserved word" % i)
        else:
            need(author_off < blob_len, "entry %d: author offset past the blob area" % i)
            start = blob_off + author_off
            end = data.find(b"\0", start, blob_off + blob_len)
            need(end >= 0, "entry %d: author text without its NUL" % i)
            doc["author"] = data[start:end].decode("latin-1")
        area = after
        docs.append(doc)
    need(area <= table, "the documents' area runs into the entry table")
    out["documents"] = docs
    if names_len or name_lens:
        need(names >= name_lens and (names - name_lens) % 2 == 0, "source-name table")
        count = (names - name_lens) // 2
        inside(data, name_lens, 2 * count, "source-name lengths")
        lens = struct.unpack_from(">%dH" % count, data, name_lens)
        need(sum(lens) == names_len, "source names length")
        inside(data, names, names_len, "source names")
        at, out["sources"] = names, []
        for n in lens:
            out["sources"].append(data[at:at + n].decode("latin-1"))
            at += n
    else:
        need(names == 0, "source names offset without names")
    return out


def main(paths):
    bad = 0
    for p in paths:
        with open(p, "rb") as f:
            data = f.read()
        try:
            print(json.dumps(read(data)))
        except Problem as e:
            print("%s: %s" % (p, e))
            bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
