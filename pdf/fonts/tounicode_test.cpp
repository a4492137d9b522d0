// Code-to-Unicode maps (bfchar, bfrange with strings and arrays, code
// lengths, hostile ranges) and the encodings of simple fonts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/fonts/fonts.h"
#include "pdf/testing/context_fixture.h"

namespace {

// Feeds small CMap texts and font dictionaries, built as strings, through the font code and checks
// what lands in ctx->fonts. Map tests go through Parse, which sizes the map and then fills it, and
// read the result back with Chars; simple-font tests go through Read. Both leave their result in
// the shared curFont record, so table tests build a new fixture per case, while tests with several
// reads on one fixture also check that the later read replaces the earlier. Two tests go on from
// the map to the bytes PDFConvertCodes appends to the text run.
struct MapFixture : pdftest::ContextFixture {
    int32_t oneByte = 1;
    int32_t priv = 0;
    // '?' * 256 is 0x3F00, the character in the high byte. The <E000> case below expects the map
    // entry to hold plain '?', 0x3F.
    MapFixture() { ctx->nReplacementChar = '?' * 256; }
    int Parse(const std::string& text) {
        PDFFontRecord& f = ctx->fonts.curFont;
        // One fixture may parse twice, as SpaceCodeAndPrivateReport does, so counts, space code
        // and flags go back to their start values before each map.
        f.nUniMapCount = f.nMultiCount = 0;
        f.nSharedMapFrom = -1;
        ctx->fonts.nSpaceCode = 0;
        oneByte = 1;
        priv = 0;
        int r = CPDFInitToUnicodeMap(ctx, &oneByte, text.data(), static_cast<int32_t>(text.size()));
        // Any result but 1 from the first pass ends the parse, so a code such as -4 in the tables
        // may come from either pass.
        if (r != 1) return r;
        return CPDFParseToUnicodeMap(ctx, text.data(), static_cast<int32_t>(text.size()), &priv);
    }
    // The characters of a code: the entry's and its row's.
    std::vector<uint32_t> Chars(uint32_t code) {
        const PDFFontRecord& f = ctx->fonts.curFont;
        // An unmapped code gives an empty vector, which differs from a code mapped to one
        // character.
        const PDFUniMapEntry* e = PDFFindUniMap(&f, code);
        std::vector<uint32_t> v;
        if (e == nullptr) return v;
        v.push_back(e->nChar);
        // Row 0 stands for no further characters. A row ends at its first 0, so <00660069> reads
        // back as 0x66 from the entry and 0x69 from the row.
        if (e->nMultiRow != 0)
            for (int i = 0; f.pMultiMap[e->nMultiRow].aChars[i] != 0; ++i) v.push_back(f.pMultiMap[e->nMultiRow].aChars[i]);
        return v;
    }
};

using V = std::vector<uint32_t>;

TEST(ToUnicode, SectionsTable) {
    // Maps with only a bfchar section end in -3 and those with a bfrange in 1; both leave entries
    // to look up. Two-digit codes keep oneByte at 1, four-digit codes clear it. Of two targets for
    // code 41 the later wins. A surrogate pair becomes one character: D83D DE00 is 0x10000 + 0x3D
    // * 0x400 + 0x200 = 0x1F600.
    const struct {
        std::string text;
        int result;
        int oneByte;
        std::vector<std::pair<uint32_t, V>> expect;
    } cases[] = {
        {"1 beginbfchar <20> <0020> endbfchar", -3, 1, {{0x20, {0x20}}}},
        {"1 beginbfrange <0000> <0002> <0041> endbfrange", 1, 0, {{0, {0x41}}, {1, {0x42}}, {2, {0x43}}}},
        {"1 beginbfrange <0100> <0101> [<0041> <0042> <0043>] endbfrange", 1, 0,
         {{0x100, {0x41}}, {0x101, {0x42}}, {0x102, {0x43}}}},
        {"1 beginbfchar <0003> <00660069> endbfchar", -3, 0, {{3, {0x66, 0x69}}}},
        {"2 beginbfchar <41> <0061> <41> <0062> endbfchar", -3, 1, {{0x41, {0x62}}}},
        {"1 beginbfchar <0001> <F705> endbfchar", -3, 0, {{1, {0x0E48}}}},
        {"1 beginbfchar <0001> <E000> endbfchar", -3, 0, {{1, {'?'}}}},
        {"1 beginbfrange <00FF> <0101> <0061> endbfrange", 1, 0, {{0xFF, {0x61}}, {0x100, {0x62}}, {0x101, {0x63}}}},
        {"1 beginbfchar <0001> <D83DDE00> endbfchar", -3, 0, {{1, {0x1F600}}}},
        {"1 beginbfchar <0001> <D83DDE00D83DDE01> endbfchar", -3, 0, {{1, {0x1F600, 0x1F601}}}},
        {"1 beginbfrange <0005> <0005> [<0058>] endbfrange", 1, 0, {{5, {0x58}}}},
    };
    for (const auto& c : cases) {
        MapFixture f;
        EXPECT_EQ(f.Parse(c.text), c.result) << c.text;
        EXPECT_EQ(f.oneByte, c.oneByte) << c.text;
        for (const auto& [code, chars] : c.expect) EXPECT_EQ(f.Chars(code), chars) << c.text << " code " << code;
    }
}

// A code whose target fills a whole row with ligatures writes six bytes for
// each of its hundred characters; shown again and again into one run, every
// code must find room for all of them.
TEST(ToUnicode, LongestTargetFitsTheRun) {
    MapFixture f;
    std::string target;
    for (int i = 0; i < PDF_MULTI_ROW; ++i) target += "FB03";
    ASSERT_EQ(f.Parse("1 beginbfchar <41> <" + target + "> endbfchar"), -3);
    // The count includes the entry's own character, so the row itself supplies PDF_MULTI_ROW - 1
    // before its closing 0.
    ASSERT_EQ(f.Chars(0x41).size(), static_cast<size_t>(PDF_MULTI_ROW));
    f.ctx->fonts.curFont.nCodeKind = PDF_KIND_MAP1;
    const uint8_t code[] = {0x41};
    PDFStringBuffer& run = f.ctx->textRun.strPendingText;
    // Nothing empties the run between calls, so its length adds up: with a row of 100, 600 bytes
    // after the first call and 4800 after the eighth.
    for (int shown = 1; shown <= 8; ++shown) {
        ASSERT_EQ(PDFConvertCodes(f.ctx, code, 1, 0), 1);
        ASSERT_EQ(run.nLength, shown * PDF_MULTI_ROW * 6);
    }
    const auto* b = reinterpret_cast<const uint8_t*>(run.pBase);
    // FB03 is written as f, f, i, two bytes each with the high byte first, so the i of the first
    // ligature sits at bytes 4 and 5.
    EXPECT_EQ(b[0] << 8 | b[1], 'f');
    EXPECT_EQ(b[4] << 8 | b[5], 'i');
    EXPECT_EQ(b[run.nLength - 1], 'i');
}

// Long strings shown into one run: its block grows by doubling, so that its
// bytes are copied a few times in all, not once for every few KiB it grows.
TEST(ToUnicode, LongRunGrowsByDoubling) {
    MapFixture f;
    ASSERT_EQ(f.Parse("1 beginbfchar <41> <0042> endbfchar"), -3);
    f.ctx->fonts.curFont.nCodeKind = PDF_KIND_MAP1;
    const std::string codes(4096, 'A');
    PDFStringBuffer& run = f.ctx->textRun.strPendingText;
    const char* block = run.pBase;
    int moves = 0;
    // Each call appends 4096 * 2 = 8192 bytes, 2 MiB in all. Doubling from 8 KiB gets there in 8
    // steps, well within the 20 moves allowed below; growth by a fixed few KiB could move the
    // block on nearly every call.
    for (int shown = 1; shown <= 256; ++shown) {
        ASSERT_EQ(PDFConvertCodes(f.ctx, reinterpret_cast<const uint8_t*>(codes.data()), 4096, 0), 1);
        if (run.pBase != block) ++moves;
        block = run.pBase;
    }
    ASSERT_EQ(run.nLength, 256 * 4096 * 2);
    EXPECT_EQ(run.pBase[run.nLength - 1], 'B');
    EXPECT_LE(moves, 20);
}

TEST(ToUnicode, SpaceCodeAndPrivateReport) {
    MapFixture f;
    EXPECT_EQ(f.Parse("1 beginbfchar <20> <0020> endbfchar"), -3);
    // Parse has set nSpaceCode to 0, so 32 can only come from this map: it is the code whose
    // target is U+0020.
    EXPECT_EQ(f.ctx->fonts.nSpaceCode, 32);
    EXPECT_EQ(f.priv, 0);
    // U+E000 lies in the private use area. The map still gets an entry, and priv tells the caller
    // that such a target was met.
    f.Parse("1 beginbfchar <0001> <E000> endbfchar");
    EXPECT_EQ(f.priv, 1);
}

TEST(ToUnicode, HostileMaps) {
    // Malformed or oversized input gives -4, while text without any section gives -3, the same as
    // a map with only bfchar. The 99 overlapping ranges would ask for 99 * 65536, about 6.5
    // million entries.
    const struct {
        std::string text;
        int result;
    } cases[] = {
        {"nothing here", -3},
        {"x beginbfchar <01> <0041> endbfchar", -4},
        {"1 beginbfchar <01 <0041> endbfchar", -4},
        {"1 beginbfchar <123456> <0041> endbfchar", -4},
        {"1 beginbfrange <0000> <0005> (x) endbfrange", -4},
        {"1 beginbfchar <01> <0041", -4},
        // Overlapping whole-code-space ranges are refused rather than sized.
        {std::string("99 beginbfrange ") + [] {
             std::string s;
             for (int i = 0; i < 99; ++i) s += "<0000> <FFFF> <0041>\n";
             return s;
         }() + "endbfrange",
         -4},
        // A destination running past U+FFFF keeps going as a scalar value.
        {"1 beginbfrange <0000> <0003> <FFFE> endbfrange", 1},
        {"1 beginbfrange <0000> <FFFF> <0020> endbfrange", 1},
        {"99999999999 beginbfchar <01> <0041> endbfchar", -4},
    };
    for (const auto& c : cases) {
        MapFixture f;
        EXPECT_EQ(f.Parse(c.text), c.result) << c.text.substr(0, 60);
    }
    MapFixture f;
    ASSERT_EQ(f.Parse("1 beginbfrange <0000> <FFFF> <0020> endbfrange"), 1);
    // The last code is 0xFFFF + 0x20 = 0x1001F: the target does not wrap at 16 bits. The range
    // takes one entry per code, 0x10000 in all.
    EXPECT_EQ(f.Chars(0xFFFF), V{0x1001F});
    EXPECT_EQ(f.ctx->fonts.curFont.nUniMapCount, 0x10000);
}

TEST(ToUnicode, IdentityTest) {
    pdftest::ContextFixture f;
    // -8 reports that the targets equal their codes, 1 that the map is needed. A range with its
    // ends reversed gives -4, and one with an array counts as not identical even where its first
    // string equals the first code.
    const struct {
        const char* text;
        int result;
    } cases[] = {
        {"1 beginbfchar <0041> <0041> endbfchar", -8},
        {"1 beginbfchar <0041> <0042> endbfchar", 1},
        {"1 beginbfrange <0010> <0020> <0010> endbfrange", -8},
        {"1 beginbfrange <0020> <0010> <0020> endbfrange", -4},
        {"1 beginbfrange <0010> <0020> [<0010>] endbfrange", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CPDFIdenticalMap(f.ctx, c.text, static_cast<int32_t>(strlen(c.text))), c.result) << c.text;
}

// Simple fonts read from dictionaries written in code.
struct FontFixture : pdftest::ContextFixture {
    FontFixture() {
        ctx->nReplacementChar = '?' * 256;
        PDFFontStateInit(ctx);
    }
    int Read(const std::string& dict) {
        PDFStringBuffer text{};
        CPDFStringMemAlloc(ctx, &text, 1024);
        PDFStringAssign(ctx, &text, dict.data(), static_cast<int64_t>(dict.size()));
        // Every read uses the name F1, so the counter moves on to give each read its own value of
        // nFontCacheLast.
        ctx->fonts.nFontCacheLast++;
        int r = CPDFProcEncodingFont(ctx, &text, 0, "F1");
        CPDFStringMemFree(ctx, &text);
        return r;
    }
    const PDFFontRecord& F() const { return ctx->fonts.curFont; }
};

TEST(SimpleFonts, EncodingsTable) {
    // Names in /Differences take consecutive codes from the number before them: after 65, uni0416
    // is 65, f_f_i is 66 and a.sc is 67. Counting from 250, /f falls on 255 and /g would pass the
    // end. A name that gives no character, such as /CJ at 41, leaves the code's former character.
    // 400 is the width where no metrics are found for the glyph.
    const struct {
        std::string dict;
        const char* face;
        int standard;
        int code;
        uint32_t unicode;
        float width;
    } cases[] = {
        {"<< /Type /Font /BaseFont /Times-Roman >>", "Times-Roman", 1, 32, 0x20, 250},
        {"<< /Type /Font /BaseFont /Times-Roman >>", "Times-Roman", 1, 39, 0x2019, 333},
        {"<< /BaseFont /Arial,Bold /Encoding /WinAnsiEncoding >>", "Arial", 0, 65, 0x41, 667},
        {"<< /BaseFont /ABCDEF+TimesNewRoman,Italic >>", "Times-Italic", 1, 65, 0x41, 611},
        {"<< /BaseFont /Helvetica-Narrow >>", "Helvetica", 1, 65, 0x41, 667},
        {"<< /BaseFont /Times-BoldOblique >>", "Times-BoldItalic", 1, 65, 0x41, 667},
        {"<< /BaseFont /Verdana-Bold /Encoding /WinAnsiEncoding >>", "Verdana Bold", 0, 39, 0x27, 400},
        {"<< /BaseFont /Foo /Encoding /WinAnsiEncoding >>", "Times", 0, 128, 0x20AC, 400},
        {"<< /BaseFont /Foo /Encoding << /Differences [65 /uni0416] >> >>", "Times", 0, 65, 0x0416, 400},
        {"<< /BaseFont /Times-Roman /Encoding << /Differences [65 /uni0416 /f_f_i /a.sc] >> >>", "Times-Roman", 1, 65, 0x0416, 400},
        {"<< /BaseFont /Times-Roman /Encoding << /Differences [65 /uni0416 /f_f_i /a.sc] >> >>", "Times-Roman", 1, 66, 0xFB03, 400},
        {"<< /BaseFont /Foo /Encoding << /Differences [65 /uni0416 /f_f_i /a.sc] >> >>", "Times", 0, 67, 0x61, 400},
        {"<< /BaseFont /Foo /Encoding << /Differences [40 /CI /CJ] >> >>", "Times", 0, 41, 0x29, 400},
        {"<< /BaseFont /Foo /Encoding << /Differences [250 /a /b /c /d /e /f /g] >> >>", "Times", 0, 255, 'f', 400},
        {"<< /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>", "Times-Roman", 1, 146, 0x2019, 333},
    };
    for (const auto& c : cases) {
        FontFixture f;
        ASSERT_EQ(f.Read(c.dict), 1) << c.dict;
        EXPECT_EQ(f.ctx->fonts.bStandardFont, c.standard) << c.dict;
        // The face is compared only for standard fonts; in other rows that column has no effect.
        if (c.standard) { EXPECT_STREQ(f.F().szFaceName, c.face) << c.dict; }
        EXPECT_EQ(f.F().aCodes[c.code].nUnicode, c.unicode) << c.dict;
        EXPECT_EQ(f.F().aCodes[c.code].fWidth, c.width) << c.dict;
    }
}

TEST(SimpleFonts, WidthsAndMetrics) {
    FontFixture f;
    ASSERT_EQ(f.Read("<< /BaseFont /Foo >>"), 1);
    EXPECT_EQ(f.F().bHasWidths, 0);
    EXPECT_EQ(f.ctx->fonts.nFirstChar, 0);
    EXPECT_EQ(f.ctx->fonts.nLastChar, 255);
    EXPECT_EQ(f.F().nAscent, 700);
    EXPECT_EQ(f.F().nHeight, 900);
    ASSERT_EQ(f.Read("<< /BaseFont /Foo /FirstChar 65 /LastChar 300 /Widths [500 600] >>"), 1);
    EXPECT_EQ(f.F().bHasWidths, 1);
    // LastChar 300 is beyond the 256 codes of a simple font. bHasWidths is still set, but code 65
    // keeps the default 400 instead of 500.
    EXPECT_EQ(f.F().aCodes[65].fWidth, 400);
    // A /Widths array shorter than LastChar - FirstChar + 1.
    ASSERT_EQ(f.Read("<< /BaseFont /Foo /FirstChar 65 /LastChar 90 /Widths [500 600] >>"), 1);
    // Widths are counted from FirstChar, so 500 goes to 65 and 600 to 66; codes after the end of
    // the array keep 400.
    EXPECT_EQ(f.F().aCodes[65].fWidth, 500);
    EXPECT_EQ(f.F().aCodes[66].fWidth, 600);
    EXPECT_EQ(f.F().aCodes[67].fWidth, 400);
    // A degenerate font matrix keeps the default scale.
    ASSERT_EQ(f.Read("<< /BaseFont /Foo /FontMatrix [0 0 0 0 0 0] >>"), 1);
    EXPECT_DOUBLE_EQ(f.F().dScaleX, 0.001);
    EXPECT_DOUBLE_EQ(f.F().dScaleY, 0.001);
    EXPECT_EQ(f.F().nAscent, 700);
    ASSERT_EQ(f.Read("<< /BaseFont /Foo /FontMatrix [0.01 0 0 0.01 0 0] >>"), 1);
    // The ascent follows the matrix: 700 at a scale of 0.001 and 70 at 0.01 are the same height,
    // 0.7.
    EXPECT_EQ(f.F().nAscent, 70);
    // Not a dictionary: the font is completed from defaults.
    ASSERT_EQ(f.Read("[1 2 3]"), 1);
    EXPECT_EQ(f.F().nCodeKind, PDF_KIND_SIMPLE);
    EXPECT_EQ(f.F().dSpaceWidth, 1000);
}

TEST(FontCache, DefaultFontAndCopies) {
    FontFixture f;
    PDFMakeDefaultFont(f.ctx);
    // Code 39 gives the curly quote, as in the standard encoding, where WinAnsiEncoding gives
    // 0x27.
    EXPECT_EQ(f.F().aCodes[39].nUnicode, 0x2019u);
    EXPECT_EQ(f.F().aCodes[39].fWidth, 400);
    EXPECT_EQ(f.F().dSpaceWidth, 400);
    // A record with a map survives the round trip through the cache.
    std::string map = "1 beginbfchar <41> <0042> endbfchar";
    int32_t one = 1, priv = 0;
    ASSERT_EQ(CPDFInitToUnicodeMap(f.ctx, &one, map.data(), static_cast<int32_t>(map.size())), 1);
    // -3 is the normal end of a map with only bfchar, not a failure.
    ASSERT_EQ(CPDFParseToUnicodeMap(f.ctx, map.data(), static_cast<int32_t>(map.size()), &priv), -3);
    PDFFontRecord saved{};
    ASSERT_EQ(CPDFCpyEncodingFontC2X(f.ctx, &saved), 1);
    // With the count cleared, the lookup below can find code 0x41 only if the copy back restores
    // the map.
    f.ctx->fonts.curFont.nUniMapCount = 0;
    ASSERT_EQ(CPDFCpyEncodingFontX2C(f.ctx, &saved), 1);
    const PDFUniMapEntry* e = PDFFindUniMap(&f.F(), 0x41);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->nChar, 0x42u);
    // The saved record is a local of the test, so the test itself releases what the copy put in
    // it.
    PDFFreeFontRecord(f.ctx, &saved);
}

}  // namespace
