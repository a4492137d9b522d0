#include "one/testing/random_notebook.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "one/testing/notebook_ids.h"
#include "one/testing/notebook_writer.h"

namespace jotbinder::testing {

namespace {

// Class words as OneNote writes them: the class index with the flags of a
// content node, a property container or a style.
constexpr uint32_t kNode = 0x00060000, kContainer = 0x00020000, kStyleFlags = 0x00120000;
constexpr uint32_t kJcidSection = kNode | kJciSection;
constexpr uint32_t kJcidPageSeries = kNode | kJciPageSeries;
constexpr uint32_t kJcidPage = kNode | kJciPage;
constexpr uint32_t kJcidOutline = kNode | kJciOutline;
constexpr uint32_t kJcidElement = kNode | kJciOutlineElement;
constexpr uint32_t kJcidRichText = kNode | kJciRichText;
constexpr uint32_t kJcidTable = kNode | kJciTable;
constexpr uint32_t kJcidRow = kNode | kJciTableRow;
constexpr uint32_t kJcidCell = kNode | kJciTableCell;
constexpr uint32_t kJcidTitle = kNode | kJciTitle;
constexpr uint32_t kJcidEmbeddedFile = kNode | kJciEmbeddedFile;
constexpr uint32_t kJcidManifest = kNode | kJciPageManifest;
constexpr uint32_t kJcidPicture = kNode | kJciPicture;
constexpr uint32_t kJcidGroup = kNode | kJciOutlineGroup;
constexpr uint32_t kJcidPageMetadata = kContainer | kJciPageMetadata;
constexpr uint32_t kJcidTocContainer = kContainer | kJciTocContainer;
constexpr uint32_t kJcidStyle = kStyleFlags | kJciParagraphStyle;

struct Guid16 {
    uint8_t b[16];
};

// An object's ID: a GUID of the notebook (by number) and n.
struct Oid {
    uint32_t guid = 0;
    uint8_t n = 0;
};

struct Prop {
    uint32_t id = 0;
    Bytes value;
    std::vector<Oid> oids;         // object references (types 0x8, 0x9)
    std::vector<uint32_t> spaces;  // object space references by GUID number (0xA, 0xB)
    uint32_t contexts = 0;         // context references (0xC, 0xD)
};

struct Obj {
    Oid id;
    uint32_t jcid = 0;
    std::vector<Prop> props;
    bool asRevision = false;  // written as an object revision: no class of its own
};

// A file data reference declared in a revision.
struct FileDecl {
    Oid id;
    uint32_t fileGuid = 0;  // GUID number of the file data store object
};

struct Revision {
    FileGuid rid, dependent;
    std::vector<Obj> objects;
    std::vector<FileDecl> files;
    std::vector<std::pair<Oid, uint32_t>> roots;  // (object, role)
    std::map<uint32_t, uint32_t> table;            // GUID number -> the revision's index
};

struct Space {
    uint32_t gosid = 0;             // GUID number
    std::vector<uint32_t> pool;     // GUIDs its objects are named with
    std::set<std::pair<uint32_t, uint8_t>> used;
    std::vector<Revision> revisions;
};

bool same(const Oid& a, const Oid& b) { return a.guid == b.guid && a.n == b.n; }

Bytes u32(uint32_t v) {
    Bytes b;
    PutU32(b, v);
    return b;
}
Bytes f32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return u32(bits);
}

class Generator {
public:
    explicit Generator(markuptest::Rng& rng) : rng_(rng) {}
    RandomNotebook make();

private:
    // Content of the model.
    std::u16string text(bool ascii);
    RandomParagraph paragraph();
    RandomTable table();
    RandomFile file();
    RandomItem item(int depth);
    RandomFrame frame(bool title);
    RandomPage page();

    // Objects of a page's content.
    uint32_t newGuid();
    Oid newId(Space& s);
    Prop children(uint32_t id, const std::vector<Oid>& ids) { return Prop{id, u32(uint32_t(ids.size())), ids, {}, 0}; }
    Prop value(uint32_t id, Bytes v) { return Prop{id, std::move(v), {}, {}, 0}; }
    Oid add(Space& s, Revision& r, uint32_t jcid, std::vector<Prop> props);
    void noise(Space& s, Revision& r, std::vector<Prop>* props);
    Oid richText(Space& s, Revision& r, const RandomParagraph& p);
    Oid element(Space& s, Revision& r, const std::vector<Oid>& content, const std::vector<Oid>& kids);
    Oid tableObject(Space& s, Revision& r, const RandomTable& t);
    Oid fileNode(Space& s, Revision& r, const RandomFile& f);
    Oid itemObject(Space& s, Revision& r, const RandomItem& it);
    Oid frameObject(Space& s, Revision& r, const RandomFrame& f);
    Oid picture(Space& s, Revision& r);
    // The page's objects into r (the IDs of its frames into frames_); the
    // page manifest's ID.
    Oid pageObjects(Space& s, Revision& r, const RandomPage& p);
    void metadata(Space& s, Revision& r, uint32_t guid);
    void retime(Obj& older, Obj& newer);
    void pageSpace(Space& s, const RandomPage& p);
    void sectionSpace(Space& s, const std::vector<uint32_t>& pageSpaces);
    Oid tocEntry(Space& s, Revision& r, int depth, std::vector<std::u16string>* names);
    Oid tocNamed(Space& s, Revision& r, const std::u16string& name, int depth, std::vector<std::u16string>* names);
    RandomNotebook makeToc();

    // Writing.
    void tableOf(Revision& r);
    std::vector<Node> revisionNodes(Revision& r, const Revision* parent);
    Node declaration(const Obj& o, const Revision& r);
    Bytes chunk(const Obj& o, const Revision& r) const;
    void formats(Ref ref, uint8_t* stp, uint8_t* cb);
    Node refNode(uint16_t id, Ref ref, const Bytes& tail);
    Ref writeSpace(Space& s);
    size_t listSplit();
    void putCompact(Bytes& b, const Oid& id, const Revision& r) const { PutCompactId(b, id.n, r.table.at(id.guid)); }
    FileGuid extended(uint32_t guid, uint32_t n) const {
        FileGuid g;
        std::memcpy(g.guid, guids_[guid].b, 16);
        g.n = n;
        return g;
    }
    Bytes extendedBytes(uint32_t guid, uint32_t n) const {
        Bytes b;
        PutExtendedGuid(b, extended(guid, n));
        return b;
    }
    template <class T>
    void shuffle(std::vector<T>& v) {
        for (size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[size_t(rng_.below(int(i)))]);
    }

    markuptest::Rng& rng_;
    StoreWriter w_;
    std::vector<Guid16> guids_;
    std::vector<std::pair<uint32_t, Bytes>> fileData_;  // GUID number, data
    bool legacy_ = false;  // the older layout: no object groups, 16-bit class words
    uint32_t clock_ = 1000;
    std::string layout_;
    int fileSerial_ = 0;
    std::vector<Oid> frames_;
    Bytes lastData_;
};

// Letters of many scripts, a few beyond the basic plane.
std::u16string Generator::text(bool ascii) {
    static const uint32_t ranges[][2] = {{0x20, 0x7E},       {0xC0, 0x17F},     {0x391, 0x3C9},   {0x410, 0x44F},
                                         {0x5D0, 0x5EA},     {0x627, 0x64A},    {0x905, 0x939},   {0x3041, 0x3096},
                                         {0x4E00, 0x9FA5},   {0xAC00, 0xD7A3},  {0x1F600, 0x1F64F}, {0x20000, 0x2A6D6}};
    int length;
    int r = rng_.below(100);
    if (r < 10) length = 0;
    else if (r < 98) length = 1 + rng_.below(24);
    else length = 200 + rng_.below(2000);
    std::u16string s;
    int script = ascii ? 0 : rng_.below(12);
    for (int i = 0; i < length; ++i) {
        if (!ascii && rng_.chance(10)) script = rng_.below(12);
        uint32_t c = ranges[script][0] + uint32_t(rng_.below(int(ranges[script][1] - ranges[script][0] + 1)));
        // 8-bit text has letters of the upper half of its code page too.
        if (ascii && rng_.chance(10)) c = 0xA0 + uint32_t(rng_.below(0x60));
        if (c >= 0x10000) {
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
    f.name = std::u16string(stems[rng_.below(5)]) + u"-" + char16_t(u'0' + (fileSerial_ % 10)) +
             char16_t(u'a' + (fileSerial_ / 10 % 26)) + extensions[rng_.below(5)];
    ++fileSerial_;
    int r = rng_.below(100);
    size_t size = r < 10 ? 0 : r < 90 ? size_t(1 + rng_.below(300)) : size_t(4000 + rng_.below(5000));
    f.data.resize(size);
    for (auto& b : f.data) b = uint8_t(rng_.next());
    // The same file embedded again now and then: one data object for both.
    if (!lastData_.empty() && rng_.chance(10)) f.data = lastData_;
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
    f.x = float(rng_.below(20 * int(unit))) / unit, f.y = float(rng_.below(30 * int(unit))) / unit;
    f.width = float(int(unit) + rng_.below(15 * int(unit))) / unit, f.height = float(rng_.below(10 * int(unit))) / unit;
    int n = rng_.below(7);
    for (int i = 0; i < n; ++i) f.items.push_back(item(0));
    return f;
}

RandomPage Generator::page() {
    RandomPage p;
    p.width = float(20 + rng_.below(40)) / 2, p.height = float(20 + rng_.below(60)) / 2;
    // A page node without its size now and then: the outlines give it.
    p.hasWidth = rng_.chance(90), p.hasHeight = rng_.chance(90);
    int outlines = rng_.below(5);
    for (int i = 0; i < outlines; ++i) p.frames.push_back(frame(false));
    if (rng_.chance(70)) {
        p.titleFirst = rng_.chance(60);
        p.frames.insert(p.frames.begin() + (p.titleFirst ? 0 : rng_.below(outlines + 1)), frame(true));
    }
    return p;
}

uint32_t Generator::newGuid() {
    Guid16 g;
    for (auto& b : g.b) b = uint8_t(rng_.next());
    guids_.push_back(g);
    return uint32_t(guids_.size() - 1);
}

Oid Generator::newId(Space& s) {
    for (;;) {
        if (s.pool.empty() || s.used.size() >= s.pool.size() * 200 || rng_.chance(2)) s.pool.push_back(newGuid());
        Oid id{s.pool[size_t(rng_.below(int(s.pool.size())))], uint8_t(1 + rng_.below(255))};
        if (s.used.insert({id.guid, id.n}).second) return id;
    }
}

// Properties the reader does not read, among the ones it does: values of
// every width, references to other objects, object spaces and contexts, and
// nested property sets.
void Generator::noise(Space& s, Revision& r, std::vector<Prop>* props) {
    int n = rng_.chance(50) ? rng_.below(4) : 0;
    for (int i = 0; i < n; ++i) {
        const uint32_t number = 0x3500 + uint32_t(rng_.below(0x100));
        Prop p;
        switch (rng_.below(9)) {
        case 0: p.id = PropId(number, 0x2) | (rng_.chance(50) ? 0x80000000u : 0); break;
        case 1: p = value(PropId(number, 0x3), Bytes{uint8_t(rng_.next())}); break;
        case 2: p = value(PropId(number, 0x6), Bytes(8, 0x5A)); break;
        case 3: {
            Bytes blob(size_t(rng_.below(40)), 0x33);
            Bytes v = u32(uint32_t(blob.size()));
            v.insert(v.end(), blob.begin(), blob.end());
            p = value(PropId(number, 0x7), v);
            break;
        }
        case 4: {
            // A paragraph style: an object of its own.
            std::vector<Prop> style = {value(PropId(0x3600, 0x5), u32(uint32_t(rng_.next())))};
            Oid id = add(s, r, kJcidStyle, style);
            p = Prop{PropId(number, 0x8), {}, {id}, {}, 0};
            break;
        }
        case 5: {
            std::vector<Oid> ids;
            int k = rng_.below(3);
            for (int j = 0; j < k; ++j) ids.push_back(add(s, r, kJcidStyle, {value(PropId(0x3601, 0x4), Bytes{1, 2})}));
            p = children(PropId(number, 0x9), ids);
            break;
        }
        case 6: p = Prop{PropId(number, 0xB), u32(1), {}, {s.gosid}, 0}; break;
        case 7: p = Prop{PropId(number, 0xD), u32(2), {}, {}, 2}; break;
        default: {
            PropSet nested;
            nested.U32(PropId(0x3700 + uint32_t(rng_.below(16)), 0x5), 7).Add(PropId(0x3710, 0x1));
            Bytes v = nested.Serialize();
            p = value(PropId(number, 0x11), v);
            break;
        }
        }
        props->insert(props->begin() + rng_.below(int(props->size()) + 1), p);
    }
}

Oid Generator::add(Space& s, Revision& r, uint32_t jcid, std::vector<Prop> props) {
    Obj o;
    o.id = newId(s);
    o.jcid = jcid;
    shuffle(props);
    if (jcid != kJcidStyle) noise(s, r, &props);
    if (rng_.chance(40)) props.insert(props.begin() + rng_.below(int(props.size()) + 1), value(kPropLastModified, u32(clock_)));
    o.props = std::move(props);
    r.objects.push_back(o);
    return o.id;
}

Oid Generator::richText(Space& s, Revision& r, const RandomParagraph& p) {
    std::vector<Prop> props;
    Bytes text;
    if (p.eightBit) {
        for (char16_t c : p.text) text.push_back(uint8_t(c));
        if (rng_.chance(30)) text.push_back(0);
    } else {
        text = Utf16Bytes(p.text);
        if (rng_.chance(30)) PutU16(text, 0);
    }
    Bytes v = u32(uint32_t(text.size()));
    v.insert(v.end(), text.begin(), text.end());
    // A paragraph with no text at all now and then carries no text property.
    if (!text.empty() || rng_.chance(70)) props.push_back(value(p.eightBit ? kPropTextAscii : kPropTextUtf16, v));
    if (p.language != 0) props.push_back(value(kPropLanguage, Bytes{uint8_t(p.language), uint8_t(p.language >> 8)}));
    return add(s, r, kJcidRichText, props);
}

Oid Generator::element(Space& s, Revision& r, const std::vector<Oid>& content, const std::vector<Oid>& kids) {
    std::vector<Prop> props;
    if (!content.empty()) props.push_back(children(kPropContentChildren, content));
    if (!kids.empty()) props.push_back(children(kPropElementChildren, kids));
    return add(s, r, kJcidElement, props);
}

Oid Generator::tableObject(Space& s, Revision& r, const RandomTable& t) {
    std::vector<Oid> rows;
    for (const auto& row : t.rows) {
        std::vector<Oid> cells;
        for (const auto& cell : row) {
            std::vector<Oid> elements;
            if (cell.size() >= 2 && rng_.chance(30)) {
                // The cell's later elements indented below its first.
                RandomItem first = cell.front();
                first.children.assign(cell.begin() + 1, cell.end());
                elements.push_back(itemObject(s, r, first));
            } else {
                for (const auto& it : cell) elements.push_back(itemObject(s, r, it));
            }
            cells.push_back(add(s, r, kJcidCell, {children(kPropElementChildren, elements)}));
        }
        rows.push_back(add(s, r, kJcidRow, {children(kPropElementChildren, cells)}));
    }
    return add(s, r, kJcidTable, {children(kPropElementChildren, rows)});
}

Oid Generator::fileNode(Space& s, Revision& r, const RandomFile& f) {
    uint32_t guid = 0;
    if (!fileData_.empty() && fileData_.back().second == f.data && !f.data.empty()) {
        guid = fileData_.back().first;
    } else {
        guid = newGuid();
        fileData_.push_back({guid, f.data});
    }
    FileDecl d{newId(s), guid};
    r.files.push_back(d);
    Prop data{kPropEmbeddedFileData, {}, {d.id}, {}, 0};
    return add(s, r, kJcidEmbeddedFile, {data, value(kPropEmbeddedFileName, [&] {
                                                  Bytes b = Utf16Bytes(f.name);
                                                  Bytes v = u32(uint32_t(b.size()));
                                                  v.insert(v.end(), b.begin(), b.end());
                                                  return v;
                                              }())});
}

Oid Generator::itemObject(Space& s, Revision& r, const RandomItem& it) {
    std::vector<Oid> kids;
    for (const auto& c : it.children) kids.push_back(itemObject(s, r, c));
    Oid content;
    if (it.kind == RandomItem::kParagraph) content = richText(s, r, it.paragraph);
    if (it.kind == RandomItem::kTable) content = tableObject(s, r, it.table);
    if (it.kind == RandomItem::kFile) content = fileNode(s, r, it.file);
    if (it.kind == RandomItem::kPicture) content = picture(s, r);
    std::vector<Oid> contents = {content};
    // A picture beside the content, which gives no text.
    if (rng_.chance(5)) contents.insert(contents.begin() + rng_.below(2), picture(s, r));
    return element(s, r, contents, kids);
}

// A picture with a text of its own in the property rich text uses.
Oid Generator::picture(Space& s, Revision& r) {
    Bytes alt = Utf16Bytes(u"picture " + text(false));
    Bytes v = u32(uint32_t(alt.size()));
    v.insert(v.end(), alt.begin(), alt.end());
    return add(s, r, kJcidPicture, {value(kPropTextUtf16, v), value(kPropLayoutWidth, f32(3))});
}

Oid Generator::frameObject(Space& s, Revision& r, const RandomFrame& f) {
    std::vector<Oid> elements;
    for (const auto& it : f.items) elements.push_back(itemObject(s, r, it));
    if (elements.size() >= 2 && rng_.chance(20)) {
        // A run of the elements in an outline group.
        const size_t from = size_t(rng_.below(int(elements.size()) - 1));
        const size_t to = from + 1 + size_t(rng_.below(int(elements.size() - from) - 1));
        std::vector<Oid> grouped(elements.begin() + long(from), elements.begin() + long(to) + 1);
        Oid group = add(s, r, kJcidGroup, {children(kPropElementChildren, grouped)});
        elements.erase(elements.begin() + long(from), elements.begin() + long(to) + 1);
        elements.insert(elements.begin() + long(from), group);
    }
    std::vector<Prop> props;
    if (!elements.empty() || rng_.chance(50)) props.push_back(children(kPropElementChildren, elements));
    if (!f.title) {
        // An offset of 0 is now and then left out, as the reader takes it.
        if (f.x != 0 || rng_.chance(50)) props.push_back(value(kPropOffsetX, f32(f.x)));
        if (f.y != 0 || rng_.chance(50)) props.push_back(value(kPropOffsetY, f32(f.y)));
        if (f.width != 0 || rng_.chance(50)) props.push_back(value(kPropLayoutWidth, f32(f.width)));
        if (f.height != 0 || rng_.chance(50)) props.push_back(value(kPropLayoutHeight, f32(f.height)));
    }
    Oid outline = add(s, r, kJcidOutline, props);
    if (!f.title) return outline;
    // A title has an offset of its own, which does not move its frame.
    std::vector<Prop> title = {children(kPropElementChildren, {outline})};
    if (rng_.chance(50)) title.push_back(value(kPropOffsetX, f32(float(rng_.below(8)))));
    if (rng_.chance(50)) title.push_back(value(kPropOffsetY, f32(float(rng_.below(8)))));
    return add(s, r, kJcidTitle, title);
}

Oid Generator::pageObjects(Space& s, Revision& r, const RandomPage& p) {
    std::vector<Oid> structure, elements;
    frames_.clear();
    for (const RandomFrame& f : p.frames) {
        Oid id = frameObject(s, r, f);
        frames_.push_back(id);
        (f.title && p.titleFirst ? structure : elements).push_back(id);
    }
    for (const RandomFile& f : p.pageFiles)
        elements.insert(elements.begin() + rng_.below(int(elements.size()) + 1), fileNode(s, r, f));
    std::vector<Prop> props;
    if (p.hasWidth) props.push_back(value(kPropPageWidth, f32(p.width)));
    if (p.hasHeight) props.push_back(value(kPropPageHeight, f32(p.height)));
    if (!structure.empty()) props.push_back(children(kPropStructureChildren, structure));
    if (!elements.empty() || rng_.chance(50)) props.push_back(children(kPropElementChildren, elements));
    Oid page = add(s, r, kJcidPage, props);
    return add(s, r, kJcidManifest, {children(kPropContentChildren, {page})});
}

void Generator::metadata(Space& s, Revision& r, uint32_t guid) {
    Bytes v = u32(16);
    v.insert(v.end(), guids_[guid].b, guids_[guid].b + 16);
    r.roots.push_back({add(s, r, kJcidPageMetadata, {value(kPropRevisionGuid, v)}), 2});
}

// Two declarations of one object in a revision and one that depends on it:
// either neither carries a modification time, or the later one's is no
// earlier.
void Generator::retime(Obj& older, Obj& newer) {
    for (Obj* o : {&older, &newer})
        o->props.erase(std::remove_if(o->props.begin(), o->props.end(), [](const Prop& p) { return p.id == kPropLastModified; }),
                       o->props.end());
    if (rng_.chance(50)) return;
    const uint32_t t = clock_++;
    older.props.insert(older.props.begin() + rng_.below(int(older.props.size()) + 1), value(kPropLastModified, u32(t)));
    newer.props.insert(newer.props.begin() + rng_.below(int(newer.props.size()) + 1),
                       value(kPropLastModified, u32(t + uint32_t(rng_.below(3)))));
}

namespace {

// The IDs reachable from id through object references.
void reach(const std::vector<Obj>& objects, const Oid& id, std::set<std::pair<uint32_t, uint8_t>>* out) {
    if (!out->insert({id.guid, id.n}).second) return;
    for (const Obj& o : objects)
        if (same(o.id, id))
            for (const Prop& p : o.props)
                for (const Oid& c : p.oids) reach(objects, c, out);
}
}  // namespace

// A page's object space: now and then an older independent revision with the
// same revision GUID first (put aside by the reader), and now and then the
// page split over a base revision and a later one that depends on it.
void Generator::pageSpace(Space& s, const RandomPage& p) {
    const uint32_t revisionGuid = newGuid();
    const bool stale = rng_.chance(20);
    if (stale) {
        Revision old;
        old.rid = extended(newGuid(), 1);
        old.roots.push_back({pageObjects(s, old, page()), 1});
        metadata(s, old, revisionGuid);
        s.revisions.push_back(std::move(old));
        layout_ += " stale";
    }
    if (rng_.chance(15)) {
        // A revision of another context in the page's space, as OneNote
        // keeps beside a page: its content root is no page manifest.
        layout_ += " context";
        Revision other;
        other.rid = extended(newGuid(), 1);
        const Oid inner = add(s, other, kNode | 0x3D, {value(PropId(0x1D09, 0x5), u32(1))});
        other.roots.push_back({add(s, other, kNode | 0x3C, {children(kPropElementChildren, {inner})}), 1});
        other.roots.push_back({add(s, other, kContainer | 0x46, {value(PropId(0x1D82, 0x5), u32(2))}), 2});
        s.revisions.push_back(std::move(other));
    }
    Revision later;
    later.rid = extended(newGuid(), 1);
    const Oid manifest = pageObjects(s, later, p);
    // A root of a role the reader does not take.
    if (rng_.chance(20)) later.roots.push_back({later.objects[size_t(rng_.below(int(later.objects.size())))].id, 4});
    const bool dependent = rng_.chance(30);
    if (!dependent) {
        later.roots.push_back({manifest, 1});
        if (stale || rng_.chance(50)) metadata(s, later, revisionGuid);
        s.revisions.push_back(std::move(later));
        return;
    }
    // The final page is the base revision's objects with the later one's
    // merged in, each replacing the base's object of its ID. The base holds
    // the roots, an older text of some paragraphs, and the page without one
    // of its frames, which only the later revision brings.
    layout_ += " dependent";
    Revision base;
    base.rid = extended(newGuid(), 1);
    later.dependent = base.rid;
    std::set<std::pair<uint32_t, uint8_t>> onlyLater;
    Oid dropped{};
    bool drop = !frames_.empty() && rng_.chance(60);
    if (drop) {
        dropped = frames_[size_t(rng_.below(int(frames_.size())))];
        reach(later.objects, dropped, &onlyLater);
    }
    std::vector<Obj> kept;
    for (Obj& o : later.objects) {
        if (onlyLater.count({o.id.guid, o.id.n})) {
            kept.push_back(o);
            continue;
        }
        Obj old = o;
        bool both = rng_.chance(50);
        if (o.jcid == kJcidPage) {
            both = true;
            for (Prop& prop : old.props) {
                auto at = std::find_if(prop.oids.begin(), prop.oids.end(), [&](const Oid& c) { return same(c, dropped); });
                if (drop && at != prop.oids.end()) {
                    prop.oids.erase(at);
                    prop.value = u32(uint32_t(prop.oids.size()));
                }
            }
        } else if (o.jcid == kJcidRichText && rng_.chance(40)) {
            both = true;
            for (Prop& prop : old.props)
                if (prop.id == kPropTextUtf16 || prop.id == kPropTextAscii) {
                    prop.id = kPropTextUtf16;
                    Bytes t = Utf16Bytes(u"old " + text(false));
                    prop.value = u32(uint32_t(t.size()));
                    prop.value.insert(prop.value.end(), t.begin(), t.end());
                }
        }
        if (both) {
            retime(old, o);
            // The older layout revises an object without naming its class again.
            o.asRevision = legacy_ && rng_.chance(50);
            kept.push_back(o);
        }
        base.objects.push_back(old);
    }
    later.objects = kept;
    shuffle(later.objects);
    if (rng_.chance(40)) {
        // An outline with a file that the later revision deleted: the base's
        // page lists it, the later page does not; its objects stay in the
        // base, reached from nothing that remains.
        layout_ += " deleted";
        RandomFrame gone = frame(false);
        RandomItem attachment;
        attachment.kind = RandomItem::kFile;
        attachment.file = file();
        gone.items.insert(gone.items.begin() + rng_.below(int(gone.items.size()) + 1), attachment);
        const Oid id = frameObject(s, base, gone);
        Obj& old = *std::find_if(base.objects.begin(), base.objects.end(), [](const Obj& o) { return o.jcid == kJcidPage; });
        auto elements = std::find_if(old.props.begin(), old.props.end(), [](const Prop& p) { return p.id == kPropElementChildren; });
        if (elements == old.props.end()) elements = old.props.insert(old.props.end(), children(kPropElementChildren, {}));
        elements->oids.insert(elements->oids.begin() + rng_.below(int(elements->oids.size()) + 1), id);
        elements->value = u32(uint32_t(elements->oids.size()));
    }
    base.roots.push_back({manifest, 1});
    if (stale || rng_.chance(50)) metadata(s, base, revisionGuid);
    s.revisions.push_back(std::move(base));
    if (rng_.chance(40) && later.objects.size() >= 2) {
        // A chain: the later objects split over a revision that depends on
        // the base and one that depends on that one.
        layout_ += " chain";
        Revision last;
        last.rid = extended(newGuid(), 1);
        last.dependent = later.rid;
        const size_t cut = 1 + size_t(rng_.below(int(later.objects.size()) - 1));
        last.objects.assign(later.objects.begin() + long(cut), later.objects.end());
        later.objects.resize(cut);
        if (rng_.chance(50)) std::swap(last.files, later.files);
        s.revisions.push_back(std::move(later));
        s.revisions.push_back(std::move(last));
        return;
    }
    s.revisions.push_back(std::move(later));
}

// The section's object space: a section node listing one or two page series
// that list the pages' object spaces; now and then a later revision that
// depends on the first and lists more pages in its last series.
void Generator::sectionSpace(Space& s, const std::vector<uint32_t>& pageSpaces) {
    Revision first;
    first.rid = extended(newGuid(), 1);
    std::vector<size_t> cuts = {0};
    if (pageSpaces.size() >= 2 && rng_.chance(30)) cuts.push_back(1 + size_t(rng_.below(int(pageSpaces.size()) - 1)));
    cuts.push_back(pageSpaces.size());
    std::vector<Oid> series;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        std::vector<uint32_t> spaces(pageSpaces.begin() + long(cuts[i]), pageSpaces.begin() + long(cuts[i + 1]));
        series.push_back(add(s, first, kJcidPageSeries, {Prop{kPropPageSeriesSpaces, u32(uint32_t(spaces.size())), {}, spaces, 0}}));
    }
    Oid section = add(s, first, kJcidSection, {children(kPropElementChildren, series)});
    first.roots.push_back({section, 1});
    if (rng_.chance(50)) metadata(s, first, newGuid());
    const bool dependent = rng_.chance(30);
    if (dependent) {
        // The first revision's last series lists fewer pages; the later one
        // declares it again with all of them.
        layout_ += " section-dependent";
        Revision later;
        later.rid = extended(newGuid(), 1);
        later.dependent = first.rid;
        auto it = std::find_if(first.objects.begin(), first.objects.end(),
                               [&](const Obj& o) { return same(o.id, series.back()); });
        Obj full = *it;
        for (Prop& p : it->props)
            if (p.id == kPropPageSeriesSpaces) {
                p.spaces.resize(size_t(rng_.below(int(p.spaces.size()) + 1)));
                p.value = u32(uint32_t(p.spaces.size()));
            }
        retime(*it, full);
        later.objects.push_back(full);
        s.revisions.push_back(std::move(first));
        s.revisions.push_back(std::move(later));
        return;
    }
    s.revisions.push_back(std::move(first));
}

// The revision's global ID table: every GUID its nodes name, in random order
// under indexes counted from 0 or, in the older layout, spread out.
void Generator::tableOf(Revision& r) {
    std::set<uint32_t> used;
    for (const Obj& o : r.objects) {
        used.insert(o.id.guid);
        for (const Prop& p : o.props) {
            for (const Oid& c : p.oids) used.insert(c.guid);
            for (uint32_t g : p.spaces) used.insert(g);
        }
    }
    for (const FileDecl& f : r.files) used.insert(f.id.guid);
    for (const auto& root : r.roots) used.insert(root.first.guid);
    std::vector<uint32_t> order(used.begin(), used.end());
    shuffle(order);
    std::set<uint32_t> taken;
    uint32_t next = 0;
    for (uint32_t g : order) {
        uint32_t index = next++;
        if (legacy_ && rng_.chance(30)) {
            do index = uint32_t(rng_.below(5000)); while (taken.count(index));
        }
        while (taken.count(index)) index = next++;
        taken.insert(index);
        r.table[g] = index;
    }
}

Bytes Generator::chunk(const Obj& o, const Revision& r) const {
    std::vector<Oid> oids;
    std::vector<uint32_t> spaces;
    uint32_t contexts = 0;
    PropSet set;
    for (const Prop& p : o.props) {
        oids.insert(oids.end(), p.oids.begin(), p.oids.end());
        spaces.insert(spaces.end(), p.spaces.begin(), p.spaces.end());
        contexts += p.contexts;
        set.Add(p.id, p.value);
    }
    Bytes b;
    const bool osids = !spaces.empty() || contexts > 0 || (o.id.n & 1);
    PutU32(b, uint32_t(oids.size()) | (osids ? 0 : 0x80000000u));
    for (const Oid& c : oids) putCompact(b, c, r);
    if (osids) {
        PutU32(b, uint32_t(spaces.size()) | (contexts > 0 ? 0x40000000u : 0));
        for (uint32_t g : spaces) PutCompactId(b, 1, r.table.at(g));
        if (contexts > 0) {
            PutU32(b, contexts);
            for (uint32_t i = 0; i < contexts; ++i) PutCompactId(b, uint8_t(i + 1), 0);
        }
    }
    Bytes props = set.Serialize();
    b.insert(b.end(), props.begin(), props.end());
    return b;
}

// Formats for a reference: the scaled widths a producer prefers where they
// fit, else plain ones.
void Generator::formats(Ref ref, uint8_t* stp, uint8_t* cb) {
    static const uint8_t scaled[][2] = {{2, 2}, {2, 3}, {3, 3}, {3, 2}};
    static const uint8_t plain[][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    if (rng_.chance(legacy_ ? 30 : 90))
        for (const auto& f : scaled)
            if (RefFits(ref, f[0], f[1])) {
                *stp = f[0], *cb = f[1];
                return;
            }
    for (int tries = 0; tries < 8; ++tries) {
        const auto& f = plain[rng_.below(4)];
        if (RefFits(ref, f[0], f[1])) {
            *stp = f[0], *cb = f[1];
            return;
        }
    }
    *stp = 0, *cb = 0;
}

Node Generator::refNode(uint16_t id, Ref ref, const Bytes& tail) {
    Node n{id, {}};
    formats(ref, &n.stpFormat, &n.cbFormat);
    PutRefAs(n.body, ref, n.stpFormat, n.cbFormat);
    n.body.insert(n.body.end(), tail.begin(), tail.end());
    return n;
}

Node Generator::declaration(const Obj& o, const Revision& r) {
    Node n = refNode(0, w_.Append(chunk(o, r)), {});
    putCompact(n.body, o.id, r);
    if (o.asRevision) {
        n.id = 0x041;
        PutU8(n.body, 1);
        return n;
    }
    int kind = rng_.below(100);
    if (legacy_ && kind < 70) {
        n.id = kind < 55 ? 0x02D : 0x02E;
        PutU16(n.body, uint16_t((o.jcid & 0x3FF) | (uint32_t(rng_.below(16)) << 10)));
        PutU32(n.body, 0);
        if (n.id == 0x02D) PutU8(n.body, 1);
        else PutU32(n.body, 1);
        return n;
    }
    n.id = kind < 75 ? 0x0A4 : kind < 92 ? 0x0C4 : 0x0A5;
    PutU32(n.body, o.jcid);
    PutU8(n.body, 0);
    if (n.id == 0x0A5) PutU32(n.body, 1);
    else PutU8(n.body, 1);
    if (n.id == 0x0C4) n.body.resize(n.body.size() + 16, 0xC4);  // the data's hash
    return n;
}

std::vector<Node> Generator::revisionNodes(Revision& r, const Revision* parent) {
    tableOf(r);
    std::vector<Node> nodes;
    Node start{uint16_t(legacy_ ? 0x01B : rng_.chance(80) ? 0x01E : 0x01F), {}};
    PutExtendedGuid(start.body, r.rid);
    PutExtendedGuid(start.body, r.dependent);
    if (start.id == 0x01B) PutU64(start.body, 0x01D0000000000000ull);
    PutU32(start.body, 1);
    PutU16(start.body, 0);
    if (start.id == 0x01F) PutExtendedGuid(start.body, extended(newGuid(), 0));
    nodes.push_back(start);

    std::vector<Node> table = {legacy_ ? Node{0x021, {0}} : Node{0x022, {}}};
    if (legacy_ && parent && !parent->table.empty() && rng_.chance(40)) {
        // The whole table of the revision this one depends on, taken over as
        // one range under the same indexes; GUIDs of its own come after.
        uint32_t top = 0;
        for (const auto& [guid, index] : parent->table) top = std::max(top, index + 1);
        Node range{0x026, {}};
        PutU32(range.body, 0);
        PutU32(range.body, top);
        PutU32(range.body, 0);
        table.push_back(range);
        uint32_t next = top;
        for (auto& [guid, index] : r.table) {
            auto inParent = parent->table.find(guid);
            index = inParent != parent->table.end() ? inParent->second : next++;
            if (inParent == parent->table.end()) table.push_back(GlobalIdEntry(index, guids_[guid].b));
        }
        std::vector<Node> own(table.begin() + 2, table.end());
        shuffle(own);
        std::copy(own.begin(), own.end(), table.begin() + 2);
        layout_ += " range";
    } else {
        std::vector<std::pair<uint32_t, uint32_t>> entries(r.table.begin(), r.table.end());
        shuffle(entries);
        for (const auto& [guid, index] : entries) {
            auto inParent = parent ? parent->table.find(guid) : std::map<uint32_t, uint32_t>::const_iterator{};
            if (legacy_ && parent && inParent != parent->table.end() && rng_.chance(50)) {
                // Taken over from the revision this one depends on.
                Node e{0x025, {}};
                PutU32(e.body, inParent->second);
                PutU32(e.body, index);
                table.push_back(e);
            } else {
                table.push_back(GlobalIdEntry(index, guids_[guid].b));
            }
        }
    }
    table.push_back(Node{0x028, {}});

    std::vector<Node> declared;
    for (const Obj& o : r.objects) declared.push_back(declaration(o, r));
    for (const FileDecl& f : r.files) {
        const std::string t = "<ifndf>" + GuidText(guids_[f.fileGuid].b);
        static const char16_t* extensions[] = {u".bin", u".pdf", u""};
        Node d = FileDataDeclaration(f.id.n, r.table.at(f.id.guid), std::u16string(t.begin(), t.end()),
                                     extensions[rng_.below(3)]);
        if (rng_.chance(20)) {
            // The form with a 32-bit reference count.
            d.id = 0x073;
            d.body.insert(d.body.begin() + 9, {0, 0, 0});
        }
        declared.push_back(d);
    }
    shuffle(declared);
    std::vector<Node> roots;
    for (const auto& [id, role] : r.roots) {
        if (legacy_) {
            roots.push_back(RootReference(id.n, r.table.at(id.guid), role));
        } else {
            Node root{0x05A, {}};
            PutExtendedGuid(root.body, extended(id.guid, id.n));
            PutU32(root.body, role);
            roots.push_back(root);
        }
    }
    shuffle(roots);
    if (legacy_) {
        nodes.insert(nodes.end(), table.begin(), table.end());
        // Roots may come anywhere after the table.
        for (Node& root : roots) declared.insert(declared.begin() + rng_.below(int(declared.size()) + 1), root);
        nodes.insert(nodes.end(), declared.begin(), declared.end());
    } else {
        std::vector<Node> group = {Node{0x0B4, Bytes(20, 0x0B)}};
        group.insert(group.end(), table.begin(), table.end());
        if (rng_.chance(70)) group.push_back(Node{0x08C, Bytes(20, 0x8C)});
        group.insert(group.end(), declared.begin(), declared.end());
        group.push_back(Node{0x0B8, {}});
        nodes.push_back(refNode(0x0B0, w_.WriteList(group, listSplit()), extendedBytes(newGuid(), 1)));
        if (rng_.chance(70)) nodes.push_back(refNode(0x084, w_.Append(Bytes(16, 0)), {}));
        nodes.insert(nodes.end(), roots.begin(), roots.end());
    }
    nodes.push_back(RevisionEnd());
    return nodes;
}

size_t Generator::listSplit() { return rng_.chance(70) ? SIZE_MAX : size_t(4 + rng_.below(30)); }

Ref Generator::writeSpace(Space& s) {
    Node listStart{0x014, {}};
    PutExtendedGuid(listStart.body, extended(s.gosid, 1));
    PutU32(listStart.body, 0);
    std::vector<Node> nodes = {listStart};
    for (size_t i = 0; i < s.revisions.size(); ++i) {
        const Revision* parent = nullptr;
        for (size_t j = 0; j < i; ++j)
            if (std::memcmp(&s.revisions[j].rid, &s.revisions[i].dependent, sizeof(FileGuid)) == 0) parent = &s.revisions[j];
        std::vector<Node> r = revisionNodes(s.revisions[i], parent);
        nodes.insert(nodes.end(), r.begin(), r.end());
    }
    if (!legacy_ && rng_.chance(50)) {
        Node role{0x05C, {}};
        PutExtendedGuid(role.body, s.revisions.back().rid);
        PutU32(role.body, 1);
        nodes.push_back(role);
    }
    if (!legacy_ && rng_.chance(30)) {
        Node context{0x05D, {}};
        PutExtendedGuid(context.body, s.revisions.back().rid);
        PutU32(context.body, 1);
        PutExtendedGuid(context.body, extended(newGuid(), 0));
        nodes.push_back(context);
    }
    Ref revisions = w_.WriteList(nodes, listSplit());
    return w_.WriteList({ObjectSpaceStart(extended(s.gosid, 1)), refNode(0x010, revisions, {})});
}

// A table of contents entry and its sub-entries into r; the names listed
// depth first, each before its sub-entries, into names.
Oid Generator::tocEntry(Space& s, Revision& r, int depth, std::vector<std::u16string>* names) {
    std::vector<Oid> kids;
    std::vector<std::u16string> below;
    const int n = depth < 4 && rng_.chance(depth == 0 ? 90 : 35) ? 1 + rng_.below(depth == 0 ? 6 : 3) : 0;
    for (int i = 0; i < n; ++i) {
        std::vector<std::u16string> sub;
        std::u16string name = text(rng_.chance(30));
        if (name.size() > 60) name.resize(60);
        if (!name.empty() && name.back() >= 0xD800 && name.back() < 0xDC00) name.pop_back();
        below.push_back(name);
        kids.push_back(tocNamed(s, r, name, depth + 1, &sub));
        below.insert(below.end(), sub.begin(), sub.end());
    }
    names->insert(names->end(), below.begin(), below.end());
    std::vector<Prop> props;
    if (!kids.empty() || rng_.chance(50)) props.push_back(children(kPropTocChildren, kids));
    return add(s, r, kJcidTocContainer, props);
}

Oid Generator::tocNamed(Space& s, Revision& r, const std::u16string& name, int depth, std::vector<std::u16string>* names) {
    Oid id = tocEntry(s, r, depth, names);
    Obj& o = *std::find_if(r.objects.begin(), r.objects.end(), [&](const Obj& x) { return same(x.id, id); });
    Bytes t = Utf16Bytes(name);
    if (rng_.chance(30)) PutU16(t, 0);
    Bytes v = u32(uint32_t(t.size()));
    v.insert(v.end(), t.begin(), t.end());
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
                Obj listing = *parent;
                Prop& kids = *std::find_if(parent->props.begin(), parent->props.end(), [](const Prop& p) { return p.id == kPropTocChildren; });
                const size_t at = size_t(rng_.below(int(kids.oids.size())));
                reach(base.objects, kids.oids[at], &added);
                kids.oids.erase(kids.oids.begin() + long(at));
                kids.value = u32(uint32_t(kids.oids.size()));
                retime(*parent, listing);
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
                Obj renamed = o;
                Bytes t = Utf16Bytes(u"old " + text(false));
                name->value = u32(uint32_t(t.size()));
                name->value.insert(name->value.end(), t.begin(), t.end());
                retime(o, renamed);
                renamed.asRevision = rng_.chance(50);
                later.objects.push_back(renamed);
            }
            s.revisions.push_back(std::move(base));
            s.revisions.push_back(std::move(later));
        } else {
            s.revisions.push_back(std::move(base));
        }
    }
    std::vector<Node> root;
    for (Space& s : spaces) root.push_back(refNode(0x008, writeSpace(s), extendedBytes(s.gosid, 1)));
    Node manifestRoot{0x004, {}};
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
    if (!legacy_ || rng_.chance(50)) w_.AlignChunks();
    else if (rng_.chance(50)) w_.TightFragments();
    layout_ = legacy_ ? "legacy" : "groups";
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
        listed.push_back(spaces[size_t(i)].gosid);
        pageSpace(spaces[size_t(i)], nb.pages[size_t(i)]);
    }
    if (rng_.chance(10)) {
        // A page object space that no series lists.
        layout_ += " unlisted";
        Space orphan;
        orphan.gosid = newGuid();
        pageSpace(orphan, page());
        spaces.push_back(std::move(orphan));
    }
    Space section;
    section.gosid = newGuid();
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
        for (const auto& [guid, bytes] : fileData_) data.push_back(refNode(0x094, w_.Append(FileDataStoreChunk(bytes)), Bytes(guids_[guid].b, guids_[guid].b + 16)));
        shuffle(data);
        root.push_back(refNode(0x090, w_.WriteList(data, listSplit()), {}));
    }
    w_.Finish(w_.WriteList(root, listSplit()), kSectionFileType);
    nb.bytes = w_.bytes();
    nb.layout = layout_;
    return nb;
}

}  // namespace

RandomNotebook RandomNotebookWriter::make() {
    Generator g(rng_);
    return g.make();
}

}  // namespace jotbinder::testing
