// The text parts of the graphics state: q and Q save and restore the font and
// the render mode, gs sets the font from /Font, and cm inside BT ... ET places
// the text anew.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/gf_objects.h"
#include "pdf/testing/pdf_builder.h"
#include "pdf/testing/reader_session.h"

namespace {

struct Shown {
    std::string text;
    std::string face;  // the face of the text attributes last queued before it
    int32_t height;
    int32_t x;
    bool invisible;  // queued as text not to be drawn
};

// One page with fonts F1 (Helvetica, object 10) and F2 (Courier, object 11)
// and the graphics state G, whose dictionary is given.
std::vector<Shown> PageText(const std::string& content, const std::string& gs = "<< /LW 1 >>") {
    pdftest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>");
    b.Obj(3,
          "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 10 0 R /F2 11 0 R >> "
          "/ExtGState << /G 12 0 R >> >> >>");
    b.Stream(4, "", content);
    b.Obj(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Obj(11, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    b.Obj(12, gs);
    b.ClassicXref("/Root 1 0 R");
    pdftest::ReaderSession s(b.Bytes());
    std::vector<Shown> shown;
    if (s.handle == nullptr) return shown;
    std::string face;
    int32_t height = 0;
    _GFTPgfifServices* t = s.host.objServices();
    while (_GFTPobject* o = getPDFobject(s.handle)) {
        if (o->objectID == textAttObjID && o->u.textAtt.pFont != nullptr) {
            face = o->u.textAtt.pFont->szFaceName;
            height = o->u.textAtt.nHeight;
        }
        if (o->objectID == textObjID) {
            Shown r{"", face, height, o->u.text.rcBox[0], o->u.text.nKind == GF_TEXT_INVISIBLE};
            for (int64_t i = 0; i + 1 < o->u.text.llLength; i += 2) r.text += static_cast<char>(o->u.text.pText[i + 1]);
            shown.push_back(r);
        }
        const bool end = o->objectID == nxtPageObjID;
        t->GFdestroyObject(t, o);
        if (end) break;
    }
    return shown;
}

const Shown* Find(const std::vector<Shown>& shown, const std::string& text) {
    for (const auto& s : shown)
        if (s.text == text) return &s;
    return nullptr;
}

TEST(GraphicsStateText, QRestoresTheFont) {
    const auto shown = PageText(
        "BT /F1 10 Tf 100 700 Td (one) Tj ET q BT /F2 10 Tf 100 600 Td (two) Tj ET Q "
        "BT 100 500 Td (three) Tj ET");
    const Shown* two = Find(shown, "two");
    const Shown* three = Find(shown, "three");
    ASSERT_TRUE(two && three);
    EXPECT_EQ(two->face, "Courier");
    EXPECT_EQ(three->face, "Helvetica");
}

TEST(GraphicsStateText, QRestoresTheRenderMode) {
    const auto shown = PageText("q 3 Tr BT /F1 10 Tf 100 700 Td (hidden) Tj ET Q BT /F1 10 Tf 100 600 Td (shown) Tj ET");
    ASSERT_NE(Find(shown, "hidden"), nullptr);
    EXPECT_TRUE(Find(shown, "hidden")->invisible);
    ASSERT_NE(Find(shown, "shown"), nullptr);
    EXPECT_FALSE(Find(shown, "shown")->invisible);
}

TEST(GraphicsStateText, GsSetsTheFontAndSize) {
    const auto plain = PageText("BT /F1 10 Tf 100 700 Td (a) Tj ET BT /F2 20 Tf 100 600 Td (b) Tj ET");
    const auto viaGs = PageText("BT /F1 10 Tf 100 700 Td (a) Tj ET BT /G gs 100 600 Td (b) Tj ET", "<< /Font [11 0 R 20] >>");
    const Shown* want = Find(plain, "b");
    const Shown* got = Find(viaGs, "b");
    ASSERT_TRUE(want && got);
    EXPECT_EQ(got->face, "Courier");
    EXPECT_EQ(got->height, want->height);
    // A /Font that is not [reference size] is passed over, the rest still read.
    const auto bad = PageText("BT /F1 10 Tf /G gs 100 700 Td (c) Tj ET", "<< /Font /F2 /LW 3 >>");
    ASSERT_NE(Find(bad, "c"), nullptr);
    EXPECT_EQ(Find(bad, "c")->face, "Helvetica");
}

TEST(GraphicsStateText, CmInsideTextPlacesTheTextAnew) {
    // Character spacing makes the implicit advance of an unplaced Tj visible:
    // after cm the text is placed, so spacing must not move it.
    const auto spaced = PageText("BT /F1 10 Tf 8 Tc 2 Tc 100 700 Td (A) Tj 1 0 0 1 0 0 cm (B) Tj ET");
    const auto unspaced = PageText("BT /F1 10 Tf 0 Tc 2 Tc 100 700 Td (A) Tj 1 0 0 1 0 0 cm (B) Tj ET");
    const Shown* a = Find(spaced, "B");
    const Shown* b = Find(unspaced, "B");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->x, b->x);
}

}  // namespace
