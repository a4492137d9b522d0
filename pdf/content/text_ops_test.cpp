// The text operators on pages built in code: runs, word gaps, TJ
// adjustments, invisible text, the page box, fonts and their maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pdf/content/content_fixture.h"
#include "pdf/testing/truetype_builder.h"
#include "pdf/context.h"

namespace {

using Run = contenttest::TextRunSeen;

std::vector<Run> TextOf(const contenttest::Page& p) { return contenttest::TextRuns(contenttest::Build(p)); }

std::string Joined(const std::vector<Run>& runs) {
    std::string s;
    for (auto& r : runs) s += r.text + "|";
    return s;
}

contenttest::Page NoFonts(const std::string& content) {
    contenttest::Page p;
    p.resources = "<< /Font << >> >>";
    p.content = content;
    return p;
}

TEST(TextOps, WordsSplitAtSpacesWithDefaultFont) {
    auto runs = TextOf(NoFonts("BT /F1 10 Tf 100 700 Td (Hello   World) Tj ET"));
    ASSERT_EQ(Joined(runs), "Hello| |World|");
    EXPECT_EQ(runs[0].x, 100000);
    EXPECT_EQ(runs[0].y, 700000);
    // Hello is 5 x 4 units wide; three spaces of 4 units follow.
    EXPECT_EQ(runs[1].x, 132000);
    EXPECT_EQ(runs[2].x, 132000);
    EXPECT_EQ(runs[2].charSet, 51u);
    // Spaces at the end give no object.
    EXPECT_EQ(Joined(TextOf(NoFonts("BT /F1 10 Tf 100 700 Td (Hi  ) Tj ET"))), "Hi|");
}

// Runs of shown strings and where the second run starts (each letter of the
// default font and its space are 4 units wide at size 10). TJ adjustments of
// a word gap or more part runs; spaces that end a string give no blank, but
// the text shown next starts after them, where the page draws it.
TEST(TextOps, RunsAndWhereTheSecondStarts) {
    const struct {
        const char* content;
        const char* runs;
        int32_t secondX;
    } cases[] = {
        {"[(A) -2000 (B)] TJ", "A|B|", 124000},
        {"[(A) -100 (B)] TJ", "AB|", 100000},
        {"[(A) -2000 -3000 (B)] TJ", "A|B|", 124000},
        {"[-5000 (A) (B)] TJ", "AB|", 100000},
        {"[(A) 2000 (B)] TJ", "AB|", 100000},
        {"(Hi  ) Tj (there) Tj", "Hi|there|", 116000},
        {"[(Hi  )] TJ (there) Tj", "Hi|there|", 116000},
        {"(Hi) Tj (  ) Tj (there) Tj", "Hi|there|", 116000},
        {"(Hi) Tj (there) Tj", "Hi|there|", 108000},
    };
    for (const auto& c : cases) {
        auto runs = TextOf(NoFonts(std::string("BT /F1 10 Tf 100 700 Td ") + c.content + " ET"));
        EXPECT_EQ(Joined(runs), c.runs) << c.content;
        if (runs.size() == 2) { EXPECT_EQ(runs[1].x, c.secondX) << c.content; }
    }
}

// A marked-content span with an /ActualText gives that text for the glyphs
// shown inside it, once, where its first glyph is drawn (a ligature, a
// letter built of a base and an accent glyph); the glyphs still move the
// text on. Spans nest; only the one that holds the text replaces.
TEST(TextOps, ActualTextSpans) {
    const struct {
        const char* content;
        const char* runs;
    } cases[] = {
        {"/Span <</ActualText (fi)>> BDC (X) Tj EMC (ne) Tj", "fi|ne|"},
        {"/Span << /ActualText <6669> >> BDC [(e) -3 (b)] TJ EMC [(c)] TJ", "fi|c|"},
        {"/Span <</ActualText (\\(x\\))>> BDC (ab) Tj EMC", "(x)|"},
        {"/Span <</ActualText <FEFF00660066>>> BDC (A) Tj (B) Tj EMC", "ff|"},
        {"/P <</MCID 0>> BDC /Span <</ActualText (x)>> BDC (ab) Tj EMC (cd) Tj EMC", "x|cd|"},
        {"/Span <</ActualText (outer)>> BDC /Span <</ActualText (inner)>> BDC (ab) Tj EMC (cd) Tj EMC (e) Tj",
         "outer|e|"},
        {"/Span <</ActualText (zz)>> BDC EMC (ab) Tj", "ab|"},
        {"EMC EMC (ab) Tj", "ab|"},
        {"/Span <</Lang (en)>> BDC (ab) Tj EMC", "ab|"},
        {"/Span /Props BDC (ab) Tj EMC", "ab|"},
        {"/Span <</ActualText ()>> BDC (ab) Tj EMC", "ab|"},
    };
    for (const auto& c : cases) {
        auto runs = TextOf(NoFonts(std::string("BT /F1 10 Tf 100 700 Td ") + c.content + " ET"));
        EXPECT_EQ(Joined(runs), c.runs) << c.content;
    }
    // The glyphs in the span advance the text: what follows starts after
    // them (two glyphs of 4 units).
    auto runs = TextOf(NoFonts("BT /F1 10 Tf 100 700 Td /Span <</ActualText (fi)>> BDC (XY) Tj EMC (ne) Tj ET"));
    ASSERT_EQ(Joined(runs), "fi|ne|");
    EXPECT_EQ(runs[1].x, 108000);
}

// A space at the end of an array element separates it from the next one:
// a blank follows the word and the next word starts one space further on.
TEST(TextOps, SpaceEndingAnArrayElement) {
    auto runs = TextOf(NoFonts("BT /F1 10 Tf 100 700 Td [(Lorem )3(ipsum)] TJ ET"));
    ASSERT_EQ(Joined(runs), "Lorem| |ipsum|");
    // Lorem is 5 x 4 units wide, the space 4 more (a small backward
    // adjustment moves nothing).
    EXPECT_EQ(runs[2].x, 124000);
    // At the end of the array the spaces are dropped, as at the end of a string.
    EXPECT_EQ(Joined(TextOf(NoFonts("BT /F1 10 Tf 100 700 Td [(Hi) -100 (there  )] TJ ET"))), "Hithere|");
}

TEST(TextOps, InvisibleTextAdvances) {
    // Invisible text is queued as such, in a run of its own, and the text
    // after it starts where it ends.
    auto runs = TextOf(NoFonts("BT /F1 10 Tf 100 700 Td 3 Tr (Hidden) Tj 0 Tr (Shown) Tj ET"));
    ASSERT_EQ(Joined(runs), "Hidden|Shown|");
    EXPECT_TRUE(runs[0].invisible);
    EXPECT_FALSE(runs[1].invisible);
    EXPECT_EQ(runs[1].x, runs[0].endX);
}

// A run's box goes from its start to the end of its last character (the
// default font's glyphs are 4 units wide at size 10); spaces after a word
// are not part of it, and character spacing after the last character is not.
TEST(TextOps, RunEndsAfterItsLastCharacter) {
    struct Case {
        const char* what;
        const char* content;
        const char* runs;
        std::vector<int32_t> ends;
    } cases[] = {
        {"one word", "BT /F1 10 Tf 100 700 Td (AB) Tj ET", "AB|", {108000}},
        {"words and a blank", "BT /F1 10 Tf 100 700 Td (AB  CD) Tj ET", "AB| |CD|", {108000, 116000, 124000}},
        {"spacing", "BT /F1 10 Tf 1 Tc 100 700 Td (AB) Tj ET", "AB|", {109000}},
        {"kerned pieces", "BT /F1 10 Tf 100 700 Td [(A) -50 (B)] TJ ET", "AB|", {108500}},
    };
    for (const Case& c : cases) {
        auto runs = TextOf(NoFonts(c.content));
        ASSERT_EQ(Joined(runs), c.runs) << c.what;
        for (size_t i = 0; i < c.ends.size(); ++i) {
            EXPECT_EQ(runs[i].endX, c.ends[i]) << c.what << " run " << i;
            EXPECT_EQ(runs[i].endY, runs[i].y) << c.what << " run " << i;
        }
    }
}

TEST(TextOps, RiseAndPageBox) {
    auto risen = TextOf(NoFonts("BT /F1 10 Tf 100 700 Td 5 Ts (Up) Tj ET"));
    ASSERT_EQ(risen.size(), 1u);
    EXPECT_EQ(risen[0].y, 705000);
    EXPECT_TRUE(TextOf(NoFonts("BT /F1 10 Tf 900 700 Td (Away) Tj ET")).empty());
    EXPECT_EQ(Joined(TextOf(NoFonts("BT /F1 10 Tf 100 700 Td (In) Tj 800 0 Td (Out) Tj ET"))), "In|");
}

// Page content after a form is measured against the page again: text the
// page places off the page after drawing a form is dropped as it is before.
TEST(TextOps, PageBoxHoldsAfterAForm) {
    contenttest::Page p = NoFonts("BT /F1 10 Tf 100 700 Td (In) Tj ET /Fm0 Do BT 900 700 Td (Out) Tj ET");
    p.resources = "<< /Font << >> /XObject << /Fm0 20 0 R >> >>";
    p.streamObjects = {{20, {"/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 m 1 1 l S"}}};
    EXPECT_EQ(Joined(TextOf(p)), "In|");
}

TEST(TextOps, LetterSpacedString) {
    auto runs = TextOf(NoFonts("BT /F1 10 Tf 5 Tc 100 700 Td (abc) Tj ET"));
    EXPECT_EQ(Joined(runs), "a|b|c|");
    // Each letter of the default font is 4 units wide, and 5 units of
    // character spacing follow it; word spacing applies to blanks only.
    runs = TextOf(NoFonts("BT /F1 10 Tf 5 Tc 100 Tw 100 700 Td (ab) Tj ET"));
    ASSERT_EQ(Joined(runs), "a|b|");
    EXPECT_EQ(runs[1].x, 109000);
}

// A run placed where the text position already was (the position set again
// by Tm, or text drawn again after Q) starts at that position.
TEST(TextOps, RunStartsWhereThePositionIs) {
    const char* cases[] = {
        "BT /F1 10 Tf 100 700 Td 1 0 0 1 100 700 Tm (A) Tj ET",
        "BT /F1 10 Tf 100 700 TD 1 0 0 1 100 700 Tm (A) Tj ET",
        "BT /F1 10 Tf 100 700 Td q Q (A) Tj ET",
    };
    for (const char* c : cases) {
        auto runs = TextOf(NoFonts(c));
        ASSERT_EQ(runs.size(), 1u) << c;
        EXPECT_EQ(runs[0].x, 100000) << c;
        EXPECT_EQ(runs[0].y, 700000) << c;
    }
}

// A text object starts at the origin of its text space (positions are given
// before the transformation matrix), wherever the one before it ended.
TEST(TextOps, TextObjectStartsAtTheOrigin) {
    auto runs = TextOf(NoFonts("BT /F1 10 Tf 100 700 Td (A) Tj ET q 1 0 0 1 50 60 cm BT /F1 10 Tf (B) Tj ET Q"));
    ASSERT_EQ(Joined(runs), "A|B|");
    EXPECT_EQ(runs[1].x, 0);
    EXPECT_EQ(runs[1].y, 0);
}

// Text that starts on the edge of a form's box, at a fraction of a point,
// is inside the box.
TEST(TextOps, TextOnTheEdgeOfAFormBox) {
    contenttest::Page p;
    p.resources = "<< /XObject << /X1 30 0 R >> >>";
    p.content = "/X1 Do";
    p.streamObjects = {{30, {"/Type /XObject /Subtype /Form /BBox [216.8 677.7 227.5 695.2]",
                             "BT /F1 10 Tf 216.8 685.2 Td (K) Tj ET"}}};
    EXPECT_EQ(Joined(TextOf(p)), "K|");
}

// Under a transformation matrix turned by a quarter, positions stay in text
// space: the matrix reaches the host and turns them there.
TEST(TextOps, PositionsUnderAQuarterTurn) {
    auto runs = TextOf(NoFonts("q 0 1 -1 0 0 0 cm BT /F1 10 Tf 100 -200 Td (A) Tj 0 -12 Td (B) Tj ET Q"));
    ASSERT_EQ(Joined(runs), "A|B|");
    EXPECT_EQ(runs[0].x, 100000);
    EXPECT_EQ(runs[0].y, -200000);
    EXPECT_EQ(runs[1].x, 100000);
    EXPECT_EQ(runs[1].y, -212000);
}

TEST(TextOps, BadOperandsAreSkipped) {
    // A plus sign (refused, so no letter spacing) and an empty font name.
    auto runs = TextOf(NoFonts("BT /F1 10 Tf 100 700 Td +5 Tc / 10 Tf (ok) Tj ET"));
    EXPECT_EQ(Joined(runs), "ok|");
}

contenttest::Page WithFont(const std::string& font, const std::string& content,
                           std::vector<std::pair<int, std::pair<std::string, std::string>>> streams = {}) {
    contenttest::Page p;
    p.resources = "<< /Font << /F1 20 0 R >> >>";
    p.objects = {{20, font}};
    p.streamObjects = std::move(streams);
    p.content = content;
    return p;
}

TEST(TextOps, FontsTable) {
    const struct {
        std::string font;
        std::string content;
        const char* runs;
    } cases[] = {
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", "BT /F1 12 Tf 72 700 Td (Tab) Tj ET", "Tab|"},
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Foo /Encoding << /Differences [65 /B /C] >> >>",
         "BT /F1 12 Tf 72 700 Td (AB) Tj ET", "BC|"},
        // An unknown font name falls back to the default font.
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", "BT /F9 12 Tf 72 700 Td (Hi) Tj ET", "Hi|"},
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Foo /ToUnicode 21 0 R >>", "BT /F1 12 Tf 72 700 Td (ab) Tj ET",
         "XY|"},
        // Code 32 that the map turns into a letter is no space between words.
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Foo /ToUnicode 21 0 R >>", "BT /F1 12 Tf 72 700 Td (a b ) Tj ET",
         "XZYZ|"},
        {"<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding /Identity-H /DescendantFonts [22 0 R] "
         "/ToUnicode 21 0 R >>",
         "BT /F1 12 Tf 72 700 Td <00610062> Tj ET", "XY|"},
        // A font dictionary that is not a dictionary.
        {"[1 2 3]", "BT /F1 12 Tf 72 700 Td (ok) Tj ET", ""},
    };
    std::vector<std::pair<int, std::pair<std::string, std::string>>> maps = {
        {21, {"", "3 beginbfchar <0061> <0058> <0062> <0059> <20> <005A> endbfchar"}}};
    for (const auto& c : cases) {
        auto p = WithFont(c.font, c.content, maps);
        p.objects.push_back({22, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Foo "
                                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>"});
        auto runs = TextOf(p);
        if (c.runs[0] != '\0') { EXPECT_EQ(Joined(runs), c.runs) << c.font; }
    }
}

// A composite font with an Identity encoding and an embedded TrueType
// descendant: the codes are glyph ids, and the font's cmap gives their
// characters, through /CIDToGIDMap, where /ToUnicode is absent or silent.
TEST(TextOps, IdentityFontWithEmbeddedTrueType) {
    using pdftest::CodeRun;
    // Glyphs 1 to 5 are H, e, l, o, W; glyph 6 only the post table names.
    std::string ttf = pdftest::TrueTypeFont(
        {{"maxp", pdftest::MaxpTable(8)},
         {"cmap", pdftest::CmapTable({{{3, 1}, pdftest::CmapFormat4({{'H', 'H', 1}, {'e', 'e', 2}, {'l', 'l', 3},
                                                                        {'o', 'o', 4}, {'W', 'W', 5}})}})},
         {"post", pdftest::PostTable({"", "", "", "", "", "", "exclam"})}});
    std::string gidMap;  // CID n shows glyph n + 1
    for (uint32_t cid = 0; cid < 7; ++cid) pdftest::Put16(gidMap, cid + 1);
    const struct {
        const char* what;
        const char* descendantExtra;
        const char* fontExtra;
        const char* codes;
        const char* runs;
    } cases[] = {
        {"identity glyph ids", "", "", "<0001000200030003000400050006>", "HelloW!|"},
        {"literal codes", "", "", "(\\000\\001\\000\\002)", "He|"},
        {"glyph map stream", "/CIDToGIDMap 26 0 R", "", "<00000001000200020003>", "Hello|"},
        {"vertical identity", "", "/Encoding /Identity-V", "<00010002>", "He|"},
        // The map's own characters hold; the codes it leaves out come from the font.
        {"partial ToUnicode", "", "/ToUnicode 27 0 R", "<000100020005>", "XeW|"},
        // A map of empty targets only is a map: the codes are passed on (the
        // control character dropped), not taken from the font.
        {"ToUnicode of empty targets", "", "/ToUnicode 29 0 R", "<00410001>", "A|"},
        // Codes are passed on when the font holds no usable cmap.
        {"no embedded font", "/FontDescriptor 28 0 R", "", "<00410042>", "AB|"},
    };
    for (const auto& c : cases) {
        std::string font = std::string("<< /Type /Font /Subtype /Type0 /BaseFont /Foo ") +
                           (std::strstr(c.fontExtra, "/Encoding") ? "" : "/Encoding /Identity-H ") + c.fontExtra +
                           " /DescendantFonts [22 0 R] >>";
        auto p = WithFont(font, std::string("BT /F1 12 Tf 72 700 Td ") + c.codes + " Tj ET",
                          {{25, {"/Filter /FlateDecode", pdftest::Deflate(ttf)}},
                           {26, {"", gidMap}},
                           {27, {"", "1 beginbfchar <0001> <0058> endbfchar"}},
                           {29, {"", "1 beginbfrange <0000> <FFFF> <> endbfrange"}}});
        std::string descendant = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Foo /CIDSystemInfo << /Registry "
                                 "(Adobe) /Ordering (Identity) /Supplement 0 >> ";
        descendant += std::strstr(c.descendantExtra, "/FontDescriptor") ? "" : "/FontDescriptor 23 0 R ";
        p.objects.push_back({22, descendant + c.descendantExtra + " >>"});
        p.objects.push_back({23, "<< /Type /FontDescriptor /FontName /Foo /Flags 4 /FontFile2 25 0 R >>"});
        p.objects.push_back({28, "<< /Type /FontDescriptor /FontName /Foo /Flags 4 >>"});
        EXPECT_EQ(Joined(TextOf(p)), c.runs) << c.what;
    }
}

// A font whose glyphs are all an em wide has no narrow space to measure word
// gaps by: a gap of 0.3 em in an array still separates two runs.
TEST(TextOps, WordGapInAFontOfWideGlyphs) {
    auto runs = TextOf(WithFont("<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar 65 /LastChar 66 "
                                "/Widths [1000 1000] >>",
                                "BT /F1 10 Tf 100 700 Td [(A) -300 (B) -100 (A)] TJ ET"));
    ASSERT_EQ(Joined(runs), "A|BA|");
    EXPECT_EQ(runs[1].x, 113000);
}

TEST(TextOps, FontReadOncePerDocument) {
    // The same font selected many times on many pages is read into the cache once.
    pdftest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    const int pages = 50;
    for (int i = 0; i < pages; ++i) kids += std::to_string(100 + i) + " 0 R ";
    b.Obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " /MediaBox [0 0 612 792] >>");
    b.Obj(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Stream(4, "", "BT /F1 12 Tf 72 700 Td (a) Tj /F1 10 Tf (b) Tj ET");
    for (int i = 0; i < pages; ++i)
        b.Obj(100 + i, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> >> /Contents 4 0 R >>");
    b.ClassicXref("/Root 1 0 R");
    pdftest::ReaderSession s(b.Bytes());
    ASSERT_NE(s.handle, nullptr);
    int texts = 0;
    _GFTPgfifServices* t = s.host.objServices();
    while (_GFTPobject* o = getPDFobject(s.handle)) {
        texts += o->objectID == textObjID;
        t->GFdestroyObject(t, o);
    }
    EXPECT_EQ(texts, 2 * pages);
    auto* ctx = static_cast<PDFContext*>(s.handle);
    EXPECT_EQ(ctx->fonts.nFontCacheLast, 0);
}

TEST(TextOps, FontCacheStaysBoundedOverManyDistinctFonts) {
    // Every page shows the shared font F1, then a font of its own whose map
    // turns "a" into a letter that tells the fonts apart. Fonts a page no
    // longer uses leave the cache, a font every page uses stays, and a font
    // read again after it left gives the same text.
    pdftest::PdfBuilder b;
    const int pages = PDF_KEPT_FONTS * 3;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(1000 + i) + " 0 R ";
    b.Obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " /MediaBox [0 0 612 792] >>");
    b.Obj(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Stream(4, "", "BT /F1 12 Tf 72 700 Td (s) Tj /F2 10 Tf (a) Tj ET");
    for (int i = 0; i < pages; ++i) {
        const int font = 10000 + 2 * i;
        char map[80];
        snprintf(map, sizeof map, "1 beginbfchar <61> <%04X> endbfchar", 'A' + i % 26);
        b.Obj(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /ToUnicode " + std::to_string(font + 1) +
                        " 0 R >>");
        b.Stream(font + 1, "", map);
        b.Obj(1000 + i, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R /F2 " + std::to_string(font) +
                            " 0 R >> >> /Contents 4 0 R >>");
    }
    b.ClassicXref("/Root 1 0 R");
    pdftest::ReaderSession s(b.Bytes());
    ASSERT_NE(s.handle, nullptr);
    auto* ctx = static_cast<PDFContext*>(s.handle);
    _GFTPgfifServices* t = s.host.objServices();
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            ASSERT_EQ(gotoPDFPage(s.handle, 1), 1);
        }
        std::string letters;
        int32_t most = 0;
        while (_GFTPobject* o = getPDFobject(s.handle)) {
            if (o->objectID == textObjID && o->u.text.llLength == 2) letters += static_cast<char>(o->u.text.pText[1]);
            if (o->objectID == nxtPageObjID) most = std::max(most, ctx->fonts.nFontCacheLast + 1);
            t->GFdestroyObject(t, o);
        }
        std::string want;
        for (int i = 0; i < pages; ++i) want += std::string("s") + static_cast<char>('A' + i % 26);
        EXPECT_EQ(letters, want) << "pass " << pass;
        EXPECT_LE(most, PDF_KEPT_FONTS + 2) << "pass " << pass;
        EXPECT_LE(ctx->fonts.nFontCacheCap, 2 * (PDF_KEPT_FONTS + 2)) << "pass " << pass;
        EXPECT_EQ(ctx->fonts.pFontCache[0].nObjNum, 3) << "pass " << pass;
    }
}

}  // namespace

namespace {

// Font sizes, spacing and matrices far beyond what a page can show: the text
// attributes and positions hold the 32-bit limits, not wrapped values.
TEST(TextOps, HugeSizesAndMatricesSaturate) {
    struct Case {
        const char* content;
        int32_t height;  // the text attribute's height; 0 to skip
    };
    const Case cases[] = {
        {"BT /F1 100000000000 Tf 10 10 Td (Hi) Tj ET", INT32_MAX},
        {"BT /F1 10 Tf 1e30 Tc 1e30 Tw 10 10 Td (H i) Tj ET", 0},
        {"1e15 0 0 1e15 0 0 cm BT /F1 10 Tf 0 0 Td (Hi) Tj ET", INT32_MAX},
        {"BT /F1 10 Tf 1e300 0 0 1e300 1e300 1e300 Tm (Hi) Tj ET", 0},
    };
    for (const auto& c : cases) {
        pdftest::ReaderSession s(contenttest::Build(NoFonts(c.content)));
        ASSERT_NE(s.handle, nullptr) << c.content;
        _GFTPgfifServices* t = s.host.objServices();
        int32_t height = 0;
        int objects = 0;
        while (_GFTPobject* o = getPDFobject(s.handle)) {
            ++objects;
            if (o->objectID == textAttObjID && height == 0) height = o->u.textAtt.nHeight;
            t->GFdestroyObject(t, o);
        }
        EXPECT_GT(objects, 0) << c.content;
        if (c.height != 0) {
            EXPECT_EQ(height, c.height) << c.content;
        }
    }
}

}  // namespace
