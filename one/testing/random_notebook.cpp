/*
 * Builds a random notebook as a model and as file bytes from the same draws, so that a test can
 * compare what a reader gives with what was written. Small methods draw text, paragraphs, tables,
 * files and frames up to a whole page; make() turns each page into an object space, adds the
 * section that lists them and writes all through w_, while makeToc() does so for trees of named
 * entries. Inner lists are written before the lists that refer to them, because a reference needs
 * the place of its target. The layout choice, its description and the file data are generator
 * state shared by these steps.
 */
#include "one/testing/random_notebook.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "one/testing/notebook_writer.h"
#include "one/testing/random_notebook_parts.h"

namespace jotbinder::testing::notebookgen {

// Letters of many scripts, a few beyond the basic plane.
std::u16string Generator::text(bool ascii) {
    static const uint32_t ranges[][2] = {{0x20, 0x7E},       {0xC0, 0x17F},     {0x391, 0x3C9},   {0x410, 0x44F},
                                         {0x5D0, 0x5EA},     {0x627, 0x64A},    {0x905, 0x939},   {0x3041, 0x3096},
                                         {0x4E00, 0x9FA5},   {0xAC00, 0xD7A3},  {0x1F600, 0x1F64F}, {0x20000, 0x2A6D6}};
    // The length counts characters, not UTF-16 units: a character beyond the basic plane adds two
    // units to the result.
    int length;
    int r = rng_.below(100);
    if (r < 10) length = 0;
    else if (r < 98) length = 1 + rng_.below(24);
    else length = 200 + rng_.below(2000);
    std::u16string s;
    // Row 0 is the printable ASCII range, where 8-bit text stays except for the upper-half letters
    // mixed in below.
    int script = ascii ? 0 : rng_.below(12);
    for (int i = 0; i < length; ++i) {
        if (!ascii && rng_.chance(10)) script = rng_.below(12);
        // Both ends of a range are included, hence the + 1: row 0 draws from 95 values, 0x20 to
        // 0x7E.
        uint32_t c = ranges[script][0] + uint32_t(rng_.below(int(ranges[script][1] - ranges[script][0] + 1)));
        // 8-bit text has letters of the upper half of its code page too.
        if (ascii && rng_.chance(10)) c = 0xA0 + uint32_t(rng_.below(0x60));
        if (c >= 0x10000) {
            // 0x1F600 becomes 0xF600 here, which splits into D83D and DE00.
            c -= 0x10000;
            s += char16_t(0xD800 + (c >> 10));
            s += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            s += char16_t(c);
        }
    }
    return s;
}

RandomParagraph Generator::paragraph() {
    RandomParagraph p;
    p.eightBit = rng_.chance(25);
    p.text = text(p.eightBit);
    static const uint16_t languages[] = {0, 1033, 1031, 2067, 1049, 2052};
    p.language = languages[rng_.below(6)];
    return p;
}

// Each row has the same number of cells. Cells get no tables and no indented children, so a table
// cannot nest and the recursion stays in item().
RandomTable Generator::table() {
    RandomTable t;
    int rows = 1 + rng_.below(4), columns = 1 + rng_.below(4);
    t.rows.resize(size_t(rows));
    for (auto& row : t.rows) {
        row.resize(size_t(columns));
        for (auto& cell : row) {
            int n = rng_.chance(85) ? 1 : 2 + rng_.below(2);
            for (int i = 0; i < n; ++i) {
                RandomItem it;
                int r = rng_.below(100);
                it.kind = r < 90 ? RandomItem::kParagraph : r < 95 ? RandomItem::kPicture : RandomItem::kFile;
                if (it.kind == RandomItem::kParagraph) it.paragraph = paragraph();
                if (it.kind == RandomItem::kFile) it.file = file();
                cell.push_back(it);
            }
        }
    }
    return t;
}

RandomFile Generator::file() {
    RandomFile f;
    static const char16_t* stems[] = {u"report", u"\u62A5\u544A", u"\u0444\u0430\u0439\u043B", u"data set",
                                      u"\xD83D\xDCC4 notes"};
    static const char16_t* extensions[] = {u".pdf", u".txt", u".bin", u".docx", u""};
    // The serial number goes into the name as a digit and a letter: 27 gives "-7c". Names
    // therefore differ for 260 files in a row, even where stem and extension agree.
    f.name = std::u16string(stems[rng_.below(5)]) + u"-" + char16_t(u'0' + (fileSerial_ % 10)) +
             char16_t(u'a' + (fileSerial_ / 10 % 26)) + extensions[rng_.below(5)];
    ++fileSerial_;
    int r = rng_.below(100);
    // Three classes of size: empty, 1 to 300 bytes, and 4000 to 8999 bytes.
    size_t size = r < 10 ? 0 : r < 90 ? size_t(1 + rng_.below(300)) : size_t(4000 + rng_.below(5000));
    f.data.resize(size);
    for (auto& b : f.data) b = uint8_t(rng_.next());
    // The same file embedded again now and then: one data object for both.
    if (!lastData_.empty() && rng_.chance(10)) f.data = lastData_;
    // An empty file is remembered too, and then the next file cannot repeat earlier data.
    lastData_ = f.data;
    return f;
}

RandomItem Generator::item(int depth) {
    RandomItem it;
    int r = rng_.below(100);
    it.kind = r < 72 ? RandomItem::kParagraph : r < 89 ? RandomItem::kTable : r < 95 ? RandomItem::kFile : RandomItem::kPicture;
    if (it.kind == RandomItem::kParagraph) it.paragraph = paragraph();
    if (it.kind == RandomItem::kTable) it.table = table();
    if (it.kind == RandomItem::kFile) it.file = file();
    // The depth limit ends the recursion: items start at depth 0 and those at depth 3 get no
    // children, so there are at most four levels.
    if (depth < 3 && rng_.chance(20)) {
        int n = 1 + rng_.below(3);
        for (int i = 0; i < n; ++i) it.children.push_back(item(depth + 1));
    }
    return it;
}

RandomFrame Generator::frame(bool title) {
    RandomFrame f;
    f.title = title;
    if (title) {
        // A title has one paragraph, now and then two, and keeps the zero position and size that
        // the model prescribes for it.
        int n = 1 + (rng_.chance(20) ? rng_.below(2) : 0);
        for (int i = 0; i < n; ++i) {
            RandomItem it;
            it.paragraph = paragraph();
            f.items.push_back(it);
        }
        return f;
    }
    // Quarters of a half-inch, exact in single precision, or sevenths.
    const float unit = rng_.chance(50) ? 4.0f : 7.0f;
    // The draws are whole multiples of 1/unit: with unit 7 a draw of 10 gives 10/7. x stays below
    // 20 and y below 30.
    f.x = float(rng_.below(20 * int(unit))) / unit, f.y = float(rng_.below(30 * int(unit))) / unit;
    // The width starts at one whole half-inch and stays below 16, while the height may be 0.
    f.width = float(int(unit) + rng_.below(15 * int(unit))) / unit, f.height = float(rng_.below(10 * int(unit))) / unit;
    // An outline without any items is possible.
    int n = rng_.below(7);
    for (int i = 0; i < n; ++i) f.items.push_back(item(0));
    return f;
}

RandomPage Generator::page() {
    RandomPage p;
    // Steps of one half: widths from 10 to 29.5, heights from 10 to 39.5.
    p.width = float(20 + rng_.below(40)) / 2, p.height = float(20 + rng_.below(60)) / 2;
    // A page node without its size now and then: the outlines give it.
    p.hasWidth = rng_.chance(90), p.hasHeight = rng_.chance(90);
    int outlines = rng_.below(5);
    for (int i = 0; i < outlines; ++i) p.frames.push_back(frame(false));
    if (rng_.chance(70)) {
        p.titleFirst = rng_.chance(60);
        // The model lists frames in the order the reader walks them, so a title among the
        // structure children must be at index 0. Otherwise it may stand anywhere between the
        // outlines or after them.
        p.frames.insert(p.frames.begin() + (p.titleFirst ? 0 : rng_.below(outlines + 1)), frame(true));
    }
    return p;
}

// A table of contents entry and its sub-entries into r; the names listed
// depth first, each before its sub-entries, into names.
Oid Generator::tocEntry(Space& s, Revision& r, int depth, std::vector<std::u16string>* names) {
    std::vector<Oid> kids;
    std::vector<std::u16string> below;
    // The root usually has one to six entries, a deeper level less often one to three, and depth 4
    // none, which bounds the tree.
    const int n = depth < 4 && rng_.chance(depth == 0 ? 90 : 35) ? 1 + rng_.below(depth == 0 ? 6 : 3) : 0;
    for (int i = 0; i < n; ++i) {
        std::vector<std::u16string> sub;
        std::u16string name = text(rng_.chance(30));
        if (name.size() > 60) name.resize(60);
        // The cut at 60 units can fall inside a surrogate pair, and the high half left at the end
        // has to go with its partner.
        if (!name.empty() && name.back() >= 0xD800 && name.back() < 0xDC00) name.pop_back();
        below.push_back(name);
        // The children are added before their parent, because the parent's property needs their
        // IDs. Their names are collected in sub, so that they can follow this entry's own name.
        kids.push_back(tocNamed(s, r, name, depth + 1, &sub));
        below.insert(below.end(), sub.begin(), sub.end());
    }
    names->insert(names->end(), below.begin(), below.end());
    std::vector<Prop> props;
    // An entry without children sometimes gets the property with an empty list, so both forms of a
    // leaf occur.
    if (!kids.empty() || rng_.chance(50)) props.push_back(children(kPropTocChildren, kids));
    return add(s, r, kJcidTocContainer, props);
}

Oid Generator::tocNamed(Space& s, Revision& r, const std::u16string& name, int depth, std::vector<std::u16string>* names) {
    Oid id = tocEntry(s, r, depth, names);
    // tocEntry has put the object into r.objects already; it is looked up there so that the name
    // is added in place.
    Obj& o = *std::find_if(r.objects.begin(), r.objects.end(), [&](const Obj& x) { return same(x.id, id); });
    Bytes t = Utf16Bytes(name);
    if (rng_.chance(30)) PutU16(t, 0);
    // The value is a byte count followed by the text, and a terminator drawn above is counted:
    // "ab" with one gives 6.
    Bytes v = u32(uint32_t(t.size()));
    v.insert(v.end(), t.begin(), t.end());
    // An empty name is written either as an empty property or not at all; the model lists it as
    // empty in both cases.
    if (!name.empty() || rng_.chance(50)) o.props.insert(o.props.begin() + rng_.below(int(o.props.size()) + 1), value(kPropTocName, v));
    return id;
}

RandomNotebook Generator::makeToc() {
    RandomNotebook nb;
    nb.toc = true;
    legacy_ = rng_.chance(60);
    if (!legacy_) w_.AlignChunks();
    layout_ = legacy_ ? "toc legacy" : "toc groups";
    const int roots = rng_.chance(85) ? 1 : 2;
    std::vector<Space> spaces(static_cast<size_t>(roots));
    for (Space& s : spaces) {
        s.gosid = newGuid();
        Revision base;
        base.rid = extended(newGuid(), 1);
        std::vector<std::u16string> names;
        base.roots.push_back({tocEntry(s, base, 0, &names), 1});
        if (rng_.chance(40)) metadata(s, base, newGuid());
        // The model takes the names as first drawn. The changes below must leave these names as
        // the final state, so it is the base revision that is altered to look older.
        nb.entries.push_back(names);
        if (rng_.chance(30) && base.objects.size() > 1) {
            // A later revision names some entries anew.
            layout_ += " renamed";
            Revision later;
            later.rid = extended(newGuid(), 1);
            later.dependent = base.rid;
            std::set<std::pair<uint32_t, uint8_t>> added;
            auto parent = std::find_if(base.objects.begin(), base.objects.end(), [](const Obj& o) {
                return std::any_of(o.props.begin(), o.props.end(),
                                   [](const Prop& p) { return p.id == kPropTocChildren && !p.oids.empty(); });
            });
            if (parent != base.objects.end() && rng_.chance(50)) {
                // An entry and its sub-entries that only the later revision
                // brings: the base's parent does not list it yet.
                layout_ += " added";
                // The copy is made before the child is taken out: it keeps the full list for the
                // later revision, while the base's parent loses one entry.
                Obj listing = *parent;
                Prop& kids = *std::find_if(parent->props.begin(), parent->props.end(), [](const Prop& p) { return p.id == kPropTocChildren; });
                const size_t at = size_t(rng_.below(int(kids.oids.size())));
                // The IDs of the entry and what hangs below it are gathered while the base still
                // holds all those objects.
                reach(base.objects, kids.oids[at], &added);
                kids.oids.erase(kids.oids.begin() + long(at));
                // The stored count has to agree with the number of references left.
                kids.value = u32(uint32_t(kids.oids.size()));
                retime(*parent, listing);
                // With the parent's ID in the set, the renaming loop skips it; otherwise the later
                // revision could get the same object twice. The loop that moves objects exempts
                // it, so it also stays in the base.
                added.insert({listing.id.guid, listing.id.n});
                later.objects.push_back(listing);
                for (auto o = base.objects.begin(); o != base.objects.end();) {
                    if (added.count({o->id.guid, o->id.n}) && !same(o->id, listing.id)) {
                        later.objects.push_back(*o);
                        o = base.objects.erase(o);
                    } else {
                        ++o;
                    }
                }
            }
            for (Obj& o : base.objects) {
                auto name = std::find_if(o.props.begin(), o.props.end(), [](const Prop& p) { return p.id == kPropTocName; });
                if (name == o.props.end() || added.count({o.id.guid, o.id.n}) || !rng_.chance(40)) continue;
                // The copy keeps the name of the model and goes to the later revision; the base's
                // object is then given an "old " name.
                Obj renamed = o;
                Bytes t = Utf16Bytes(u"old " + text(false));
                name->value = u32(uint32_t(t.size()));
                name->value.insert(name->value.end(), t.begin(), t.end());
                retime(o, renamed);
                renamed.asRevision = rng_.chance(50);
                later.objects.push_back(renamed);
            }
            // The base has to come first, since writeSpace looks for the parent among the earlier
            // revisions alone.
            s.revisions.push_back(std::move(base));
            s.revisions.push_back(std::move(later));
        } else {
            s.revisions.push_back(std::move(base));
        }
    }
    std::vector<Node> root;
    for (Space& s : spaces) root.push_back(refNode(0x008, writeSpace(s), extendedBytes(s.gosid, 1)));
    Node manifestRoot{0x004, {}};
    // With two roots both spaces are listed, and the first one is named as the file's root.
    PutExtendedGuid(manifestRoot.body, extended(spaces.front().gosid, 1));
    root.push_back(manifestRoot);
    w_.Finish(w_.WriteList(root, listSplit()), kTocFileType);
    nb.bytes = w_.bytes();
    nb.layout = layout_;
    return nb;
}

RandomNotebook Generator::make() {
    if (rng_.chance(10)) return makeToc();
    RandomNotebook nb;
    legacy_ = rng_.chance(25);
    // The older layout comes aligned, with tight fragments or with neither; the newer one is
    // always aligned.
    if (!legacy_ || rng_.chance(50)) w_.AlignChunks();
    else if (rng_.chance(50)) w_.TightFragments();
    layout_ = legacy_ ? "legacy" : "groups";
    // Now and then the section has no pages at all.
    const int n = rng_.chance(5) ? 0 : 1 + rng_.below(6);
    for (int i = 0; i < n; ++i) {
        RandomPage p = page();
        if (rng_.chance(15)) p.pageFiles.push_back(file());
        nb.pages.push_back(p);
    }
    std::vector<Space> spaces(static_cast<size_t>(n));
    std::vector<uint32_t> listed;
    for (int i = 0; i < n; ++i) {
        spaces[size_t(i)].gosid = newGuid();
        // This list keeps the page order, which the shuffle of the spaces below would otherwise
        // lose.
        listed.push_back(spaces[size_t(i)].gosid);
        pageSpace(spaces[size_t(i)], nb.pages[size_t(i)]);
    }
    if (rng_.chance(10)) {
        // A page object space that no series lists.
        layout_ += " unlisted";
        Space orphan;
        orphan.gosid = newGuid();
        // This page is left out of nb.pages, as a reader that follows the section's list does not
        // reach it.
        pageSpace(orphan, page());
        spaces.push_back(std::move(orphan));
    }
    Space section;
    section.gosid = newGuid();
    // The ID is kept apart because section is moved from, and its place in the vector is unknown
    // after the shuffle.
    const uint32_t rootSpace = section.gosid;
    sectionSpace(section, listed);
    spaces.push_back(std::move(section));
    shuffle(spaces);

    std::vector<Node> root;
    for (Space& s : spaces) root.push_back(refNode(0x008, writeSpace(s), extendedBytes(s.gosid, 1)));
    Node manifestRoot{0x004, {}};
    PutExtendedGuid(manifestRoot.body, extended(rootSpace, 1));
    root.insert(root.begin() + rng_.below(int(root.size()) + 1), manifestRoot);
    if (!fileData_.empty()) {
        std::vector<Node> data;
        // Each data chunk is stored once under its GUID, and the 16 GUID bytes behind the
        // reference let a declaration find it by name.
        for (const auto& [guid, bytes] : fileData_) data.push_back(refNode(0x094, w_.Append(FileDataStoreChunk(bytes)), Bytes(guids_[guid].b, guids_[guid].b + 16)));
        shuffle(data);
        root.push_back(refNode(0x090, w_.WriteList(data, listSplit()), {}));
    }
    // The root list is written last, when everything it refers to has its place; the bytes are
    // taken after Finish.
    w_.Finish(w_.WriteList(root, listSplit()), kSectionFileType);
    nb.bytes = w_.bytes();
    nb.layout = layout_;
    return nb;
}

}  // namespace jotbinder::testing::notebookgen

namespace jotbinder::testing {

RandomNotebook RandomNotebookWriter::make() {
    // A new generator for each notebook keeps file data and layout notes of one from reaching the
    // next.
    notebookgen::Generator g(rng_);
    return g.make();
}

}  // namespace jotbinder::testing
