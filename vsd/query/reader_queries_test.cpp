// The format, layer, annotation and master queries on documents built in code.
#include <gtest/gtest.h>

#include <cstring>

#include "vsd/query/collections.h"
#include "vsd/query/formats.h"
#include "vsd/testing/loaded_document.h"
#include "vsd/tree/type_table.h"

namespace plancraft {
namespace {

using namespace plancraft::testing;

ChunkSpec Record(uint32_t type, uint32_t id, uint16_t level, Bytes data) {
    ChunkSpec c;
    c.type = type;
    c.id = id;
    c.level = level;
    c.data = std::move(data);
    return c;
}

Bytes CharRecord(uint32_t count, double inches, uint8_t style) {
    Bytes d(80, 0);
    Patch32(d, 0, count);
    d[7] = 10, d[8] = 20, d[9] = 30;  // red, green, blue after the palette index
    d[11] = style;
    Bytes f;
    PutF64(f, inches);
    std::copy(f.begin(), f.end(), d.begin() + 18);
    return d;
}

struct Fixture {
    DocumentSpec spec;
    ShapeSpec shape;
    PageSpec page;
    Fixture() {
        shape.id = 1;
        shape.text = u"abcdefghijkl";  // 12 units
        page.name = u"P";
    }
    LoadedDocument* Load() {
        page.shapes = {shape};
        spec.pages = {page};
        doc = std::make_unique<LoadedDocument>(spec);
        return doc.get();
    }
    CVisObj* Shape() const { return _GetShape(doc->list, Page(), 1); }
    CVisObj* Page() const { return _GetPage(doc->list, _GetPageID(doc->list, 0), nullptr); }
    std::unique_ptr<LoadedDocument> doc;
};

// The runs of a shape's own text, and of its master shape's for a shape
// that shows the master's text and has no formats of its own.
TEST(FormatQueries, CharacterRunsBySize) {
    for (bool fromMaster : {false, true}) {
        SCOPED_TRACE(fromMaster ? "from the master" : "its own");
        Fixture f;
        const std::vector<ChunkSpec> runs = {ListChunk(kTypeFontFormat, 5, 1, {1, 2}),
                                             Record(148, 1, 2, CharRecord(5, 0.125, 0x01)),
                                             Record(148, 2, 2, CharRecord(0, 0.1, 0x02))};
        if (fromMaster) {
            ShapeSpec ms;
            ms.id = 4;
            ms.text = f.shape.text;
            ms.extra = runs;
            MasterSpec m;
            m.name = u"M";
            m.shapes = {ms};
            f.spec.masters = {m};
            f.shape.text.reset();
            f.shape.master = 0;
            f.shape.masterShape = 4;
        } else {
            f.shape.extra = runs;
        }
        ASSERT_NE(f.Load()->list, nullptr);
        const CVisList* l = f.doc->list;
        struct Case {
            int position;
            int ok;
            int left;
            int32_t size;
            uint32_t bold;
        } cases[] = {{3, 1, 2, 9, 1}, {5, 1, 7, 7, 0}, {11, 1, 1, 7, 0}, {12, 0, 0, 0, 0}};
        for (const Case& c : cases) {
            VISFONTFORMAT font{};
            int pos = c.position, left = -1;
            EXPECT_EQ(_GetShapeFontFormat(l, f.Shape(), &pos, &left, &font), c.ok) << c.position;
            if (!c.ok) continue;
            EXPECT_EQ(left, c.left) << c.position;
            EXPECT_EQ(font.size, c.size) << c.position;
            EXPECT_EQ(font.bold, c.bold) << c.position;
            EXPECT_EQ(font.colour, 10u | 20u << 8 | 30u << 16);
        }
    }
}

TEST(FormatQueries, LineFillAndTextBlockFromTheSheetAndTheMaster) {
    Bytes line(32, 0);
    Bytes w;
    PutF64(w, 0.02);
    std::copy(w.begin(), w.end(), line.begin() + 1);
    line[10] = 0xFF, line[14] = 3, line[25] = 4, line[26] = 5;
    Bytes fill(60, 0);
    fill[1] = 1, fill[4] = 1, fill[9] = 128, fill[10] = 30;
    Fixture f;
    MasterSpec m;
    m.name = u"M";
    ShapeSpec ms;
    ms.id = 4;
    // Local format 0 is found by type: its id in the list is 0, which any id matches.
    ms.sheetIds = {0};
    ms.sheetExtra = {Record(133, 7, 1, line)};
    m.shapes = {ms};
    f.spec.masters = {m};
    f.shape.sheetIds = {0};
    f.shape.sheetExtra = {Record(134, 9, 1, fill)};
    f.shape.master = 0;
    f.shape.masterShape = 4;
    ASSERT_NE(f.Load()->list, nullptr);
    const CVisList* l = f.doc->list;
    VISFILLFORMAT fi{};
    ASSERT_EQ(_GetShapeFillFormat(l, f.Shape(), &fi), 1);
    EXPECT_EQ(fi.foreground, 1u);
    EXPECT_EQ(fi.foregroundTransparency, 0u) << "a transparency byte of 1 is 0 percent";
    EXPECT_EQ(fi.backgroundTransparency, 50u);
    EXPECT_EQ(fi.pattern, 30u);
    VISLINEFORMAT lf{};
    ASSERT_EQ(_GetShapeLineFormat(l, f.Shape(), &lf), 1) << "from the master's shape";
    EXPECT_DOUBLE_EQ(lf.weight, 0.02);
    EXPECT_EQ(lf.colour, 0xFFu);
    EXPECT_EQ(lf.pattern, 3u);
    EXPECT_EQ(lf.beginKind, 4u);
    EXPECT_EQ(lf.endKind, 5u);
    VISTXTBLOCKFORMAT tb{};
    EXPECT_EQ(_GetShapeTxtBlockFormat(l, f.Shape(), &tb), 0);
    VISFOREIGNOBJECT fo{};
    fo.kind = 2;
    EXPECT_EQ(_GetShapeForeignObject(l, f.Shape(), &fo), 0);
}

// One format kind of the inheritance table: where its record lies below a
// shape, a master shape or a style, which style field names its style, and
// how a marker value is stored in the record and read back from the query.
struct FormatKind {
    const char* name;
    uint32_t record;      // record chunk type
    uint32_t localList;   // 104: below the sheet; 105, 106: a format list below the object
    uint32_t ShapeSpec::*style;
    Bytes (*make)(double marker);
    double (*query)(const CVisList* l, const CVisObj* shape);  // the marker, or 0 when the query fails
};

Bytes F64At(size_t size, size_t at, double v) {
    Bytes d(size, 0), f;
    PutF64(f, v);
    std::copy(f.begin(), f.end(), d.begin() + at);
    return d;
}

const FormatKind kFormatKinds[] = {
    {"line", 133, 104, &ShapeSpec::lineStyle, [](double m) { return F64At(32, 1, m); },
     [](const CVisList* l, const CVisObj* s) {
         VISLINEFORMAT f{};
         return _GetShapeLineFormat(l, s, &f) ? f.weight : 0.0;
     }},
    {"fill", 134, 104, &ShapeSpec::fillStyle,
     [](double m) {
         Bytes d(60, 0);
         d[10] = uint8_t(m);
         return d;
     },
     [](const CVisList* l, const CVisObj* s) {
         VISFILLFORMAT f{};
         return _GetShapeFillFormat(l, s, &f) ? double(f.pattern) : 0.0;
     }},
    {"text block", 135, 104, &ShapeSpec::textStyle, [](double m) { return F64At(40, 1, m); },
     [](const CVisList* l, const CVisObj* s) {
         VISTXTBLOCKFORMAT f{};
         return _GetShapeTxtBlockFormat(l, s, &f) ? f.left : 0.0;
     }},
    {"character", 148, kTypeFontFormat, &ShapeSpec::textStyle, [](double m) { return F64At(80, 18, m / 72); },
     [](const CVisList* l, const CVisObj* s) {
         VISFONTFORMAT f{};
         int pos = 1, left = 0;
         if (!_GetShapeFontFormat(l, s, &pos, &left, &f)) return 0.0;
         EXPECT_EQ(left, 2) << "the whole text is one run";
         return double(f.size);
     }},
    {"paragraph", 149, kTypeParaFormat, &ShapeSpec::textStyle, [](double m) { return F64At(64, 14, m); },
     [](const CVisList* l, const CVisObj* s) {
         VISPARAFORMAT f{};
         int pos = 0, left = 0;
         return _GetShapeParaFormat(l, s, &pos, &left, &f) ? f.leftIndent : 0.0;
     }},
};

// Gives the object a record of the kind holding the marker.
void AddFormat(ShapeSpec& s, const FormatKind& k, double marker) {
    if (k.localList == 104) {
        s.sheetIds = {0};
        s.sheetExtra.push_back(Record(k.record, 0x40, 1, k.make(marker)));
    } else {
        s.extra.push_back(ListChunk(k.localList, 0x41, 1, {0}));
        s.extra.push_back(Record(k.record, 0x42, 2, k.make(marker)));
    }
}

// Where a shape's line, fill, text-block, character and paragraph formats
// come from: its own record, then its style and the style's parents, then
// its master shape (its own record or its styles), in that order; a style
// whose flags leave the part out answers nothing, nor do its parents; a
// loop of parent styles ends; without any record the query fails.
TEST(FormatQueries, OwnThenStylesThenMasterShape) {
    struct Case {
        const char* what;
        bool own;            // the shape's own record: 1
        int shapeStyle;      // the shape's style (0 none)
        int styleRecords;    // which of the styles 1, 2, 3 hold a record (bits 1, 2, 4): markers 2, 3, 5
        uint32_t parent1, parent2;  // the parents of styles 1 and 2
        bool style1Defines;
        bool masterOwn;      // the master shape's own record: 4
        int masterStyle;     // the master shape's style
        double expected;
    };
    const uint32_t none = 0xFFFFFFFF;
    const Case cases[] = {
        {"its own record first", true, 1, 1, none, none, true, true, 0, 1},
        {"then its style", false, 1, 1, none, none, true, true, 0, 2},
        {"then the style's parent", false, 1, 2, 2, none, true, true, 0, 3},
        {"a style that leaves the part out", false, 1, 3, 2, none, false, true, 0, 4},
        {"then the master shape's own", false, 0, 7, none, none, true, true, 0, 4},
        {"then the master shape's style", false, 0, 4, none, none, true, false, 3, 5},
        {"a loop of parent styles ends", false, 1, 0, 2, 1, true, true, 0, 4},
        {"nothing: the query fails", false, 0, 0, none, none, true, false, 0, 0},
    };
    for (const FormatKind& k : kFormatKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(k.name) + ": " + c.what);
            Fixture f;
            f.shape.text = u"abc";
            if (c.own) AddFormat(f.shape, k, 1);
            if (c.shapeStyle) f.shape.*k.style = uint32_t(c.shapeStyle);
            const double markers[3] = {2, 3, 5};
            const uint32_t parents[3] = {c.parent1, c.parent2, none};
            for (int i = 0; i < 3; ++i) {
                StyleSpec st;
                st.style.id = uint32_t(i + 1);
                st.style.*k.style = parents[i];
                if (c.styleRecords & (1 << i)) AddFormat(st.style, k, markers[i]);
                if (i == 0 && !c.style1Defines) st.line = st.fill = st.text = false;
                f.spec.styles.push_back(st);
            }
            MasterSpec m;
            m.name = u"M";
            ShapeSpec ms;
            ms.id = 4;
            ms.text = u"master";
            if (c.masterOwn) AddFormat(ms, k, 4);
            if (c.masterStyle) ms.*k.style = uint32_t(c.masterStyle);
            m.shapes = {ms};
            f.spec.masters = {m};
            f.shape.master = 0, f.shape.masterShape = 4;
            ASSERT_NE(f.Load()->list, nullptr);
            EXPECT_DOUBLE_EQ(k.query(f.doc->list, f.Shape()), c.expected);
        }
    }
}

// A collection chunk: its count at 20 and that many children.
ChunkSpec Collection(uint32_t type, uint32_t id, uint32_t n) {
    ChunkSpec c;
    c.type = type;
    c.id = id;
    c.level = 1;
    c.list = n;
    c.data = Bytes(28, 0);
    Patch32(c.data, 20, n);
    return c;
}

Bytes Membership(const std::u16string& text) {
    Bytes d(12, 0);
    d.push_back(0x60);
    d.push_back(uint8_t(text.size()));
    PutUtf16(d, text);
    return d;
}

TEST(CollectionQueries, LayersMembershipAndAnnotations) {
    Fixture f;
    Bytes layer0(20, 0), layer1(20, 0);
    layer1[15] = 1;
    Bytes note(80, 0);
    Bytes v;
    PutF64(v, 1.5);
    std::copy(v.begin(), v.end(), note.begin() + 1);
    Patch32(note, 18, 3);
    note[22] = 2;
    note[24] = 0x28;
    v.clear();
    PutF64(v, 25569.5);
    std::copy(v.begin(), v.end(), note.begin() + 25);
    f.page.sheetExtra = {Collection(111, 40, 2), Record(168, 0, 2, layer0), Record(168, 1, 2, layer1),
                         Collection(117, 41, 1), Record(198, 0, 2, note)};
    f.shape.sheetExtra = {Record(167, 8, 1, Membership(u"1;3"))};
    ASSERT_NE(f.Load()->list, nullptr);
    const CVisList* l = f.doc->list;
    EXPECT_EQ(_cLayers(l, f.Page()), 2u);
    VISLAYER layer{};
    ASSERT_EQ(_GetLayerByIndex(l, f.Page(), 1, &layer), 1);
    EXPECT_EQ(layer.flag, 1);
    EXPECT_EQ(_GetLayerByIndex(l, f.Page(), 2, &layer), 0);
    char buf[128];
    ASSERT_EQ(_GetLayerMembership(l, f.Shape(), buf, sizeof buf), 1);
    EXPECT_EQ(buf[0], '1');
    EXPECT_EQ(buf[2], ';');
    EXPECT_EQ(_cLayers(l, f.Shape()), 0u) << "layers belong to pages";

    EXPECT_EQ(_cAnnotations(l, f.Page()), 1u);
    VISANNOTATION a{};
    ASSERT_EQ(_GetAnnotationByIndex(l, f.Page(), 0, &a), 1);
    EXPECT_DOUBLE_EQ(a.x, 1.5);
    EXPECT_EQ(a.user, 3u);
    EXPECT_EQ(a.number, 2u);
    EXPECT_EQ(a.date.tm_year, 70);
    EXPECT_EQ(a.date.tm_hour, 8) << "25569.5 days are 08:00 UTC";
    EXPECT_EQ(_GetAnnotationByIndex(l, f.Page(), 1, &a), 0);
    EXPECT_EQ(_cAnnotations(l, f.Shape()), 0u);
    EXPECT_EQ(_cMasters(l), 0u);
    EXPECT_EQ(_GetMasterID(l, 0), kNotFound);
}

TEST(CollectionQueries, MastersByIndex) {
    Fixture f;
    for (const char16_t* name : {u"A", u"B"}) {
        MasterSpec m;
        m.name = name;
        f.spec.masters.push_back(m);
    }
    ASSERT_NE(f.Load()->list, nullptr);
    const CVisList* l = f.doc->list;
    EXPECT_EQ(_cMasters(l), 2u);
    EXPECT_EQ(_GetMasterID(l, 1), 1u);
    EXPECT_EQ(_GetMasterID(l, 2), kNotFound);
    EXPECT_NE(_GetMaster(l, 1), nullptr);
}

TEST(CollectionQueries, NoMastersCollection) {
    Node trailer;
    trailer.type = 0xC0;
    trailer.pointerList = true;
    Node document;
    document.type = 20;
    document.data = Bytes(300, 0);
    trailer.children = {document};
    LoadedDocument d(BuildStream(trailer));
    ASSERT_NE(d.list, nullptr);
    EXPECT_EQ(_cMasters(d.list), kNotFound);
    EXPECT_EQ(_GetMasterID(d.list, 0), kNotFound);
    EXPECT_EQ(_GetMaster(d.list, 0), nullptr);
    EXPECT_EQ(_GetVisioColor(d.list, 0), kNotFound);
    uint8_t name[128];
    EXPECT_EQ(GetVisioFontName(d.list, 0, name), 0u);
}

}  // namespace
}  // namespace plancraft
