// The hyperlink, custom property and glue queries on documents built in code.
#include "vsd/query/links.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "vsd/testing/loaded_document.h"
#include "vsd/tree/type_table.h"

namespace plancraft {
namespace {

using namespace plancraft::testing;

// A text cell formula of kind 2.
Bytes Cell(uint8_t cell, const std::u16string& text) { return CellFormula(2, cell, 0x69, CellTextValue(text)); }

// Fixed data of `fixed` bytes with the marker in the given u32 slots, then the cells.
Bytes Marked(size_t fixed, const std::vector<size_t>& slots, const std::vector<std::pair<uint8_t, std::u16string>>& cells) {
    Bytes d(fixed, 0);
    // The marker alone makes a field visible; a cell added below without its slot stays unread,
    // which the tests use for their unmarked cases.
    for (size_t s : slots) Patch32(d, s, 0xFFFFFFFD);
    for (const auto& [cell, text] : cells) {
        Bytes c = Cell(cell, text);
        d.insert(d.end(), c.begin(), c.end());
    }
    return d;
}

// Builds one record. A non-zero list is also written into the data at byte 20, as a 32-bit value.
ChunkSpec Chunk(uint32_t type, uint32_t id, uint16_t level, Bytes data, uint32_t list = 0) {
    ChunkSpec c;
    c.type = type;
    c.id = id;
    c.level = level;
    c.list = list;
    c.data = std::move(data);
    if (list) {
        // Makes room for the value at bytes 20 to 23; data that is already longer keeps its
        // length.
        if (c.data.size() < 28) c.data.resize(28, 0);
        Patch32(c.data, 20, list);
    }
    return c;
}

// Reads low bytes only, so it suits ASCII text. It stops at a zero unit or when less than a full
// unit is left.
std::string Narrow(const uint8_t* p, uint64_t bytes) {
    std::string s;
    for (uint64_t i = 0; i + 1 < bytes && (p[i] | p[i + 1]); i += 2) s += char(p[i]);
    return s;
}

// One page holding shape 1, with the given records attached to that shape. The document must
// outlive the list and object pointers, so keep the fixture alive.
struct Loaded {
    std::unique_ptr<LoadedDocument> doc;
    explicit Loaded(std::vector<ChunkSpec> extra) {
        ShapeSpec s;
        s.id = 1;
        s.extra = std::move(extra);
        PageSpec p;
        p.name = u"P";
        p.shapes = {s};
        DocumentSpec d;
        d.pages = {p};
        doc = std::make_unique<LoadedDocument>(d);
    }
    const CVisList* list() const { return doc->list; }
    // Position 0 is turned into a page id first; shape 1 is then looked up by id.
    CVisObj* Shape() const { return _GetShape(list(), _GetPage(list(), _GetPageID(list(), 0), nullptr), 1); }
};

using Field = uint64_t (*)(const CVisList*, const CVisObj*, uint8_t*, uint64_t);

// One text field of the index-th link or row: its text and the bytes it
// needs (UTF-16 with the terminator), and a short buffer cut and terminated.
struct TextCase {
    const char* name;
    Field field;
    int index;
    std::string want;
};

void ExpectText(const CVisList* l, CVisObj* obj, const TextCase& c) {
    ASSERT_NE(obj, nullptr);
    uint8_t buf[128] = {};
    const uint64_t n = c.field(l, obj, buf, sizeof buf);
    EXPECT_EQ(Narrow(buf, sizeof buf), c.want);
    // "Home" needs 2 * 4 + 2 = 10 bytes. An absent field needs 0, not the 2 of an empty text.
    EXPECT_EQ(n, c.want.empty() ? 0u : 2 * c.want.size() + 2);
    // Filled with ones so that a terminator can only come from the call. Six bytes hold two units
    // and the terminator: "Home" becomes "Ho", and "a" stays whole.
    uint8_t small[6] = {1, 1, 1, 1, 1, 1};
    c.field(l, obj, small, sizeof small);
    // An absent field leaves the buffer untouched, so the ones would be read as text.
    if (!c.want.empty()) {
        EXPECT_EQ(Narrow(small, sizeof small), c.want.substr(0, 2));
    }
}

TEST(HyperlinkQueries, FieldsOfEachLink) {
    // Two links; the second leaves its sub-address and frame unmarked.
    Loaded f({Chunk(115, 30, 1, {}, 2),
              Chunk(196, 0, 2,
                    Marked(46, {0, 4, 8, 12, 16},
                           {{0, u"Home"}, {1, u"http://a.example/"}, {2, u"Sheet1"}, {3, u"x=1"}, {4, u"_top"}})),
              Chunk(196, 1, 2, Marked(46, {0, 4, 12}, {{0, u"Second"}, {1, u"b.vsd"}, {2, u"hidden"}, {3, u"y"}}))});
    const CVisList* l = f.list();
    ASSERT_NE(l, nullptr);
    ASSERT_NE(f.Shape(), nullptr);
    ASSERT_EQ(_cHyperlinks(l, f.Shape()), 2u);
    // With two links, index 2 is the first one past the end.
    EXPECT_EQ(_GetHyperlink(l, f.Shape(), 2), nullptr);
    EXPECT_EQ(_GetHyperlink(l, f.Shape(), -1), nullptr);

    const TextCase cases[] = {
        {"description", _GetHyperlinkDescription, 0, "Home"},
        {"address", _GetHyperlinkAddress, 0, "http://a.example/"},
        {"sub-address", _GetHyperlinkSubAddress, 0, "Sheet1"},
        {"extra info", _GetHyperlinkExtraInfo, 0, "x=1"},
        {"frame", _GetHyperlinkFrame, 0, "_top"},
        {"description", _GetHyperlinkDescription, 1, "Second"},
        {"address", _GetHyperlinkAddress, 1, "b.vsd"},
        {"unmarked sub-address", _GetHyperlinkSubAddress, 1, ""},
        {"extra info", _GetHyperlinkExtraInfo, 1, "y"},
        {"missing frame", _GetHyperlinkFrame, 1, ""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " of link " + std::to_string(c.index));
        ExpectText(l, _GetHyperlink(l, f.Shape(), c.index), c);
    }
    // The fields of something that is not a link.
    uint8_t buf[16];
    // The shape's type is not 196, so its bytes are not read as slots.
    EXPECT_EQ(_GetHyperlinkAddress(l, f.Shape(), buf, sizeof buf), 0u);
    EXPECT_EQ(_GetHyperlinkAddress(l, nullptr, buf, sizeof buf), 0u);
}

TEST(HyperlinkQueries, NoCollection) {
    // No type 115 child: counting gives 0 instead of failing, and index 0 finds nothing.
    Loaded f({});
    ASSERT_NE(f.list(), nullptr);
    EXPECT_EQ(_cHyperlinks(f.list(), f.Shape()), 0u);
    EXPECT_EQ(_GetHyperlink(f.list(), f.Shape(), 0), nullptr);
    EXPECT_EQ(_cHyperlinks(f.list(), nullptr), 0u);
}

// A custom property row: its type at 25, marked value, prompt, label and sort key slots.
Bytes PropRow(uint16_t type, const std::vector<size_t>& slots, const std::vector<std::pair<uint8_t, std::u16string>>& cells) {
    Bytes d = Marked(36, slots, {});
    // Low byte first: type 2 is stored as 2, 0. Offset 25 follows the four bytes of the sort key
    // slot at 21.
    d[25] = uint8_t(type), d[26] = uint8_t(type >> 8);
    for (const auto& [cell, text] : cells) {
        Bytes c = Cell(cell, text);
        d.insert(d.end(), c.begin(), c.end());
    }
    return d;
}

// Row 0 marks all four slots, row 1 has a type other than 0, and row 2 carries a value cell
// without its marker, so the reasons for an empty value are tested apart.
TEST(CustomPropertyQueries, RowsAndTheirCells) {
    Loaded f({Chunk(109, 31, 1, {}, 3),
              Chunk(182, 0, 2, PropRow(0, {1, 9, 13, 21}, {{0, u"42 kg"}, {1, u"Weight?"}, {2, u"Weight"}, {4, u"a"}})),
              Chunk(182, 1, 2, PropRow(2, {1, 9, 13}, {{0, u"3.5"}, {1, u"Cost?"}, {2, u"Cost"}})),
              Chunk(182, 2, 2, PropRow(0, {13}, {{0, u"unmarked"}, {2, u"Owner"}}))});
    const CVisList* l = f.list();
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(_cCustProps(l, f.Shape()), 3u);
    EXPECT_EQ(_GetCustPropRow(l, f.Shape(), 3), nullptr);
    EXPECT_EQ(_GetCustPropRow(l, f.Shape(), -1), nullptr);

    const TextCase cases[] = {
        {"value", _GetCustPropValue, 0, "42 kg"},
        {"prompt", _GetCustPropPrompt, 0, "Weight?"},
        {"label", _GetCustPropLabel, 0, "Weight"},
        {"sort key", _GetCustPropSortKey, 0, "a"},
        {"value of a non-string type", _GetCustPropValue, 1, ""},
        {"prompt", _GetCustPropPrompt, 1, "Cost?"},
        {"label", _GetCustPropLabel, 1, "Cost"},
        {"missing sort key", _GetCustPropSortKey, 1, ""},
        {"unmarked value", _GetCustPropValue, 2, ""},
        {"label", _GetCustPropLabel, 2, "Owner"},
    };
    const uint16_t types[] = {0, 2, 0};
    for (int r = 0; r < 3; ++r) EXPECT_EQ(_GetCustPropType(l, _GetCustPropRow(l, f.Shape(), r)), types[r]) << r;
    for (const TextCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " of row " + std::to_string(c.index));
        ExpectText(l, _GetCustPropRow(l, f.Shape(), c.index), c);
    }
    // Default values come from a master's rows only in the older layout.
    uint8_t buf[32];
    // This document has the stream layout, for which the function returns 0 at once, even though
    // row 0 has a value.
    EXPECT_EQ(_GetCustPropDefaultValue(l, _GetCustPropRow(l, f.Shape(), 0), buf, sizeof buf), 0u);
}

// A connector whose sheet (no transform; its own property table) glues
// its begin to point 1 of shape 2: property 157 holds per-end formulas
// {u16 size; u8 column 2; u8 end; 0x70, u16 shape, u16 point} after 38 bytes.
Bytes GlueSheet(const std::vector<std::pair<uint8_t, Bytes>>& ends) {
    // Matches the 38 that GetGluedPoint passes as the start of the formulas.
    Bytes p(38, 0);
    for (const auto& [end, formula] : ends) {
        // The size counts its own two bytes, the column and the end: a GlueTo formula has 5 bytes,
        // so 9 is stored.
        Put16(p, uint16_t(4 + formula.size()));
        Put8(p, 2);
        Put8(p, end);
        p.insert(p.end(), formula.begin(), formula.end());
    }
    return WithPropertyTable({}, {{157, p}});
}

Bytes GlueTo(uint16_t shape, uint16_t point) {
    Bytes f = {0x70};
    Put16(f, shape);
    Put16(f, point);
    return f;
}

struct GlueCase {
    const char* name;
    std::vector<std::pair<uint8_t, Bytes>> ends;
    // 0 is also expected where the named shape does not exist.
    uint32_t beginShape, endShape;  // 0: unglued
    int beginPoint;                 // the point's first byte, -1 none
};

TEST(GlueQueries, ConnectorEnds) {
    const GlueCase cases[] = {
        {"begin to point 1", {{0, GlueTo(2, 1)}}, 2, 0, 0x22},
        {"both ends", {{0, GlueTo(2, 0)}, {2, GlueTo(3, 5)}}, 2, 3, 0x11},
        {"to a missing shape", {{0, GlueTo(9, 0)}}, 0, 0, -1},
        {"a point past the list", {{2, GlueTo(2, 7)}}, 0, 2, -1},
        {"another token", {{0, Bytes{0x71, 2, 0, 0, 0}}}, 0, 0, -1},
        {"unglued", {}, 0, 0, -1},
    };
    for (const GlueCase& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeSpec connector;
        connector.id = 1;
        // The record of type 104 below takes the place of the sheet, so property 157 is found in
        // it.
        connector.transform = false;
        connector.extra = {Chunk(104, 1, 1, GlueSheet(c.ends))};
        ShapeSpec target;
        target.id = 2;
        // The two points are filled with 0x11 and 0x22, so the first byte shows which one was
        // returned.
        target.extra = {Chunk(113, 9, 1, WithPropertyTable({}, {{1, Bytes(8, 0x11)}, {1, Bytes(8, 0x22)}}))};
        ShapeSpec other;
        other.id = 3;
        PageSpec p;
        p.name = u"P";
        p.shapes = {connector, target, other};
        DocumentSpec d;
        d.pages = {p};
        LoadedDocument doc(d);
        const CVisList* l = doc.list;
        ASSERT_NE(l, nullptr);
        CVisObj* page = _GetPage(l, _GetPageID(l, 0), nullptr);
        CVisObj* shape = _GetShape(l, page, 1);
        ASSERT_NE(shape, nullptr);
        const uint8_t* point = nullptr;
        // End 1 reads formula 0 and end 2 reads formula 2.
        CVisObj* begin = _GetGluedObject(l, shape, 1, &point);
        EXPECT_EQ(begin ? begin->id : 0u, c.beginShape);
        if (c.beginPoint < 0) {
            EXPECT_EQ(point, nullptr);
        } else {
            ASSERT_NE(point, nullptr);
            EXPECT_EQ(point[0], c.beginPoint);
        }
        // A null point is allowed; for the case with point 7 the shape must still be found.
        CVisObj* end = _GetGluedObject(l, shape, 2, nullptr);
        EXPECT_EQ(end ? end->id : 0u, c.endShape);
        // Glue to missing shape 9 or a formula with token 0x71 does not make a connector.
        EXPECT_EQ(IsConnector(l, shape), c.beginShape || c.endShape ? 1 : 0);
        // Shape 2 is a glue target in several cases, but only its own glue would count.
        EXPECT_EQ(IsConnector(l, _GetShape(l, page, 2)), 0);
    }
}

}  // namespace
}  // namespace plancraft
