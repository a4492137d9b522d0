// Form field values through both plug-ins: a text field drawn from its value
// (no appearance stream) lands at its rectangle, in the font, size and colour
// of its default appearance, whatever the page drew before it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "emf/testing/emf_walker.h"
#include "emf/testing/filterhost_run.h"
#include "pdf/testing/pdf_builder.h"
#include "platform/testing/scratch_dir.h"

namespace {

using emfwalk::Record;

// A letter page whose content shows "Page" in 30 pt blue Times, then a text
// field at the rectangle given, with its default appearance and value.
std::string FieldDocument(const std::string& rect, const std::string& da, const std::string& value) {
    pdftest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] >> >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
             "/Resources << /Font << /Helv 5 0 R /TiRo 7 0 R >> >> /Contents 4 0 R /Annots [6 0 R] >>");
    b.Stream(4, "", "BT /TiRo 30 Tf 0 0 1 rg 72 720 Td (Page) Tj ET");
    b.Obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Obj(6, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect " + rect + " /DA (" + da + ") /V (" + value +
                 ") >>");
    b.Obj(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
    b.ClassicXref("/Root 1 0 R");
    return b.Bytes();
}

// What draws one text record: the font selected and the text colour in force.
struct Drawn {
    const Record* text = nullptr;
    const Record* font = nullptr;  // its EMR_EXTCREATEFONTINDIRECTW
    uint32_t colour = 0xFFFFFFFFu;  // COLORREF, 0x00BBGGRR
};

std::string Ascii(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? char(c) : '?';
    return out;
}

// The text record whose characters are `text`, with the font and colour
// that the records before it selected.
Drawn Find(const emfwalk::Walk& w, const std::string& text) {
    std::map<uint32_t, const Record*> fonts;  // handle -> creating record
    const Record* font = nullptr;
    uint32_t colour = 0xFFFFFFFFu;
    for (const Record& r : w.records) {
        if (r.type == emfwalk::EMR_EXTCREATEFONTINDIRECTW) fonts[r.u32(8)] = &r;
        if (r.type == emfwalk::EMR_SELECTOBJECT) {
            auto f = fonts.find(r.u32(8));
            if (f != fonts.end()) font = f->second;
        }
        if (r.type == emfwalk::EMR_SETTEXTCOLOR) colour = r.u32(8);
        if (r.type == emfwalk::EMR_EXTTEXTOUTW && Ascii(emfwalk::textOf(r)) == text) return Drawn{&r, font, colour};
    }
    return Drawn{};
}

std::string FaceOf(const Record& font) {
    std::string face;
    for (size_t i = 0; i < 32; ++i) {
        const uint32_t c = font.u32(40 + 2 * i) & 0xFFFF;
        if (c == 0) break;
        face += char(c);
    }
    return face;
}

bool Convert(const std::string& pdf, std::vector<uint8_t>* emf, std::string* error) {
    static int serial = 0;
    const std::string path =
        docsuite::testing::ProcessScratch() / ("widget-" + std::to_string(serial++) + ".pdf");
    {
        std::ofstream out(path, std::ios::binary);
        out << pdf;
    }
    const bool ok = emftest::pageOneEmf(path, emf, error);
    std::remove(path.c_str());
    return ok;
}

TEST(PdfWidgetValue, LandsAtItsRectangleInTheFontAndColourOfItsDefaultAppearance) {
    const std::string missing = emftest::endToEndMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    struct Case {
        const char* rect;
        const char* da;
        int32_t x, y;  // the rectangle's origin in points (y up)
        int32_t heightPt;
        uint32_t colour;
        const char* face;
    } cases[] = {
        {"[100 600 300 620]", "/Helv 12 Tf 1 0 0 rg", 100, 600, 12, 0x000000FFu, "Helvetica"},
        {"[40 100 200 118]", "/TiRo 9 Tf 0 0.6 0 rg", 40, 100, 9, 0x00009900u, "Times"},
        {"[300 50 500 90]", "/Helv 20 Tf 0 g", 300, 50, 20, 0x00000000u, "Helvetica"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rect);
        std::vector<uint8_t> emf;
        std::string error;
        ASSERT_TRUE(Convert(FieldDocument(c.rect, c.da, "Hello"), &emf, &error)) << error;
        const emfwalk::Walk w = emfwalk::walk(emf);
        ASSERT_TRUE(w.ok()) << w.errorText();
        const Drawn page = Find(w, "Page");
        const Drawn value = Find(w, "Hello");
        ASSERT_NE(page.text, nullptr);
        ASSERT_NE(value.text, nullptr);
        ASSERT_NE(value.font, nullptr);
        // The page's text is the reference for the units: "Page" starts at
        // (72, 720) pt, so the value's start lies as far from it as the
        // rectangle's origin lies from that point.
        const int32_t units = 20;  // logical units per point of a letter page
        const int32_t dx = value.text->i32(36) - page.text->i32(36);
        const int32_t dy = value.text->i32(40) - page.text->i32(40);
        EXPECT_NEAR(dx, (c.x - 72) * units, units) << "x " << value.text->i32(36);
        EXPECT_NEAR(dy, -(c.y - 720) * units, units) << "y " << value.text->i32(40);
        // Drawn in its own font and colour, not in those of the page's run.
        EXPECT_NE(value.font, page.font);
        EXPECT_EQ(FaceOf(*value.font), c.face);
        EXPECT_NEAR(std::abs(value.font->i32(12)), c.heightPt * units, c.heightPt * units / 4);
        EXPECT_EQ(value.colour, c.colour);
        EXPECT_EQ(page.colour, 0x00FF0000u);
    }
}

}  // namespace
