// Text clean-up, keywords and template processing on a context of the loaded
// driver, the output caught in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "export/macros/process.h"
#include "export/macros/strip.h"
#include "export/templates/tokenize.h"
#include "export/testing/driver_fixture.h"

namespace outfitter::testing {
namespace {

struct Memory {
    std::string bytes;
    OutputStream stream{this, nullptr, write, nullptr, tell, nullptr};
    static uint32_t write(OutputStream* s, const void* b, uint32_t n) {
        static_cast<Memory*>(s->pPrivate)->bytes.append(static_cast<const char*>(b), n);
        return n;
    }
    static int64_t tell(OutputStream* s) { return int64_t(static_cast<Memory*>(s->pPrivate)->bytes.size()); }
};

struct Fixture {
    void* handle = nullptr;
    ExportContext* c = nullptr;
    Memory out;
    Fixture() {
        uint32_t err = 0;
        handle = driver().init(nullptr, binDir().c_str(), nullptr, &err, 0x2001);
        c = ctxOf(handle);
        c->pCurOutput = c->pClientOutput = &out.stream;
        c->pServices->nOutCharSet = 53;
    }
    ~Fixture() {
        for (TemplateSlot& s : c->aTemplates) s.pszText = nullptr;
        c->pCurOutput = c->pClientOutput = nullptr;
        driver().shutdown(handle);
    }
    std::string strip(std::string text, StripMode mode, bool blanksOnly) {
        out.bytes.clear();
        uint32_t n = stripText(c, reinterpret_cast<uint8_t*>(text.data()), int32_t(text.size()), mode, blanksOnly);
        return mode == StripMode::kPack ? text.substr(0, n) : out.bytes;
    }
};

TEST(ExportStrip, EntitiesTagsAndControls) {
    Fixture f;
    ASSERT_NE(f.handle, nullptr);
    struct Case {
        const char* in;
        StripMode mode;
        bool blanks;
        const char* out;
    };
    const Case cases[] = {
        // The table of contents writes decoded text escaped again (TOCTE).
        {"a\tb<i>word</i>&amp;&lt;", StripMode::kWriteEscaped, false, "a bword&amp;&lt;"},
        // TOCPE decodes only what stands for a blank.
        {"a\tb<i>word</i>&amp;&lt;&nbsp;", StripMode::kWrite, true, "a bword&amp;&lt; "},
        {"&Auml;&auml;&AUML;", StripMode::kWrite, false, "\xC3\x84\xC3\xA4\xC3\x84"},
        {"&xyz; &#65; &#8364;", StripMode::kWrite, false, "&xyz; A \xE2\x82\xAC"},
        {"&#1114112; &#0; &#55296;", StripMode::kWriteEscaped, false, "&amp;#1114112; &amp;#0; &amp;#55296;"},
        {"&abcdefghijklmnopq;", StripMode::kWrite, false, "&abcdefghijklmnopq;"},
        {"<unclosed", StripMode::kWrite, false, ""},
        {"\"q\" 'a' >", StripMode::kWriteEscaped, false, "&quot;q&quot; &#39;a&#39; &gt;"},
        {"x&nbsp;y<b>z</b>&amp;", StripMode::kPack, true, "x yz&amp;"},
        {"&trade;", StripMode::kWrite, false, "\xE2\x84\xA2"},
    };
    for (const Case& c : cases) EXPECT_EQ(f.strip(c.in, c.mode, c.blanks), c.out) << c.in;
}

TEST(ExportTemplates, KeywordsEscapesAndSelfReference) {
    Fixture f;
    ASSERT_NE(f.handle, nullptr);
    struct Case {
        const char* text;
        const char* out;
        uint32_t result;
    };
    const Case cases[] = {
        {"a\\$TOC b", "a$TOC b", 1},
        {"$TOCX and $abcdefghijklmnopqrstuvwxyz", "$TOCX and $abcdefghijklmnopqrstuvwxyz", 1},
        {"$splitblocknumber-$SPLITBLOCKNUMBER", "0-1", 1},
        {"$NEXT$PREV$XANCHOR.", ".", 1},
        {"$USERCB alpha rest", "rest", 1},  // the argument "alpha " goes to the client
    };
    for (const Case& c : cases) {
        f.out.bytes.clear();
        f.c->aTemplates[0].pszText = c.text;
        ASSERT_EQ(rqxTokenize(f.c), 1u);
        uint32_t err = 0;
        EXPECT_EQ(rqxProcess(f.c, 0, &err), c.result) << c.text;
        EXPECT_EQ(f.out.bytes, c.out) << c.text;
    }
    // A template that reaches itself again (a table of contents in its own
    // begin template, a summary line listing the summary) fails there
    // instead of running without end; the outer template goes on.
    f.c->aTemplates[0].pszText = "[$TOC]";
    f.c->aTemplates[13].pszText = "<$TOC$TOC>";
    f.c->aTemplates[25].pszText = "end";
    f.c->aTemplates[35].pszText = "$SUMMARY$SUMMARY";
    ASSERT_EQ(rqxTokenize(f.c), 1u);
    uint32_t err = 0;
    f.out.bytes.clear();
    EXPECT_EQ(rqxProcess(f.c, 0, &err), 1u);
    EXPECT_EQ(f.out.bytes, "[<endend>end]");  // the inner tables of contents cannot open again
    f.c->aTemplates[13].pszText = f.c->aTemplates[25].pszText = f.c->aTemplates[35].pszText = nullptr;
    // A table of contents inside an entry template fails that template with
    // error 6 where the keyword stands.
    f.c->aTemplates[19].pszText = "(19$TOC)";
    ASSERT_EQ(rqxTokenize(f.c), 1u);
    f.out.bytes.clear();
    err = 0;
    EXPECT_EQ(rqxProcess(f.c, 19, &err), 0u);
    EXPECT_EQ(err, 6u);
    EXPECT_EQ(f.out.bytes, "(19");
    f.c->aTemplates[19].pszText = nullptr;
    EXPECT_EQ(lookupKeyword("toc", 3), uint32_t(kKwToc));
    EXPECT_EQ(lookupKeyword("TocTE", 5), uint32_t(kKwTocTE));
    EXPECT_EQ(lookupKeyword("TOCX", 4), 0u);
}

TEST(ExportTemplates, SummaryDatesInUtc) {
    Fixture f;
    ASSERT_NE(f.handle, nullptr);
    const char* tz = getenv("TZ");
    std::string keep = tz ? tz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    uint64_t ticks = 116444736000000000ull;  // 1 January 1970, 00:00
    static char title[] = "_hidden";
    RQSumInfoElemEx elems[3] = {};
    elems[0] = {1, RQSUM_FILETIME, reinterpret_cast<uint64_t>(&ticks), nullptr};
    elems[1] = {1, RQSUM_STRING8, reinterpret_cast<uint64_t>(title), title};
    elems[2] = {1, RQSUM_INTEGER, 42, title};
    f.c->Summary = {3, elems};
    f.c->nStateBits |= kStateSummaryFetched;
    f.c->aTemplates[0].pszText = "$SUMMARY00|$SUMMARY";
    f.c->aTemplates[35].pszText = "[$CONTENT]";
    ASSERT_EQ(rqxTokenize(f.c), 1u);
    uint32_t err = 0;
    EXPECT_EQ(rqxProcess(f.c, 0, &err), 1u);
    // A text element whose name begins with '_' is not listed; an integer one is.
    EXPECT_EQ(f.out.bytes, "01/01/1970,  0:00|[01/01/1970,  0:00][42]");
    f.c->Summary = {0, nullptr};
    f.c->nStateBits &= ~kStateSummaryFetched;
    if (tz) setenv("TZ", keep.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

// The summary keywords and CHARSET, each a row: the template text (with the
// summary-line templates 35 and 45 and the volume pass where a row sets
// them), and what it writes.
TEST(ExportTemplates, SummaryAndCharsetKeywords) {
    Fixture f;
    ASSERT_NE(f.handle, nullptr);
    static char title[] = "Quarterly report", author[] = "Ann", client[] = "ACME";
    static char nTitle[] = "Title", nAuthor[] = "Author", nSaved[] = "Saved", nHidden[] = "_draft", nTwo[] = "Second",
                nClient[] = "Client", nBudget[] = "Budget";
    std::vector<RQSumInfoElemEx> elems(45);
    elems[1] = {1, RQSUM_STRING8, reinterpret_cast<uint64_t>(title), nTitle};
    elems[3] = {1, RQSUM_STRING8, reinterpret_cast<uint64_t>(author), nAuthor};
    elems[12] = {1, RQSUM_INTEGER, 7, nSaved};
    elems[20] = {1, RQSUM_STRING8, reinterpret_cast<uint64_t>(author), nHidden};  // not listed
    elems[30] = {2, RQSUM_INTEGER, 9, nTwo};  // a value, but not listed
    // Author-defined elements follow the 43 standard ones.
    elems[43] = {1, RQSUM_STRING8, reinterpret_cast<uint64_t>(client), nClient};
    elems[44] = {1, RQSUM_INTEGER, 12, nBudget};
    f.c->Summary = {int32_t(elems.size()), elems.data()};
    f.c->nStateBits |= kStateSummaryFetched;
    struct Case {
        const char* text;
        const char* line35;
        const char* line45;
        bool volumePass;
        int32_t outputEncoding, docCharSet;  // -1: not given
        const char* out;
    } cases[] = {
        {"$SUMMARY01", nullptr, nullptr, false, -1, -1, "Quarterly report"},
        {"$SUMMARY123", nullptr, nullptr, false, -1, -1, "73"},  // element 12, then the text 3
        {"$SUMMARY30", nullptr, nullptr, false, -1, -1, "9"},
        {"$SUMMARY |", "[$NAME=$CONTENT]", nullptr, false, -1, -1, "[Title=Quarterly report][Author=Ann][Saved=7] |"},
        {"$USERSUMMARY", "[$NAME=$CONTENT]", nullptr, false, -1, -1, "[Client=ACME][Budget=12]"},
        // While the volume head is processed the lines are template 45's.
        {"$SUMMARY", "[$NAME]", "<$NAME>", true, -1, -1, "<Title><Author><Saved>"},
        {"$NAME$CONTENT", nullptr, nullptr, false, -1, -1, ""},  // element 0 is not set
        {"[$CHARSET]", nullptr, nullptr, false, 53, -1, "[utf-8]"},
        {"[$CHARSET]", nullptr, nullptr, false, 95, -1, "[]"},
        {"[$CHARSET]", nullptr, nullptr, false, -1, 7, "[windows-1252]"},
        {"[$CHARSET]", nullptr, nullptr, false, -1, -1, "[utf-8]"},  // the services' output set
    };
    for (const Case& k : cases) {
        ExportOptions o{};
        o.nOutputEncoding = k.outputEncoding >= 0 ? uint32_t(k.outputEncoding) : 0;
        o.bOutputEncoding = k.outputEncoding >= 0;
        o.nDocCharSet = k.docCharSet >= 0 ? uint32_t(k.docCharSet) : 0;
        o.bDocCharSet = k.docCharSet >= 0;
        f.c->pExportOptions = &o;
        f.c->aTemplates[0].pszText = k.text;
        f.c->aTemplates[35].pszText = k.line35;
        f.c->aTemplates[45].pszText = k.line45;
        f.c->bVolumePass = k.volumePass;
        ASSERT_EQ(rqxTokenize(f.c), 1u);
        f.out.bytes.clear();
        uint32_t err = 0;
        EXPECT_EQ(rqxProcess(f.c, 0, &err), 1u) << k.text;
        EXPECT_EQ(f.out.bytes, k.out) << k.text << (k.volumePass ? " (volume pass)" : "");
        f.c->bVolumePass = 0;
        f.c->pExportOptions = nullptr;
    }
    f.c->Summary = {0, nullptr};
    f.c->nStateBits &= ~kStateSummaryFetched;
}

}  // namespace
}  // namespace outfitter::testing
