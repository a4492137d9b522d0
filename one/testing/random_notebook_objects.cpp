// The objects of random pages, tables of contents and sections, and the
// revisions and object spaces they are split over.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "one/testing/notebook_writer.h"
#include "one/testing/random_notebook_parts.h"

namespace jotbinder::testing::notebookgen {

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

void reach(const std::vector<Obj>& objects, const Oid& id, std::set<std::pair<uint32_t, uint8_t>>* out) {
    if (!out->insert({id.guid, id.n}).second) return;
    for (const Obj& o : objects)
        if (same(o.id, id))
            for (const Prop& p : o.props)
                for (const Oid& c : p.oids) reach(objects, c, out);
}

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

}  // namespace jotbinder::testing::notebookgen
