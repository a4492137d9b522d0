// Opening and closing a conversion: the head, the configuration key, chunks.
#include <gtest/gtest.h>

#include <fstream>

#include "html/testing/cnv_fixture.h"
#include "platform/testing/scratch_dir.h"

namespace {

using webloomtest::Fixture;

// Puts markup characters into each text the host supplies and compares the whole head. Angle
// brackets and both kinds of quote become numeric references, and the ampersand becomes its named
// entity.
TEST(Lifecycle, HeadEscapesEveryHostText) {
    Fixture f;
    f.rec.summary.pszTitle = "<script>alert(1)</script>";
    f.rec.summary.pszAuthor = "A \"quoted\" & <b>";
    // An empty description leaves its meta line out altogether, as the expected text shows.
    f.rec.summary.pszDescription = "";
    // The apostrophe is escaped and the control character disappears, which leaves k&#39;1.
    f.rec.summary.pszKeywords = "k'1\x01";
    f.rec.fileName = "C:\\x\"><script>.doc";
    f.rec.created = "2024 <now>";
    ASSERT_NE(f.open(true), nullptr);
    std::string h = f.take();
    EXPECT_EQ(h,
              "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\">\n<html>\n<head>\n   <title>"
              "&#60;script&#62;alert(1)&#60;/script&#62;</title>\n"
              "   <meta name=\"generator\" content=\"Tolvane Quillhop\" />\n"
              "   <meta name=\"author\" content=\"A &#34;quoted&#34; &amp; &#60;b&#62;\" />\n"
              "   <meta name=\"keywords\" content=\"k&#39;1\" />\n"
              "   <meta name=\"original\" content=\"C:\\x&#34;&#62;&#60;script&#62;.doc\" />\n"
              "   <meta name=\"creation-date\" content=\"2024 &#60;now&#62;\" />\n"
              "</head>\n<body>\n");
    EXPECT_EQ(htmDoneCnv(f.ctx, 1), 1);
    // htmDoneCnv has freed the context, so the fixture must not keep the pointer.
    f.ctx = nullptr;
    // The earlier take removed the head, so the trailer is all that is left to see.
    EXPECT_EQ(f.take(), "\n</body>\n</html>");
}

// The counts cover the three host queries that supply the head's texts: without a head they must
// not happen, and nothing may be written.
TEST(Lifecycle, WithoutHeaderNothingIsAsked) {
    Fixture f;
    ASSERT_NE(f.open(false), nullptr);
    EXPECT_EQ(f.rec.out, "");
    EXPECT_EQ(f.rec.calls.count(cbGetSummary) + f.rec.calls.count(cbGetFileName) + f.rec.calls.count(cbGetCreationDate), 0u);
}

// Lets 0 to 4 writes through before one fails, so the failure falls at a different point of the
// head each time. htmInitCnv must then return null.
TEST(Lifecycle, FailedHeadWriteGivesNoContextAndLeaksNothing) {
    for (int allowed = 0; allowed < 5; ++allowed) {
        Fixture f;
        // Counted after the fixture is built, so that its own blocks don't show up as a
        // difference.
        int64_t before = f.host.liveBlocks();
        f.rec.failWriteAfter = allowed;
        EXPECT_EQ(f.open(true), nullptr) << allowed;
        EXPECT_EQ(f.host.liveBlocks(), before) << allowed;
    }
}

// Covers both exact spellings, numbers that equal 1 with or without a leading zero, and values
// that must stay off. The null case writes no key at all, so the empty default applies.
TEST(Lifecycle, Html5KeyValues) {
    struct Case {
        const char* value;
        uint32_t on;
    } cases[] = {{"TRUE", 1}, {"true", 1}, {"1", 1}, {"01", 1}, {"True", 0}, {"yes", 0}, {"2", 0}, {nullptr, 0}};
    for (const Case& c : cases) {
        std::string ini = docsuite::testing::ProcessScratch() / "html5.ini";
        // The stream is a temporary and closes at the end of this statement, so the text is in the
        // file before the host is created.
        std::ofstream(ini) << "[Options]\n" << (c.value ? std::string("HTML5CSS3=") + c.value : std::string()) << "\n";
        gfhost::HostOptions ho;
        ho.configFile = ini;
        gfhost::Host host(ho);
        webloomtest::Recorder rec;
        CnvStreamState st{};
        TAG_HTMLCnv* ctx = htmInitCnv(&rec, webloomtest::Recorder::callback, nullptr, &st, host.genServices(), 0, nullptr, 0);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(ctx->bHTML5, c.on) << (c.value ? c.value : "(missing)");
        // The context's memory came from this host's services, so it is released while the host
        // still exists.
        htmDoneCnv(ctx, 0);
    }
}

// Both ways to the default character are tried: a context opened without options, and options
// whose character is 0.
TEST(Lifecycle, NoOptionsGiveHiddenXAndNoCss) {
    Fixture f;
    ASSERT_NE(f.open(false, false), nullptr);
    EXPECT_EQ(f.ctx->cHiddenChar, 'X');
    EXPECT_EQ(f.ctx->bInlineCSS + f.ctx->bExternalCSS + f.ctx->bKeepTabText, 0u);
    Fixture g;
    g.options.cHiddenChar = 0;
    ASSERT_NE(g.open(), nullptr);
    EXPECT_EQ(g.ctx->cHiddenChar, 'X');
}

TEST(Lifecycle, OpenListIsReopenedAtEachChunkWithItsNextNumber) {
    Fixture f;
    ASSERT_NE(f.openChunk(), nullptr);
    TAG_HTMLCnv* c = f.ctx;
    // Comes from the context's own allocator because freeContext will release it.
    c->pListStack = static_cast<HtmListLevel*>(htmAlloc(c, 5 * sizeof(HtmListLevel)));
    c->nListCap = 5;
    c->nListTop = 0;
    c->pListStack[0] = HtmListLevel{4, 0, 3, 0, 0};
    c->nState |= HS_LIST_OPEN;
    ASSERT_EQ(htmDoneChunk(c), 1);
    EXPECT_EQ(f.take(), "\n</ol>");
    ASSERT_EQ(htmInitChunk(c, 0, 0, 12, 0, 0, 0), 1);
    // htmDoneChunk wrote the end tag but left nListTop at 0, which is what makes the next main
    // chunk write the list start again.
    EXPECT_EQ(f.take(), "\n<ol type=\"i\" start=\"4\">");
    // A sub-chunk re-opens nothing but still closes the lists at its end.
    ASSERT_EQ(htmDoneChunk(c), 1);
    f.take();
    // The sixth argument is the sub-chunk number; 1 skips the re-opening, yet the list's end tag
    // still comes when the chunk is done.
    ASSERT_EQ(htmInitChunk(c, 0, 0, 12, 0, 1, 0), 1);
    EXPECT_EQ(f.take(), "");
    ASSERT_EQ(htmDoneChunk(c), 1);
    EXPECT_EQ(f.take(), "\n</ol>");
}

TEST(Lifecycle, ZoneChunkCountsAPageAndRestoresColours) {
    Fixture f;
    ASSERT_NE(f.openChunk(), nullptr);
    ASSERT_EQ(htmDoneChunk(f.ctx), 1);
    f.ctx->nTextColour = 0x123456;
    // The restore reads this field, so it must hold the colour beforehand; left at 0, the final
    // check would see 0.
    f.ctx->nSavedTextColour = 0x123456;
    int page = f.ctx->nPage;
    // The last argument, 2, is the zone value that advances the page. The text colour turns 0 for
    // the zone's duration.
    ASSERT_EQ(htmInitChunk(f.ctx, 0, 0, 12, 0, 0, 2), 1);
    EXPECT_EQ(f.ctx->nPage, page + 1);
    EXPECT_EQ(f.ctx->nTextColour, 0u);
    ASSERT_EQ(htmDoneChunk(f.ctx), 1);
    EXPECT_EQ(f.ctx->nTextColour, 0x123456u);
}

// The bits are given in another order than they are stacked, which shows that the table in
// htmInitChunk decides. Closing the chunk must empty the stack again.
TEST(Lifecycle, ChunkAttributesPushModesInOrder) {
    Fixture f;
    ASSERT_NE(f.openChunk(CNV_ATTR_HIDDEN | CNV_ATTR_BOLD | CNV_ATTR_SUB), nullptr);
    ASSERT_EQ(f.ctx->nModeTop, 2);
    EXPECT_EQ(f.ctx->anModeStack[0], CNV_ATTR_BOLD);
    EXPECT_EQ(f.ctx->anModeStack[1], CNV_ATTR_SUB);
    EXPECT_EQ(f.ctx->anModeStack[2], CNV_ATTR_HIDDEN);
    ASSERT_EQ(htmDoneChunk(f.ctx), 1);
    EXPECT_EQ(f.ctx->nModeTop, -1);
}

}  // namespace
