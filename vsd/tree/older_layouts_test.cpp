// The loader and the object classes on version 3-5 and version 6 streams
// built in code: 16-byte pointer records found through the type table's
// count column, 12-byte chunk headers nested by their child counts, and the
// version 6 chunk sequence (the next chunk right after the data, past an
// 8-byte trailer when the chunk has a list or a zero word follows).
#include <gtest/gtest.h>

#include <string>

#include "vsd/testing/loaded_document.h"
#include "vsd/tree/chunk_index.h"
#include "vsd/tree/loader.h"
#include "vsd/tree/type_table.h"

namespace plancraft {
namespace {

using namespace plancraft::testing;

Node Plain(uint32_t type, Bytes data = Bytes(8, 1)) { return PlainObject(type, std::move(data)); }
Node List5(uint32_t type, std::vector<Node> children) { return PointerListObject(type, std::move(children), kVersion5); }
Node Chunks(uint32_t type, std::vector<ChunkSpec> chunks) { return ChunkStreamObject(type, std::move(chunks)); }
ChunkSpec Chunk(uint32_t type, uint32_t id, uint16_t level, uint32_t children = 0, Bytes data = Bytes(6, 0x11)) {
    return MakeChunk(type, id, level, std::move(data), children);
}

struct Loaded {
    Bytes stream;
    CVisList* list = nullptr;
    int ok = 0;
    Loaded(const Node& trailer, uint32_t version, bool compress = false) {
        StreamOptions o;
        o.version = version;
        Node t = trailer;
        if (compress) Compress(t);
        stream = BuildStream(t, o);
        tagERRDESC e;
        list = InitAPI(stream.data(), 0, &e);
        if (list) ok = OpenVisioDocument(list, stream.data(), nullptr, list->version(), nullptr, stream.size());
    }
    ~Loaded() { ReleaseAPI(list); }
    static void Compress(Node& n) {
        n.compress = true;
        for (Node& c : n.children) Compress(c);
    }
    std::vector<CVisObj*> ofType(uint32_t t) const { return ObjectsOfType(list, t); }
    CVisObj* one(uint32_t t, uint32_t id) const {
        for (CVisObj* o : ofType(t))
            if (o->id == id) return o;
        return nullptr;
    }
    CVisObj* parentOf(const CVisObj* o) const { return list->getParent(o->tableIndex); }
};

// Document -> Pages Collection -> a page of chunks: a PageSheet holding a
// layer collection, and two shapes, the second with a child of its own.
Node Version5Document(std::vector<ChunkSpec> pageChunks) {
    Node page = Chunks(kTypePage, std::move(pageChunks));
    page.format = 1;
    return List5(kTypeDocument, {List5(kTypePages, {page}), Plain(kTypeFonts)});
}

TEST(OlderLayouts, Version5PointersAndChunks) {
    const std::vector<ChunkSpec> chunks = {Chunk(70, 0, 1, 1), Chunk(111, 0, 2), Chunk(72, 1, 1),
                                           Chunk(72, 2, 1, 1, Bytes(10, 0x22)), Chunk(104, 7, 2)};
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "stored");
        Loaded d(Version5Document(chunks), kVersion5, compress);
        ASSERT_EQ(d.ok, 1);
        tagVisObjList root;
        ASSERT_TRUE(d.list->getListEntry(0, &root));
        EXPECT_EQ(root.object->kind, uint32_t(kKindRoot));
        EXPECT_EQ(root.object->cChildren(), 1u);
        ASSERT_NE(d.list->document, nullptr);
        EXPECT_EQ(d.list->document->kind, uint32_t(kKindObj));
        EXPECT_EQ(d.list->document->cChildren(), 2u) << "the records after the count at offset 130";
        ASSERT_NE(d.list->pages, nullptr);
        EXPECT_NE(d.list->fonts, nullptr);
        auto pages = d.ofType(kTypePage);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0]->kind, uint32_t(kKindObj));
        EXPECT_EQ(pages[0]->format & 0x01, 1) << "the pointer's format word";
        EXPECT_EQ(pages[0]->cChildren(), 0u) << "a chunk stream lists no pointers";
        EXPECT_EQ(pages[0]->cChildren(0, nullptr), 3u) << "the chunks of level 1";

        struct Expect {
            uint32_t type, id, parentType, parentId;
            uint32_t dataSize;
        } expects[] = {
            {70, 0, kTypePage, 0, 6},
            {111, 0, 70, 0, 6},
            {72, 1, kTypePage, 0, 6},
            {72, 2, kTypePage, 0, 10},
            {104, 7, 72, 2, 6},
        };
        for (const Expect& e : expects) {
            SCOPED_TRACE(std::to_string(e.type) + "/" + std::to_string(e.id));
            CVisObj* o = d.one(e.type, e.id);
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(o->kind, uint32_t(kKind3ObjEx));
            const CVisObj* p = d.parentOf(o);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->type, e.parentType);
            EXPECT_EQ(p->id, e.parentId);
            uint32_t n = 0;
            const uint8_t* data = o->GetObjData(&n);
            EXPECT_EQ(n, e.dataSize);
            EXPECT_EQ(data, o->data + 12) << "the data follow the 12-byte header";
        }
        char name[32] = {};
        d.one(111, 0)->GetObjectTypeName(name, sizeof name);
        EXPECT_STREQ(name, "Layers");
    }
}

TEST(OlderLayouts, Version5ChunkWalkEnds) {
    struct Case {
        const char* what;
        std::vector<ChunkSpec> chunks;
        uint16_t headerId;
        size_t shapes;
    };
    ChunkSpec negative = Chunk(72, 2, 1);
    negative.lengthField = 0x80000006;
    ChunkSpec huge = Chunk(72, 2, 1);
    huge.lengthField = 0x00100000;  // beyond the document, below the high-byte test
    const Case cases[] = {
        {"every chunk", {Chunk(72, 1, 1), Chunk(72, 2, 1), Chunk(72, 3, 1)}, 0xFFFF, 3},
        {"a length whose high byte is 0x80 or more ends the chunks", {Chunk(72, 1, 1), negative, Chunk(72, 3, 1)},
         0xFFFF, 1},
        {"a stream whose own id is not 0xFFFF holds no chunks", {Chunk(72, 1, 1)}, 0x0001, 0},
        {"a chunk longer than the document keeps empty data", {Chunk(72, 1, 1), huge}, 0xFFFF, 2},
        {"more children announced than follow", {Chunk(72, 1, 1, 40), Chunk(104, 1, 2)}, 0xFFFF, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node doc = Version5Document(c.chunks);
        doc.children[0].children[0].chunks->headerId = c.headerId;
        Loaded d(doc, kVersion5);
        ASSERT_EQ(d.ok, 1);
        EXPECT_EQ(d.ofType(72).size(), c.shapes);
        for (CVisObj* o : d.ofType(72)) {
            uint32_t n = 0;
            const uint8_t* p = o->GetObjData(&n);
            const CVisObj* page = d.ofType(kTypePage)[0];
            EXPECT_LE(p + n, page->data + page->dataSize) << "chunk data stay inside their stream";
        }
    }
}

TEST(OlderLayouts, Version5EmptyPointersAndVersions) {
    Node empty = Plain(kTypeStyles);
    empty.emptyPointer = true;
    for (uint32_t v : {kVersion3, kVersion4, kVersion5}) {
        SCOPED_TRACE(v);
        Loaded d(List5(kTypeDocument, {empty, Plain(kTypeStyles, Bytes(4, 's'))}), v);
        ASSERT_EQ(d.ok, 1);
        EXPECT_EQ(d.ofType(kTypeStyles).size(), 1u) << "a pointer of length 0 adds nothing";
        ASSERT_NE(d.list->styles, nullptr);
        EXPECT_EQ(d.list->styles->data[0], 's');
    }
    Loaded noDocument(List5(kTypePages, {}), kVersion5);
    EXPECT_EQ(noDocument.ok, 0);
}

// Version 6: pointer records, lists and chunk headers as in version 11, but
// the next chunk follows the data, past 8 bytes when the chunk has a list or
// a zero word follows its data.
TEST(OlderLayouts, Version6ChunkSequence) {
    ChunkSpec trailer = Chunk(72, 2, 1);
    trailer.after = 8;
    ChunkStream cs;
    cs.chunks = {Chunk(70, 1, 1), trailer, Chunk(72, 3, 1, 2, Bytes(12, 0x11)), Chunk(104, 4, 2), Chunk(104, 5, 2),
                 Chunk(72, 6, 1)};
    Node page = ChunkStreamObject(kTypePage, {});
    page.chunks = cs;
    Loaded d(PointerListObject(0xC0, {Plain(kTypeDocument), page}), kVersion6);
    ASSERT_EQ(d.ok, 1);
    auto stream = d.ofType(kTypePage);
    ASSERT_EQ(stream.size(), 1u);
    const ChunkIndex& c = static_cast<CVis6Obj*>(stream[0])->Chunks();
    ASSERT_EQ(c.size(), 7u);
    EXPECT_EQ(c.position(1), 19u + 12 + 8) << "the stream header's list: its trailer";
    EXPECT_EQ(c.position(2) - c.position(1), 19u + 6) << "a non-zero word right after the data";
    EXPECT_EQ(c.position(3) - c.position(2), 19u + 6 + 8) << "a zero word: the trailer";
    EXPECT_EQ(c.position(4) - c.position(3), 19u + 12 + 8) << "a chunk with a list";
    for (uint32_t id : {4u, 5u}) EXPECT_EQ(d.parentOf(d.one(104, id))->id, 3u);
    EXPECT_EQ(d.ofType(72).size(), 3u);

    // The same bytes read by the version 11 rule lose their way: a zero word
    // after the data is a separator there, not an 8-byte trailer.
    Bytes s = d.stream;
    Patch32(s, 24, kVersion11);
    tagERRDESC e;
    CVisList* l = InitAPI(s.data(), 0, &e);
    ASSERT_NE(l, nullptr);
    OpenVisioDocument(l, s.data(), nullptr, l->version(), nullptr, s.size());
    EXPECT_NE(ObjectsOfType(l, 72).size(), 3u);
    ReleaseAPI(l);
}

}  // namespace
}  // namespace plancraft
