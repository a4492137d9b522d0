// The loader, the object classes, the chunk-sequence rule, the object table's
// child search and the property tables, on streams built in code.
#include <gtest/gtest.h>

#include <cstring>

#include "vsd/testing/loaded_document.h"
#include "vsd/tree/chunk_index.h"
#include "vsd/tree/loader.h"
#include "vsd/tree/type_table.h"

namespace plancraft {
namespace {

using namespace plancraft::testing;

Node Plain(uint32_t type, Bytes data = Bytes(8, 1)) {
    Node n;
    n.type = type;
    n.data = std::move(data);
    return n;
}
Node List(uint32_t type, std::vector<Node> children) {
    Node n;
    n.type = type;
    n.pointerList = true;
    n.children = std::move(children);
    return n;
}

// Loads a stream; the table, or null when loading failed (then *ok = 0).
struct Loaded {
    Bytes stream;
    CVisList* list = nullptr;
    int ok = 0;
    explicit Loaded(Bytes s) : stream(std::move(s)) {
        tagERRDESC e;
        list = InitAPI(stream.data(), 0, &e);
        if (list) ok = OpenVisioDocument(list, stream.data(), nullptr, list->version(), nullptr, stream.size());
    }
    ~Loaded() { ReleaseAPI(list); }
    std::vector<CVisObj*> ofType(uint32_t t) const { return ObjectsOfType(list, t); }
};

TEST(InitAPI, SignatureAndVersion) {
    struct Case {
        const char* what;
        uint32_t version;
        bool badSignature;
        uint32_t code;  // 0: accepted
    } cases[] = {
        {"version 11", 0x000B0000, false, 0},
        {"version 6 is known to the model", 0x00060000, false, 0},
        {"version 5", 0x00050000, false, 0},
        {"version 10 does not exist", 0x000A0000, false, 1024},
        {"signature followed by a non-zero byte", 0x000B0000, true, 768},
    };
    for (const Case& c : cases) {
        StreamOptions o;
        o.version = c.version;
        o.badSignature = c.badSignature;
        Bytes s = BuildStream(List(0xC0, {Plain(20)}), o);
        tagERRDESC e;
        CVisList* l = InitAPI(s.data(), 0, &e);
        EXPECT_EQ(l != nullptr, c.code == 0) << c.what;
        if (!l) {
            EXPECT_EQ(e.code, c.code) << c.what;
        }
        ReleaseAPI(l);
    }
}

TEST(OpenVisioDocument, WalksPointerTrees) {
    Node empty = Plain(24);
    empty.emptyPointer = true;
    Node fontsA = Plain(24, Bytes(8, 'a')), fontsB = Plain(24, Bytes(8, 'b'));
    Loaded d(BuildStream(List(0xC0, {Plain(20), empty, fontsA, fontsB})));
    ASSERT_EQ(d.ok, 1);
    ASSERT_NE(d.list->fonts, nullptr);
    EXPECT_EQ(d.list->fonts->data[0], 'b') << "a later object of a well-known type replaces an earlier one";
    EXPECT_EQ(d.ofType(24).size(), 2u) << "the empty pointer adds nothing";
    EXPECT_NE(d.list->document, nullptr);

    // A pointer list with O = 0 gives no children.
    Node zeroList = List(39, {Plain(21)});
    Bytes s = BuildStream(List(0xC0, {Plain(20), zeroList}));
    // Find the Pages Collection's data (first 4 bytes = O) and clear O.
    Loaded before(s);
    ASSERT_EQ(before.ok, 1);
    const uint32_t off = before.list->pages->offset;
    Patch32(s, off, 0);
    Loaded after(s);
    ASSERT_EQ(after.ok, 1);
    EXPECT_EQ(after.ofType(21).size(), 0u);
    EXPECT_EQ(before.ofType(21).size(), 1u);

    Loaded noDoc(BuildStream(List(0xC0, {Plain(24)})));
    EXPECT_EQ(noDoc.ok, 0) << "no Document object";

    // Stored bytes beyond the document size fail the walk.
    StreamOptions small;
    Bytes full = BuildStream(List(0xC0, {Plain(20)}));
    small.docSize = uint32_t(full.size() - 1);
    Loaded shortDoc(BuildStream(List(0xC0, {Plain(20)}), small));
    EXPECT_EQ(shortDoc.ok, 0);
}

TEST(OpenVisioDocument, PointerCyclesAndFanOutEnd) {
    // A list that points at its own bytes, and one that points at its parent's.
    Node self = Plain(39);
    self.cycleTo = 0;
    Node up = Plain(29);
    up.cycleTo = 1;
    Node inner = List(26, {up, Plain(25)});
    Loaded d(BuildStream(List(0xC0, {Plain(20), List(41, {self, Plain(25)}), inner})));
    ASSERT_EQ(d.ok, 1);
    EXPECT_EQ(d.ofType(41).size(), 1u);
    EXPECT_EQ(d.ofType(26).size(), 1u);
    EXPECT_EQ(d.ofType(25).size(), 2u);

    // Twenty lists that each list the next one twice: 2^20 paths. The load
    // budget ends the walk long before.
    Node level = Plain(25, Bytes(64, 7));
    Node again;
    again.repeatPrevious = true;
    for (int i = 0; i < 20; ++i) level = List(26, {level, again});
    Bytes s = BuildStream(List(0xC0, {Plain(20), level}));
    Loaded fan(s);
    EXPECT_LT(fan.list->count(), 100000u);
}

Bytes StreamOf(const ChunkStream& cs) {
    Node n;
    n.type = 21;
    n.chunks = cs;
    return BuildStream(List(0xC0, {Plain(20), n}));
}

ChunkSpec Chunk(uint32_t type, uint32_t id, uint16_t level, uint32_t list = 0, uint32_t after = 0) {
    ChunkSpec c;
    c.type = type;
    c.id = id;
    c.level = level;
    c.list = list;
    c.after = after;
    c.data = Bytes(list ? 12 : 6, 0x11);
    return c;
}

TEST(ChunkSequence, StepsBySeparatorsTrailersAndLists) {
    ChunkStream cs;
    cs.chunks = {Chunk(70, 1, 1, 0, 12), Chunk(72, 2, 1, 0, 4), Chunk(72, 3, 1, 0, 0), Chunk(72, 4, 1, 2),
                 Chunk(104, 5, 2), Chunk(104, 6, 2)};
    Loaded d(StreamOf(cs));
    ASSERT_EQ(d.ok, 1);
    auto stream = d.ofType(21);
    ASSERT_EQ(stream.size(), 1u);
    const ChunkIndex& c = static_cast<CVis6Obj*>(stream[0])->Chunks();
    ASSERT_EQ(c.size(), 7u);
    // Six bytes of data, then twelve zero bytes: the next chunk 12 bytes after the data.
    EXPECT_EQ(c.position(2) - c.position(1), 19u + 6 + 12);
    EXPECT_EQ(c.position(3) - c.position(2), 19u + 6 + 4);
    EXPECT_EQ(c.position(4) - c.position(3), 19u + 6) << "a non-zero word right after the data";
    EXPECT_EQ(c.position(5) - c.position(4), 19u + 12 + 8) << "a chunk with a list and its trailer";
    EXPECT_EQ(d.ofType(104).size(), 2u);
    for (CVisObj* o : d.ofType(104)) EXPECT_EQ(d.list->getParent(o->tableIndex)->id, 4u);
}

TEST(ChunkSequence, ChildCountsAndLevels) {
    // A chunk whose list field is 70000 has no children; one whose list field
    // is 2 followed by one chunk of the next level and then one of its own
    // level has one child.
    ChunkStream cs;
    cs.chunks = {Chunk(72, 1, 1, 70000), Chunk(104, 2, 2), Chunk(72, 3, 1, 2), Chunk(104, 4, 2), Chunk(72, 5, 1)};
    Loaded d(StreamOf(cs));
    ASSERT_EQ(d.ok, 1);
    CVisObj* big = nullptr;
    CVisObj* two = nullptr;
    for (CVisObj* o : d.ofType(72)) {
        if (o->id == 1) big = o;
        if (o->id == 3) two = o;
    }
    ASSERT_NE(big, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(big->cChildren(), 0u);
    CVisObj* kid = nullptr;
    EXPECT_EQ(d.list->findObject(kid, two->tableIndex, 0xFFFF, 0, 0), 1);
    EXPECT_EQ(kid->id, 4u);
    EXPECT_EQ(two->GetChildStruct(1, nullptr), nullptr);

    // Counting stops at a chunk of a lower level; locating passes over it.
    ChunkStream low;
    low.chunks = {Chunk(72, 1, 1), Chunk(72, 2, 0), Chunk(72, 3, 1)};
    Loaded e(StreamOf(low));
    ASSERT_EQ(e.ok, 1);
    EXPECT_EQ(static_cast<CVis6Obj*>(e.ofType(21)[0])->cChildren(0, nullptr), 1u);
    ChunkStream mixed;
    mixed.chunks = {Chunk(72, 1, 1, 1), Chunk(72, 2, 2, 2), Chunk(104, 3, 3), Chunk(72, 4, 1), Chunk(104, 5, 3)};
    Loaded f(StreamOf(mixed));
    ASSERT_EQ(f.ok, 1);
    CVisObj* x = nullptr;
    for (CVisObj* o : f.ofType(72))
        if (o->id == 2) x = o;
    ASSERT_NE(x, nullptr);
    const uint8_t* second = x->GetChildStruct(1, nullptr);
    ASSERT_NE(second, nullptr) << "the level-1 chunk between is passed over";
    EXPECT_EQ(second[4], 5);
}

TEST(ChunkSequence, HostileLengthsAndSteps) {
    // A walk that stops where its last chunk (with its separator, trailer or
    // list trailer) fits the data has ended; one that stops at a chunk whose
    // data or child list reach past the data was cut by damage, and the
    // document is refused instead of read with the rest of the page missing.
    ChunkSpec wrap = Chunk(72, 1, 1, 1);
    wrap.listOffset = 0xFFFFFFF0;  // A + B wraps 32 bits; the 64-bit step passes the data
    ChunkSpec longData = Chunk(72, 2, 1);
    longData.lengthField = 5000;
    ChunkSpec longList = Chunk(72, 3, 1, 1);
    longList.listBytes = 0x20000;
    ChunkSpec hugeLast = Chunk(72, 4, 1);
    hugeLast.lengthField = 0x7FFFFFFF;
    ChunkSpec hugeWithList = Chunk(72, 5, 1, 1);
    hugeWithList.lengthField = 0x7FFFFFFF;
    struct Case {
        const char* what;
        std::vector<ChunkSpec> chunks;
        int loads;
        size_t shapes;  // chunks of type 72 in the table afterwards
    } cases[] = {
        {"the last chunk's data end the stream", {Chunk(72, 7, 1), Chunk(72, 8, 1)}, 1, 2},
        {"a separator word after the last chunk", {Chunk(72, 7, 1), Chunk(72, 8, 1, 0, 4)}, 1, 2},
        {"a separator and a zero trailer after the last chunk", {Chunk(72, 7, 1), Chunk(72, 8, 1, 0, 12)}, 1, 2},
        {"a last chunk with a list and its trailer", {Chunk(72, 7, 1), Chunk(72, 8, 1, 1)}, 1, 2},
        {"a list step that wraps 32 bits", {wrap, Chunk(104, 2, 2), Chunk(72, 3, 1)}, 0, 1},
        {"the last chunk's length reaches past the data", {Chunk(72, 7, 1), longData}, 0, 2},
        {"a child list that reaches past the data", {Chunk(72, 7, 1), longList, Chunk(72, 9, 1)}, 0, 2},
        {"a last chunk longer than five times the document", {Chunk(72, 7, 1), hugeLast}, 0, 2},
        {"a chunk longer than five times the document, stepped by its list", {hugeWithList, Chunk(72, 6, 1)}, 1, 2},
    };
    for (const Case& c : cases) {
        ChunkStream cs;
        cs.chunks = c.chunks;
        Loaded d(StreamOf(cs));
        EXPECT_EQ(d.ok, c.loads) << c.what;
        const auto shapes = d.ofType(72);
        EXPECT_EQ(shapes.size(), c.shapes) << c.what;
        EXPECT_EQ(d.ofType(104).size(), 0u) << c.what << ": nothing behind a broken step";
        for (CVisObj* o : shapes) {
            auto* chunk = static_cast<CVis6ObjEx*>(o);
            uint32_t n = 0;
            const uint8_t* p = chunk->GetObjData(&n);
            EXPECT_LE(p + n, chunk->stream->data + chunk->stream->dataSize) << c.what;
            if (o->id == 5) {
                EXPECT_EQ(n, 0u) << c.what << ": a chunk that long keeps empty data";
            }
        }
    }
}

TEST(CVisList, FindObjectByTypeAndId) {
    CVisList list(2, kVersion11);
    auto add = [&](uint32_t type, uint32_t id, uint32_t parent) {
        auto* o = new CVisObj(kVersion11);
        o->type = type;
        o->id = id;
        o->tableIndex = list.add(o, parent, 0);
        return o;
    };
    CVisObj* root = add(0, 0, kNoIndex);
    CVisObj* page = add(21, 0, root->tableIndex);
    CVisObj* sheet = add(70, 9, page->tableIndex);
    CVisObj* group = add(71, 5, page->tableIndex);
    CVisObj* shape = add(72, 5, page->tableIndex);
    add(72, 6, sheet->tableIndex);
    EXPECT_GE(list.capacity(), list.count()) << "the table grows past its first capacity";
    CVisObj* found = nullptr;
    EXPECT_EQ(list.findObject(found, page->tableIndex, 0xFFFF, 0, 0), 1);
    EXPECT_EQ(found, sheet) << "any type, any id: the first child";
    EXPECT_EQ(list.findObject(found, page->tableIndex, 72, 5, 0), 1);
    EXPECT_EQ(found, group) << "a given id decides alone";
    EXPECT_EQ(list.findObject(found, page->tableIndex, 72, 0, 0), 1);
    EXPECT_EQ(found, shape);
    EXPECT_EQ(list.findObject(found, page->tableIndex, 72, 0xFFFF, 0), 1);
    EXPECT_EQ(found, shape);
    EXPECT_EQ(list.findObject(found, page->tableIndex, 0xFFFF, 0, 0) && found == sheet, true)
        << "a start below the parent begins at the parent";
    EXPECT_EQ(list.findObject(found, page->tableIndex, 0xFFFF, 0, shape->tableIndex), 1);
    EXPECT_EQ(found, shape);
    EXPECT_EQ(list.findObject(found, page->tableIndex, 72, 6, 0), 0);
    EXPECT_EQ(GetVisioObject(&list, nullptr, 72, 5), nullptr);
    EXPECT_EQ(list.getParent(shape->tableIndex), page);
    EXPECT_EQ(list.getParentIndex(999), kNoIndex);
}

TEST(CVisObj, TypeNames) {
    CVisObj o(kVersion11);
    o.SetObjectTypeName(300);
    EXPECT_STREQ(o.typeName, "System (0x0000012c)");
    o.SetObjectTypeName(72);
    EXPECT_STREQ(o.typeName, "Shape");
    EXPECT_STREQ(FindObjectType(139)->name, "LineTo");
    EXPECT_EQ(FindObjectType(140), nullptr);
}

// An object over fixed data, for the property-table operations.
const uint8_t kZeroRecord[18] = {};
struct DataObj : CVis6Obj {
    explicit DataObj(Bytes b, uint32_t v = kVersion11) : CVis6Obj(kZeroRecord, 0, int(v)) {
        owned_ = std::move(b);
        data = owned_.data();
        dataSize = uint32_t(owned_.size());
    }
};

Bytes Table24() {
    // N = 2, entry offsets 0 and 6, X = 10 in 24 bytes.
    Bytes b(24, 0);
    b[12] = 1, b[14] = 6;  // entry 1 {id 1, offset 6} at S - 4 - 8
    b[16] = 7, b[18] = 0;  // entry 0 {id 7, offset 0} at S - 4 - 4
    b[20] = 2;             // N
    b[22] = 10;            // X
    return b;
}

TEST(PropertyTables, EdgeTable) {
    DataObj t(Table24());
    ASSERT_EQ(t.cProp(), 2);
    uint16_t size = 0;
    tagPROPTAB_ENTRY_EXT e{};
    const uint8_t* p0 = t.GetObjProp(0, &size, &e);
    EXPECT_EQ(p0, t.data);
    EXPECT_EQ(size, 6);
    EXPECT_EQ(e.id, 7);
    const uint8_t* p1 = t.GetObjProp(1, &size, &e);
    EXPECT_EQ(p1, t.data + 8);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(t.GetObjProp(2, &size, &e), nullptr);

    Bytes b23 = Table24();
    b23.erase(b23.begin());
    DataObj t23(b23);
    EXPECT_EQ(t23.cProp(), 0) << "23 bytes cannot hold the table";

    Bytes desc = Table24();
    desc[14] = 11;  // entry 1 beyond X
    EXPECT_EQ(DataObj(desc).cProp(), 0) << "offsets must ascend within X";
    Bytes back = Table24();
    back[16] = 7, back[18] = 8, back[14] = 4;  // entry 0 at 8, entry 1 at 4
    EXPECT_EQ(DataObj(back).cProp(), 0);

    Bytes dup = WithPropertyTable({}, {{5, Bytes(4, 1)}, {5, Bytes(4, 2)}});
    DataObj d(dup);
    uint16_t index = 9;
    const uint8_t* f = d.FindFirstProp(5, &size, &index);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(*f, 1);
    EXPECT_EQ(index, 0);
}

TEST(PropertyTables, RowAndCellFormulas) {
    // Records {u16 size; u8 column; u8 row; bytes}: the first has size 0.
    Bytes rows = {0, 0, 2, 16, 6, 0, 2, 16, 0x60, 1};
    DataObj zero(WithPropertyTable({}, {{164, rows}}));
    FORMULA_ENTRY rec;
    EXPECT_EQ(zero.FindRowFormula(0, 16, 2, 0, &rec), nullptr) << "a size of 0 ends the search";
    Bytes good = {6, 0, 1, 16, 9, 9, 6, 0, 2, 16, 0x60, 1};
    DataObj g(WithPropertyTable({}, {{164, good}}));
    const uint8_t* r = g.FindRowFormula(0, 16, 2, 0, &rec);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[0], 0x60);
    EXPECT_EQ(rec.column(), 2);
    EXPECT_NE(g.GetRowFormula(0, 16, 0, &rec), nullptr);
    EXPECT_EQ(rec.column(), 1);
    // A skip that passes the data: nothing.
    EXPECT_EQ(g.GetRowFormula(0, 16, 0xFFFF, &rec), nullptr);

    // Cell formulas: a record of size 0 ends the search.
    Bytes cells = CellFormula(2, 3, 0x69, CellTextValue(u"hello"));
    Bytes stopped = {0, 0, 0, 0, 2, 3, 0x69};
    stopped.insert(stopped.end(), cells.begin(), cells.end());
    DataObj s(stopped);
    EXPECT_EQ(GetCellFormulaData(&s, kVersion11, 0, 3, nullptr, 0), 0u);
    DataObj c(cells);
    EXPECT_EQ(GetCellFormulaData(&c, kVersion11, 0, 3, nullptr, 0), 12u);
    uint8_t buf[8];
    EXPECT_EQ(GetCellFormulaData(&c, kVersion11, 0, 3, buf, 8), 8u);
    EXPECT_EQ(buf[0], 'h');
    EXPECT_EQ(buf[4], 'l');
    EXPECT_EQ(buf[6] | buf[7], 0);
    // A count beyond the record's value: bounded by it.
    Bytes lying = CellFormula(2, 3, 0x69, {200, 0, 0, 0, 'a', 0});
    DataObj l(lying);
    EXPECT_EQ(GetCellFormulaData(&l, kVersion11, 0, 3, nullptr, 0), 4u);
    EXPECT_EQ(GetCellFormulaData(&l, kVersion11, 0, 3, buf, 8), 4u);
}

TEST(PropertyTables, CollectionIdLists) {
    auto list = [](uint32_t C, uint32_t S, std::vector<uint32_t> ids) {
        Bytes b;
        Put32(b, 8);
        Put32(b, S);
        Put32(b, C);
        Put32(b, 0);
        for (uint32_t id : ids) Put32(b, id);
        return b;
    };
    DataObj ok(list(2, 8, {5, 9}));
    EXPECT_EQ(GetListIDsCount(&ok), 2u);
    EXPECT_EQ(GetObjIDFromOrderList(&ok, 1), 9u);
    EXPECT_EQ(GetObjIDFromOrderList(&ok, 2), 0xFFFFFFFFu);
    DataObj refused(list(3, 8, {1, 2, 3}));
    EXPECT_EQ(GetListIDsCount(&refused), 0u) << "4 x 3 > 8";
    DataObj negative(list(0xFFFFFFFF, 8, {1}));
    EXPECT_EQ(GetListIDsCount(&negative), 0u);
    DataObj outside(list(1000, 4000, {1, 2}));
    EXPECT_EQ(GetListIDsCount(&outside), 2u) << "only the ids inside the data";
    EXPECT_EQ(GetObjIDFromOrderList(&outside, 5), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace plancraft
