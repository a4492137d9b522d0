// The annotation rectangle read from the object in hand.
#include "pdf/annots/annot_draw.h"

#include <gtest/gtest.h>

#include <string>

#include "pdf/testing/context_fixture.h"

namespace {

TEST(AnnotRect, ReadsTheRectangleTurnedWithThePage) {
    struct Case {
        int rotation;
        int rect[4];
        const char* x;
        const char* y;
    } cases[] = {
        {0, {10000, 20000, 110000, 220000}, "10", "20"},
        {90, {20000, 10000, 220000, 110000}, "20", "10"},
    };
    for (const Case& c : cases) {
        pdftest::ContextFixture f;
        std::string dict = "<< /Type /Annot /Rect [10 20 110 220] >>";
        PDFStringAssign(f.ctx, &f.ctx->objs.strObject, dict.data(), dict.size());
        f.ctx->nRotation = c.rotation;
        int32_t rect[4] = {};
        ASSERT_EQ(XPDFGetRect(f.ctx, rect), 1);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(rect[k], c.rect[k]) << c.rotation;
        EXPECT_STREQ(f.ctx->content.aOperands[4], c.x);
        EXPECT_STREQ(f.ctx->content.aOperands[5], c.y);
    }
    pdftest::ContextFixture f;
    std::string bad = "<< /Rect [10 x 110 220] >>";
    PDFStringAssign(f.ctx, &f.ctx->objs.strObject, bad.data(), bad.size());
    int32_t rect[4] = {};
    EXPECT_EQ(XPDFGetRect(f.ctx, rect), -4);
}

}  // namespace
