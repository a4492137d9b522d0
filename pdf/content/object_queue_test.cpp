// Text objects come out of the object queue alike whoever emits them: the run
// emission of the text operators, the blank between words and the rest of a
// page's text at its end. The fixture's host keeps the two service tables'
// heaps apart, so a text block from the wrong heap stops the test when the
// host destroys the object.
#include "pdf/content/object_queue.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "pdf/content/operators.h"
#include "pdf/content/text_output.h"
#include "pdf/page/page_setup.h"
#include "pdf/testing/context_fixture.h"

namespace {

struct Emitted {
    int32_t box[4];
    std::string text;
    uint32_t charSet;
};

Emitted TakeText(pdftest::ContextFixture& f) {
    Emitted e{};
    _GFTPobject* o = PDFTakePending(f.ctx);
    EXPECT_NE(o, nullptr);
    if (o == nullptr) return e;
    EXPECT_EQ(o->objectID, static_cast<uint32_t>(textObjID));
    EXPECT_EQ(o->u.text.nKind, 1u);
    for (int i = 0; i < 4; ++i) e.box[i] = o->u.text.rcBox[i];
    e.text.assign(reinterpret_cast<const char*>(o->u.text.pText), static_cast<size_t>(o->u.text.llLength));
    e.charSet = o->u.text.nCharSet;
    f.ctx->pObjServices->GFdestroyObject(f.ctx->pObjServices, o);
    return e;
}

void SetPending(pdftest::ContextFixture& f, double x, double y, const std::string& text) {
    PDFTextRunState& t = f.ctx->textRun;
    t.dRunX = x;
    t.dRunY = y;
    t.dLastRunX = x;
    t.dLastRunY = y;
    t.nRunCharSet = 7;
    if (!text.empty()) {
        ASSERT_EQ(PDFStringAssign(f.ctx, &t.strPendingText, text.data(), static_cast<int64_t>(text.size())), 1);
    }
}

TEST(ObjectQueue, TextRunsOfEveryEmitterShareOneBoxRule) {
    const struct {
        double x, y;
        int32_t mx, my;
    } places[] = {
        {-1.0005, 2.0004, -1001, 2000},  // rounded down, below zero too
        {0.0015, -0.0001, 1, -1},
        {1e12, -1e12, INT32_MAX, INT32_MIN},  // saturated
    };
    using Emit = int (*)(pdftest::ContextFixture&);
    const struct {
        const char* who;
        Emit emit;
        int result;
    } emitters[] = {
        {"run emission", [](pdftest::ContextFixture& f) { return GFPDFOutputTextObj(f.ctx); }, PDF_QUEUED},
        {"page end", [](pdftest::ContextFixture& f) { return XPDFProcessContent(f.ctx); }, PDF_FINISHED},
    };
    for (const auto& e : emitters) {
        for (const auto& p : places) {
            pdftest::ContextFixture f;
            SetPending(f, p.x, p.y, "ab");
            ASSERT_EQ(e.emit(f), e.result) << e.who;
            Emitted got = TakeText(f);
            EXPECT_EQ(got.box[0], p.mx) << e.who << " x " << p.x;
            EXPECT_EQ(got.box[2], p.mx) << e.who;
            EXPECT_EQ(got.box[1], p.my) << e.who << " y " << p.y;
            EXPECT_EQ(got.box[3], p.my) << e.who;
            EXPECT_EQ(got.text, "ab") << e.who;
            EXPECT_EQ(got.charSet, 7u) << e.who;
            EXPECT_EQ(f.ctx->textRun.strPendingText.nLength, 0) << e.who;
        }
    }
    // The blank after a word stands at the last run's start, in UTF-16.
    pdftest::ContextFixture f;
    SetPending(f, -1.0005, 2.0004, "");
    ASSERT_EQ(GFPDFOutputSpaceTextObj(f.ctx), 1);
    Emitted blank = TakeText(f);
    EXPECT_EQ(blank.box[0], -1001);
    EXPECT_EQ(blank.box[1], 2000);
    EXPECT_EQ(blank.text, std::string("\0 ", 2));
}

TEST(ObjectQueue, TextAttributesCarryTheirOwnFontRecord) {
    pdftest::ContextFixture f;
    TextFontRecord font{};
    font.bBold = 1;
    GFtextAttPayload att{};
    att.nHeight = 240;
    att.pFont = &font;
    ASSERT_EQ(PDFQueueTextAtt(f.ctx, att), 1);
    _GFTPobject* o = PDFTakePending(f.ctx);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->objectID, static_cast<uint32_t>(textAttObjID));
    EXPECT_EQ(o->u.textAtt.nHeight, 240);
    ASSERT_NE(o->u.textAtt.pFont, nullptr);
    EXPECT_NE(o->u.textAtt.pFont, &font);
    EXPECT_EQ(o->u.textAtt.pFont->bBold, 1u);
    f.ctx->pObjServices->GFdestroyObject(f.ctx->pObjServices, o);
}

}  // namespace
