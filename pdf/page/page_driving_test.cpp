// Page driving through the entry points: the objects of each page, page
// changes, names, sizes and units.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdf/context.h"
#include "pdf/document.h"
#include "pdf/page/page_setup.h"
#include "pdf/testing/pdf_builder.h"
#include "pdf/testing/reader_session.h"

namespace {

using pdftest::PdfBuilder;
using pdftest::ReaderSession;

std::vector<uint32_t> PageIds(bool last) {
    // The start objects, the stroke of the built pages' content, the end.
    std::vector<uint32_t> ids = {matrixAttObjID, filledAreaAttObjID, rectangleObjID,
                                 polylineAttObjID, polylineObjID, matrixAttObjID};
    if (last) ids.push_back(clipAreaObjID);
    ids.push_back(nxtPageObjID);
    return ids;
}

TEST(PageDriving, ObjectSequence) {
    ReaderSession s(pdftest::SimplePdf(2));
    ASSERT_NE(s.handle, nullptr);
    std::vector<uint32_t> want = PageIds(false);
    for (uint32_t id : PageIds(true)) want.push_back(id);
    EXPECT_EQ(s.DrainIds(), want);
    _GFTPobject* none = getPDFobject(s.handle);
    EXPECT_EQ(none, nullptr);
}

TEST(PageDriving, GotoPageAndNames) {
    ReaderSession s(pdftest::SimplePdf(3));
    ASSERT_NE(s.handle, nullptr);
    EXPECT_EQ(gotoPDFPage(s.handle, 0), 0);
    EXPECT_EQ(gotoPDFPage(s.handle, 4), 0);
    EXPECT_EQ(gotoPDFPage(s.handle, 3), 1);
    EXPECT_EQ(s.DrainIds(), PageIds(true));
    // Pending objects come before the new page.
    ASSERT_EQ(gotoPDFPage(s.handle, 2), 1);
    _GFTPobject* first = getPDFobject(s.handle);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(gotoPDFPage(s.handle, 1), 1);
    s.host.objServices()->GFdestroyObject(s.host.objServices(), first);
    std::vector<uint32_t> rest = s.DrainIds();
    EXPECT_EQ(rest.size(), 4u + 7 + 7 + 8);  // rest of page 2's start, then pages 1 to 3
    uint32_t count = 0;
    char** names = nullptr;
    ASSERT_EQ(getPDFPageNames(s.handle, &count, &names), 1);
    ASSERT_EQ(count, 3u);
    EXPECT_STREQ(names[0], "1");
    EXPECT_STREQ(names[2], "3");
    ASSERT_EQ(getPDFPageNames(s.handle, &count, &names), 1);  // a second call replaces the first
}

TEST(PageDriving, ShutdownReleasesEverything) {
    std::string bytes = pdftest::SimplePdf(3);
    gfhost::Host host(pdftest::TestHostOptions());
    _GFTPprofile profile = host.makeProfile(0);
    _GFTPIOobj* stream = host.memoryStream(bytes.data(), bytes.size());
    int64_t before = host.liveBlocks();
    void* h = startSrcPDF(stream, &profile);
    ASSERT_NE(h, nullptr);
    _GFTPobject* o = getPDFobject(h);  // leaves objects pending
    host.objServices()->GFdestroyObject(host.objServices(), o);
    uint32_t count;
    char** names;
    getPDFPageNames(h, &count, &names);
    shutDownPDFsrc(h);
    EXPECT_EQ(host.liveObjects(), 0);
    EXPECT_EQ(host.liveBlocks(), before);
    gfhost::Host::releaseStream(stream);
}

struct SizeCase {
    const char* box;
    double width, height;
    int units;
    int rc[4];
};

TEST(PageDriving, SizesAndUnits) {
    const SizeCase cases[] = {
        {"[0 0 612 792]", 8.5, 11, 20, {0, 0, 12240, 15840}},
        {"[0 0 2000 1000]", 2000 / 72.0, 1000 / 72.0, 16, {0, 0, 32000, 16000}},
        {"[612 792 0 0]", 8.5, 11, 20, {0, 0, 12240, 15840}},
        {"[0 0 612.9 792.4]", 8.5, 11, 20, {0, 0, 12240, 15840}},
        // A box without area holds nothing: the page is US Letter.
        {"[0 0 0 2000]", 8.5, 11, 20, {0, 0, 12240, 15840}},
        {"[0 0 0 0]", 8.5, 11, 20, {0, 0, 12240, 15840}},
        {"[x 0 200 200]", 8.5, 11, 20, {0, 0, 12240, 15840}},
        {"[0 0 100000 10]", 100000 / 72.0, 10 / 72.0, 1, {0, 0, 100000, 10}},
    };
    for (const SizeCase& c : cases) {
        PdfBuilder b;
        pdftest::AddPages(b, 1, c.box);
        b.ClassicXref("/Root 1 0 R");
        ReaderSession s(b.Bytes());
        ASSERT_NE(s.handle, nullptr) << c.box;
        EXPECT_NEAR(s.profile.dPageWidth, c.width, 1e-9) << c.box;
        EXPECT_NEAR(s.profile.dPageHeight, c.height, 1e-9) << c.box;
        auto* ctx = static_cast<PDFContext*>(s.handle);
        EXPECT_EQ(ctx->nUnitsPerPoint, c.units) << c.box;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(s.profile.rcPage[k], c.rc[k]) << c.box << " " << k;
        EXPECT_FALSE(s.DrainIds().empty());
    }
}

TEST(PageDriving, BoxInheritance) {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 400 500] /CropBox [1 1 2 2] >>");
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /Resources << >> >>");
    b.Obj(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 60] /CropBox [5 5 40 40] /Resources << >> >>");
    b.ClassicXref("/Root 1 0 R");
    ReaderSession s(b.Bytes());
    ASSERT_NE(s.handle, nullptr);
    auto* ctx = static_cast<PDFContext*>(s.handle);
    const PDFPageRecord& p1 = ctx->pPages[0];
    const PDFPageRecord& p2 = ctx->pPages[1];
    EXPECT_EQ(p1.rcMedia[2], 400);
    EXPECT_EQ(p1.rcCrop[2], 400);  // crop boxes are not inherited
    EXPECT_EQ(p2.rcMedia[3], 60);
    EXPECT_EQ(p2.rcCrop[0], 5);
}

// A page without a usable media box anywhere up its tree keeps what it
// draws: it is laid out on a US Letter page, not on one without area that
// everything lies outside of.
TEST(PageDriving, PageWithoutMediaBoxKeepsItsText) {
    for (const char* box : {"", "/MediaBox [0 0 0 0]", "/MediaBox [\xE7 0 200 200]"}) {
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.Obj(3, std::string("<< /Type /Page /Parent 2 0 R ") + box +
                     " /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>");
        b.Stream(4, "", "BT /F1 12 Tf 72 700 Td (Kept) Tj ET");
        b.Obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        b.ClassicXref("/Root 1 0 R");
        ReaderSession s(b.Bytes());
        ASSERT_NE(s.handle, nullptr) << box;
        const PDFPageRecord& page = static_cast<PDFContext*>(s.handle)->pPages[0];
        EXPECT_EQ(std::vector<int32_t>(page.rcMedia, page.rcMedia + 4), (std::vector<int32_t>{0, 0, 612, 792})) << box;
        EXPECT_EQ(pdftest::CountOf(s.DrainIds(), textObjID), 1) << box;
    }
}

TEST(PageDriving, Rotation) {
    struct Case {
        double in;
        int out;
    } cases[] = {{90, 270}, {-90, 90}, {270, 90}, {45, 315}, {0, 0}, {1e300, 0}, {-1e300, 0}};
    for (const Case& c : cases) EXPECT_EQ(PDFRotationFromValue(c.in), c.out) << c.in;
    for (const char* rotate : {"90", "180", "270", "abc", "1e300", "-99999999999999999999"}) {
        PdfBuilder b;
        pdftest::AddPages(b, 1, "[0 0 612 792]", std::string("/Rotate ") + rotate);
        b.ClassicXref("/Root 1 0 R");
        ReaderSession s(b.Bytes());
        ASSERT_NE(s.handle, nullptr);
        EXPECT_EQ(s.DrainIds(), PageIds(true)) << rotate;
    }
}

TEST(PageDriving, ExitAfterPage) {
    EXPECT_EQ(PDFExitAfterPage("2", 10), 2);
    EXPECT_EQ(PDFExitAfterPage("x2", 10), 10);
    EXPECT_EQ(PDFExitAfterPage("0", 10), 10);
    EXPECT_EQ(PDFExitAfterPage(nullptr, 10), 10);
    EXPECT_EQ(PDFExitAfterPage("50", 10), 10);  // bounded to the pages found
    setenv("RQPDF_EXIT_AFTER_PAGE", "50", 1);
    ReaderSession s(pdftest::SimplePdf(3));
    unsetenv("RQPDF_EXIT_AFTER_PAGE");
    ASSERT_NE(s.handle, nullptr);
    EXPECT_EQ(s.profile.nPages, 3);
    EXPECT_EQ(pdftest::CountOf(s.DrainIds(), nxtPageObjID), 3);
}

TEST(PageDriving, CountLargerThanTree) {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 5 /MediaBox [0 0 10 10] >>");
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /Resources << >> >>");
    b.ClassicXref("/Root 1 0 R");
    ReaderSession s(b.Bytes());
    ASSERT_NE(s.handle, nullptr);
    EXPECT_EQ(s.profile.nPages, 1);
    // The page has no content: start and end objects only.
    EXPECT_EQ(s.DrainIds(), (std::vector<uint32_t>{matrixAttObjID, filledAreaAttObjID, rectangleObjID,
                                                   matrixAttObjID, clipAreaObjID, nxtPageObjID}));
}

TEST(PageDriving, PageWithoutResourcesIsSetUp) {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 10 10] >>");
    b.Obj(3, "<< /Type /Page /Parent 2 0 R >>");
    b.ClassicXref("/Root 1 0 R");
    ReaderSession s(b.Bytes());
    ASSERT_NE(s.handle, nullptr);
    std::vector<uint32_t> ids = s.DrainIds();
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(ids[1], filledAreaAttObjID);
    EXPECT_EQ(ids[2], rectangleObjID);
    auto* ctx = static_cast<PDFContext*>(s.handle);
    EXPECT_EQ(ctx->mtxPage.m[0][0], 0.02);  // the page matrix was made
}

TEST(PageDriving, MissingInputsGiveNone) {
    gfhost::Host host(pdftest::TestHostOptions());
    _GFTPprofile profile = host.makeProfile(0);
    EXPECT_EQ(startSrcPDF(nullptr, &profile), nullptr);
    std::string bytes = pdftest::SimplePdf(1);
    _GFTPIOobj* stream = host.memoryStream(bytes.data(), bytes.size());
    EXPECT_EQ(startSrcPDF(stream, nullptr), nullptr);
    _GFTPprofile bare{};
    EXPECT_EQ(startSrcPDF(stream, &bare), nullptr);
    gfhost::Host::releaseStream(stream);
    std::string junk = "not a pdf at all";
    ReaderSession s(junk);
    EXPECT_EQ(s.handle, nullptr);
    EXPECT_EQ(s.error(), 4u);
}

// A page of many drawing objects is handed out while its content is read:
// the objects waiting for the host stay a share of the page, and the
// sequence is the one of a page read whole (content streams in turn, then
// the annotations, then the page end).
TEST(PageDriving, ManyObjectsAreHandedOutAsTheContentIsRead) {
    auto document = [](int strokes) {
        std::string content;
        for (int i = 0; i < strokes; ++i) content += "0 0 m 1 1 l S\n";
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Obj(2, "<< /Type /Pages /Kids [3 0 R 7 0 R] /Count 2 /MediaBox [0 0 200 200] >>");
        b.Obj(3, "<< /Type /Page /Parent 2 0 R /Contents [4 0 R 5 0 R] /Annots [6 0 R] /Resources << >> >>");
        b.Stream(4, "", content, true);
        b.Stream(5, "", content, true);
        b.Obj(6, "<< /Type /Annot /Subtype /FreeText /Rect [10 10 150 40] /Contents (note) /AP << /N 9 0 R >> >>");
        b.Stream(9,
                 "/Type /XObject /Subtype /Form /BBox [0 0 140 30] /Resources << /Font << /F1 << /Type /Font "
                 "/Subtype /Type1 /BaseFont /Helvetica >> >> >>",
                 "BT /F1 12 Tf 2 10 Td (note) Tj ET");
        b.Obj(7, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Resources << >> >>");
        b.Stream(8, "", "0 0 m 2 2 l S", true);
        b.ClassicXref("/Root 1 0 R");
        return b.Bytes();
    };
    // Everything but the strokes: what comes before, between and after them.
    auto frame = [](const std::vector<uint32_t>& ids) {
        std::vector<uint32_t> rest;
        for (uint32_t id : ids)
            if (id != polylineObjID && id != polylineAttObjID) rest.push_back(id);
        return rest;
    };
    ReaderSession small(document(1));
    ASSERT_NE(small.handle, nullptr);
    const std::vector<uint32_t> smallIds = small.DrainIds();

    // Two streams of 200,000 strokes each: 2.8 MB of content apiece.
    constexpr int kStrokes = 200000;
    ReaderSession big(document(kStrokes));
    ASSERT_NE(big.handle, nullptr);
    std::vector<uint32_t> ids;
    int64_t mostAlive = 0;
    _GFTPgfifServices* t = big.host.objServices();
    while (_GFTPobject* o = getPDFobject(big.handle)) {
        mostAlive = std::max(mostAlive, big.host.liveObjects());
        ids.push_back(o->objectID);
        t->GFdestroyObject(t, o);
    }
    EXPECT_EQ(pdftest::CountOf(ids, polylineObjID), 2 * kStrokes + 1);
    EXPECT_EQ(frame(ids), frame(smallIds));
    EXPECT_EQ(pdftest::CountOf(ids, textObjID), 1);  // the annotation's, after the strokes
    EXPECT_GT(std::find(ids.begin(), ids.end(), textObjID) - ids.begin(), 2 * kStrokes);
    EXPECT_LT(mostAlive, int64_t(ids.size() / 4)) << "objects waiting at once";
}

}  // namespace
