#include "one/testing/notebook_writer.h"

#include <algorithm>
#include <cstring>

#include "one/testing/notebook_ids.h"


namespace jotbinder::testing {

namespace {

constexpr uint32_t kSpaceKind = 0x5A;
constexpr uint32_t kRevisionKind = 0x6B;
constexpr uint32_t kFileKind = 0x7C;
constexpr uint32_t kMetadataKind = 0x8D;


// A property of type 9 (object references) with count n.
PropSet& children(PropSet& p, uint32_t id, size_t n) { return p.U32(id, uint32_t(n)); }

}  // namespace

FileGuid FixtureGuid(uint8_t kind, uint32_t number, uint32_t n) {
    FileGuid g;
    std::memset(g.guid, 0x42, 16);
    g.guid[0] = kind;
    g.guid[1] = uint8_t(number);
    g.guid[2] = uint8_t(number >> 8);
    g.guid[3] = uint8_t(number >> 16);
    g.n = n;
    return g;
}

RevisionBuilder::RevisionBuilder(StoreWriter& w, const FileGuid& rid, const FileGuid& dependent)
    : w_(w), rid_(rid), dependent_(dependent) {}

uint8_t RevisionBuilder::Object(uint32_t jci, const PropSet& props, const std::vector<CompactRef>& oids,
                                const std::vector<CompactRef>* osids) {
    Ref chunk = w_.Append(ObjectChunk(props, oids, osids));
    uint8_t n = next_++;
    objects_.push_back(Declaration(chunk, n, 0, uint16_t(jci)));
    return n;
}

std::vector<Node> RevisionBuilder::Nodes() const {
    std::vector<Node> nodes = {RevisionStart(rid_, dependent_), Node{0x022, {0}}};
    nodes.insert(nodes.end(), ids_.begin(), ids_.end());
    nodes.push_back(Node{0x028, {0}});
    nodes.insert(nodes.end(), objects_.begin(), objects_.end());
    nodes.insert(nodes.end(), roots_.begin(), roots_.end());
    nodes.push_back(RevisionEnd());
    return nodes;
}

Ref ObjectSpaceList(StoreWriter& w, const FileGuid& gosid, const std::vector<std::vector<Node>>& revisions) {
    std::vector<Node> rev = {Node{0x014, Bytes(20, 0)}};
    for (const auto& r : revisions) rev.insert(rev.end(), r.begin(), r.end());
    Ref revList = w.WriteList(rev, 64);
    return w.WriteList({ObjectSpaceStart(gosid), RefNode(0x010, revList)});
}

namespace {

uint8_t richText(RevisionBuilder& r, const std::u16string& text) {
    PropSet p;
    p.Text(kPropTextUtf16, Utf16Bytes(text));
    return r.Object(kJciRichText, p);
}

// An outline element whose content is one paragraph (or one table).
uint8_t element(RevisionBuilder& r, uint8_t content) {
    PropSet p;
    children(p, kPropContentChildren, 1);
    return r.Object(kJciOutlineElement, p, {{content, 0}});
}

uint8_t table(RevisionBuilder& r, const TableSpec& t) {
    std::vector<CompactRef> rows;
    for (size_t i = 0; i < t.rows.size(); ++i) {
        std::vector<CompactRef> cells;
        for (size_t j = 0; j < t.rows[i].size(); ++j) {
            const std::u16string& cell = t.rows[i][j];
            uint8_t content = 0;
            if (std::find(t.pictures.begin(), t.pictures.end(), std::make_pair(i, j)) != t.pictures.end()) {
                PropSet picture;
                picture.Text(kPropTextUtf16, Utf16Bytes(cell));
                content = r.Object(kJciPicture, picture);
            } else {
                content = richText(r, cell);
            }
            uint8_t oe = element(r, content);
            PropSet c;
            children(c, kPropElementChildren, 1);
            cells.push_back({r.Object(kJciTableCell, c, {{oe, 0}}), 0});
        }
        PropSet rp;
        children(rp, kPropElementChildren, cells.size());
        rows.push_back({r.Object(kJciTableRow, rp, cells), 0});
    }
    PropSet tp;
    children(tp, kPropElementChildren, rows.size());
    return r.Object(kJciTable, tp, rows);
}

uint8_t outline(RevisionBuilder& r, const OutlineSpec& o, bool placed) {
    std::vector<CompactRef> elements;
    for (const auto& para : o.paragraphs) elements.push_back({element(r, richText(r, para)), 0});
    for (const auto& t : o.tables) elements.push_back({element(r, table(r, t)), 0});
    PropSet p;
    if (placed) p.F32(kPropOffsetX, o.x).F32(kPropOffsetY, o.y).F32(kPropLayoutWidth, o.width).F32(kPropLayoutHeight, o.height);
    children(p, kPropElementChildren, elements.size());
    return r.Object(kJciOutline, p, elements);
}

}  // namespace

Bytes NotebookFixture(const std::vector<PageSpec>& pages) {
    StoreWriter w;
    std::vector<Node> root;
    std::vector<Node> fileData;
    // One object space per page.
    for (size_t i = 0; i < pages.size(); ++i) {
        const PageSpec& page = pages[i];
        FileGuid space = FixtureGuid(kSpaceKind, uint32_t(i + 1));
        FileGuid rid = FixtureGuid(kRevisionKind, uint32_t(i + 1), 1);
        RevisionBuilder r(w, rid);
        r.Guid(0, FixtureGuid(kRevisionKind, uint32_t(i + 1), 0).guid);
        std::vector<CompactRef> pageChildren;
        if (!page.title.empty()) {
            OutlineSpec t;
            t.paragraphs = page.title;
            uint8_t o = outline(r, t, false);
            PropSet tp;
            children(tp, kPropElementChildren, 1);
            pageChildren.push_back({r.Object(kJciTitle, tp, {{o, 0}}), 0});
        }
        for (const auto& o : page.outlines) pageChildren.push_back({outline(r, o, true), 0});
        for (size_t f = 0; f < page.files.size(); ++f) {
            const EmbeddedFileSpec& file = page.files[f];
            FileGuid g = FixtureGuid(kFileKind, uint32_t(i * 100 + f));
            Bytes chunk;
            PutGuid(chunk, g.guid);
            PutU64(chunk, file.declaredLength == UINT64_MAX ? file.data.size() : file.declaredLength);
            chunk.resize(chunk.size() + 12, 0);
            chunk.insert(chunk.end(), file.data.begin(), file.data.end());
            Ref data = w.Append(chunk);
            if (file.chunkPosition != UINT64_MAX) data.stp = file.chunkPosition;
            fileData.push_back(FileDataObjectRef(data, g.guid));
            uint8_t declaring = r.Reserve();
            std::string text = "<ifndf>" + GuidText(g.guid);
            r.AddNode(FileDataDeclaration(declaring, 0, std::u16string(text.begin(), text.end()), u".bin"));
            PropSet ep;
            ep.Add(kPropEmbeddedFileData).Text(kPropEmbeddedFileName, Utf16Bytes(file.name));
            // On the page itself, among its outlines.
            const uint8_t node = r.Object(kJciEmbeddedFile, ep, {{declaring, 0}});
            if (file.onPage) pageChildren.push_back({node, 0});
        }
        PropSet pp;
        pp.F32(kPropPageWidth, page.width).F32(kPropPageHeight, page.height);
        children(pp, kPropElementChildren, pageChildren.size());
        uint8_t pageNode = r.Object(kJciPage, pp, pageChildren);
        PropSet mp;
        children(mp, kPropContentChildren, 1);
        uint8_t manifest = r.Object(kJciPageManifest, mp, {{pageNode, 0}});
        r.Root(manifest, 1);
        root.push_back(RefNode(0x008, ObjectSpaceList(w, space, {r.Nodes()}), 20));
    }
    // The section's object space: section node, one page series of every page.
    RevisionBuilder s(w, FixtureGuid(kRevisionKind, 0, 1));
    s.Guid(0, FixtureGuid(kRevisionKind, 0, 0).guid);
    std::vector<CompactRef> spaces;
    for (size_t i = 0; i < pages.size(); ++i) {
        s.Guid(uint32_t(i + 1), FixtureGuid(kSpaceKind, uint32_t(i + 1)).guid);
        spaces.push_back({0, uint32_t(i + 1)});
    }
    PropSet series;
    series.U32(kPropPageSeriesSpaces, uint32_t(spaces.size()));
    uint8_t seriesNode = s.Object(kJciPageSeries, series, {}, &spaces);
    PropSet section;
    children(section, kPropElementChildren, 1);
    uint8_t sectionNode = s.Object(kJciSection, section, {{seriesNode, 0}});
    s.Root(sectionNode, 1);
    root.insert(root.begin(), RefNode(0x008, ObjectSpaceList(w, FixtureGuid(kSpaceKind, 0), {s.Nodes()}), 20));
    if (!fileData.empty()) root.push_back(RefNode(0x090, w.WriteList(fileData)));
    w.Finish(w.WriteList(root), kSectionFileType);
    return w.bytes();
}

Bytes FileDataStoreChunk(const Bytes& data) {
    // {BDE316E7-2665-4511-A4C4-8D4D0B7A9EAC} and {71FBA722-0F79-4A0B-BB13-899256426B24}.
    static const uint8_t header[16] = {0xE7, 0x16, 0xE3, 0xBD, 0x65, 0x26, 0x11, 0x45,
                                       0xA4, 0xC4, 0x8D, 0x4D, 0x0B, 0x7A, 0x9E, 0xAC};
    static const uint8_t footer[16] = {0x22, 0xA7, 0xFB, 0x71, 0x79, 0x0F, 0x0B, 0x4A,
                                       0xBB, 0x13, 0x89, 0x92, 0x56, 0x42, 0x6B, 0x24};
    Bytes chunk;
    PutGuid(chunk, header);
    PutU64(chunk, data.size());
    chunk.resize(chunk.size() + 12, 0);
    chunk.insert(chunk.end(), data.begin(), data.end());
    chunk.resize(chunk.size() + (8 - data.size() % 8) % 8, 0);
    PutGuid(chunk, footer);
    return chunk;
}

namespace {
uint8_t tocEntry(RevisionBuilder& r, const TocEntry& e) {
    std::vector<CompactRef> kids;
    for (const auto& c : e.children) kids.push_back({tocEntry(r, c), 0});
    PropSet p;
    p.Text(kPropTocName, Utf16Bytes(e.name));
    children(p, kPropTocChildren, kids.size());
    return r.Object(kJciTocContainer, p, kids);
}
}  // namespace

Bytes TocFixture(const std::vector<TocEntry>& entries) {
    StoreWriter w;
    RevisionBuilder r(w, FixtureGuid(kRevisionKind, 0, 1));
    r.Guid(0, FixtureGuid(kRevisionKind, 0, 0).guid);
    TocEntry root{u"root", entries};
    r.Root(tocEntry(r, root), 1);
    Ref space = ObjectSpaceList(w, FixtureGuid(kSpaceKind, 0), {r.Nodes()});
    w.Finish(w.WriteList({RefNode(0x008, space, 20)}), kTocFileType);
    return w.bytes();
}

namespace {

// A table of contents of one object space whose revisions the callback fills.
template <class F>
Bytes tocOf(F&& fill) {
    StoreWriter w;
    std::vector<std::vector<Node>> revisions = fill(w);
    Ref space = ObjectSpaceList(w, FixtureGuid(kSpaceKind, 0), revisions);
    w.Finish(w.WriteList({RefNode(0x008, space, 20)}), kTocFileType);
    return w.bytes();
}

uint8_t tocNode(RevisionBuilder& r, const std::u16string& name, const std::vector<CompactRef>& kids) {
    PropSet p;
    p.Text(kPropTocName, Utf16Bytes(name));
    children(p, kPropTocChildren, kids.size());
    return r.Object(kJciTocContainer, p, kids);
}

}  // namespace

Bytes TocCycleFixture() {
    return tocOf([](StoreWriter& w) {
        RevisionBuilder r(w, FixtureGuid(kRevisionKind, 0, 1));
        r.Guid(0, FixtureGuid(kRevisionKind, 0, 0).guid);
        // The root lists A; A lists the root, itself and B; B lists A and itself.
        uint8_t root = r.Next(), a = uint8_t(root + 1), b = uint8_t(root + 2);
        tocNode(r, u"root", {{a, 0}});
        tocNode(r, u"A", {{root, 0}, {a, 0}, {b, 0}});
        tocNode(r, u"B", {{a, 0}, {b, 0}});
        r.Root(root, 1);
        return std::vector<std::vector<Node>>{r.Nodes()};
    });
}

Bytes TocFanOutFixture(uint32_t depth, uint32_t revisions) {
    return tocOf([depth, revisions](StoreWriter& w) {
        std::vector<std::vector<Node>> out;
        for (uint32_t k = 0; k < revisions; ++k) {
            RevisionBuilder r(w, FixtureGuid(kRevisionKind, k, 1));
            r.Guid(0, FixtureGuid(kRevisionKind, k, 0).guid);
            // Declared from the deepest level up, each listing the one below twice.
            uint8_t below = tocNode(r, u"leaf", {});
            for (uint32_t level = 1; level < depth && level < 250; ++level)
                below = tocNode(r, u"level", {{below, 0}, {below, 0}});
            r.Root(tocNode(r, u"root", {{below, 0}, {below, 0}}), 1);
            out.push_back(r.Nodes());
        }
        return out;
    });
}

Bytes TocSelfDependentFixture(bool mutual) {
    return tocOf([mutual](StoreWriter& w) {
        FileGuid a = FixtureGuid(kRevisionKind, 1, 1), b = FixtureGuid(kRevisionKind, 2, 1);
        std::vector<std::vector<Node>> revisions;
        for (int i = 0; i < (mutual ? 2 : 1); ++i) {
            const FileGuid& rid = i == 0 ? a : b;
            RevisionBuilder r(w, rid, mutual ? (i == 0 ? b : a) : a);
            r.Guid(0, FixtureGuid(kRevisionKind, uint32_t(i + 1), 0).guid);
            uint8_t entry = tocNode(r, u"entry", {});
            r.Root(tocNode(r, u"root", {{entry, 0}}), 1);
            revisions.push_back(r.Nodes());
        }
        return revisions;
    });
}

Bytes TocRevisionsFixture(const std::vector<TocRevision>& specs) {
    return tocOf([&specs](StoreWriter& w) {
        std::vector<std::vector<Node>> revisions;
        for (const TocRevision& spec : specs) {
            const FileGuid parent = spec.dependsOn ? FixtureGuid(kRevisionKind, spec.dependsOn, 1) : FileGuid{};
            RevisionBuilder r(w, FixtureGuid(kRevisionKind, spec.rid, 1), parent);
            r.Guid(0, FixtureGuid(kRevisionKind, 0, 0).guid);
            if (!spec.entry.empty()) {
                while (r.Next() < spec.entryN) r.Reserve();
                tocNode(r, spec.entry, {});
            }
            if (spec.sameAs != 0) {
                PropSet m;
                const FileGuid g = FixtureGuid(kMetadataKind, spec.sameAs);
                m.Text(kPropRevisionGuid, Bytes(g.guid, g.guid + 16));
                r.Root(r.Object(kJciRevisionMetadata, m), 2);
            }
            if (spec.root) {
                std::vector<CompactRef> kids;
                for (uint8_t n : spec.rootLists) kids.push_back({n, 0});
                r.Root(tocNode(r, u"root", kids), 1);
            }
            revisions.push_back(r.Nodes());
        }
        return revisions;
    });
}

}  // namespace jotbinder::testing
