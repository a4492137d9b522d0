// The queries that read version 3-5 and version 6 documents their own way,
// on streams built in code: pages, layers and layer membership, masters and
// their prompts and keywords, custom property rows and their inherited
// values, version 5 hyperlinks, fonts, colours,
// character and paragraph runs, and what version 6 documents do not have.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "vsd/query/collections.h"
#include "vsd/query/formats.h"
#include "vsd/query/links.h"
#include "vsd/testing/loaded_document.h"
#include "vsd/tree/type_table.h"

namespace plancraft {
namespace {

using namespace plancraft::testing;

Bytes Text8(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A string token: 0x60, a length byte, the characters.
Bytes Token(const std::string& s) {
    // The length has a single byte, so the text must stay under 256 characters.
    Bytes b{0x60, uint8_t(s.size())};
    for (char c : s) b.push_back(uint8_t(c));
    return b;
}

// A row formula record {u16 size; u8 column; u8 row; formula}.
Bytes RowFormula(uint8_t column, uint8_t row, const Bytes& formula) {
    Bytes b;
    // The size covers the 4-byte head too: the 6-byte token of "Back" gives 10.
    Put16(b, uint16_t(4 + formula.size()));
    Put8(b, column);
    Put8(b, row);
    b.insert(b.end(), formula.begin(), formula.end());
    return b;
}

// A version 3-5 cell formula record {u16 size; u8 kind; u8 cell; u8 value
// type; value} holding a string value (u8 count, characters).
Bytes Cell5(uint8_t cell, const std::string& s) {
    Bytes b;
    // Counts the 5-byte head, the count byte and the characters, so "42" gives 8.
    Put16(b, uint16_t(5 + 1 + s.size()));
    Put8(b, 2);
    Put8(b, cell);
    Put8(b, 0x60);
    Put8(b, uint8_t(s.size()));
    for (char c : s) b.push_back(uint8_t(c));
    return b;
}

// Fixed bytes with u16 markers (0xFFFD) in the given slots, then the rest.
Bytes Fixed(size_t size, const std::vector<size_t>& markers, const Bytes& rest = {}) {
    Bytes b(size, 0);
    // The low byte goes first, so a u16 read at m gives 0xFFFD. Each marker needs two bytes inside
    // the fixed size.
    for (size_t m : markers) b[m] = 0xFD, b[m + 1] = 0xFF;
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

Node Plain(uint32_t type, Bytes data) { return PlainObject(type, std::move(data)); }
Node List(uint32_t type, std::vector<Node> children, uint32_t version) {
    return PointerListObject(type, std::move(children), version);
}
Node Chunks(uint32_t type, std::vector<ChunkSpec> chunks) { return ChunkStreamObject(type, std::move(chunks)); }
// Level is the chunk's depth, and children the number of chunks one level deeper that follow it. A
// test that adds a chunk below another must raise the parent's count as well. Empty data is
// replaced by four bytes of 1, so a chunk given {} still carries data.
ChunkSpec Chunk(uint32_t type, uint32_t id, uint16_t level, Bytes data, uint32_t children = 0) {
    return MakeChunk(type, id, level, data.empty() ? Bytes(4, 1) : std::move(data), children);
}

// Shape text: an 8-byte head, the characters and a terminator.
Bytes ShapeText(const std::string& s) { return Concat({Bytes(8, 0), Text8(s), Bytes(1, 0)}); }

// A version 3-5 character format property 148: run length, font, palette
// index, style bits, attribute, position, language, size in inches.
Bytes Char5(uint16_t run, uint16_t font, uint8_t colour, uint8_t style, double inches) {
    // The fields end up at 0 (run), 2 (font), 4 (colour), 5 (style), 6 (attribute), 7 (position),
    // 10 (language) and 12 (size), 20 bytes in all.
    Bytes b;
    Put16(b, run);
    Put16(b, font);
    Put8(b, colour);
    Put8(b, style);
    Put8(b, 3);  // attribute
    Put8(b, 1);  // raised
    Put16(b, 0);
    Put8(b, 9);  // language
    Put8(b, 0);
    PutF64(b, inches);
    return b;
}

// A version 3-5 paragraph format property 149: f64 values at 3, 12, 21, 30,
// 39 and 48, the alignment at 56.
Bytes Para5(uint16_t run, uint8_t alignment) {
    Bytes b;
    Put16(b, run);
    // The six values are 0.5, 1.5 and so on up to 5.5, all different, so a reader that takes the
    // wrong offset shows up in the test.
    for (int i = 0; i < 6; ++i) PutUnit(b, 0, 0.5 + i);
    // Pins the alignment to offset 56, just after the 2-byte run and six 9-byte values.
    b.resize(56, 0);
    Put8(b, alignment);
    return b;
}

// A loaded stream of the given version.
struct Doc {
    std::unique_ptr<LoadedDocument> loaded;
    // The stream is built in memory and loaded at once. Tests assert that list() is not null
    // before they query it, and keep the Doc alive while they use the raw pointers they get from
    // it.
    Doc(const Node& trailer, uint32_t version) {
        StreamOptions o;
        o.version = version;
        loaded = std::make_unique<LoadedDocument>(BuildStream(trailer, o));
    }
    const CVisList* list() const { return loaded->list; }
    // Searches the whole document, not one page, and returns the first match. Ids repeat between
    // pages and masters, so tests that need a certain shape go through _GetShape with its page or
    // master.
    CVisObj* find(uint32_t type, uint32_t id = 0) const {
        for (CVisObj* o : ObjectsOfType(list(), type))
            if (o->id == id) return o;
        return nullptr;
    }
};

// A version 5 document: the Document with its palette, fonts, masters and
// pages; the page a chunk stream of its PageSheet (layers, custom
// properties, hyperlinks) and its shapes.
Node Version5(std::vector<ChunkSpec> pageChunks, std::vector<Node> masters = {}, uint16_t masterCount = 0) {
    Node page = Chunks(kTypePage, std::move(pageChunks));
    // The foreground bit. The background page below keeps its default format and is told apart by
    // lacking it.
    page.format = 1;
    Node background = Chunks(kTypePage, {Chunk(kTypePageSheet, 0, 1, {})});
    Node pages = List(kTypePages, {page, background}, kVersion5);
    Bytes palette = {0, 0, 2, 0};  // entries 0 to 2
    // Four colours are stored although the head gives 2 as the highest index. A lookup of index 3
    // can therefore fail only because of the head, not because the data runs out.
    for (uint32_t c : {0x000000u, 0x0000FFu, 0x00FF00u, 0xFF0000u}) Put32(palette, c);
    Node fonts = Chunks(kTypeFonts, {Chunk(25, 1, 1, Concat({Bytes(4, 0), Text8("Arial"), Bytes(1, 0)})),
                                     Chunk(25, 2, 1, Concat({Bytes(4, 0), Text8("Courier"), Bytes(1, 0)}))});
    Node mastersNode = List(kTypeMasters, std::move(masters), kVersion5);
    // The count of masters is a field of its own in the list's prefix, separate from the number of
    // children, since the list may also hold other objects. Only the low byte is set, so counts
    // stay under 256.
    mastersNode.prefix[28] = uint8_t(masterCount);
    Node document = List(kTypeDocument, {Plain(22, palette), fonts, mastersNode, pages}, kVersion5);
    return document;
}

// Page ids here are the positions in the pages list, 0 and 1, so position 2 is past the end.
TEST(OlderLayoutQueries, Version5Pages) {
    Doc d(Version5({Chunk(kTypePageSheet, 0, 1, {})}), kVersion5);
    const CVisList* l = d.list();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(_cPages(l), 2u);
    EXPECT_EQ(_cBackgroundPages(l), 1u) << "the second pointer's format has no foreground bit";
    EXPECT_EQ(_GetPageID(l, 0), 0u);
    EXPECT_EQ(_GetPageID(l, 1), 1u);
    EXPECT_EQ(_GetPageID(l, 2), kNotFound);
    ASSERT_NE(_GetPage(l, 1, nullptr), nullptr);
    EXPECT_EQ(_GetPage(l, 1, nullptr)->type, uint32_t(kTypePage));
}

TEST(OlderLayoutQueries, Version5LayersAndMembership) {
    // Layer properties: a name slot (u16 0xFFFD at 0), a flag at 5 (2: no
    // name), then the name as the row 0 formula after 19 fixed bytes.
    auto layer = [](bool marked, uint8_t flag, const std::string& name) {
        Bytes fixed = Fixed(19, marked ? std::vector<size_t>{0} : std::vector<size_t>{});
        // Bytes 0 and 1 belong to the marker and byte 5 to the flag, so setting the flag leaves
        // the marker whole.
        fixed[5] = flag;
        return Concat({fixed, RowFormula(0, 0, Token(name))});
    };
    // Each entry after the first changes one thing that matters for the name: a flag of 2, a
    // missing marker, another property type. The last has flag 0 and must still give its name.
    const Bytes layers = WithPropertyTable({}, {{168, layer(true, 1, "Back")},
                                                {168, layer(true, 2, "Hidden")},
                                                {168, layer(false, 1, "Unmarked")},
                                                {169, layer(true, 1, "Other")},
                                                {168, layer(true, 0, "Walls")}});
    // The shape's membership: property 167 (u16 0xFFFD at 0), its row 0
    // formula after 4 fixed bytes.
    const Bytes member = WithPropertyTable({}, {{166, Bytes(8, 0)}, {167, Concat({Fixed(4, {0}), RowFormula(0, 0, Token("0;4"))})}});
    const Bytes unmarked = WithPropertyTable({}, {{167, Concat({Fixed(4, {}), RowFormula(0, 0, Token("0"))})}});
    const Bytes empty = WithPropertyTable({}, {{167, Concat({Fixed(4, {0}), RowFormula(0, 0, Token(""))})}});
    // Shape 1 has a membership, shape 2 has the text but no marker, shape 3 has the marker but an
    // empty text, and shape 4 has no sheet at all.
    Doc d(Version5({Chunk(kTypePageSheet, 0, 1, {}, 1), Chunk(111, 0, 2, layers),
                    Chunk(kTypeShape, 1, 1, Bytes(16, 0), 1), Chunk(kTypeTransform, 0, 2, member),
                    Chunk(kTypeShape, 2, 1, Bytes(16, 0), 1), Chunk(kTypeTransform, 0, 2, unmarked),
                    Chunk(kTypeShape, 3, 1, Bytes(16, 0), 1), Chunk(kTypeTransform, 0, 2, empty),
                    Chunk(kTypeShape, 4, 1, Bytes(16, 0))}),
          kVersion5);
    const CVisList* l = d.list();
    ASSERT_NE(l, nullptr);
    CVisObj* page = _GetPage(l, 0, nullptr);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(_cLayers(l, page), 5u) << "the collection's property count";
    EXPECT_EQ(_GetLayer(l, page, 0), nullptr) << "layer objects are of the stream layout";
    VISLAYER flag{-1};
    EXPECT_EQ(_GetLayerByIndex(l, page, 0, &flag), 0);
    EXPECT_EQ(_cLayers(l, _GetPage(l, 1, nullptr)), 0u) << "a page without layers";

    // Indexes count the properties of every type, so the 169 entry takes index 3 and "Walls" is
    // found at 4. Indexes 5 and -1 lie outside the list.
    const struct {
        int index;
        std::string name;  // empty: 0
    } names[] = {{0, "Back"}, {1, ""}, {2, ""}, {3, ""}, {4, "Walls"}, {5, ""}, {-1, ""}};
    for (const auto& c : names) {
        SCOPED_TRACE(c.index);
        uint8_t buf[32];
        // The filler is not zero, so the string comparison below holds only if the query writes
        // the terminator itself.
        std::memset(buf, 0x55, sizeof buf);
        const uint64_t n = _GetLayerName(l, page, c.index, buf, sizeof buf);
        // The length includes the terminator: "Back" gives 5.
        EXPECT_EQ(n, c.name.empty() ? 0 : c.name.size() + 1);
        if (!c.name.empty()) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buf)), c.name);
            EXPECT_EQ(_GetLayerName(l, page, c.index, nullptr, 0), n) << "the size without a buffer";
        }
    }

    // The size is that of the whole buffer, so 3 bytes hold "0;" and a terminator, and the cut
    // text still counts as success. The failing shapes expect an empty string, which means the
    // query has to clear the buffer even when it returns 0.
    const struct {
        uint32_t shape;
        int32_t size;
        int result;
        std::string text;
    } members[] = {
        {1, 32, 1, "0;4"}, {1, 3, 1, "0;"}, {1, 0, 1, ""}, {2, 32, 0, ""}, {3, 32, 0, ""}, {4, 32, 0, ""},
    };
    for (const auto& c : members) {
        SCOPED_TRACE(std::to_string(c.shape) + " into " + std::to_string(c.size));
        char buf[32];
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(_GetLayerMembership(l, _GetShape(l, page, c.shape), buf, c.size), c.result);
        if (c.size > 0) {
            EXPECT_EQ(std::string(buf), c.text);
        } else {
            EXPECT_EQ(buf[0], 'x') << "a size of 0 writes nothing";
        }
    }
}

TEST(OlderLayoutQueries, Version5MastersAndPrompts) {
    Node master = List(kTypeMasterShape, {Plain(kTypeText, Concat({Text8("Drop here"), Bytes(1, 0)}))}, kVersion5);
    // An object of another type between the two masters makes positions and ids differ: the second
    // master has index 1 but id 2.
    Node icon = Plain(35, Bytes(8, 0));
    Node bare = List(kTypeMasterShape, {}, kVersion5);
    Doc d(Version5({Chunk(kTypePageSheet, 0, 1, {})}, {master, icon, bare}, 2), kVersion5);
    const CVisList* l = d.list();
    ASSERT_NE(l, nullptr);
    ASSERT_NE(l->masters, nullptr);
    EXPECT_EQ(_cMasters(l), 2u) << "the u16 at 28";
    const struct {
        int32_t index;
        uint32_t id;
    } ids[] = {{0, 0}, {1, 2}, {2, kNotFound}, {-1, kNotFound}};
    for (const auto& c : ids) EXPECT_EQ(_GetMasterID(l, c.index), c.id) << c.index;
    CVisObj* m = _GetMaster(l, 0);
    ASSERT_NE(m, nullptr);
    uint8_t buf[32] = {};
    // Prompts are counted without their terminator, unlike layer names: "Drop here" gives 9.
    EXPECT_EQ(_GetMasterPrompt(l, m, buf, sizeof buf), 9u);
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "Drop here");
    // The master with id 2 has no text child, so there is no prompt to return.
    EXPECT_EQ(_GetMasterPrompt(l, _GetMaster(l, 2), buf, sizeof buf), 0u);
}

TEST(OlderLayoutQueries, Version5CustomPropertyRows) {
    // Rows: u16 value slots at 1 (value), 9 (prompt), 11 (label), 15 (sort
    // key), the type at 17, cells from 26 with 5-byte heads.
    auto row = [](uint16_t type, const std::vector<size_t>& marked) {
        Bytes fixed = Fixed(26, marked);
        fixed[17] = uint8_t(type);
        return Concat({fixed, Cell5(0, "42"), Cell5(1, "Enter"), Cell5(2, "Width"), Cell5(4, "b")});
    };
    // Row 0 marks every slot. Row 1 marks its value and label but is of type 2, for which no value
    // text is expected. Row 2 marks only the prompt.
    Doc d(Version5({Chunk(kTypePageSheet, 0, 1, {}, 1), Chunk(109, 0, 2, {}, 3),
                    Chunk(182, 0, 3, row(0, {1, 9, 11, 15})), Chunk(182, 1, 3, row(2, {1, 11})),
                    Chunk(182, 2, 3, row(0, {9}))}),
          kVersion5);
    const CVisList* l = d.list();
    ASSERT_NE(l, nullptr);
    CVisObj* page = _GetPage(l, 0, nullptr);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(_cCustProps(l, page), 3u);
    // The rows are 0 to 2, so index 3 must give null and not the last row.
    EXPECT_EQ(_GetCustPropRow(l, page, 3), nullptr);
    using Field = uint64_t (*)(const CVisList*, const CVisObj*, uint8_t*, uint64_t);
    // The text queries share one signature, so a table of function pointers runs them all through
    // the same checks, both with a buffer and for the size alone.
    const struct {
        const char* what;
        int row;
        Field field;
        std::string want;
    } cases[] = {
        {"value", 0, _GetCustPropValue, "42"},     {"prompt", 0, _GetCustPropPrompt, "Enter"},
        {"label", 0, _GetCustPropLabel, "Width"},  {"sort key", 0, _GetCustPropSortKey, "b"},
        {"value of a type 2 row", 1, _GetCustPropValue, ""},
        {"label", 1, _GetCustPropLabel, "Width"},  {"unmarked prompt", 1, _GetCustPropPrompt, ""},
        {"unmarked value", 2, _GetCustPropValue, ""}, {"prompt", 2, _GetCustPropPrompt, "Enter"},
        {"default value without a master", 0, _GetCustPropDefaultValue, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " of row " + std::to_string(c.row));
        const CVisObj* r = _GetCustPropRow(l, page, c.row);
        ASSERT_NE(r, nullptr);
        uint8_t buf[32];
        std::memset(buf, 0x55, sizeof buf);
        const uint64_t n = c.field(l, r, buf, sizeof buf);
        if (c.want.empty()) {
            EXPECT_EQ(n, 0u);
        } else {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buf)), c.want);
            EXPECT_EQ(c.field(l, r, nullptr, 0), c.want.size() + 1) << "the size with its terminator";
        }
    }
    // Only row 1 has a type other than 0, so reading the wrong row or offset would not give 2.
    EXPECT_EQ(_GetCustPropType(l, _GetCustPropRow(l, page, 1)), 2u);
}

// The older layout's order lists of one, two and many entries: property
// 131 entries holding the shapes' ids, in drawing order.
TEST(OlderLayoutQueries, Version5OrderListsOfOneTwoAndManyEntries) {
    for (size_t n : {size_t(1), size_t(2), size_t(7)}) {
        SCOPED_TRACE(n);
        std::vector<std::pair<uint16_t, Bytes>> entries;
        std::vector<ChunkSpec> chunks = {Chunk(kTypePageSheet, 0, 1, {}, 1)};
        for (size_t i = 0; i < n; ++i) {
            // The ids fall from 30 in steps of 4, so seven entries run from 30 down to 6. An id
            // can then not be mistaken for a position, and each fits the single byte written into
            // its entry.
            const uint16_t id = uint16_t(30 - 4 * i);
            entries.push_back({kTypeShapeOrderEntry, Bytes{uint8_t(id), 0, 0, 0}});
        }
        chunks.push_back(Chunk(kTypeShapeOrder, 0, 2, WithPropertyTable({}, entries)));
        // The shapes in reverse order, so that the first shape by type is the last one listed.
        for (size_t i = n; i-- > 0;) chunks.push_back(Chunk(kTypeShape, uint32_t(30 - 4 * i), 1, Bytes(16, 0)));
        // The master is a chunk stream here, which lets it hold its page sheet, the order list and
        // the shapes.
        Node master = Chunks(kTypeMasterShape, chunks);
        Doc d(Version5({Chunk(kTypePageSheet, 0, 1, {})}, {master}, 1), kVersion5);
        const CVisList* l = d.list();
        ASSERT_NE(l, nullptr);
        const CVisObj* m = _GetMaster(l, 0);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(_cShapes(l, m), uint32_t(n));
        for (size_t i = 0; i < n; ++i) {
            // Goes from position to id and from id to shape, the two steps a caller takes to visit
            // shapes in drawing order.
            const uint32_t id = _GetShapeID(l, m, int32_t(i));
            EXPECT_EQ(id, 30 - 4 * i) << "position " << i;
            CVisObj* shape = _GetShape(l, m, id);
            ASSERT_NE(shape, nullptr);
            EXPECT_EQ(shape->id, id);
        }
        EXPECT_EQ(_GetShapeID(l, m, int32_t(n)), kNotFound);
        // A failed position lookup can be passed straight on: kNotFound matches no shape and gives
        // null.
        EXPECT_EQ(_GetShape(l, m, _GetShapeID(l, m, int32_t(n))), nullptr);
    }
}

// A master whose first shape has a user row named "visKeywords" (its name
// through the user cells' name pairs and the Names Collection), and a page
// shape whose custom property row takes its default value from the master
// shape's row of the same index.
TEST(OlderLayoutQueries, Version5MasterKeywordsAndInheritedValues) {
    // Marks the value slot at 1 and stores the text as cell 0, which is all that the value queries
    // need from a row.
    auto row = [](const std::string& value) { return Concat({Fixed(26, {1}), Cell5(0, value)}); };
    // Name pairs {u16 name index; u16 object id} after a u16 count.
    Bytes pairs;
    Put16(pairs, 2);
    // Gives the pairs {1, 1} and {0, 2}: user row 1 is named by entry 1, "visKeywords", and row 2
    // by entry 0, "Other".
    for (uint16_t v : {1, 1, 0, 2}) Put16(pairs, v);
    // Three bytes and ten zeros put the cell record at offset 13, where user rows keep their
    // cells.
    const Bytes keywords = Concat({Bytes{232, 0xFD, 0xFF}, Bytes(10, 0), Cell5(0, "pump;valve")});
    // The keywords are read from the master's first shape, and this list makes shape 1 the first.
    Bytes order = WithPropertyTable({}, {{kTypeShapeOrderEntry, Bytes{1, 0, 0, 0}}});
    Node master = Chunks(kTypeMasterShape,
                         {Chunk(kTypePageSheet, 0, 1, {}, 1), Chunk(kTypeShapeOrder, 0, 2, order),
                          Chunk(kTypeShape, 1, 1, Bytes(16, 0), 2), Chunk(kTypeUserCells, 0, 2, {}, 3),
                          Chunk(kTypeNameUid, 0, 3, pairs), Chunk(180, 1, 3, keywords), Chunk(180, 2, 3, keywords),
                          Chunk(109, 0, 2, {}, 1), Chunk(182, 0, 3, row("inherited"))});
    Bytes instance(16, 0);
    instance[8] = 1;  // master 0, its shape 1
    // The page shape's own row has neither a marker nor a cell, so a text can reach it only
    // through the master.
    Node document = Version5({Chunk(kTypeShape, 1, 1, instance, 1), Chunk(109, 0, 2, {}, 1),
                              Chunk(182, 0, 3, Fixed(26, {}))},
                             {master}, 1);
    // Each name follows a u16 of 1; GetObjectName takes a 0 there as no name. The order of the
    // entries matters, because the pairs refer to them by index.
    const Bytes names = WithPropertyTable({}, {{0, Concat({Bytes{1, 0}, Text8("Other"), Bytes(1, 0)})},
                                   {1, Concat({Bytes{1, 0}, Text8("visKeywords"), Bytes(1, 0)})}});
    document.children.push_back(Plain(kTypeNames, names));
    Doc d(document, kVersion5);
    const CVisList* l = d.list();
    ASSERT_NE(l, nullptr);
    ASSERT_NE(l->names, nullptr);
    uint8_t buf[32] = {};
    // "pump;valve" has 10 characters, and the terminator makes 11.
    EXPECT_EQ(_GetMasterKeywords(l, _GetMaster(l, 0), buf, sizeof buf), 11u);
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "pump;valve");
    // The master and the page both have a shape 1. Whichever find returns first, it is a shape and
    // must be turned down.
    EXPECT_EQ(_GetMasterKeywords(l, d.find(kTypeShape, 1), buf, sizeof buf), 0u) << "not a master";

    CVisObj* shape = _GetShape(l, _GetPage(l, 0, nullptr), 1);
    ASSERT_NE(shape, nullptr);
    const CVisObj* own = _GetCustPropRow(l, shape, 0);
    ASSERT_NE(own, nullptr);
    // The buffer still holds the keywords; clearing it keeps them from passing as a result of the
    // next queries.
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(_GetCustPropValue(l, own, buf, sizeof buf), 0u) << "the row's own value is not marked";
    EXPECT_GT(_GetCustPropDefaultValue(l, own, buf, sizeof buf), 0u);
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "inherited");
}

TEST(OlderLayoutQueries, Version5Hyperlinks) {
    // The shape sheet's property 184: u16 slots at 0, 2, 4, 6, 8, the texts
    // as row formulas 0 to 4 (column 2) after 34 fixed bytes.
    auto link = [](const std::vector<size_t>& marked, const std::vector<std::string>& texts) {
        Bytes b = Fixed(34, marked);
        for (size_t r = 0; r < texts.size(); ++r) {
            Bytes f = RowFormula(2, uint8_t(r), Token(texts[r]));
            b.insert(b.end(), f.begin(), f.end());
        }
        return b;
    };
    // The second link has just a description and an address, so its other texts must come back
    // empty and not be taken from the first link.
    const Bytes sheet = WithPropertyTable(
        {}, {{184, link({0, 2, 4, 6, 8}, {"Home", "http://a.example/", "Sheet1", "x=1", "_top"})},
             {184, link({0, 2}, {"Second", "b.vsd"})}});
    // The address is stored but not marked, so the query must not return it.
    const Bytes unmarked = WithPropertyTable({}, {{184, link({0}, {"Desc", "c.vsd"})}});
    // The hyperlink collection's property 169: a description after 21 bytes.
    const Bytes coll = WithPropertyTable({}, {{169, Concat({Bytes(21, 0), RowFormula(2, 0, Token("Shared"))})},
                                              {169, Concat({Bytes(21, 0), RowFormula(2, 0, Token("Also"))})}});
    // User rows (ids from 1): data starting 232 and 0xFFFD, the address as
    // the cell 0 record from offset 13.
    const Bytes userRow = Concat({Bytes{232, 0xFD, 0xFF}, Bytes(10, 0), Cell5(0, "row.vsd")});
    Doc d(Version5({Chunk(kTypeShape, 1, 1, Bytes(16, 0), 1), Chunk(kTypeTransform, 0, 2, sheet),
                    Chunk(kTypeShape, 2, 1, Bytes(16, 0), 3), Chunk(kTypeTransform, 0, 2, unmarked),
                    Chunk(110, 0, 2, coll), Chunk(kTypeUserCells, 0, 2, {}, 1), Chunk(180, 2, 3, userRow)}),
          kVersion5);
    const CVisList* l = d.list();
    ASSERT_NE(l, nullptr);
    CVisObj* page = _GetPage(l, 0, nullptr);
    CVisObj* one = _GetShape(l, page, 1);
    CVisObj* two = _GetShape(l, page, 2);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(_cHyperlinks(l, one), 2u) << "the sheet's properties 184";
    // Shape 2 has one property 184 in its sheet but two entries in its collection, so a count of 2
    // shows which source is used. Row 0 is then read from the sheet, and row 1, which the sheet
    // lacks, from the collection and the user row.
    EXPECT_EQ(_cHyperlinks(l, two), 2u) << "the collection's property count first";
    EXPECT_EQ(_GetHyperlink(l, one, 0), nullptr) << "hyperlink objects are of the stream layout";

    using Field = uint64_t (*)(const CVisList*, const CVisObj*, int32_t, uint8_t*, uint64_t);
    const struct {
        const char* what;
        CVisObj* shape;
        int32_t row;
        Field field;
        std::string want;
    } cases[] = {
        {"description", one, 0, _GetHyperlink5Description, "Home"},
        {"address", one, 0, _GetHyperlink5Address, "http://a.example/"},
        {"sub-address", one, 0, _GetHyperlink5SubAddress, "Sheet1"},
        {"extra info", one, 0, _GetHyperlink5ExtraInfo, "x=1"},
        {"frame", one, 0, _GetHyperlink5Frame, "_top"},
        {"sub-address of row 1", one, 1, _GetHyperlink5SubAddress, ""},
        {"unmarked address", two, 0, _GetHyperlink5Address, ""},
        {"description", two, 0, _GetHyperlink5Description, "Desc"},
        {"description of row 1 from the collection", two, 1, _GetHyperlink5Description, "Also"},
        {"address of row 1 from the user row", two, 1, _GetHyperlink5Address, "row.vsd"},
        {"address of row 2: no user row", two, 2, _GetHyperlink5Address, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t buf[64];
        std::memset(buf, 0, sizeof buf);
        // These lengths leave out the terminator: "Home" gives 4.
        EXPECT_EQ(c.field(l, c.shape, c.row, buf, sizeof buf), c.want.size());
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf)), c.want);
    }
}

TEST(OlderLayoutQueries, Version5FontsColoursAndRuns) {
    // Runs of 5 and 0 characters over 12: the second runs to the end.
    const Bytes chars = WithPropertyTable({}, {{148, Char5(5, 1, 1, 0x01, 0.125)}, {148, Char5(0, 2, 3, 0x06, 0.1)}});
    const Bytes paras = WithPropertyTable({}, {{149, Para5(12, 2)}});
    Doc d(Version5({Chunk(kTypeShape, 1, 1, Bytes(16, 0), 3), Chunk(kTypeShapeText, 0, 2, ShapeText("abcdefghijkl")),
                    Chunk(kTypeFontFormat, 0, 2, chars), Chunk(kTypeParaFormat, 0, 2, paras),
                    Chunk(kTypeShape, 2, 1, Bytes(16, 0), 1), Chunk(kTypeShapeText, 0, 2, ShapeText("plain"))}),
          kVersion5);
    const CVisList* l = d.list();
    ASSERT_NE(l, nullptr);
    uint8_t name[128] = {};
    // The font is found by its id, 2, and the result is the number of characters without the
    // terminator.
    EXPECT_EQ(GetVisioFontName(l, 2, name), 7u);
    EXPECT_STREQ(reinterpret_cast<char*>(name), "Courier") << "the 8-bit name at offset 4";
    EXPECT_EQ(GetVisioFontName(l, 9, name), 0u);
    EXPECT_EQ(_GetVisioColor(l, 2), 0x00FF00u);
    EXPECT_EQ(_GetVisioColor(l, 3), kNotFound) << "above the palette's highest index";

    CVisObj* shape = _GetShape(l, _GetPage(l, 0, nullptr), 1);
    ASSERT_NE(shape, nullptr);
    // The run is what remains of it from the position on: position 3 of the first run leaves 2,
    // and position 5 starts the second with 12 - 5 = 7. Sizes turn from inches into whole points:
    // 0.125 * 72 = 9, and 0.1 * 72 = 7.2 becomes 7. Position 12 is just past the text and has no
    // format.
    const struct {
        int position;
        int result, run;
        int32_t points;
        uint32_t colour, bold, italic, underline;
        const char* face;
    } runs[] = {
        {0, 1, 5, 9, 0x0000FF, 1, 0, 0, "Arial"},
        {3, 1, 2, 9, 0x0000FF, 1, 0, 0, "Arial"},
        {5, 1, 7, 7, 0xFFFFFFFF, 0, 1, 1, "Courier"},  // palette index 3 is past the palette
        {12, 0, 0, 0, 0, 0, 0, 0, ""},
    };
    for (const auto& c : runs) {
        SCOPED_TRACE(c.position);
        VISFONTFORMAT f{};
        // Starting at -1 shows that the query sets the run to 0 when it fails.
        int pos = c.position, run = -1;
        EXPECT_EQ(_GetShapeFontFormat(l, shape, &pos, &run, &f), c.result);
        EXPECT_EQ(run, c.run);
        // Past the end of the text there is no format to compare.
        if (!c.result) continue;
        EXPECT_EQ(f.size, c.points);
        EXPECT_EQ(f.colour, c.colour);
        EXPECT_EQ(f.bold, c.bold);
        EXPECT_EQ(f.italic, c.italic);
        EXPECT_EQ(f.underline, c.underline);
        EXPECT_EQ(f.strikeout, 0u);
        EXPECT_EQ(f.attribute, 3);
        EXPECT_EQ(f.position, 1);
        EXPECT_EQ(f.language, 9);
        EXPECT_STREQ(reinterpret_cast<char*>(f.faceName), c.face);
    }
    VISPARAFORMAT p{};
    int pos = 4, run = 0;
    ASSERT_EQ(_GetShapeParaFormat(l, shape, &pos, &run, &p), 1);
    // One paragraph run covers all 12 characters, so 8 remain from position 4.
    EXPECT_EQ(run, 8);
    EXPECT_EQ(p.alignment, 2);
    // The six values follow the order in which Para5 writes them, each one higher than the last.
    EXPECT_EQ(p.firstIndent, 0.5);
    EXPECT_EQ(p.leftIndent, 1.5);
    EXPECT_EQ(p.rightIndent, 2.5);
    EXPECT_EQ(p.lineSpacing, 3.5);
    EXPECT_EQ(p.spaceBefore, 4.5);
    EXPECT_EQ(p.spaceAfter, 5.5);

    // A shape without formats of its own, style or master has no run.
    VISFONTFORMAT f{};
    // Back to the first character: this shape has text, so the failure comes from its missing
    // formats and not from the position.
    pos = 0;
    EXPECT_EQ(_GetShapeFontFormat(l, _GetShape(l, _GetPage(l, 0, nullptr), 2), &pos, &run, &f), 0);
    // The version 11 shape formats are not read from version 5 documents.
    VISLINEFORMAT line{};
    EXPECT_EQ(_GetShapeLineFormat(l, shape, &line), 0);
}

// Version 6: chunks as in version 11, 8-bit texts and names.
Node Version6(std::vector<ChunkSpec> pageChunks) {
    Node page = Chunks(kTypePage, std::move(pageChunks));
    page.format = 1;
    // The name starts at offset 6 here, two bytes later than in the version 5 fonts.
    Node fonts = Chunks(kTypeFonts, {Chunk(25, 1, 1, Concat({Bytes(6, 0), Text8("Tahoma"), Bytes(1, 0)}))});
    Node document = List(kTypeDocument, {fonts}, kVersion6);
    // The pages are a child of the trailer, beside the document, whereas Version5 puts them inside
    // the document.
    Node trailer = List(0xC0, {document, List(kTypePages, {page}, kVersion6)}, kVersion6);
    return trailer;
}

// A character format record of versions 6 and 11.
Bytes Char6(uint32_t run, uint8_t style, uint8_t more) {
    Bytes d(80, 0);
    Patch32(d, 0, run);
    d[4] = 1;  // font 1
    // The red, green and blue bytes 10, 20 and 30 read as 0x1E140A, with red lowest.
    d[7] = 10, d[8] = 20, d[9] = 30;
    d[11] = style;
    // The record carries two languages, 7 here for version 6 and 0x0409 at 69 for version 11, so
    // the result tells which layout was read.
    d[16] = 7;
    Bytes f;
    // 0.25 inches is 18 points.
    PutF64(f, 0.25);
    std::copy(f.begin(), f.end(), d.begin() + 18);
    d[26] = more;
    d[69] = 0x09, d[70] = 0x04;
    return d;
}

TEST(OlderLayoutQueries, Version6FormatsAndWhatItLacks) {
    // The list names the ids of the three format records in the order in which their runs follow
    // each other.
    ChunkSpec fontFormat = ListChunk(kTypeFontFormat, 5, 2, {1, 2, 3});
    ChunkSpec sheet = ListChunk(kTypeTransform, 6, 2, {1});
    sheet.list = 2;
    // The runs are 4, 4 and 0 over 12 characters, so the last takes what is left. Line format 133
    // and membership 167 are stored as well, so that the checks at the end fail to read them
    // because of the version, not because they are absent.
    Doc d(Version6({Chunk(kTypeShape, 1, 1, Bytes(80, 0), 3), Chunk(kTypeShapeText, 2, 2, ShapeText("abcdefghijkl")),
                    fontFormat, Chunk(148, 1, 3, Char6(4, 0x05, 0x01)), Chunk(148, 2, 3, Char6(4, 0x02, 0x24)),
                    Chunk(148, 3, 3, Char6(0, 0x00, 0x20)), sheet, Chunk(133, 1, 3, Bytes(40, 1)),
                    Chunk(167, 7, 3, Concat({Bytes(12, 0), Token("0")}))}),
          kVersion6);
    const CVisList* l = d.list();
    ASSERT_NE(l, nullptr);
    CVisObj* shape = d.find(kTypeShape, 1);
    ASSERT_NE(shape, nullptr);
    uint8_t name[128] = {};
    EXPECT_EQ(GetVisioFontName(l, 1, name), 6u);
    EXPECT_STREQ(reinterpret_cast<char*>(name), "Tahoma") << "the 8-bit name at offset 6";

    // Underline from byte 11 alone and strikeout from bit 0x04 of byte 26
    // alone: version 11 also reads 0x01 and 0x20 of byte 26.
    const struct {
        // Position 5 lies in the second run, characters 4 to 7, and leaves 3; position 9 leaves 12
        // - 9 = 3 of the open last run. That last record sets only 0x20 in byte 26, which must not
        // count as strikeout here.
        int position, run;
        uint32_t bold, italic, underline, strikeout;
    } runs[] = {{0, 4, 1, 0, 1, 0}, {5, 3, 0, 1, 0, 1}, {9, 3, 0, 0, 0, 0}};
    for (const auto& c : runs) {
        SCOPED_TRACE(c.position);
        VISFONTFORMAT f{};
        int pos = c.position, run = 0;
        ASSERT_EQ(_GetShapeFontFormat(l, shape, &pos, &run, &f), 1);
        EXPECT_EQ(run, c.run);
        EXPECT_EQ(f.size, 18);
        EXPECT_EQ(f.colour, 0x1E140Au);
        EXPECT_EQ(f.language, 7) << "the u8 at 16";
        EXPECT_EQ(f.bold, c.bold);
        EXPECT_EQ(f.italic, c.italic);
        EXPECT_EQ(f.underline, c.underline);
        EXPECT_EQ(f.strikeout, c.strikeout);
        EXPECT_STREQ(reinterpret_cast<char*>(f.faceName), "Tahoma");
    }
    VISFONTFORMAT v11{};
    // Calls the version 11 reader directly on the third record, whose strikeout was 0 above, to
    // show that the reader and not the data makes the difference.
    ASSERT_EQ(ConvertFont11Format(l, d.find(148, 3), &v11), 1);
    EXPECT_EQ(v11.strikeout, 1u) << "the same record read as version 11";
    EXPECT_EQ(v11.language, 0x0409);

    // Version 6 has none of the version 11 shape formats, memberships or comments.
    VISLINEFORMAT line{};
    VISFILLFORMAT fill{};
    VISTXTBLOCKFORMAT block{};
    VISIMAGEINFO image{};
    VISFOREIGNOBJECT foreign{};
    EXPECT_EQ(_GetShapeLineFormat(l, shape, &line), 0);
    EXPECT_EQ(_GetShapeFillFormat(l, shape, &fill), 0);
    EXPECT_EQ(_GetShapeTxtBlockFormat(l, shape, &block), 0);
    EXPECT_EQ(_GetShapeImageInfo(l, shape, &image), 0);
    EXPECT_EQ(_GetShapeForeignObject(l, shape, &foreign), 0);
    ASSERT_NE(GetLocalLineFormat(l, shape, 0), nullptr) << "the record is there";
    // A non-zero first byte shows that the refused query still leaves an empty string behind.
    char member[8] = {'x'};
    EXPECT_EQ(_GetLayerMembership(l, shape, member, sizeof member), 0);
    EXPECT_EQ(member[0], 0);
    EXPECT_EQ(_cAnnotations(l, d.find(kTypePage, 0)), 0u);
}

}  // namespace
}  // namespace plancraft
