// Hostile content: each case is bounded and the page still ends normally.
#include <gtest/gtest.h>

#include "pdf/content/content_fixture.h"

using namespace contenttest;

namespace {

int Polylines(const std::vector<Recorded>& objs) {
    int n = 0;
    for (auto& o : objs) n += o.id == polylineObjID;
    return n;
}

Page FormPage(const std::string& formContent, const std::string& pageContent) {
    Page p;
    p.resources = "<< /XObject << /Fm0 20 0 R /Fm1 21 0 R >> >>";
    p.streamObjects = {
        {20, {"/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Fm0 20 0 R /Fm1 21 0 R >> >>",
              formContent}},
        {21, {"/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Fm0 20 0 R >> >>",
              "/Fm0 Do 0 0 m 2 2 l S"}}};
    p.content = pageContent;
    return p;
}

TEST(HostileContent, FormDrawingItselfIsRefused) {
    auto objs = ContentOf(FormPage("/Fm0 Do 0 0 m 1 1 l S", "/Fm0 Do 5 5 m 6 6 l S"));
    ASSERT_FALSE(objs.empty());
    EXPECT_EQ(Polylines(objs), 2);
}

TEST(HostileContent, FormCycleThroughAnotherIsRefused) {
    auto objs = ContentOf(FormPage("/Fm1 Do 0 0 m 1 1 l S", "/Fm0 Do"));
    ASSERT_FALSE(objs.empty());
    EXPECT_EQ(Polylines(objs), 2);  // Fm1 draws once inside Fm0, its Fm0 is refused
}

TEST(HostileContent, FormWithOwnResourcesAndMatrix) {
    Page p;
    p.resources = "<< /XObject << /Fm0 20 0 R >> >>";
    p.objects = {{22, "<< /LW 4 >>"}};
    p.streamObjects = {{20, {"/Subtype /Form /Matrix [1 0 0 1 10 20] /Resources << /ExtGState << /G 22 0 R >> >>",
                             "/G gs 0 0 m 100 0 l S"}}};
    p.content = "/Fm0 Do /G gs 0 0 m 100 0 l S";
    auto objs = ContentOf(p);
    ASSERT_EQ(Ids(objs), (std::vector<uint32_t>{matrixAttObjID, polylineAttObjID, polylineObjID, matrixAttObjID,
                                                polylineAttObjID, polylineObjID}));
    EXPECT_DOUBLE_EQ(objs[0].m.m[2][0], 10 * 20.0);
    EXPECT_EQ(objs[1].line.nWidth, 100u);  // the form's /G
    EXPECT_EQ(objs[4].line.nWidth, 20u);   // the page has no /G: gs is skipped
}

TEST(HostileContent, DeepSaveNestingIsBounded) {
    std::string c;
    for (int i = 0; i < 30000; ++i) c += "q ";
    c += "0 0 m 1 1 l S ";
    for (int i = 0; i < 30000; ++i) c += "Q ";
    c += "0 0 m 2 2 l S";
    auto objs = ContentOf(c);
    ASSERT_FALSE(objs.empty());
    EXPECT_EQ(Polylines(objs), 2);
}

TEST(HostileContent, TooManyOperandsSkipOnlyThatOperation) {
    auto objs = ContentOf("1 2 3 4 5 6 7 8 9 10 11 12 13 14 scn 0 0 m 1 1 l S");
    EXPECT_EQ(Polylines(objs), 1);
}

TEST(HostileContent, NumbersBeyondThirtyTwoBitsSaturate) {
    auto objs = ContentOf("0 0 m 1e30 -99999999999 l S");
    ASSERT_EQ(Polylines(objs), 1);
    EXPECT_EQ(objs[1].pts[1].x, INT32_MAX);
    EXPECT_EQ(objs[1].pts[1].y, INT32_MIN);
}

TEST(HostileContent, InlineImageEndsWhereItsSizeSays) {
    // Four data bytes that look like " EI " do not end the image.
    auto objs = ContentOf("BI /W 4 /H 1 /BPC 8 /CS /G ID  EI  EI\n0 0 m 5 5 l S");
    ASSERT_EQ(Polylines(objs), 1);
    EXPECT_EQ(objs.back().pts.back().x, 5000);
    // Without a size, EI counts only between white space.
    objs = ContentOf("BI /W 4 /H 1 /F /AHx ID 00xEI00> EI\n0 0 m 6 6 l S");
    ASSERT_EQ(Polylines(objs), 1);
    EXPECT_EQ(objs.back().pts.back().x, 6000);
}

TEST(HostileContent, InlineImageWithoutEndDropsOnlyTheRest) {
    auto objs = ContentOf("0 0 m 1 1 l S BI /W 1 /H 1 /BPC 8 /CS /G ID x 0 0 m 2 2 l S");
    EXPECT_EQ(Polylines(objs), 1);
}

TEST(HostileContent, UnclosedDictionaryInAFormMovesOn) {
    Page p = FormPage("/P << /MCID 0 BDC 0 0 m 1 1 l S", "/Fm0 Do");
    auto objs = ContentOf(p);
    EXPECT_EQ(Polylines(objs), 1);
}

// A stray "<<" is scanned to the form's end: the first is passed over, a
// second drops the rest of the form, so that a form of many stays fast.
TEST(HostileContent, SecondUnclosedDictionaryInAFormDropsTheRest) {
    std::string many;
    for (int i = 0; i < 5000; ++i) many += "<< ";
    Page p = FormPage("<< 0 0 m 1 1 l S << 0 0 m 2 2 l S " + many + "0 0 m 3 3 l S", "/Fm0 Do /Fm0 Do 5 5 m 6 6 l S");
    auto objs = ContentOf(p);
    EXPECT_EQ(Polylines(objs), 3);  // the form's first, twice, and the page's own
}

TEST(HostileContent, OperationCutBetweenStreamsIsJoined) {
    Page p;
    p.streams = {"0 0 m 100", "100 l S"};
    auto objs = ContentOf(p);
    ASSERT_EQ(Polylines(objs), 1);
    EXPECT_EQ(objs[1].pts, Pts({{0, 0}, {100000, 100000}}));
}

TEST(HostileContent, CommentsRunToTheLineEnd) {
    auto objs = ContentOf("% 5 w\n0 0 m 100 0 l S");
    ASSERT_EQ(objs.size(), 2u);
    EXPECT_EQ(objs[0].line.nWidth, 20u);
    objs = ContentOf("%note 5 w\n0 0 m 100 0 l S");
    ASSERT_EQ(objs.size(), 2u);
    EXPECT_EQ(objs[0].line.nWidth, 100u);
}

// The bound on form runs holds for each page: a document whose pages draw
// many forms between them still draws the forms of its later pages.
TEST(HostileContent, FormRunsAreCountedPerPage) {
    std::string many;
    for (int i = 0; i <= 50000; ++i) many += "/Fm0 Do ";
    pdftest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /MediaBox [0 0 612 792] >>");
    const std::string res = " /Resources << /XObject << /Fm0 20 0 R /Fm1 21 0 R >> >>";
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R" + res + " >>");
    b.Obj(5, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R" + res + " >>");
    b.Stream(4, "", many + "/Fm1 Do");
    b.Stream(20, "/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "q Q");
    b.Stream(21, "/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 m 7 7 l S");
    b.ClassicXref("/Root 1 0 R");
    EXPECT_EQ(Polylines(Drain(b.Bytes())), 2);
}

// A document drawing more forms than the form cache keeps: the cache drops
// what it holds and reads again the forms drawn later, which still draw.
TEST(HostileContent, FormsBeyondTheCacheAreReadAgain) {
    const int forms = 4200;
    std::string xobjects, first;
    for (int i = 0; i < forms; ++i) {
        xobjects += "/F" + std::to_string(i) + " " + std::to_string(100 + i) + " 0 R ";
        first += "/F" + std::to_string(i) + " Do ";
    }
    pdftest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /MediaBox [0 0 612 792] >>");
    const std::string res = " /Resources << /XObject << " + xobjects + ">> >>";
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R" + res + " >>");
    b.Obj(5, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R" + res + " >>");
    b.Stream(4, "", first + "/F0 Do");
    b.Stream(6, "", "/F0 Do /F4199 Do /F17 Do");
    for (int i = 0; i < forms; ++i)
        b.Stream(100 + i, "/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 m 1 1 l S");
    b.ClassicXref("/Root 1 0 R");
    EXPECT_EQ(Polylines(Drain(b.Bytes())), forms + 1 + 3);
}

// Forms drawn again come from the cache by object number; a name means the
// object of the resources that apply, so the same name in another form's
// resources draws that form's own object.
TEST(HostileContent, FormsDrawnAgainTakeTheirOwnResources) {
    Page p;
    p.resources = "<< /XObject << /Fig1 20 0 R /Fig2 21 0 R >> >>";
    p.streamObjects = {
        {20, {"/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /M0 30 0 R >> >>",
              "/M0 Do /M0 Do"}},
        {21, {"/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /M0 31 0 R >> >>",
              "/M0 Do"}},
        {30, {"/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 m 1 0 l S"}},
        {31, {"/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 m 2 0 l S"}}};
    p.content = "/Fig1 Do /Fig2 Do /Fig1 Do /Fig2 Do";
    std::vector<int32_t> widths;
    for (const Recorded& o : ContentOf(p))
        if (o.id == polylineObjID && o.pts.size() == 2) widths.push_back(o.pts[1].x - o.pts[0].x);
    ASSERT_EQ(widths.size(), 6u);
    const int32_t a = widths[0];
    EXPECT_GT(a, 0);
    EXPECT_EQ(widths, (std::vector<int32_t>{a, a, 2 * a, a, a, 2 * a}));
}

TEST(HostileContent, ManyFormsAndSavesStayFast) {
    std::string c;
    for (int i = 0; i < 10000; ++i) c += "/Fm1 Do q Q ";
    Page p = FormPage("0 0 m 1 1 l S", c);
    p.streamObjects[1].second.second = "0 0 m 1 1 l S";
    auto objs = ContentOf(p);
    EXPECT_EQ(Polylines(objs), 10000);
}

}  // namespace
