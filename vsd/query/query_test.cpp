// The query API on documents built in code.
#include "vsd/query/query.h"

#include <gtest/gtest.h>

#include <cstring>

#include "vsd/query/value_format.h"
#include "vsd/testing/loaded_document.h"
#include "vsd/tree/type_table.h"

namespace plancraft {
namespace {

using namespace plancraft::testing;

std::u16string Units(const uint8_t* p, uint64_t bytes) {
    std::u16string s;
    for (uint64_t i = 0; i + 1 < bytes; i += 2) s += char16_t(p[i] | p[i + 1] << 8);
    return s;
}

ShapeSpec Box(uint32_t id, double x, double y) {
    ShapeSpec s;
    s.id = id;
    s.pinX = x, s.pinY = y, s.width = 2, s.height = 1;
    s.geometry = {{{138, {0, 0}}, {139, {2, 0}}, {139, {2, 1}}, {141, {}}}};
    return s;
}

DocumentSpec TwoPages() {
    DocumentSpec d;
    PageSpec fg;
    fg.name = u"Front";
    fg.width = 11, fg.height = 8.5;
    fg.backgroundPage = 1;
    ShapeSpec a = Box(1, 1, 2);
    a.text = u"Hello";
    a.name = u"Alpha";
    ShapeSpec g;
    g.id = 2;
    g.type = 71;
    g.members = {Box(3, 0.5, 0.5), Box(4, 1, 1)};
    fg.shapes = {a, g};
    PageSpec bg;
    bg.name = u"Back";
    bg.background = true;
    d.pages = {fg, bg};
    d.headerFooter = std::vector<std::u16string>{u"hl", u"hc", u"hr", u"fl", u"footer centre", u"fr"};
    d.headerFooterFont = true;
    d.created = 25569.5;
    return d;
}

TEST(PageQueries, CountsIdsSizesAndBackgrounds) {
    LoadedDocument doc(TwoPages());
    ASSERT_NE(doc.list, nullptr);
    const CVisList* l = doc.list;
    EXPECT_EQ(_cPages(l), 2u);
    EXPECT_EQ(_cBackgroundPages(l), 1u);
    const uint32_t front = _GetPageID(l, 0), back = _GetPageID(l, 1);
    EXPECT_EQ(front, 0u);
    EXPECT_EQ(back, 1u);
    EXPECT_EQ(_GetPageID(l, 2), kNotFound);
    tagVISPAGESIZE size{};
    ASSERT_NE(_GetPage(l, front, &size), nullptr);
    EXPECT_DOUBLE_EQ(size.width, 11);
    EXPECT_DOUBLE_EQ(size.height, 8.5);
    EXPECT_EQ(_IsBackgroundPage(l, front), 0);
    EXPECT_EQ(_IsBackgroundPage(l, back), 1);
    EXPECT_EQ(_IsBackgroundPage(l, 77), 0);
    EXPECT_EQ(_GetBackgroundPageID(l, front), 1u);
    EXPECT_EQ(_GetOrderPageID(l, 0), kNotFound);
    EXPECT_EQ(_GetPageMeasurementUnits(l, front), 255) << "no page properties";
    EXPECT_EQ(_GetActivePageID(l), 0u);
}

// Empty pointers before the pages (pages deleted since) keep their places:
// each page's id is its pointer's position, each listed once, in order
// (the id 0 is no search for any child, which would give the first page
// twice and lose the last).
TEST(PageQueries, PagesAfterEmptyPointersKeepTheirIds) {
    for (uint32_t empty : {0u, 1u, 3u}) {
        SCOPED_TRACE(empty);
        DocumentSpec spec = TwoPages();
        spec.firstPageId = empty;
        spec.pages.push_back(spec.pages[0]);
        spec.pages.back().name = u"Third";
        LoadedDocument doc(spec);
        const CVisList* l = doc.list;
        ASSERT_NE(l, nullptr);
        // The empty pointers count as pages and as background pages alike.
        EXPECT_EQ(_cPages(l) - _cBackgroundPages(l), 2u);
        for (int32_t i = 0; i < 3; ++i) {
            const uint32_t id = _GetPageID(l, i);
            EXPECT_EQ(id, empty + uint32_t(i)) << "page " << i;
            const CVisObj* page = _GetPage(l, id, nullptr);
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->id, id);
        }
        EXPECT_EQ(_GetPageID(l, 3), kNotFound);
    }
}

TEST(PageQueries, WithoutAPagesCollection) {
    Node trailer;
    trailer.type = 0xC0;
    trailer.pointerList = true;
    Node document;
    document.type = 20;
    document.data = Bytes(300, 0);
    trailer.children.push_back(document);
    LoadedDocument doc(BuildStream(trailer));
    ASSERT_NE(doc.list, nullptr);
    EXPECT_EQ(_cPages(doc.list), kNotFound);
    EXPECT_EQ(_cBackgroundPages(doc.list), kNotFound);
    EXPECT_EQ(_GetPageID(doc.list, 0), kNotFound);
    EXPECT_EQ(_GetBackgroundPageID(doc.list, 0), kNotFound);
    EXPECT_EQ(_GetPage(doc.list, 0, nullptr), nullptr);
    EXPECT_EQ(_IsBackgroundPage(doc.list, 0), 0);
    EXPECT_EQ(_GetPageMeasurementUnits(doc.list, 0), 255);
    EXPECT_EQ(_GetHeaderFooter(doc.list, 0, kPosLeft, nullptr, 0), 0u);
}

TEST(PageQueries, CountBoundAndFormats) {
    // A page pointer with format 0x0002 is a background page, 0x0003 is not;
    // an entry count past twice the data counts no pages at all.
    Node pages;
    pages.type = 39;
    pages.pointerList = true;
    for (uint16_t fmt : {uint16_t(0x00), uint16_t(0x01)}) {
        Node p;
        p.type = 21;
        p.format = fmt;
        p.compress = true;
        p.data = Bytes(16, 0);
        pages.children.push_back(p);
    }
    Node document;
    document.type = 20;
    document.data = Bytes(8, 0);
    Node trailer;
    trailer.type = 0xC0;
    trailer.pointerList = true;
    trailer.children = {document, pages};
    Bytes s = BuildStream(trailer);
    {
        LoadedDocument doc(s);
        ASSERT_NE(doc.list, nullptr);
        EXPECT_EQ(_cPages(doc.list), 2u);
        EXPECT_EQ(_cBackgroundPages(doc.list), 1u);
        Patch32(s, doc.list->pages->offset + 20, 1000);
    }
    LoadedDocument big(s);
    ASSERT_NE(big.list, nullptr);
    EXPECT_EQ(_cPages(big.list), 0u) << "the count fails the size bound";
    EXPECT_EQ(_GetPageID(big.list, 1), 1u) << "the page ids are still walked";
}

TEST(PageQueries, HeaderFooterStringsAndFont) {
    LoadedDocument doc(TwoPages());
    const CVisList* l = doc.list;
    uint8_t buf[64];
    EXPECT_EQ(_GetHeaderFooter(l, 1, kPosCentre, nullptr, 0), 26u);
    EXPECT_EQ(_GetHeaderFooter(l, 1, kPosCentre, buf, sizeof buf), 26u);
    EXPECT_EQ(Units(buf, 26), u"footer centre");
    EXPECT_EQ(_GetHeaderFooter(l, 0, kPosRight, buf, sizeof buf), 4u);
    EXPECT_EQ(Units(buf, 4), u"hr");
    std::memset(buf, 0x55, sizeof buf);
    EXPECT_EQ(_GetHeaderFooter(l, 1, kPosCentre, buf, 2), 26u) << "the full length";
    EXPECT_EQ(buf[0] | buf[1], 0) << "and an empty string";
    std::memset(buf, 0x55, sizeof buf);
    EXPECT_EQ(_GetHeaderFooter(l, 2, kPosLeft, buf, 8), 0u);
    EXPECT_EQ(buf[7], 0) << "zeroed all the same";
    VISHEADERFOOTER hf{};
    ASSERT_EQ(_GetHeaderFooterFont(l, &hf), 1);
    EXPECT_DOUBLE_EQ(hf.headerMargin, 0.25);
    EXPECT_DOUBLE_EQ(hf.footerMargin, 0.5);
    EXPECT_EQ(hf.font.height, -16);
    EXPECT_EQ(hf.font.weight, 700);
    EXPECT_EQ(hf.font.faceName[0], 'A');
    EXPECT_EQ(hf.colour, 0x00FF0000u);
}

TEST(ObjectQueries, NamesDatesAndInfo) {
    LoadedDocument doc(TwoPages());
    const CVisList* l = doc.list;
    CVisObj* page = _GetPage(l, 0, nullptr);
    uint8_t buf[64];
    EXPECT_EQ(_GetObjectName(l, page, nullptr, 0), 10u);
    EXPECT_EQ(_GetObjectName(l, page, buf, sizeof buf), 10u);
    EXPECT_EQ(Units(buf, 10), u"Front");
    CVisObj* alpha = _GetShape(l, page, _GetShapeID(l, page, 0));
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(_GetObjectName(l, alpha, buf, sizeof buf), 10u);
    EXPECT_EQ(Units(buf, 10), u"Alpha");
    CVisObj* group = _GetShape(l, page, _GetShapeID(l, page, 1));
    EXPECT_EQ(_GetObjectName(l, group, buf, sizeof buf), 0u) << "u32 at 10 is 0xFFFFFFFF";
    VISUNIT when{};
    EXPECT_EQ(_GetVisDocDateTime(l, 0, &when), 1);
    EXPECT_DOUBLE_EQ(when.value, 25569.5);
    EXPECT_EQ(_GetVisDocDateTime(l, 5, &when), 0);
    EXPECT_EQ(_GetVisDocDateTime(l, 4, nullptr), 1);
    VISOBJ_INFO info{};
    VISOBJ vo{};
    EXPECT_EQ(_GetObjInfo(l, alpha, &vo, &info), 1);
    EXPECT_EQ(info.type, 72u);
    EXPECT_EQ(info.parent, page);
    EXPECT_STREQ(info.typeName, "Shape");
    EXPECT_EQ(_SetObjParam(alpha, 42), 1);
    EXPECT_EQ(_GetObjParam(alpha), 42);
    EXPECT_EQ(_GetObjParam(nullptr), 0);
    uint32_t n = 0;
    EXPECT_NE(_GetObjDump(l, alpha, &n), nullptr);
    EXPECT_GT(n, 19u);
    EXPECT_EQ(_GetObject(l, 0, nullptr)->kind, uint32_t(kKind6Root));
    EXPECT_EQ(_GetObject(l, _cEntriesInList(l), nullptr), nullptr);
    uint16_t lang = 0;
    EXPECT_EQ(_GetDocLangID(l, &lang), 0);
}

// Shape order lists of one, two and many entries as drawings store them: the
// list's length leaves out its last 8 bytes, so a one-entry list's lower
// bound and entry lie past its 28 bytes of object data. Each position
// resolves to its own shape; no failed lookup stands for "any shape".
TEST(ShapeQueries, OrderListsOfOneTwoAndManyEntries) {
    for (size_t n : {size_t(1), size_t(2), size_t(9)}) {
        SCOPED_TRACE(n);
        DocumentSpec spec;
        PageSpec p;
        p.name = u"P";
        // Ids out of order, so that a lookup of the first shape by type
        // cannot pass for the right one.
        for (size_t i = 0; i < n; ++i) p.shapes.push_back(Box(uint32_t(40 - 3 * i), 1, 1));
        spec.pages = {p};
        LoadedDocument doc(spec);
        const CVisList* l = doc.list;
        CVisObj* page = _GetPage(l, 0, nullptr);
        ASSERT_NE(page, nullptr);
        const CVisObj* order = GetShapeOrderObject(l, page);
        ASSERT_NE(order, nullptr);
        EXPECT_EQ(order->ObjData().size(), 24 + 4 * n) << "the stored length";
        EXPECT_EQ(order->ListData().size(), 32 + 4 * n);
        ASSERT_EQ(_cShapes(l, page), uint32_t(n));
        for (size_t i = 0; i < n; ++i) {
            const uint32_t id = _GetShapeID(l, page, int32_t(i));
            EXPECT_EQ(id, 40 - 3 * i) << "position " << i;
            CVisObj* shape = _GetShape(l, page, id);
            ASSERT_NE(shape, nullptr);
            EXPECT_EQ(shape->id, id);
        }
        EXPECT_EQ(_GetShapeID(l, page, int32_t(n)), kNotFound);
        EXPECT_EQ(_GetShape(l, page, kNotFound), nullptr) << "the failed lookup names no shape";
        EXPECT_EQ(_GetShape(l, page, 0xFFFF), nullptr);
        EXPECT_EQ(GetVisioObject(l, page, kTypeShape, 0x10000 + 40), nullptr) << "ids are 16 bits wide";
    }
}

// Shape ids past 16 bits (a page whose shapes were added and deleted many
// times over) name their own shapes, also where their low 16 bits are those
// of another shape's id.
TEST(ShapeQueries, IdsPastSixteenBitsNameTheirOwnShapes) {
    DocumentSpec spec;
    PageSpec p;
    p.name = u"P";
    const std::vector<uint32_t> ids{1, 0x10001, 0x2FFFF, 0x12345678, 5};
    for (uint32_t id : ids) p.shapes.push_back(Box(id, 1, 1));
    spec.pages = {p};
    LoadedDocument doc(spec);
    const CVisList* l = doc.list;
    CVisObj* page = _GetPage(l, 0, nullptr);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(_cShapes(l, page), uint32_t(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(ids[i]);
        EXPECT_EQ(_GetShapeID(l, page, int32_t(i)), ids[i]);
        CVisObj* shape = _GetShape(l, page, ids[i]);
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->id, ids[i]);
    }
    EXPECT_EQ(_GetShape(l, page, 0x20001), nullptr) << "no shape has this id, though one has its low bits";
}

// Geometry lists of one, two and many sections as drawings store them: the
// shape's length leaves out the last 8 bytes of its list, so the ids of the
// last two sections lie past its data. Each section is found by its own id,
// with its own rows.
TEST(ShapeQueries, GeometryListsOfOneTwoAndManySections) {
    for (size_t n : {size_t(1), size_t(2), size_t(5)}) {
        SCOPED_TRACE(n);
        ShapeSpec s = Box(7, 2, 2);
        s.geometry.clear();
        for (size_t k = 0; k < n; ++k) {
            std::vector<RowSpec> rows = {{138, {0, double(k)}}};
            for (size_t r = 0; r <= k; ++r) rows.push_back({139, {double(r + 1), double(k)}});
            s.geometry.push_back(rows);
        }
        DocumentSpec spec;
        PageSpec p;
        p.name = u"P";
        p.shapes = {s};
        spec.pages = {p};
        LoadedDocument doc(spec);
        const CVisList* l = doc.list;
        CVisObj* shape = _GetShape(l, _GetPage(l, 0, nullptr), 7);
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->ObjData().size(), 68 + 4 * n) << "the stored length";
        EXPECT_EQ(shape->ListData().size(), 76 + 4 * n);
        ASSERT_EQ(_cShapeGeometryObjs(l, shape), uint32_t(n));
        for (size_t k = 0; k < n; ++k) {
            VISGEOMETRY geo;
            ASSERT_EQ(_GetShapeGeometry(l, shape, int32_t(k), &geo), 1) << "section " << k;
            ASSERT_EQ(geo.count, int32_t(k + 2));
            EXPECT_DOUBLE_EQ(geo.rows[0].value[1], double(k)) << "section " << k << " has its own rows";
            EXPECT_DOUBLE_EQ(geo.rows[k + 1].value[0], double(k + 1));
        }
        VISGEOMETRY geo;
        EXPECT_EQ(_GetShapeGeometry(l, shape, int32_t(n), &geo), 0);
    }
}

TEST(ShapeQueries, ListsTransformsGeometryAndText) {
    LoadedDocument doc(TwoPages());
    const CVisList* l = doc.list;
    CVisObj* page = _GetPage(l, 0, nullptr);
    EXPECT_EQ(_cShapes(l, page), 2u);
    EXPECT_EQ(_cShapes(l, nullptr), kNotFound);
    EXPECT_EQ(_GetShapeID(l, page, 0), 1u);
    EXPECT_EQ(_GetShapeID(l, page, 2), kNotFound);
    CVisObj* alpha = _GetShape(l, page, 1);
    CVisObj* group = _GetShape(l, page, 2);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->type, 71u) << "lookups by id ignore the type";
    EXPECT_EQ(_cShapes(l, group), 2u);
    // A group's members are shapes of the page, as drawings store them.
    CVisObj* member = _GetShape(l, page, _GetShapeID(l, group, 1));
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->id, 4u);
    EXPECT_EQ(_GetShape(l, group, 4), nullptr);

    uint32_t n = 0;
    const uint8_t* record = _GetShapeTransform(l, alpha, &n);
    DataView xf(record, n);
    ASSERT_TRUE(xf.has(0, 65));
    EXPECT_DOUBLE_EQ(*xf.f64(1), 1.0);
    EXPECT_EQ(_cShapeGeometryObjs(l, alpha), 1u);
    VISGEOMETRY geo;
    ASSERT_EQ(_GetShapeGeometry(l, alpha, 0, &geo), 1);
    ASSERT_EQ(geo.count, 4);
    EXPECT_EQ(geo.rows[1].type, 139u);
    EXPECT_DOUBLE_EQ(geo.rows[1].value[0], 2.0);
    EXPECT_EQ(geo.rows[3].type, 141u) << "a row of another type keeps only its type";
    EXPECT_DOUBLE_EQ(geo.rows[3].value[0], 0.0);
    EXPECT_EQ(_GetShapeGeometry(l, alpha, 1, &geo), 0);

    uint8_t buf[64];
    uint32_t flags = 0;
    EXPECT_EQ(_GetShapeText2(l, alpha, &flags, 0, buf, sizeof buf), 10u);
    EXPECT_EQ(Units(buf, 10), u"Hello");
    EXPECT_EQ(flags & kTextOwn, kTextOwn);
    flags = kTextFlagsOnly;
    EXPECT_EQ(_GetShapeText2(l, alpha, &flags, 0, buf, sizeof buf), 0u);
    EXPECT_EQ(flags & kTextOwn, kTextOwn);
    EXPECT_EQ(GetShapeTextLength(l, alpha), 5u);
    EXPECT_EQ(_GetShapeText2(l, group, &flags, 1, buf, sizeof buf), 0u);
    EXPECT_EQ(_GetShapeMaster(l, alpha), nullptr);
}

TEST(ShapeQueries, MasterTextAndNames) {
    DocumentSpec d;
    MasterSpec m;
    m.name = u"M";
    ShapeSpec ms;
    ms.id = 5;
    ms.text = u"from master";
    m.shapes = {ms};
    d.masters = {m};
    PageSpec p;
    p.name = u"P";
    ShapeSpec s;
    s.id = 12;
    s.master = 0;
    s.masterShape = 5;
    p.shapes = {s};
    d.pages = {p};
    LoadedDocument doc(d);
    ASSERT_NE(doc.list, nullptr);
    const CVisList* l = doc.list;
    CVisObj* shape = _GetShape(l, _GetPage(l, 0, nullptr), 12);
    ASSERT_NE(shape, nullptr);
    uint32_t flags = 0;
    uint8_t buf[64];
    EXPECT_EQ(_GetShapeText2(l, shape, &flags, 1, buf, sizeof buf), 22u);
    EXPECT_EQ(flags, kTextOwn | kTextFromMaster);
    flags = 0;
    EXPECT_EQ(_GetShapeText2(l, shape, &flags, 0, buf, sizeof buf), 0u);
    CVisObj* master = _GetShapeMaster(l, shape);
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(_GetObjectName(l, master, buf, sizeof buf), 2u);
    EXPECT_EQ(GetShapeFromMaster(l, shape)->id, 5u);
    EXPECT_NE(_GetShapeText(l, shape, 1, nullptr), nullptr);
    EXPECT_EQ(_GetShapeText(l, shape, 0, nullptr), nullptr);
}

TEST(ValueFormat, UnitsDatesAndRounding) {
    char buf[64];
    visUnit2Str({69, 2.0}, 7, buf, sizeof buf);
    EXPECT_STREQ(buf, "5.08 cm.");
    visUnit2Str({69, 2.0}, 6, buf, sizeof buf);
    EXPECT_STREQ(buf, "5.08");
    visUnit2Str({66, 1.0}, 5, buf, sizeof buf);
    EXPECT_STREQ(buf, "0.1 ft.");
    visUnit2Str({66, 1.0}, 12, buf, sizeof buf);
    EXPECT_STREQ(buf, "0 ft.");
    visUnit2Str({64, 1.5}, 1, buf, sizeof buf);
    EXPECT_STREQ(buf, "1.5000 in.");
    visUnit2Str({69, 2.0}, 7, buf, 7);
    EXPECT_STREQ(buf, "5.08 c");
    EXPECT_STREQ(visPageSizeType2Str(8), "unknown page size type");
    EXPECT_EQ(double2long(2.5), 3);
    EXPECT_EQ(double2long(-2.5), -3);
    EXPECT_EQ(double2long(-0.4), 0);
    EXPECT_EQ(double2long(1e300), INT32_MAX);
    EXPECT_EQ(double2long(0.0 / 0.0), 0);
    EXPECT_DOUBLE_EQ(Unit2Inch(77), 1.0);
    EXPECT_STREQ(Unit2Name(77), "");
    EXPECT_EQ(visDateToTime(25569.5), 8 * 3600) << "the constant is 4 hours more than 25569 days";
    EXPECT_EQ(visColor2ColorRef({{0, 1, 2, 3}}), 0x030201u);
}

}  // namespace
}  // namespace plancraft
