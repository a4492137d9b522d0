/*
 * Runs CPDFProDecodeParmsString over short parameter texts and checks the values left in fc.parms.
 * The read() helper passes object number 0, so the text itself is parsed, and an object is loaded
 * only when a reference in the text asks for it, through the hook that the last test installs.
 * Values stay in the context from one call to the next, which is why the table makes a new Fixture
 * for each case and the last test shares one on purpose.
 */
#include <gtest/gtest.h>

#include "filter_test_support.h"
#include "filters.h"
#include "pdf/result_codes.h"

using filtertest::Fixture;

namespace {

int32_t read(Fixture& f, const std::string& text, int32_t invert = 0) {
    return CPDFProDecodeParmsString(&f.fc, text.data(), int32_t(text.size()), 0, invert);
}

}  // namespace

TEST(DecodeParms, Keys) {
    Fixture f;
    ASSERT_EQ(read(f, "<< /Predictor 15 /Columns 640 /Colors 3 /BitsPerComponent 16 /EarlyChange 0 /Rows 9 "
                      "/K -1 /EncodedByteAlign true /BlackIs1 true >>"),
              1);
    const PDFDecodeParms& p = f.fc.parms;
    EXPECT_EQ(p.nDPPredictor, 15);
    EXPECT_EQ(p.nDPColumns, 640);
    EXPECT_EQ(p.nDPColors, 3);
    EXPECT_EQ(p.nDPBitsPerComponent, 16);
    EXPECT_EQ(p.nDPEarlyChange, 0);
    EXPECT_EQ(p.nDPRows, 9);
    EXPECT_EQ(p.nDPK, -1);
    EXPECT_EQ(p.bDPEncodedByteAlign, 1);
    EXPECT_EQ(p.nPhotometric, 32773);
}

TEST(DecodeParms, DefaultsAndRules) {
    struct Case {
        std::string text;
        int32_t invert;
        int32_t result;
        int32_t k, columns, photometric;
    } const cases[] = {
        {"<< /Columns 5 >>", 0, 1, 1, 5, 1},                         // /K absent: 1
        {"<< /BlackIs1 false >>", 0, 1, 1, 1, 32772},
        {"<< /BlackIs1 false >>", 1, 1, 1, 1, 32773},
        {"<< /BlackIs1 true >>", 1, 1, 1, 1, 32772},
        {"<< /Inner << /Columns 9 >> /K 0 >>", 0, 1, 0, 1, 1},       // nested keys do not count
        {"[<< /Columns 7 >> << /Columns 8 >>]", 0, 1, 1, 7, 1},      // first occurrence wins
        {"<< /Columns (12) >>", 0, -4, 1, 1, 1},
        {"<< /Predictor /Twelve >>", 0, -4, 1, 1, 1},
        {"<< /Columns 99999999999 >>", 0, -4, 1, 1, 1},
        {"<< /Columns2 4 >>", 0, 1, 1, 1, 1},                        // another key
        {"", 0, 1, 0, 1, 1},
    };
    for (const auto& c : cases) {
        Fixture f;
        EXPECT_EQ(read(f, c.text, c.invert), c.result) << c.text;
        // The fields are compared after a -4 too: a malformed value leaves its own field at the
        // default, while nDPK is already 1 because it is set first. Only the empty text leaves it
        // 0.
        EXPECT_EQ(f.fc.parms.nDPK, c.k) << c.text;
        EXPECT_EQ(f.fc.parms.nDPColumns, c.columns) << c.text;
        EXPECT_EQ(f.fc.parms.nPhotometric, c.photometric) << c.text;
    }
}

TEST(DecodeParms, PredictorBitsReadInPictureModeToo) {
    // The predictor's depth is its own; the image's depth is kept by the picture code.
    Fixture f;
    f.fc.bPictureMode = 1;
    // Starts at 1, not at the default 8, so that the 8 checked below can only come from the text.
    f.fc.parms.nDPBitsPerComponent = 1;
    EXPECT_EQ(read(f, "<< /BitsPerComponent 8 >>"), 1);
    EXPECT_EQ(f.fc.parms.nDPBitsPerComponent, 8);
}

TEST(DecodeParms, ReferencedColumnsAndJbig2GlobalsMustBeAReference) {
    static std::string columnsObject = "8 0 obj 320 endobj";
    PDFFilterHooks hooks{};
    // The hook is a plain function pointer, so its lambda can't capture anything and reaches the
    // context through a static. It must be set after the Fixture exists and before the first read.
    static PDFFilterContext* ctx = nullptr;
    hooks.fnLoadObject = [](void*, uint32_t objnum, PDFFilterBuffer* out) -> int32_t {
        if (objnum != 8) return PDF_MALFORMED;
        return PDFFilterBufferAssign(ctx, out, columnsObject.data(), int64_t(columnsObject.size()));
    };
    Fixture f(1 << 20, &hooks);
    ctx = &f.fc;
    EXPECT_EQ(read(f, "<< /Columns 8 0 R >>"), 1);
    EXPECT_EQ(f.fc.parms.nDPColumns, 320);
    // The 320 from the read above stays in the field.
    EXPECT_EQ(read(f, "<< /Columns 9 0 R >>"), 1);  // not loadable: nothing changes
    // A bare 12 is an integer, not a reference, and no object is asked for.
    EXPECT_EQ(read(f, "<< /JBIG2Globals 12 >>"), -4);
}
