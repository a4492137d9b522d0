// Every page starts from the default graphics and text state and with its own
// resources: a page drawn after another that changed colours, line width,
// CTM, text parameters or resources yields the same objects as when it is
// the only page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "pdf/testing/pdf_builder.h"
#include "pdf/testing/reader_session.h"

namespace {

using pdftest::PdfBuilder;
using pdftest::ReaderSession;

constexpr const char* kFont = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";

std::string Points(const _GFTPptsList* p) {
    std::string s;
    if (p == nullptr) return s;
    // Appended piece by piece: GCC 12 at -O3 warns falsely on " " + std::string.
    for (uint32_t i = 0; i < p->nCount; ++i) {
        s += ' ';
        s += std::to_string(p->pts[i].x);
        s += ',';
        s += std::to_string(p->pts[i].y);
    }
    return s;
}

std::string Colour(const _GFTPcolor& c) {
    char buf[16];
    snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

// One line per object with the payload fields the drawing depends on.
std::string Describe(const _GFTPobject* o) {
    const auto& u = o->u;
    switch (o->objectID) {
    case matrixAttObjID: {
        char buf[160];
        const auto& m = u.matrix.m;
        snprintf(buf, sizeof buf, "matrix %g %g %g %g %g %g", m[0][0], m[0][1], m[1][0], m[1][1], m[2][0], m[2][1]);
        return buf;
    }
    case filledAreaAttObjID:
        return "fill " + Colour(u.fillAtt.fillColor) + " edge " + Colour(u.fillAtt.edgeColor) + " " +
               std::to_string(u.fillAtt.nEdgeWidth) + " " + std::to_string(u.fillAtt.bEdge);
    case polylineAttObjID:
        return "line " + std::to_string(u.lineAtt.nStyle) + " " + std::to_string(u.lineAtt.nWidth) + " " +
               Colour(u.lineAtt.color);
    case polylineObjID:
        return "polyline" + Points(u.polyline.pPoints);
    case polygonObjID:
        return "polygon" + Points(u.polygon.pPoints);
    case textAttObjID:
        return "textAtt " + Colour(u.textAtt.color) + " " + std::to_string(u.textAtt.nHeight);
    case textObjID:
        return "text " + std::to_string(u.text.rcBox[0]) + "," + std::to_string(u.text.rcBox[1]) + " " +
               std::string(reinterpret_cast<const char*>(u.text.pText), static_cast<size_t>(u.text.llLength));
    default:
        return "object " + std::to_string(o->objectID);
    }
}

// The objects of the next page handed out, up to and including its
// next-page object.
std::vector<std::string> NextPage(ReaderSession& s) {
    std::vector<std::string> page;
    _GFTPgfifServices* t = s.host.objServices();
    while (_GFTPobject* o = getPDFobject(s.handle)) {
        page.push_back(Describe(o));
        bool end = o->objectID == nxtPageObjID;
        t->GFdestroyObject(t, o);
        if (end) break;
    }
    return page;
}

// A document whose pages have the given contents and resources (text inside
// the page's /Resources dictionary; "" leaves /Resources out).
std::string Document(const std::vector<std::pair<std::string, std::string>>& pages) {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (size_t k = 0; k < pages.size(); ++k) kids += std::to_string(3 + 2 * k) + " 0 R ";
    b.Obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) +
                 " /MediaBox [0 0 612 792] >>");
    for (size_t k = 0; k < pages.size(); ++k) {
        int page = static_cast<int>(3 + 2 * k);
        std::string res = pages[k].second.empty() ? "" : "/Resources << " + pages[k].second + " >> ";
        b.Obj(page, "<< /Type /Page /Parent 2 0 R " + res + "/Contents " + std::to_string(page + 1) + " 0 R >>");
        b.Stream(page + 1, "", pages[k].first);
    }
    b.ClassicXref("/Root 1 0 R");
    return b.Bytes();
}

// A page that ends with the state changed and no q/Q around it.
const std::string kChangingPage =
    "2 0 0 3 50 60 cm 1 0 0 rg 0 0 1 RG 7 w [3 2] 0 d "
    "BT /F1 9 Tf 3 Tr 4 Tc 5 Tw 50 Tz 12 TL 6 Ts 100 100 Td (a) Tj ET "
    "0 0 m 10 0 l S 0.9 0.9 0.2 rg 1 0 0 1 5 5 cm";
// A page that draws without setting any of it.
const std::string kPlainPage =
    "0 0 m 100 0 l S 10 10 50 50 re f BT /F1 20 Tf 72 700 Td (bc) Tj T* (d) Tj ET";

// The objects of the plain page as the only page of a document.
std::vector<std::string> Alone() {
    ReaderSession s(Document({{kPlainPage, kFont}}));
    EXPECT_NE(s.handle, nullptr);
    return s.handle ? NextPage(s) : std::vector<std::string>{};
}

// Drops the text attributes queued at the page's start (they carry the
// previous page's font over) after checking they hold the default colour.
std::vector<std::string> WithoutCarriedAttributes(std::vector<std::string> page) {
    if (page.size() > 3 && page[3].rfind("textAtt ", 0) == 0) {
        EXPECT_EQ(page[3].substr(8, 7), "#000000") << "carried-over text attributes: " << page[3];
        page.erase(page.begin() + 3);
    }
    return page;
}

TEST(PageState, PlainPageDrawsWithDefaults) {
    std::vector<std::string> alone = Alone();
    ASSERT_FALSE(alone.empty());
    // Black stroke of width 1 point (20 units), black fill, black text.
    bool line = false, fill = false, text = false;
    for (const std::string& o : alone) {
        line = line || o == "line 1 20 #000000";
        fill = fill || o.rfind("fill #000000", 0) == 0;
        text = text || o.rfind("textAtt #000000", 0) == 0;
    }
    EXPECT_TRUE(line && fill && text) << ::testing::PrintToString(alone);
}

TEST(PageState, SequentialPagesStartFromDefaults) {
    std::vector<std::string> alone = Alone();
    ReaderSession s(Document({{kChangingPage, kFont}, {kPlainPage, kFont}}));
    ASSERT_NE(s.handle, nullptr);
    std::vector<std::string> first = NextPage(s);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(WithoutCarriedAttributes(NextPage(s)), alone);
}

TEST(PageState, PagesReachedByGotoStartFromDefaults) {
    std::vector<std::string> alone = Alone();
    ReaderSession s(Document({{kChangingPage, kFont}, {kPlainPage, kFont}, {kChangingPage, kFont}}));
    ASSERT_NE(s.handle, nullptr);
    // Page 3 changes the state, then page 2 is drawn.
    ASSERT_EQ(gotoPDFPage(s.handle, 3), 1);
    ASSERT_FALSE(NextPage(s).empty());
    ASSERT_EQ(gotoPDFPage(s.handle, 2), 1);
    std::vector<std::string> page = WithoutCarriedAttributes(NextPage(s));
    // Page 2 is not the last page here: its end holds no clip reset.
    std::vector<std::string> want = alone;
    want.erase(want.end() - 2);
    EXPECT_EQ(page, want);
}

TEST(PageState, PageWithoutResourcesDoesNotUseThePreviousPages) {
    // Page 1 names a form and a font; page 2, without /Resources anywhere,
    // uses the same names: neither is found there.
    const std::string form = "/XObject << /X1 5 0 R >> ";
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 /MediaBox [0 0 612 792] >>");
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /Resources << " + form + kFont + " >> /Contents 4 0 R >>");
    b.Stream(4, "", "/X1 Do");
    b.Stream(5, "/Type /XObject /Subtype /Form /BBox [0 0 612 792]", "0 0 m 300 300 l S");
    b.Obj(6, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>");
    b.Stream(7, "", "/X1 Do 0 0 m 100 0 l S");
    b.ClassicXref("/Root 1 0 R");
    ReaderSession s(b.Bytes());
    ASSERT_NE(s.handle, nullptr);
    std::vector<std::string> first = NextPage(s);
    int formStrokes = 0;
    for (const std::string& o : first) formStrokes += o == "polyline 0,0 300000,300000";
    ASSERT_EQ(formStrokes, 1) << ::testing::PrintToString(first);
    std::vector<std::string> second = NextPage(s);
    for (const std::string& o : second) EXPECT_NE(o, "polyline 0,0 300000,300000");
    // The page is still set up and draws its own stroke.
    ASSERT_GE(second.size(), 3u);
    EXPECT_EQ(second[1].rfind("fill #ffffff", 0), 0u);
    EXPECT_NE(std::find(second.begin(), second.end(), "polyline 0,0 100000,0"), second.end());
}

}  // namespace
