// The layout of random notebooks in the file: global ID tables, object
// chunks, declarations in their node types and reference widths, revisions
// and object spaces.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "one/testing/notebook_writer.h"
#include "one/testing/random_notebook_parts.h"

namespace jotbinder::testing::notebookgen {

// The revision's global ID table: every GUID its nodes name, in random order
// under indexes counted from 0 or, in the older layout, spread out.
void Generator::tableOf(Revision& r) {
    // A set removes duplicates, so each GUID gets exactly one index however many nodes name it.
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
        // In the older layout an index may be drawn at random. If the second of three GUIDs draws
        // 2, the first has 0 and the third skips the taken 2 and gets 3, leaving 1 unused.
        if (legacy_ && rng_.chance(30)) {
            do index = uint32_t(rng_.below(5000)); while (taken.count(index));
        }
        while (taken.count(index)) index = next++;
        taken.insert(index);
        // References are written through this table, so it has to be filled before any chunk or
        // declaration of the revision.
        r.table[g] = index;
    }
}

// Serializes an object as its reference streams followed by its property set. The references are
// collected in the order of the properties, because the streams carry no property IDs and a reader
// can match them by order alone.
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
    // The second stream is needed for spaces or contexts. Objects with an odd number get it even
    // when empty, so that both forms occur.
    const bool osids = !spaces.empty() || contexts > 0 || (o.id.n & 1);
    // The top bit says that no object space stream follows: three references without one give
    // 0x80000003.
    PutU32(b, uint32_t(oids.size()) | (osids ? 0 : 0x80000000u));
    for (const Oid& c : oids) putCompact(b, c, r);
    if (osids) {
        // The 0x40000000 bit announces the context stream, which follows only when there are
        // contexts.
        PutU32(b, uint32_t(spaces.size()) | (contexts > 0 ? 0x40000000u : 0));
        // Number 1 matches the extended GUID under which writeSpace declares each space.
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
    // The older layout takes a scaled form less often. If none fits, control falls through to the
    // plain ones.
    if (rng_.chance(legacy_ ? 30 : 90))
        for (const auto& f : scaled)
            if (RefFits(ref, f[0], f[1])) {
                *stp = f[0], *cb = f[1];
                return;
            }
    // The tries are limited because a plain pair may not fit either; after eight misses the pair
    // 0, 0 is taken without a test.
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
    // The formats are stored in the node first, since the reference in the body has to be written
    // in the widths that the node states.
    formats(ref, &n.stpFormat, &n.cbFormat);
    PutRefAs(n.body, ref, n.stpFormat, n.cbFormat);
    n.body.insert(n.body.end(), tail.begin(), tail.end());
    return n;
}

Node Generator::declaration(const Obj& o, const Revision& r) {
    // The chunk goes into the file before the node exists, as the node starts with a reference to
    // it. The node ID 0 is replaced in every branch below.
    Node n = refNode(0, w_.Append(chunk(o, r)), {});
    putCompact(n.body, o.id, r);
    // A replacing declaration has no class word, just the object's ID and a reference count, so
    // the class comes from the declaration it replaces.
    if (o.asRevision) {
        n.id = 0x041;
        PutU8(n.body, 1);
        return n;
    }
    int kind = rng_.below(100);
    if (legacy_ && kind < 70) {
        n.id = kind < 55 ? 0x02D : 0x02E;
        // The class takes the low 10 bits. Random bits 10 to 13 above it check that a reader masks
        // them off.
        PutU16(n.body, uint16_t((o.jcid & 0x3FF) | (uint32_t(rng_.below(16)) << 10)));
        PutU32(n.body, 0);
        // The reference count is one byte in 0x02D and four bytes in 0x02E.
        if (n.id == 0x02D) PutU8(n.body, 1);
        else PutU32(n.body, 1);
        return n;
    }
    // The older layout also arrives here when kind is 70 or more, so its revisions mix both
    // families of declarations.
    n.id = kind < 75 ? 0x0A4 : kind < 92 ? 0x0C4 : 0x0A5;
    PutU32(n.body, o.jcid);
    PutU8(n.body, 0);
    if (n.id == 0x0A5) PutU32(n.body, 1);
    else PutU8(n.body, 1);
    if (n.id == 0x0C4) n.body.resize(n.body.size() + 16, 0xC4);  // the data's hash
    return n;
}

std::vector<Node> Generator::revisionNodes(Revision& r, const Revision* parent) {
    // The indexes must be settled before the nodes are built, and the range branch below may still
    // change them, so declarations come after the table.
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
        // One above the parent's highest index, gaps included: with a highest index of 4 the range
        // covers 5 places and new GUIDs start at 5.
        for (const auto& [guid, index] : parent->table) top = std::max(top, index + 1);
        Node range{0x026, {}};
        PutU32(range.body, 0);
        PutU32(range.body, top);
        PutU32(range.body, 0);
        table.push_back(range);
        uint32_t next = top;
        for (auto& [guid, index] : r.table) {
            auto inParent = parent->table.find(guid);
            // This overwrites the index from tableOf. A GUID known to the parent must keep its
            // index there, because the range maps each index to itself.
            index = inParent != parent->table.end() ? inParent->second : next++;
            if (inParent == parent->table.end()) table.push_back(GlobalIdEntry(index, guids_[guid].b));
        }
        // The first two nodes, the table's start and the range, keep their places; only the
        // entries after them are shuffled.
        std::vector<Node> own(table.begin() + 2, table.end());
        shuffle(own);
        std::copy(own.begin(), own.end(), table.begin() + 2);
        layout_ += " range";
    } else {
        std::vector<std::pair<uint32_t, uint32_t>> entries(r.table.begin(), r.table.end());
        shuffle(entries);
        for (const auto& [guid, index] : entries) {
            // Without a parent the iterator stays unset, and the test of parent below keeps it
            // from being compared.
            auto inParent = parent ? parent->table.find(guid) : std::map<uint32_t, uint32_t>::const_iterator{};
            if (legacy_ && parent && inParent != parent->table.end() && rng_.chance(50)) {
                // Taken over from the revision this one depends on.
                Node e{0x025, {}};
                // First the index in the parent's table, then the one in this revision's, which
                // may differ.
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
        // The declaration names its data by GUID text rather than by a file position, so the data
        // can be written later.
        const std::string t = "<ifndf>" + GuidText(guids_[f.fileGuid].b);
        static const char16_t* extensions[] = {u".bin", u".pdf", u""};
        Node d = FileDataDeclaration(f.id.n, r.table.at(f.id.guid), std::u16string(t.begin(), t.end()),
                                     extensions[rng_.below(3)]);
        if (rng_.chance(20)) {
            // The form with a 32-bit reference count.
            d.id = 0x073;
            // Offset 9 is just behind the one-byte count, after four bytes of object ID and four
            // of class. Three zero bytes there widen it to a little-endian 32-bit value.
            d.body.insert(d.body.begin() + 9, {0, 0, 0});
        }
        declared.push_back(d);
    }
    shuffle(declared);
    std::vector<Node> roots;
    for (const auto& [id, role] : r.roots) {
        // An older root is a compact ID and depends on the revision's table. The newer form
        // carries the whole GUID, so it can stand outside the group that holds the table.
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
        // In the newer layout the table and the declarations form a list of their own, between a
        // start and an end node, and the revision only refers to it.
        std::vector<Node> group = {Node{0x0B4, Bytes(20, 0x0B)}};
        group.insert(group.end(), table.begin(), table.end());
        if (rng_.chance(70)) group.push_back(Node{0x08C, Bytes(20, 0x8C)});
        group.insert(group.end(), declared.begin(), declared.end());
        group.push_back(Node{0x0B8, {}});
        // The group is written to the file here, ahead of the revision list that will contain this
        // reference.
        nodes.push_back(refNode(0x0B0, w_.WriteList(group, listSplit()), extendedBytes(newGuid(), 1)));
        if (rng_.chance(70)) nodes.push_back(refNode(0x084, w_.Append(Bytes(16, 0)), {}));
        nodes.insert(nodes.end(), roots.begin(), roots.end());
    }
    nodes.push_back(RevisionEnd());
    return nodes;
}

// Most lists get no practical limit; the others get a random one from 4 to 33, so that long lists
// are broken up.
size_t Generator::listSplit() { return rng_.chance(70) ? SIZE_MAX : size_t(4 + rng_.below(30)); }

// Writes the list of revisions first and then the space's own list, which refers to it, and
// returns the place of the latter for the root list.
Ref Generator::writeSpace(Space& s) {
    Node listStart{0x014, {}};
    PutExtendedGuid(listStart.body, extended(s.gosid, 1));
    PutU32(listStart.body, 0);
    std::vector<Node> nodes = {listStart};
    for (size_t i = 0; i < s.revisions.size(); ++i) {
        const Revision* parent = nullptr;
        // The search does not stop at a match, so the nearest earlier revision wins where several
        // share a GUID. Its table is already filled, because revisions are built in order.
        for (size_t j = 0; j < i; ++j)
            if (std::memcmp(&s.revisions[j].rid, &s.revisions[i].dependent, sizeof(FileGuid)) == 0) parent = &s.revisions[j];
        std::vector<Node> r = revisionNodes(s.revisions[i], parent);
        nodes.insert(nodes.end(), r.begin(), r.end());
    }
    if (!legacy_ && rng_.chance(50)) {
        Node role{0x05C, {}};
        // The role and context nodes name the last revision and therefore follow all revisions in
        // the list.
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

}  // namespace jotbinder::testing::notebookgen
