// The reader through its exported entry point, loaded by file name: documents
// built in code and wrapped in compound files, and the corpus's VSD files
// against the facts beside them.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/cellarfile/compound_file.h"
#include "platform/testing/corpus_path.h"
#include "platform/testing/scratch_dir.h"
#include "vsd/doc/vis_doc_ex.h"
#include "vsd/query/formats.h"
#include "vsd/tree/type_table.h"
#include "vsd/testing/plugin_session.h"
#include "vsd/testing/stream_builder.h"

namespace plancraft {
namespace {

using namespace plancraft::testing;
using nlohmann::json;

ShapeSpec Rect(uint32_t id, double x, double y, bool closed = true) {
    ShapeSpec s;
    s.id = id;
    s.pinX = x, s.pinY = y, s.width = 2, s.height = 1, s.locPinX = 1, s.locPinY = 0.5;
    std::vector<RowSpec> rows = {{138, {0, 0}}, {139, {2, 0}}, {139, {2, 1}}, {139, {0, 1}}};
    if (closed) rows.push_back({139, {0, 0}});
    s.geometry = {rows};
    return s;
}

DocumentSpec OnePage(std::vector<ShapeSpec> shapes, double w = 8.5, double h = 11) {
    DocumentSpec d;
    PageSpec p;
    p.name = u"P";
    p.width = w, p.height = h;
    p.shapes = std::move(shapes);
    d.pages = {p};
    return d;
}

TEST(VsdPlugin, OnePageIsBuiltAtStartAndEnds) {
    PluginSession s;
    ASSERT_TRUE(s.OpenStream(BuildDocument(OnePage({Rect(1, 2, 3)}))));
    EXPECT_EQ(s.handle->nSignature, 4556u);
    EXPECT_EQ(s.profile.nPages, 1);
    EXPECT_EQ(s.profile.nFormatID, 50u);
    auto objs = s.Drain();
    ASSERT_GE(objs.size(), 4u);
    EXPECT_EQ(objs[0].id, filledAreaAttObjID) << "the white page rectangle's fill first";
    EXPECT_EQ(objs[1].id, rectangleObjID);
    EXPECT_EQ(objs.back().id, theEndObjID);
    const auto ids = PluginSession::Ids(objs);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), polygonObjID), 1) << "the closed rectangle is one polygon";
    // Another call gives a new end object.
    _GFTPobject* again = s.handle->fpGetObject(s.handle);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->objectID, theEndObjID);
    s.host.objServices()->GFdestroyObject(s.host.objServices(), again);
    // Pages out of range append an end object and return 1.
    EXPECT_EQ(s.handle->fpGotoPage(s.handle, 0), 1);
    EXPECT_EQ(s.handle->fpGotoPage(s.handle, 2), 1);
    auto tail = s.Drain();
    ASSERT_FALSE(tail.empty());
    EXPECT_EQ(tail.front().id, theEndObjID);
}

// The start record carries page 1's orientation when the start returns,
// also for a document of several pages, whose page 1 the first getObject
// builds: the host starts its first output page from it.
TEST(VsdPlugin, LandscapeFirstPageOrientsTheStartRecord) {
    DocumentSpec d = OnePage({Rect(1, 2, 3)}, 11.69, 8.27);
    d.pages.push_back(d.pages[0]);
    d.pages[1].name = u"Q";
    PluginSession s;
    ASSERT_TRUE(s.OpenStream(BuildDocument(d)));
    EXPECT_EQ(s.profile.nPages, 2);
    EXPECT_DOUBLE_EQ(s.profile.dPageWidth, 11.0);
    EXPECT_DOUBLE_EQ(s.profile.dPageHeight, 8.5);
    EXPECT_EQ(s.profile.rcPage[2], 11000);
    EXPECT_EQ(s.profile.rcPage[3], 8500);
}

TEST(VsdPlugin, GeometryRowsBecomePolygonsPolylinesAndArcs) {
    ShapeSpec open = Rect(1, 2, 3, false);
    ShapeSpec arc;
    arc.id = 2;
    arc.geometry = {{{138, {0, 0}}, {140, {1, 0, 0.25}}}};
    ShapeSpec ell;
    ell.id = 3;
    ell.geometry = {{{143, {0.5, 0.5, 1, 0.5, 0.5, 1}}}};
    ShapeSpec two;
    two.id = 4;
    // A MoveTo in the middle starts a second sub-path: two polylines, not one.
    two.geometry = {{{138, {0, 0}}, {139, {1, 0}}, {138, {0, 1}}, {139, {1, 1}}}};
    PluginSession s;
    ASSERT_TRUE(s.OpenStream(BuildDocument(OnePage({open, arc, ell, two}))));
    const auto ids = PluginSession::Ids(s.Drain());
    EXPECT_EQ(std::count(ids.begin(), ids.end(), polylineObjID), 3);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), cirArcObjID), 1);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), ellipseObjID), 1);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), polygonObjID), 0);
}

// A geometry section's start row: a section not shown draws nothing (and
// the shape, with nothing else to draw, no box); one without fill is drawn
// open, as a polyline, however closed its points.
TEST(VsdPlugin, GeometryStartRowFlags) {
    const struct {
        const char* what;
        uint8_t flags;
        int polygons, polylines, rectangles;
    } cases[] = {
        {"filled, outlined and shown", 0x0, 1, 0, 0},
        {"without fill", 0x1, 0, 1, 0},
        {"not shown", 0x4, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShapeSpec s = Rect(1, 2, 3);
        s.geometry[0].insert(s.geometry[0].begin(), RowSpec{137, {}, Bytes{c.flags, 0, 0}});
        PluginSession p;
        ASSERT_TRUE(p.OpenStream(BuildDocument(OnePage({s}))));
        const auto ids = PluginSession::Ids(p.Drain());
        EXPECT_EQ(std::count(ids.begin(), ids.end(), polygonObjID), c.polygons);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), polylineObjID), c.polylines);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), rectangleObjID), 1 + c.rectangles) << "the page's own first";
    }
}

// A shape without geometry of its own draws its master shape's, stretched
// from the master shape's size to its own (a 2 x 1 master rectangle drawn
// for a 4 x 3 instance covers 4 x 3 inches, not 2 x 1).
TEST(VsdPlugin, MasterGeometryTakesTheInstanceSize) {
    const struct {
        const char* what;
        double width, height;
    } cases[] = {{"the master's size", 2, 1}, {"wider and taller", 4, 3}, {"mirrored by a negative width", -2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShapeSpec instance;
        instance.id = 1;
        instance.pinX = 3, instance.pinY = 4, instance.width = c.width, instance.height = c.height;
        instance.locPinX = 0, instance.locPinY = 0;
        instance.master = 0, instance.masterShape = 1;
        DocumentSpec d = OnePage({instance});
        MasterSpec m;
        m.name = u"Box";
        m.shapes = {Rect(1, 1, 0.5)};
        d.masters = {m};
        PluginSession s;
        ASSERT_TRUE(s.OpenStream(BuildDocument(d)));
        std::vector<_GFTPpoint> pts;
        for (const DrawnObject& o : s.Drain())
            if (o.id == polygonObjID) pts = o.points;
        ASSERT_EQ(pts.size(), 5u);
        const double dpi = std::min(8500 / 9.5, 11000 / 12.0);
        auto inches = [&](int32_t v) { return v / dpi - 0.5; };
        int32_t minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
        for (const _GFTPpoint& p : pts) {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
        EXPECT_NEAR(inches(minX), std::min(3.0, 3.0 + c.width), 0.01);
        EXPECT_NEAR(inches(maxX), std::max(3.0, 3.0 + c.width), 0.01);
        EXPECT_NEAR(inches(minY), 4.0, 0.01);
        EXPECT_NEAR(inches(maxY), 4.0 + c.height, 0.01);
    }
}

// Shapes and groups with nothing to draw: no geometry of their own and none
// from a master draw no box, while their text and their members are drawn as
// usual. Only geometry that fails to convert (no point list to be had)
// falls back to the bounding rectangle.
TEST(VsdPlugin, ShapesWithoutGeometryDrawNoBox) {
    ShapeSpec label;
    label.id = 1;
    label.text = u"label";
    ShapeSpec emptySections = label;
    emptySections.geometry = {{}, {}};
    ShapeSpec group;
    group.id = 2;
    group.type = 71;
    group.members = {Rect(3, 2, 3)};
    // A group with a route of its own, as connectors drawn as groups have.
    ShapeSpec routed = group;
    routed.geometry = {{{138, {0, 0}}, {139, {1, 0}}, {139, {1, 1}}, {139, {2, 1}}}};
    ShapeSpec bareInstance = label;
    bareInstance.master = 0, bareInstance.masterShape = 1;
    ShapeSpec bareMasterShape;
    bareMasterShape.id = 1;
    const struct {
        const char* what;
        ShapeSpec shape;
        bool failPoints;
        int rectangles, polygons, texts, polylines = 0;
    } cases[] = {
        {"a text label", label, false, 0, 0, 1},
        {"geometry sections without rows", emptySections, false, 0, 0, 1},
        {"a group frame around a member", group, false, 0, 1, 0},
        {"a group with its own route draws it", routed, false, 0, 1, 0, 1},
        {"an instance of a master shape without geometry", bareInstance, false, 0, 0, 1},
        {"a rectangle whose point list cannot be had", Rect(1, 2, 3), true, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentSpec d = OnePage({c.shape});
        d.masters = {MasterSpec{u"Bare", {bareMasterShape}}};
        PluginSession s;
        if (c.failPoints)
            s.host.objServices()->GFcreatePtsList = [](_GFTPgfifServices*, int32_t) -> _GFTPptsList* { return nullptr; };
        ASSERT_TRUE(s.OpenStream(BuildDocument(d)));
        const auto ids = PluginSession::Ids(s.Drain());
        // The first rectangle is the white page.
        EXPECT_EQ(std::count(ids.begin(), ids.end(), rectangleObjID), 1 + c.rectangles);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), polygonObjID), c.polygons);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), textStartObjID), c.texts);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), polylineObjID), c.polylines);
    }
}

// A group member that cannot be converted (here one without a position)
// is left out, and the members after it are drawn with their text all the
// same.
TEST(VsdPlugin, GroupMembersAfterAFailingOneAreDrawn) {
    ShapeSpec first = Rect(3, 1, 1), lost = Rect(4, 2, 2), last = Rect(5, 3, 3);
    first.text = u"first", lost.text = u"lost", last.text = u"last";
    lost.transform = false;
    ShapeSpec group;
    group.id = 2;
    group.type = 71;
    group.members = {first, lost, last};
    PluginSession s;
    ASSERT_TRUE(s.OpenStream(BuildDocument(OnePage({group}))));
    std::vector<std::u16string> texts;
    size_t polygons = 0;
    for (const DrawnObject& o : s.Drain()) {
        if (o.id == textStringObjID) texts.push_back(o.text);
        if (o.id == polygonObjID) ++polygons;
    }
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"first", u"last"}));
    EXPECT_EQ(polygons, 2u);
}

TEST(VsdPlugin, TextFramesWithControlCharacters) {
    struct Case {
        std::u16string text;
        std::vector<uint32_t> tail;  // the objects after the text start and the two attributes
        std::vector<std::u16string> runs;
    } cases[] = {
        {u"abc\ndef", {textStringObjID, textParaObjID, textStringObjID, textEndObjID}, {u"abc", u"def"}},
        {u"a\tb", {textStringObjID, tabObjID, textStringObjID, textEndObjID}, {u"a", u"b"}},
        {u"ab\r\ncd", {textStringObjID, textParaObjID, textStringObjID, textEndObjID}, {u"ab", u"cd"}},
        {u"x\vy", {textStringObjID, lineBreakObjID, textStringObjID, textEndObjID}, {u"x", u"y"}},
    };
    for (const Case& c : cases) {
        ShapeSpec s = Rect(1, 2, 3);
        s.text = c.text;
        PluginSession p;
        ASSERT_TRUE(p.OpenStream(BuildDocument(OnePage({s}))));
        auto objs = p.Drain();
        auto it = std::find_if(objs.begin(), objs.end(), [](const DrawnObject& o) { return o.id == textStartObjID; });
        ASSERT_NE(it, objs.end());
        EXPECT_EQ(PayloadAt<uint32_t>(*it, 44), 4u) << "default vertical alignment: code 4";
        ASSERT_GE(objs.end() - it, 3);
        EXPECT_EQ((it + 1)->id, textParaAttObjID);
        EXPECT_EQ((it + 2)->id, textCharAttObjID);
        std::vector<uint32_t> tail;
        std::vector<std::u16string> runs;
        for (auto k = it + 3; k != objs.end() && tail.size() < c.tail.size(); ++k) {
            tail.push_back(k->id);
            if (k->id == textStringObjID) runs.push_back(k->text);
        }
        EXPECT_EQ(tail, c.tail);
        EXPECT_EQ(runs, c.runs);
    }
}

TEST(VsdPlugin, PagesLandscapeAndNames) {
    DocumentSpec d;
    for (int i = 0; i < 3; ++i) {
        PageSpec p;
        p.name = i == 0 ? u"Übersicht" : u"Zwei";
        p.width = i == 1 ? 11 : 8.5;
        p.height = i == 1 ? 8.5 : 11;
        p.shapes = {Rect(1, 1, 1)};
        d.pages.push_back(p);
    }
    PageSpec bg;
    bg.name = u"Hintergrund";
    bg.background = true;
    d.pages.push_back(bg);
    PluginSession s;
    ASSERT_TRUE(s.OpenStream(BuildDocument(d)));
    EXPECT_EQ(s.profile.nPages, 3) << "the background page is not announced";
    uint32_t count = 0;
    char** names = nullptr;
    ASSERT_EQ(s.handle->fpGetPageNames(s.handle, &count, &names), 1);
    ASSERT_EQ(count, 3u);
    EXPECT_STREQ(names[0], "Übersicht");
    EXPECT_DOUBLE_EQ(s.profile.dPageWidth, 8.5);
    auto objs = s.Drain();
    const auto ids = PluginSession::Ids(objs);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), nxtPageObjID), 2);
    EXPECT_EQ(ids.back(), uint32_t(theEndObjID));
    EXPECT_DOUBLE_EQ(s.profile.dPageWidth, 11.0) << "a landscape page switched the record, and it stays";
    EXPECT_EQ(s.profile.rcPage[2], 11000);
}

TEST(VsdPlugin, CommentsPagesDoubleTheCountAndRefusePageNames) {
    PluginSession s(0x100);
    ASSERT_TRUE(s.OpenStream(BuildDocument(OnePage({Rect(1, 1, 1)}))));
    EXPECT_EQ(s.profile.nPages, 2);
    uint32_t count = 0;
    char** names = nullptr;
    EXPECT_EQ(s.handle->fpGetPageNames(s.handle, &count, &names), 0);
    EXPECT_EQ(s.error(), 6u);
    auto objs = s.Drain();
    auto ids = PluginSession::Ids(objs);
    ASSERT_EQ(std::count(ids.begin(), ids.end(), nxtPageObjID), 1);
    std::u16string title;
    for (const auto& o : objs)
        if (o.id == textStringObjID && o.text.rfind(u"Page ", 0) == 0) title = o.text;
    EXPECT_EQ(title, u"Page 1 Comments");
}

TEST(VsdPlugin, HeaderAndFooterFields) {
    DocumentSpec d = OnePage({Rect(1, 1, 1)});
    d.headerFooter = std::vector<std::u16string>{u"Page &p of &P", u"", u"&&p &x", u"", u"", u""};
    PluginSession s;
    ASSERT_TRUE(s.OpenStream(BuildDocument(d)));
    std::vector<std::u16string> runs;
    for (const auto& o : s.Drain())
        if (o.id == textStringObjID) runs.push_back(o.text);
    EXPECT_NE(std::find(runs.begin(), runs.end(), u"Page 1 of 1"), runs.end());
    EXPECT_NE(std::find(runs.begin(), runs.end(), u"1 &x"), runs.end())
        << "a doubled ampersand becomes one, which the page pass then reads as a code";
}

// The file, page-name, date and time fields. Opened from memory the stream
// has no file name: &f and &e are empty and their two characters go (the
// text 4 bytes shorter); opened from a file they are its name without the
// last extension and the extension with its dot.
TEST(VsdPlugin, HeaderAndFooterFileNameDateAndTimeFields) {
    DocumentSpec d = OnePage({Rect(1, 1, 1)});
    d.headerFooter = std::vector<std::u16string>{u"[&f][&e]", u"[&n]", u"[&d][&D][&t]", u"", u"", u""};
    const std::vector<uint8_t> file = WrapStream(BuildDocument(d));
    const docsuite::testing::ScratchDir dir("vsd-fields");
    const std::string path = dir / "plan.final.vsd";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile);
        PluginSession s;
        ASSERT_TRUE(fromFile ? s.OpenFile(path) : s.OpenBytes(file));
        // The page's name as the reader names the page to the host.
        uint32_t count = 0;
        char** pageNames = nullptr;
        ASSERT_EQ(s.handle->fpGetPageNames(s.handle, &count, &pageNames), 1);
        ASSERT_EQ(count, 1u);
        ASSERT_NE(pageNames[0], nullptr);
        std::u16string pageName = u"[";
        for (const char* c = pageNames[0]; *c; ++c) pageName += char16_t(uint8_t(*c));
        pageName += u"]";
        std::vector<std::u16string> runs;
        for (const auto& o : s.Drain())
            if (o.id == textStringObjID) runs.push_back(o.text);
        const std::u16string names = fromFile ? u"[plan.final][.vsd]" : u"[][]";
        EXPECT_NE(std::find(runs.begin(), runs.end(), names), runs.end());
        EXPECT_NE(std::find(runs.begin(), runs.end(), pageName), runs.end()) << "the page's name";
        bool dated = false;
        for (const std::u16string& r : runs) {
            if (r.size() < 2 || r.rfind(u"[", 0) != 0 || r.find(u"][") == std::u16string::npos) continue;
            if (r == names) continue;
            dated = r.find(u'&') == std::u16string::npos && r.find(u"[]") == std::u16string::npos;
        }
        EXPECT_TRUE(dated) << "each date and time field has a value";
    }
}

TEST(VsdPlugin, RefusalsCarryTheirErrorWords) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        uint32_t word;
    };
    StreamOptions v6;
    v6.version = 0x00060000;
    Node trailer;
    trailer.type = 0xC0;
    trailer.pointerList = true;
    Node doc;
    doc.type = 20;
    doc.data = std::vector<uint8_t>(300, 0);
    trailer.children = {doc};
    std::vector<Case> cases;
    cases.push_back({"not a compound file", std::vector<uint8_t>(600, 'x'), 4});
    cases.push_back({"version 6", WrapStream(BuildStream(trailer, v6)), 7});
    cases.push_back({"no Document object", WrapStream(BuildStream(Node{})), 4});
    cellarfile::testing::CompoundWriter other;
    other.add("Workbook", std::vector<uint8_t>(100, 1));
    cases.push_back({"no VisioDocument stream", other.bytes(), 4});
    // A page stream whose last chunk says it is longer than the stream: the
    // stream was damaged and the page would lose its shapes unseen.
    ChunkSpec cut;
    cut.type = 72;
    cut.id = 1;
    cut.data = std::vector<uint8_t>(6, 0x11);
    cut.lengthField = 5000;
    Node page;
    page.type = 21;
    page.chunks = ChunkStream{};
    page.chunks->chunks = {cut};
    Node damaged = trailer;
    damaged.children.push_back(page);
    cases.push_back({"a page stream cut by a chunk that reaches past it", WrapStream(BuildStream(damaged)), 4});
    for (const Case& c : cases) {
        PluginSession s;
        EXPECT_FALSE(s.OpenBytes(c.file)) << c.what;
        EXPECT_EQ(s.error(), c.word) << c.what;
    }
}

// Stand-ins for the host's vectoriser and its library slots.
void* g_vectorized = nullptr;
int g_vectorizedToken = 0;
void* Vectorize(_GFTPgfifServices*, void* context) {
    g_vectorized = context;
    return &g_vectorizedToken;
}
void* VectorizeFails(_GFTPgfifServices*, void* context) {
    g_vectorized = context;
    return nullptr;
}
int (*g_load)(tag_TPZAPIServices*, const char*, void**) = nullptr;
void (*g_free)(tag_TPZAPIServices*, void*) = nullptr;
int g_libraries = 0;
int CountingLoad(tag_TPZAPIServices* t, const char* name, void** handle) {
    const int r = g_load(t, name, handle);
    if (r) ++g_libraries;
    return r;
}
void CountingFree(tag_TPZAPIServices* t, void* handle) {
    --g_libraries;
    g_free(t, handle);
}

// Asked for vectorised output, the start returns what the host's vectoriser
// makes of the context; when the vectoriser refuses, the context, its OLE
// document and the OLE library are released and the start gives 0.
TEST(VsdPlugin, VectoriserTakesTheContextOrEndsIt) {
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        PluginSession s;
        _GFTPgfifServices* t = s.host.objServices();
        tag_TPZAPIServices* z = s.host.genServices();
        t->GFvectorizeAvailable = reinterpret_cast<GFslot>(&Vectorize);
        t->GFvectorize = fails ? VectorizeFails : Vectorize;
        g_load = z->fpLoadLibrary, g_free = z->fpFreeLibrary, g_libraries = 0;
        z->fpLoadLibrary = CountingLoad, z->fpFreeLibrary = CountingFree;
        g_vectorized = nullptr;
        const int64_t blocks = s.host.liveBlocks();
        s.bytes = WrapStream(BuildDocument(OnePage({Rect(1, 2, 3)})));
        s.stream = s.host.memoryStream(s.bytes.data(), s.bytes.size());
        auto start = docsuite::testing::PluginStart(s.host, "plancraft", "startSrcVSD");
        ASSERT_NE(start, nullptr);
        s.profile = s.host.makeProfile(1);
        void* handle = start(s.stream, &s.profile);
        ASSERT_NE(g_vectorized, nullptr) << "the vectoriser sees the context";
        if (fails) {
            EXPECT_EQ(handle, nullptr);
            EXPECT_EQ(g_libraries, 0) << "the OLE library is released";
            EXPECT_EQ(s.host.liveBlocks(), blocks) << "the context and the document are released";
        } else {
            EXPECT_EQ(handle, &g_vectorizedToken);
            EXPECT_EQ(g_libraries, 1);
            // The vectoriser's context is the reader's: it is shut down as the reader's.
            s.handle = static_cast<SourceHandle*>(g_vectorized);
            EXPECT_EQ(s.handle->nSignature, 4556u);
        }
        z->fpLoadLibrary = g_load, z->fpFreeLibrary = g_free;
    }
}

TEST(VsdPlugin, GroupsThatListThemselvesEnd) {
    ShapeSpec g;
    g.id = 7;
    g.type = 71;
    ShapeSpec self;
    self.id = 7;  // the group's own id: the lookup finds the group again
    g.members = {Rect(8, 0.5, 0.5), self};
    PluginSession s;
    ASSERT_TRUE(s.OpenStream(BuildDocument(OnePage({g}))));
    const auto ids = PluginSession::Ids(s.Drain());
    EXPECT_EQ(ids.back(), uint32_t(theEndObjID));
}

struct CorpusFile {
    std::string path;
    json facts;
};

std::vector<CorpusFile> CorpusFiles() {
    std::vector<CorpusFile> out;
    const std::string dir = docsuite::CorpusRoot() + "/vsd/";
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() < 5 || n.substr(n.size() - 4) != ".vsd") continue;
        std::ifstream f(dir + n + ".json");
        out.push_back({dir + n, json::parse(f, nullptr, false)});
    }
    closedir(d);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return out;
}

// The foreign objects of a drawing that hold an embedded OLE object (image
// kind 2), read from its document stream with the model.
int EmbeddedOleObjects(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    cellarfile::CompoundFile cf;
    std::vector<uint8_t> stream;
    if (cf.parse(std::move(bytes)) != cellarfile::CompoundStatus::Ok) return 0;
    const int64_t e = cf.findRootStream("VisioDocument");
    if (e < 0 || !cf.readStream(uint32_t(e), &stream)) return 0;
    CVisDocEx doc;
    if (!doc.Load(stream.data(), uint32_t(stream.size()))) return 0;
    int n = 0;
    for (uint32_t i = 0; i < doc.cObjects(); ++i) {
        const CVisObj* o = doc.GetObject(i, nullptr);
        VISIMAGEINFO info{};
        if (o && o->type == kTypeForeign && _GetShapeImageInfo(doc.list(), o, &info) && info.kind == 2) ++n;
    }
    return n;
}

TEST(VsdPlugin, CorpusFilesAgainstTheirFacts) {
    auto files = CorpusFiles();
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    for (const auto& f : files) {
        SCOPED_TRACE(f.path);
        PluginSession s;
        const bool opened = s.OpenFile(f.path);
        if (f.facts.contains("ole_error")) {
            EXPECT_FALSE(opened);
            EXPECT_EQ(s.error(), 4u);
            continue;
        }
        const int version = f.facts.value("visio_version_byte_0x1a", 0);
        if (version != 11) {
            EXPECT_FALSE(opened);
            EXPECT_EQ(s.error(), 7u);
            continue;
        }
        ASSERT_TRUE(opened);
        std::vector<std::string> foreground;
        const auto& pages = f.facts["vsd2raw_pages"];
        for (const auto& p : pages) {
            const std::string name = p["draw:name"].get<std::string>();
            if (name != "VHintergrund") foreground.push_back(name);
        }
        EXPECT_EQ(s.profile.nPages, int32_t(foreground.size()));
        uint32_t count = 0;
        char** names = nullptr;
        ASSERT_EQ(s.handle->fpGetPageNames(s.handle, &count, &names), 1);
        ASSERT_EQ(count, foreground.size());
        for (uint32_t i = 0; i < count; ++i) EXPECT_STREQ(names[i], foreground[i].c_str());
        if (foreground.size() == 1) {
            const double w = std::atof(pages[0]["svg:width"].get<std::string>().c_str());
            const double h = std::atof(pages[0]["svg:height"].get<std::string>().c_str());
            EXPECT_EQ(s.profile.dPageWidth > s.profile.dPageHeight, w > h);
        }
        const auto ids = PluginSession::Ids(s.Drain());
        EXPECT_EQ(ids.back(), uint32_t(theEndObjID));
        // vsd2raw draws embedded OLE objects as graphic objects too, where
        // the reader draws their outlines: each may account for one.
        const int textures = int(std::count(ids.begin(), ids.end(), textureObjID));
        const int graphics = f.facts["vsd2raw_calls"].value("drawGraphicObject", 0);
        const int ole = EmbeddedOleObjects(f.path);
        EXPECT_LE(textures, graphics);
        EXPECT_GE(textures + ole, graphics) << ole << " embedded OLE objects";
    }
}

}  // namespace
}  // namespace plancraft

namespace plancraft {
namespace {

// A summary-information property set with a code page (and a locale).
std::vector<uint8_t> SummaryInformation(uint16_t codePage, uint32_t locale) {
    std::vector<uint8_t> b(48, 0);
    b[0] = 0xFE, b[1] = 0xFF;
    b[24] = 1;  // one section
    Patch32(b, 44, 48);
    Bytes section;
    Put32(section, 0);  // size, patched below
    Put32(section, 2);
    Put32(section, 1);
    Put32(section, 24);
    Put32(section, 0x80000000u);
    Put32(section, 32);
    Put32(section, 2);  // VT_I2
    Put16(section, codePage);
    Put16(section, 0);
    Put32(section, 19);  // VT_UI4
    Put32(section, locale);
    Patch32(section, 0, uint32_t(section.size()));
    b.insert(b.end(), section.begin(), section.end());
    return b;
}

TEST(VsdPlugin, CharacterSetFromTheSummaryInformation) {
    struct Case {
        uint16_t codePage;
        uint32_t charset;
    } cases[] = {{1252, 7}, {65001, 53}, {1251, 6}, {437, 25}};
    for (const Case& c : cases) {
        cellarfile::testing::CompoundWriter w;
        w.add("VisioDocument", BuildDocument(OnePage({Rect(1, 1, 1)})));
        w.add("\005SummaryInformation", SummaryInformation(c.codePage, 0x407));
        PluginSession s;
        ASSERT_TRUE(s.OpenBytes(w.bytes())) << c.codePage;
        EXPECT_EQ(s.profile.nCharSet, c.charset) << c.codePage;
    }
    PluginSession none;
    ASSERT_TRUE(none.OpenStream(BuildDocument(OnePage({Rect(1, 1, 1)}))));
    EXPECT_EQ(none.profile.nCharSet, 0u) << "no summary information: the default";
}

}  // namespace
}  // namespace plancraft

namespace plancraft {
namespace {

ChunkSpec Chunk(uint32_t type, uint32_t id, uint16_t level, Bytes data, uint32_t list = 0) {
    ChunkSpec c;
    c.type = type;
    c.id = id;
    c.level = level;
    c.data = std::move(data);
    c.list = list;
    return c;
}

// A page with layers whose flags are given, and one shape per membership text.
std::vector<uint8_t> LayeredPage(const std::vector<uint8_t>& flags, const std::vector<std::u16string>& memberships) {
    DocumentSpec d = OnePage({});
    Bytes coll(28, 0);
    Patch32(coll, 20, uint32_t(flags.size()));
    d.pages[0].sheetExtra.push_back(Chunk(111, 40, 1, coll, uint32_t(flags.size())));
    for (size_t i = 0; i < flags.size(); ++i) {
        Bytes layer(20, 0);
        layer[15] = flags[i];
        d.pages[0].sheetExtra.push_back(Chunk(168, uint32_t(i), 2, layer));
    }
    uint32_t id = 1;
    for (const auto& m : memberships) {
        ShapeSpec s = Rect(id++, 1, 1);
        Bytes t(12, 0);
        t.push_back(0x60);
        t.push_back(uint8_t(m.size() ? m.size() : 1));
        PutUtf16(t, m);
        s.sheetExtra = {Chunk(167, 9, 1, t)};
        d.pages[0].shapes.push_back(s);
    }
    return BuildDocument(d);
}

size_t Polygons(PluginSession& s) {
    const auto ids = PluginSession::Ids(s.Drain());
    return size_t(std::count(ids.begin(), ids.end(), polygonObjID));
}

TEST(VsdPlugin, LayerMembershipFiltersShapes) {
    // Layers 0 to 3, of which only layer 3 is visible.
    const std::vector<uint8_t> flags = {0, 0, 0, 1};
    struct Case {
        std::u16string membership;
        size_t drawn;
    } cases[] = {{u"1;3", 1}, {u"1", 0}, {u"", 0}, {u"x;3", 1}, {u"7", 0}};
    for (const Case& c : cases) {
        PluginSession s;
        ASSERT_TRUE(s.OpenStream(LayeredPage(flags, {c.membership})));
        EXPECT_EQ(Polygons(s), c.drawn) << std::string(c.membership.begin(), c.membership.end());
        PluginSession all(0x10);
        ASSERT_TRUE(all.OpenStream(LayeredPage(flags, {c.membership})));
        EXPECT_EQ(Polygons(all), 1u) << "no layer filtering";
    }
}

TEST(VsdPlugin, LargePagesAreDrawnAndShadowsComeFirst) {
    std::vector<ShapeSpec> shapes;
    for (uint32_t i = 0; i < 2100; ++i) shapes.push_back(Rect(i + 1, 1, 1));
    PluginSession s;
    ASSERT_TRUE(s.OpenStream(BuildDocument(OnePage(shapes))));
    EXPECT_EQ(Polygons(s), 2100u) << "a page of 2,000 shapes or more is drawn all the same";

    ShapeSpec shadowed = Rect(1, 2, 2);
    Bytes fill(60, 0);
    fill[1] = 0xFF;
    fill[10] = 1;   // solid
    fill[22] = 0;   // shadow kind 0
    Bytes v;
    PutF64(v, 0.1);
    std::copy(v.begin(), v.end(), fill.begin() + 24);
    v.clear();
    PutF64(v, 1.0);
    std::copy(v.begin(), v.end(), fill.begin() + 50);  // scale 1
    shadowed.sheetIds = {0};
    shadowed.sheetExtra = {Chunk(134, 9, 1, fill)};
    PluginSession p;
    ASSERT_TRUE(p.OpenStream(BuildDocument(OnePage({shadowed}))));
    const auto ids = PluginSession::Ids(p.Drain());
    // The page rectangle, then the shadow: matrix, shadow fill, copy, identity.
    ASSERT_GE(ids.size(), 9u);
    EXPECT_EQ(ids[2], uint32_t(matrixAttObjID));
    EXPECT_EQ(ids[3], uint32_t(filledAreaAttObjID));
    EXPECT_EQ(ids[4], uint32_t(polygonObjID));
    EXPECT_EQ(ids[5], uint32_t(matrixAttObjID));
    EXPECT_EQ(ids[6], uint32_t(polylineAttObjID));
}

}  // namespace
}  // namespace plancraft
