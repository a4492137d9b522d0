// Colour operators and colour spaces.
#include <gtest/gtest.h>

#include "pdf/content/colour.h"
#include "pdf/content/content_fixture.h"
#include "pdf/context.h"
#include "pdf/testing/context_fixture.h"

using namespace contenttest;

namespace {

// Checks the colours that operators and colour spaces lead to, by two routes. The page tests
// append a small shape to the operators under test and read the colour from the attribute object
// the content yields first, so parsing, conversion and output run together. The ColourSpace tests
// pass a space's text straight to CPDFProColorSpace and then read the model, photometric value and
// palette from the context's graphics state.
struct Rgb { int r, g, b; };

// The base page is copied, so its resources and objects stay while its content is replaced. A
// first object of another kind gives -1, which no expected colour contains.
Rgb FillOf(const std::string& ops, const Page* base = nullptr) {
    Page p = base ? *base : Page{};
    p.content = ops + " 0 0 10 10 re f";
    auto objs = ContentOf(p);
    if (objs.empty() || objs[0].id != filledAreaAttObjID) return {-1, -1, -1};
    return {objs[0].fill.fillColor.r, objs[0].fill.fillColor.g, objs[0].fill.fillColor.b};
}

Rgb StrokeOf(const std::string& ops) {
    auto objs = ContentOf(ops + " 0 0 m 10 10 l S");
    if (objs.empty() || objs[0].id != polylineAttObjID) return {-1, -1, -1};
    return {objs[0].line.color.r, objs[0].line.color.g, objs[0].line.color.b};
}

TEST(Colour, OperatorsConvertToRgb) {
    // Components scale by 255 and lose the fraction, so 0.5 gives 127.5 and then 127. In the mixed
    // CMYK row black adds to each ink: red is 255 * (1 - 0.2 - 0.1) = 178.5, hence 178, and green
    // and blue are 255 * 0.9 = 229.5, hence 229.
    struct Case { const char* ops; bool fill; Rgb want; } cases[] = {
        {"0.5 g", true, {127, 127, 127}},
        {"1 0 0 RG", false, {255, 0, 0}},
        {"0 0 0 1 k", true, {0, 0, 0}},
        {"0.2 0 0 0.1 k", true, {178, 229, 229}},
        {"1.2 g", true, {255, 255, 255}},   // clamped
        {"-0.5 g", true, {0, 0, 0}},
        {"/DeviceRGB cs 0 1 0 sc", true, {0, 255, 0}},
        {"/DeviceCMYK CS 0 0 0 0 SC", false, {255, 255, 255}},
        {"/Pattern cs /P0 scn", true, {255, 255, 255}},
        {"1 0 0 RG /Pattern CS /P0 SCN", false, {0, 0, 0}},
        {"0.5 g abc g", true, {127, 127, 127}},
        {"0 0 1 rg 1 /x 0 rg", true, {255, 255, 255}},
        {"0.5 g /Unknown cs 1 sc", true, {255, 255, 255}},
    };
    for (auto& c : cases) {
        Rgb got = c.fill ? FillOf(c.ops) : StrokeOf(c.ops);
        EXPECT_EQ(got.r, c.want.r) << c.ops;
        EXPECT_EQ(got.g, c.want.g) << c.ops;
        EXPECT_EQ(got.b, c.want.b) << c.ops;
    }
}

TEST(Colour, BlackSeparationInvertsOnlyItsOwnOperands) {
    Page p;
    p.resources = "<< /ColorSpace << /CS0 20 0 R >> >>";
    p.objects = {{20, "[/Separation /Black /DeviceGray 21 0 R]"}, {21, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"}};
    // The operand counts ink, so 1 is black and 0 is white, the reverse of the g operator.
    EXPECT_EQ(FillOf("/CS0 cs 1 sc", &p).r, 0);
    EXPECT_EQ(FillOf("/CS0 cs 0 sc", &p).r, 255);
    // A later plain grey is not inverted.
    EXPECT_EQ(FillOf("/CS0 cs 1 sc 0.5 g", &p).r, 127);
}

TEST(Colour, IccBasedByComponentCount) {
    Page p;
    p.resources = "<< /ColorSpace << /C3 20 0 R /C4 22 0 R >> >>";
    p.objects = {{20, "[/ICCBased 21 0 R]"}, {22, "[/ICCBased 23 0 R]"}};
    // The profile bytes are mere filler, so /N alone can tell the two spaces apart: 3 is read as
    // RGB, 4 as CMYK.
    p.streamObjects = {{21, {"/N 3", "xx"}}, {23, {"/N 4", "xx"}}};
    Rgb rgb = FillOf("/C3 cs 1 0 0 sc", &p);
    EXPECT_EQ(rgb.r, 255);
    EXPECT_EQ(rgb.g, 0);
    Rgb cmyk = FillOf("/C4 cs 0 1 0 0 sc", &p);
    EXPECT_EQ(cmyk.r, 255);
    EXPECT_EQ(cmyk.g, 0);
}

struct SpaceFixture : pdftest::ContextFixture {
    int Resolve(const std::string& text, int side = PDF_SIDE_FILL) {
        PDFStringBuffer b{};
        CPDFStringMemAlloc(ctx, &b, 64);
        PDFStringAssign(ctx, &b, text.data(), static_cast<int64_t>(text.size()));
        int r = CPDFProColorSpace(ctx, &b, 0, side);
        CPDFStringMemFree(ctx, &b);
        return r;
    }
    std::vector<uint8_t> Palette() const {
        const PDFStringBuffer& p = ctx->gstate.strPalette;
        return std::vector<uint8_t>(p.pData, p.pData + p.nLength);
    }
};

TEST(ColourSpace, IndexedHexLookupBuildsTheMap) {
    SpaceFixture f;
    ASSERT_EQ(f.Resolve("[/Indexed /DeviceRGB 1 <FF0000 00FF00>]"), 1);
    EXPECT_EQ(f.ctx->gstate.nPhotometric, 3);
    EXPECT_EQ(f.ctx->gstate.nPaletteEntries, 2);
    // The map is stored by component, not by entry: both reds, both greens, then both blues, each
    // value followed by a zero byte. Two entries thus take 2 * 3 * 2 = 12 bytes.
    EXPECT_EQ(f.Palette(), (std::vector<uint8_t>{0xFF, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0}));
    EXPECT_EQ(f.ctx->gstate.clrFill.nModel, 1);  // operands are read in the base space
}

TEST(ColourSpace, IndexedTablesOfTheWrongSizeAreRefused) {
    // A highest index of 1 over RGB needs 2 * 3 = 6 table bytes; the first row supplies 3 and the
    // second 2.
    const char* bad[] = {
        "[/Indexed /DeviceRGB 1 <FF0000>]",          // short hex table
        "[/Indexed /DeviceRGB 1 (ab)]",              // short literal table
        "[/Indexed /DeviceRGB 300 <00>]",            // hival beyond 255
        "[/Indexed /DeviceRGB -1 <00>]",
        "[/Indexed /DeviceRGB x <00>]",
    };
    for (const char* text : bad) {
        SpaceFixture f;
        EXPECT_EQ(f.Resolve(text), -4) << text;
    }
}

TEST(ColourSpace, IndexedLiteralGreyTable) {
    SpaceFixture f;
    // The doubled backslashes leave octal escapes for the PDF parser, giving 0, 127 and 255. Each
    // grey is repeated in all three component runs.
    ASSERT_EQ(f.Resolve("[/Indexed /DeviceGray 2 (\\000\\177\\377)]"), 1);
    EXPECT_EQ(f.Palette(), (std::vector<uint8_t>{0, 0, 127, 0, 255, 0, 0, 0, 127, 0, 255, 0, 0, 0, 127, 0, 255, 0}));
}

TEST(ColourSpace, FamiliesSetModelAndPhotometric) {
    struct Case { const char* text; int rc; int model; int photometric; } cases[] = {
        {"/DeviceRGB", 1, 1, 2}, {"/DeviceCMYK", 1, 2, 5}, {"/CalGray", 1, 0, 1},
        {"[/CalRGB << >>]", 1, 1, 2}, {"/Nothing", -4, 0, 1}, {"", 1, 0, 1},
    };
    for (auto& c : cases) {
        // A fresh context per row keeps one row's model from satisfying the next.
        SpaceFixture f;
        EXPECT_EQ(f.Resolve(c.text), c.rc) << c.text;
        EXPECT_EQ(f.ctx->gstate.clrFill.nModel, c.model) << c.text;
        EXPECT_EQ(f.ctx->gstate.nPhotometric, c.photometric) << c.text;
    }
}

}  // namespace
