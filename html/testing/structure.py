"""Where each text run of a DOC document belongs, and whether a parsed output
puts it there.

The DOC text is read as the converters read its tokens: a "table" line opens a
table, each "cell" line moves to the next cell (a new row after the last
column), and so does a "merge" line after content in a cell (a merged cell
starts where the merge is); the cell lines that a merge swallows move on the
column but not the cell; "/table" ends it; "list" opens a list whose items a "break" at the
list's own level separates; "/list" ends it. A run is named by its key, the
"t" word it starts with (t12, ta); the place of a run is the chain of tables,
rows, cells, lists and items around it, outermost first.

In the output the same chain is read from the run's ancestors (table, tr,
td/th, ul/ol, li; tbody and everything else is skipped). A run is in place
when the chain has the same elements in the same order, and the same element
holds the runs of one place only: two runs of one cell share a td, runs of two
cells never do. A list or item of the document may become several elements
(the converters close the lists at each chunk end and open them again in the
next chunk; an export cuts lists into blocks), and so may a table that holds
a page break (it ends at the next row and starts again); a row or cell may
not.
"""
import re

KEY = re.compile(r"(?<![A-Za-z0-9])t[a-z0-9]+")
STRUCTURAL = {"table": "table", "tr": "tr", "td": "td", "th": "td", "ul": "ul", "ol": "ol", "li": "li"}


def _key(text):
    m = KEY.match(text)
    return m.group(0) if m else None


def _cell_token(t, k, words):
    """A cell or merge line in table t: the column moves on; the cell a run
    lands in starts at a cell line (unless a merge swallows it) or at a merge
    after content."""
    def advance():
        t["col"] += 1
        if t["col"] >= t["cols"]:
            t["row"] += 1
            t["col"] = 0
    if k == "cell":
        if t["swallow"]:
            t["swallow"] -= 1  # a merge past the row's end swallows too
            t["col"] += 1
        else:
            advance()
            t["cell"] = t["col"]
    else:
        if t["content"]:
            advance()
            t["cell"] = t["col"]
        t["swallow"] = int(words[1]) if len(words) > 1 and words[1].isdigit() else 0
    t["content"] = False


def expected_places(doc):
    """key -> [(tag, place id)], outermost first; keys seen twice are left out.
    The ids of the tables that hold a page break are in places["paged"]."""
    stack = []
    places, seen, paged = {}, set(), set()
    tables = lists = 0
    for line in doc.splitlines():
        words = line.split()
        if not words:
            continue
        k = words[0]
        if k == "table":
            for e in reversed(stack):
                if e["k"] == "T":
                    e["content"] = True
                    break
            if stack and stack[-1]["k"] == "L":
                stack[-1]["content"] = True
            stack.append({"k": "T", "id": "T%d" % tables, "cols": max(1, len(words) - 1), "row": 0, "col": 0,
                          "cell": 0, "swallow": 0, "content": False})
            tables += 1
        elif k == "list" and len(words) > 1:
            # A list that starts before anything of the enclosing list's item
            # stands in that list itself, in no item.
            bare = bool(stack) and stack[-1]["k"] == "L" and not stack[-1]["content"]
            stack.append({"k": "L", "id": "L%d" % lists, "tag": "ul" if words[1] == "bullet" else "ol", "item": 0,
                          "content": False, "bare": bare})
            lists += 1
        elif k in ("/table", "/list"):
            want = "T" if k == "/table" else "L"
            for i in range(len(stack) - 1, -1, -1):
                if stack[i]["k"] == want:
                    del stack[i:]
                    break
        elif k == "cell" or k == "merge":
            for e in reversed(stack):
                if e["k"] == "T":
                    _cell_token(e, k, words)
                    break
        elif k == "page":
            paged.update(e["id"] for e in stack if e["k"] == "T")
        elif k == "break":
            if stack and stack[-1]["k"] == "L":
                stack[-1]["item"] += 1
                stack[-1]["content"] = False
        elif k in ("text", "heading"):
            rest = line.split(" ", 2 if k == "heading" else 1)
            key = _key(rest[-1]) if len(rest) > (2 if k == "heading" else 1) else None
            if stack:
                stack[-1]["content"] = True
            for e in reversed(stack):
                if e["k"] == "T":
                    e["content"] = True
                    break
            if not key:
                continue
            if key in seen:
                places.pop(key, None)
                continue
            seen.add(key)
            path = []
            for i, e in enumerate(stack):
                if e["k"] == "T":
                    r = "%s.%d" % (e["id"], e["row"])
                    path += [("table", e["id"]), ("tr", r), ("td", "%s.%d" % (r, e["cell"]))]
                else:
                    path.append((e["tag"], e["id"]))
                    if i + 1 == len(stack) or not stack[i + 1].get("bare"):
                        path.append(("li", "%s.%d" % (e["id"], e["item"])))
            places[key] = path
    return places, paged


def _chain(el, parents):
    chain = []
    while el is not None:
        tag = el.tag if isinstance(el.tag, str) else ""
        tag = tag.rsplit("}", 1)[-1].lower()
        if tag in STRUCTURAL:
            chain.append(el)
        el = parents.get(el)
    chain.reverse()
    return chain


def _tag(el):
    return STRUCTURAL[el.tag.rsplit("}", 1)[-1].lower()]


def _describe(chain):
    return ">".join(_tag(e) for e in chain) or "(outside)"


def check_places(root, doc):
    """Problems (a list of texts) of the runs of doc in the tree under root."""
    places, paged = expected_places(doc)
    if not places:
        return []
    parents = {c: p for p in root.iter() for c in p}
    owners = {}
    for el in root.iter():
        for text, owner in ((el.text, el), (el.tail, parents.get(el))):
            if not text or owner is None:
                continue
            for m in KEY.finditer(text):
                owners.setdefault(m.group(0), owner)
    problems = []
    holder_of = {}   # element -> place id
    elements_of = {}  # place id -> elements
    for key, path in places.items():
        owner = owners.get(key)
        if owner is None:
            continue  # a missing run is counted elsewhere
        chain = _chain(owner, parents)
        want = ">".join(t for t, _ in path) or "(outside)"
        if [_tag(e) for e in chain] != [t for t, _ in path]:
            problems.append("%s in %s, its tokens put it in %s" % (key, _describe(chain), want))
            continue
        for el, (tag, pid) in zip(chain, path):
            other = holder_of.setdefault(el, (pid, key))
            if other[0] != pid:
                problems.append("%s and %s share a %s, their tokens put them in %s and %s" %
                                (other[1], key, tag, other[0], pid))
            elements_of.setdefault(pid, {})[el] = key
    for pid, els in elements_of.items():
        tag = pid[0]
        if len(els) > 1 and tag != "L" and pid not in paged:
            keys = sorted(els.values())
            problems.append("%s and %s: one %s of the document in %d elements" % (keys[0], keys[-1], pid, len(els)))
    return problems
