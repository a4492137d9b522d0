#include "one/testing/fixtures.h"

#include <algorithm>


namespace jotbinder::testing {

namespace {

// A revision manifest list of one object space holding the given nodes.
Ref objectSpace(StoreWriter& w, const std::vector<Node>& revisionNodes, size_t perFragment) {
    std::vector<Node> rev;
    rev.push_back(Node{0x014, Bytes(20, 0)});
    rev.insert(rev.end(), revisionNodes.begin(), revisionNodes.end());
    Ref revList = w.WriteList(rev, perFragment);
    std::vector<Node> space = {ObjectSpaceStart(MakeGuid(0x50)), RefNode(0x010, revList)};
    return w.WriteList(space);
}

Bytes finish(StoreWriter& w, Ref root) {
    w.Finish(root, kSectionFileType);
    return w.bytes();
}

}  // namespace

Bytes SectionFixture(uint32_t objects, uint32_t revisions, size_t perFragment) {
    StoreWriter w;
    std::vector<Node> nodes;
    if (revisions == 0) revisions = 1;
    uint32_t perRevision = (objects + revisions - 1) / revisions;
    uint32_t made = 0;
    for (uint32_t r = 0; r < revisions; ++r) {
        FileGuid rid = MakeGuid(uint8_t(r), r + 1, 0x22);
        nodes.push_back(RevisionStart(rid, r == 0 ? FileGuid{} : MakeGuid(uint8_t(r - 1), r, 0x22)));
        // Compact IDs: n the low byte of the object's number, the index the
        // rest, each index naming its own GUID, so every value differs.
        uint32_t last = std::min(objects, made + perRevision);
        nodes.push_back(Node{0x022, {0}});
        for (uint32_t k = made / 256; made < last && k <= (last - 1) / 256; ++k) {
            FileGuid g = MakeGuid(uint8_t(k), 0, 0x33);
            g.guid[1] = uint8_t(k >> 8);
            g.guid[2] = uint8_t(k >> 16);
            nodes.push_back(GlobalIdEntry(k, g.guid));
        }
        nodes.push_back(Node{0x028, {0}});
        for (; made < last; ++made) {
            PropSet p;
            p.U32(PropId(0x1D7A, 5), made).F32(PropId(0x1C01, 5), 15.0f).Utf16(PropId(0x1C22, 7), u"text");
            Ref chunk = w.Append(ObjectChunk(p, {{1, 0}}));
            nodes.push_back(Declaration(chunk, uint8_t(made & 0xFF), made >> 8, uint16_t(0x0E)));
        }
        nodes.push_back(RootReference(0, 0, 1));
        nodes.push_back(RevisionEnd());
    }
    Ref space = objectSpace(w, nodes, perFragment);
    std::vector<Node> root = {RefNode(0x008, space, 20)};
    return finish(w, w.WriteList(root));
}

Bytes FragmentLoopFixture() {
    StoreWriter w;
    // The second fragment is written first so its position is known, then
    // patched to point back at the first.
    Ref second = w.WriteFragment({Node{0x004, Bytes(20, 0)}}, Ref{}, true);
    Ref first = w.WriteFragment({Node{0x004, Bytes(20, 0)}}, second, false);
    Bytes& b = w.mutableBytes();
    Bytes next;
    PutRef(next, first);
    std::copy(next.begin(), next.end(), b.begin() + long(second.stp + second.cb - 20));
    return finish(w, first);
}

Bytes NestedListsFixture(uint32_t depth) {
    StoreWriter w;
    Ref inner = w.WriteList({Node{0x004, Bytes(20, 0)}});
    for (uint32_t i = 0; i < depth; ++i) inner = w.WriteList({RefNode(0x0B0, inner, 20)});
    return finish(w, inner);
}

Bytes FanOutFixture(uint32_t depth) {
    StoreWriter w;
    Ref inner = w.WriteList({Node{0x004, Bytes(20, 0)}});
    for (uint32_t i = 0; i < depth; ++i) inner = w.WriteList({RefNode(0x0B0, inner, 20), RefNode(0x0B0, inner, 20)});
    return finish(w, inner);
}

Bytes DeepPropertySetFixture(uint32_t depth) {
    // Each level is a set of one property of type 0x11 whose value, the next
    // set, follows its ID at once; the innermost set is empty.
    Bytes set;
    set.reserve(size_t(depth) * 6 + 2);
    for (uint32_t i = 0; i < depth; ++i) {
        PutU16(set, 1);
        PutU32(set, PropId(0x100, 0x11));
    }
    PutU16(set, 0);
    StoreWriter w;
    Bytes chunk;
    PutU32(chunk, 0x80000000u);  // no object references, no further streams
    chunk.insert(chunk.end(), set.begin(), set.end());
    Ref c = w.Append(chunk);
    std::vector<Node> nodes = {RevisionStart(MakeGuid(1), FileGuid{}), Declaration(c, 1, 0, 0x0E)};
    Ref space = objectSpace(w, nodes, 100);
    return finish(w, w.WriteList({RefNode(0x008, space, 20)}));
}

Bytes SelfIndexRangeFixture() {
    StoreWriter w;
    std::vector<Node> nodes = {RevisionStart(MakeGuid(2), MakeGuid(2)), Node{0x022, {0}},
                               GlobalIdEntry(0, MakeGuid(0x70).guid), GlobalIdRange(0, 0xFFFFFFFF, 1), Node{0x028, {0}},
                               RevisionEnd()};
    return finish(w, w.WriteList({RefNode(0x008, objectSpace(w, nodes, 64), 20)}));
}

}  // namespace jotbinder::testing
