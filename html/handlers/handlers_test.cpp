// The token handlers through the plug-in's entry points, DOC files as input.
#include <gtest/gtest.h>

#include "html/testing/doc_run.h"
#include "platform/testing/scratch_dir.h"

namespace {

using webloomtest::runDoc;

// Runs small document scripts through runDoc and searches the resulting HTML for fragments that
// must or must not appear. The tests adjust the stream options or the services table through
// callbacks, so a run can differ from the defaults in just the fields under test. Scripts mix
// readable commands with raw lines that spell a token's bytes, which lets a test send sizes and
// counts that disagree. A refused token shows as a false ok with the script line that held it. The
// searches are exact, so letter case, attribute order and line ends in the markup count.
bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The raw line is a text token of 9 bytes whose length field is 0: an empty run has to be accepted
// and add nothing. After the blank that ends the command word, the second line has three blanks
// left, hence three &nbsp; right after the first run.
TEST(Handlers, TextRunsAndBlanks) {
    auto r = runDoc("text a<b\ntext    \nraw 00 09 00 00 00 00 00 00 00\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(has(r.body(), "a&#60;b")) << r.body();
    EXPECT_TRUE(has(r.body(), "a&#60;b&nbsp;&nbsp;&nbsp;")) << r.body();
}

// Modes are switches, not counters: two "on" lines need a single "off", so y already stands
// outside the bold element. The further "off" must not make the conversion fail.
TEST(Handlers, ModesOnTwiceOffOnce) {
    auto r = runDoc("on bold\non bold\ntext x\noff bold\ntext y\noff bold\ntext z\n");
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(has(r.body(), "<b>x</b>y")) << r.body();
}

// Hidden text that reaches the output marks the services table, so that the
// export driver adds the script that toggles it; with font spans they carry
// its opacity.
TEST(Handlers, ShownHiddenTextMarksTheServices) {
    struct Case {
        const char* what;
        const char* doc;
        bool fontMarkup;
        uint32_t shown;
        const char* body;  // a part of the body
    } cases[] = {
        {"a span with its opacity", "on hidden\ntext secret\n", true, 1, "opacity:0.50; filter:alpha(opacity=50)"},
        {"no font markup, no span", "on hidden\ntext secret\n", false, 1, "secret"},
        {"hidden inside a run of one font", "text open\non hidden\ntext secret\n", true, 1, "opensecret"},
        {"no hidden text", "text open\n", true, 0, "open"},
        {"hidden text that ends before any content", "on hidden\noff hidden\ntext open\n", false, 0, "open"},
    };
    // bNoFontMarkup is the inverse of the case's fontMarkup. An nOpacity of 50 has to come out
    // both as the fraction 0.50 and as the whole number 50 in the filter.
    for (const Case& k : cases) {
        auto r = runDoc(
            k.doc, [&](tag_RQXSAOpenStreamOptions* o) { o->bNoFontMarkup = k.fontMarkup ? 0 : 1; },
            [](tag_TPZAPIServices* g) { g->nOpacity = 50; });
        ASSERT_TRUE(r.ok) << k.what << ": " << r.error;
        // The mark depends on hidden text being written, not on the mode being switched on: the
        // last case turns it on and off with no text between and expects 0.
        EXPECT_EQ(r.hiddenTextShown, k.shown) << k.what;
        EXPECT_TRUE(has(r.body(), k.body)) << k.what << ": " << r.body();
    }
}

// Widths are given in twips and written in pixels at 15 to one: 1440 / 15 = 96 for a cell and 3 *
// 96 = 288 for the table.
TEST(Handlers, TableWidthsBordersAndEmptyCells) {
    auto r = runDoc("table 1440 1440 1440\ntext a\n/table\n");
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(has(r.body(), "<table width=\"288\" border=\"1\"><tr valign=\"top\"><td width=\"96\">")) << r.body();
    // A cell without content still gets a blank. The end tag is upper case here and lower case in
    // the run with a style sheet file, so the two searches differ on purpose.
    auto one = runDoc("table 1440\n/table\n");
    EXPECT_TRUE(has(one.body(), "&nbsp;</TD>")) << one.body();
    // The option takes a bare pointer into this string, so the string has to stay alive and
    // unchanged while the converter may read the path.
    static std::string css = docsuite::testing::ProcessScratch() / "one-cell.css";
    auto ext = runDoc("table 1440\n/table\n", [](tag_RQXSAOpenStreamOptions* o) {
        o->nStyleSheetKind = 2;
        o->pszCssPath = css.data();
    });
    EXPECT_TRUE(has(ext.body(), "&nbsp;</td>")) << ext.body();
    // Mode 1 drops the border attribute altogether, while mode 2 writes one with the width from
    // nTableBorderWidth.
    auto none = runDoc("table 1440\ntext a\n/table\n", [](tag_RQXSAOpenStreamOptions* o) { o->nTableBorderMode = 1; });
    EXPECT_FALSE(has(none.body(), "border=")) << none.body();
    auto always = runDoc("table 1440\ntext a\n/table\n", [](tag_RQXSAOpenStreamOptions* o) {
        o->nTableBorderMode = 2;
        o->nTableBorderWidth = 3;
    });
    EXPECT_TRUE(has(always.body(), "border=\"3\"")) << always.body();
}

struct LinkCase {
    const char* target;
    const char* markup;  // nullptr: no link
};

TEST(Handlers, LinksAreEscapedAttributeValues) {
    const LinkCase cases[] = {
        {"www.", nullptr},
        {"HTTP", nullptr},
        {"a b&c", "<a href=\"a%20b&amp;c\">"},
        {"http://x.org//a\\\\b", "<a href=\"http://x.org/a/b\">"},
        {"page.htm \\\\t \"frame\"", "<a href=\"page.htm\" target=\"frame\">"},
        {"page.htm \\\\l \"mark\"", "<a href=\"page.htm#mark\">"},
        {"x\" onclick=\"evil()", "<a href=\"x&#34;%20onclick=&#34;evil()\">"},
        {"<script>", "<a href=\"&#60;script&#62;\">"},
    };
    for (const LinkCase& c : cases) {
        auto r = runDoc(std::string("link ") + c.target + "\ntext L\n/link\n");
        ASSERT_TRUE(r.ok) << r.error;
        if (c.markup)
            EXPECT_TRUE(has(r.body(), c.markup)) << c.target << ": " << r.body();
        else
            EXPECT_FALSE(has(r.body(), "<a ")) << c.target << ": " << r.body();
    }
    // 4200 characters plus the 11 of the surrounding tag make 4211, past the 4128 that ConvertURL
    // allows. The link is dropped, but its text is still converted and the run succeeds.
    std::string longUrl(4200, 'u');
    auto r = runDoc("link " + longUrl + "\ntext L\n/link\n");
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(has(r.body(), "<a "));
}

// The name is escaped the same way in the anchor and in the link to it; if the two differed, the
// link would not find its anchor.
TEST(Handlers, BookmarksAndLinksToThem) {
    auto r = runDoc("anchor a\"b<c\ntext x\nlinkto a\"b<c\ntext back\n/link\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(has(r.body(), "<a name=\"a&#34;b&#60;c\"></a>")) << r.body();
    EXPECT_TRUE(has(r.body(), "<a href=\"#a&#34;b&#60;c\">")) << r.body();
}

TEST(Handlers, FieldsAndTheirFiller) {
    auto r = runDoc("pagenum\ntext !\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(has(r.body(), ">1!")) << r.body();
    // A page field whose filler would pass the chunk's end is refused.
    auto bad = runDoc("raw 0A 07 00 00 00 03 00\n");
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.line, 1);
}

// Each raw line starts with the token's kind and a four-byte size, lowest byte first. The tab case
// has size 14, so (14 - 9) / 5 = 1 stop fits while its count says 2. The handler must refuse such
// a token before it reads past its end.
TEST(Handlers, BadPayloadsFailTheToken) {
    struct Bad {
        const char* raw;
    } cases[] = {
        {"raw 1A 0B 00 00 00 05 00 00 00 00 00"},                  // list kind 5
        {"raw 00 09 00 00 00 10 00 00 00"},                        // text longer than its token
        {"raw 06 09 00 00 00 05 00 00 00"},                        // 5 cell widths in a 9-byte token
        {"raw 02 0E 00 00 00 02 00 00 00 00 00 00 00 00"},         // 2 tab stops, room for 1
        {"raw 20 07 00 00 00 07 00"},                              // position kind 7
    };
    for (const Bad& b : cases) {
        auto r = runDoc(std::string(b.raw) + "\n");
        EXPECT_FALSE(r.ok) << b.raw;
        EXPECT_EQ(r.line, 1) << b.raw;
    }
}

// Both counts are larger than the column arrays hold; the test asks only that the conversion
// succeeds.
TEST(Handlers, ManyCellsAndStopsStayInsideTheArrays) {
    std::string widths;
    for (int i = 0; i < 100; ++i) widths += " 150";
    auto r = runDoc("table" + widths + "\ntext a\n/table\n");
    ASSERT_TRUE(r.ok) << r.error;
    std::string stops = "raw 02";
    // A tab token is 9 bytes of header and count plus 5 per stop: 9 + 5 * 80 = 409, or 0x199,
    // written as 99 01.
    uint32_t n = 80, size = 9 + 5 * n;
    char hdr[64];
    snprintf(hdr, sizeof hdr, " %02X %02X 00 00 %02X 00 00 00", size & 0xFF, size >> 8, n);
    stops += hdr;
    for (uint32_t i = 0; i < n; ++i) {
        char e[32];
        uint32_t p = 100 * (i + 1);
        // A stop is a kind byte and a four-byte position. The largest position is 8000, so the
        // upper two bytes can stay 00.
        snprintf(e, sizeof e, " 00 %02X %02X 00 00", p & 0xFF, p >> 8);
        stops += e;
    }
    // bKeepTabText makes the stops open a real table, so the column code runs too and not just the
    // parsing.
    auto t = runDoc(stops + "\ntext x\ntab\ntext y\n", [](tag_RQXSAOpenStreamOptions* o) { o->bKeepTabText = 1; });
    ASSERT_TRUE(t.ok) << t.error;
}

TEST(Handlers, ColumnsAndLineSpacing) {
    // count 2, flags 0, gap 720
    auto r = runDoc("raw 07 0E 00 00 00 02 00 00 00 00 D0 02 00 00\ntext a\nraw 12 06 00 00 00 01\ntext b\n");
    // The gap bytes D0 02 are 720 twips, and 720 / 1440 * 72 = 36 points. The line-spacing value 1
    // stands for one and a half lines, hence 150%.
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(has(r.body(), "column-gap:36.00pt;-webkit-column-gap:36.00pt;-moz-column-gap:36.00pt;")) << r.body();
    EXPECT_TRUE(has(r.body(), "<div style=\"line-height:150%\">")) << r.body();
}

TEST(Handlers, RevisionMarksWithEscapedAuthor) {
    // insertion begin; author "<Eve>" in charset 53; the text; insertion end
    auto r = runDoc(
        "raw 28 07 00 00 00 02 01\nraw 28 14 00 00 00 00 00 35 00 00 00 05 00 00 00 3C 45 76 65 3E\ntext new\n"
        "raw 28 07 00 00 00 02 00\n",
        {}, [](tag_TPZAPIServices* g) {
            // The services table keeps only a pointer to the record, which is read after this
            // callback has returned, so it must be static.
            static RevisionMarkRecord rec;
            rqDefaultRevisionMarks(&rec);
            g->bRevisionMarks = 1;
            g->pRevisionMarks = &rec;
        });
    ASSERT_TRUE(r.ok) << r.error;
    // The author appears in two attributes and has to be escaped in both. The script gives no
    // date, so datetime stays empty.
    EXPECT_TRUE(has(r.body(), "<ins title=\"Inserted: &#60;Eve&#62;,\" cite=\"mailto:&#60;Eve&#62;\" datetime=\"\">new"))
        << r.body();
}

TEST(Handlers, LongRunAfterAHighlightFlushIsWritten) {
    std::string big(9000, 'q');
    auto r = runDoc("text " + big + "\ntext tail\n", {}, [](tag_TPZAPIServices* g) {
        static char term[] = "zz";
        static char* terms[] = {nullptr};
        // The term is copied with its terminator, 3 bytes, into memory from the services' own
        // allocator; the array and the record around it are static.
        terms[0] = static_cast<char*>(g->fpMalloc(&g->pHeapCtx, 3));
        memcpy(terms[0], term, 3);
        static SearchTermRecord rec{};
        rec.ppTerms = terms;
        rec.nTerms = 1;
        rec.bCaseSensitive = 1;
        rec.pszHighlightStart = const_cast<char*>("<b>");
        rec.pszHighlightEnd = const_cast<char*>("</b>");
        g->pSearchTerms = &rec;
    });
    ASSERT_TRUE(r.ok) << r.error;
    // The term "zz" does not occur in the text, so no highlight tags may split the run: all 9000
    // characters must be found in one piece.
    EXPECT_TRUE(has(r.out, big)) << r.out.size();
    EXPECT_TRUE(has(r.out, "tail"));
}

}  // namespace

namespace {

// One script with a fragment that must appear and, if given, one that must not; the latter catches
// an end tag written twice.
struct MarkupCase {
    const char* what;
    const char* css;  // nullptr: plain HTML; "inline" or "external"
    const char* doc;
    const char* present;
    const char* absent;  // nullptr: nothing to look for
};

// Structures whose markup once closed an element twice or lost a link.
TEST(Handlers, ElementsCloseOnceAndLinksStartInsideTheParagraph) {
    static std::string css = docsuite::testing::ProcessScratch() / "structures.css";
    const MarkupCase cases[] = {
        {"bookmark at the start", "external", "anchor top\ntext x\n", "<a name=\"top\"></a>", "</p><a name"},
        {"bookmark after a paragraph", "external", "text x\nbreak\nanchor m\ntext y\n", "x</p>\n<a name=\"m\"></a>",
         nullptr},
        {"link starting a paragraph", "external", "text x\nbreak\nlinkto top\ntext back\n/link\nanchor top\n",
         "<a href=\"#top\">back</a>", nullptr},
        {"page end inside a paragraph", "inline", "text one\npage\ntext two\nbreak\ntext three\n", "two", "</p>\n\n</p>"},
        {"table in a cell", "inline", "table 1440 1440\ntext left\ncell\ntable 720\ntext in\n/table\n/table\n",
         "left</span></p>\n</td>\n<td width=\"96\">\n<table", "\n</p>\n<table"},
    };
    for (const MarkupCase& c : cases) {
        auto r = runDoc(c.doc, [&](tag_RQXSAOpenStreamOptions* o) {
            // With a null css neither branch runs and the options keep their defaults; only the
            // external kind needs a path.
            if (c.css && std::string(c.css) == "inline") o->nStyleSheetKind = 1;
            if (c.css && std::string(c.css) == "external") {
                o->nStyleSheetKind = 2;
                o->pszCssPath = css.data();
            }
        });
        ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
        EXPECT_TRUE(has(r.body(), c.present)) << c.what << ":\n" << r.body();
        // The fragment in present alone would not show a surplus end tag elsewhere in the body, so
        // the unwanted sequence is searched for separately.
        if (c.absent) {
            EXPECT_FALSE(has(r.body(), c.absent)) << c.what << ":\n" << r.body();
        }
    }
}

}  // namespace
