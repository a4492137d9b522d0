// Glyph names, base encodings, standard-font metrics, character output,
// code reading, widths and the character-map file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "pdf/fonts/fonts.h"
#include "pdf/content/text_output.h"
#include "pdf/testing/context_fixture.h"
#include "platform/testing/scratch_dir.h"

// fonts.h does not declare this function, so the test does. The parameter types must match the
// definition exactly, or the test no longer links.
int PDFApplyDifferences(PDFContext* ctx, const PDFStringBuffer* encodingText, const PDFBase14Entry* entry);

namespace {

// Exact lookups in the glyph list. U+003F is the answer both for the listed name "question" and
// for a miss, such as an unknown or empty name, so the value alone cannot tell the two apart.
TEST(GlyphList, NamesTable) {
    const struct {
        const char* name;
        uint32_t value;
    } cases[] = {
        {"A", 0x41},          {"space", 0x20},         {"Omega", 0x03A9},     {"Delta", 0x2206},
        {"fraction", 0x2215}, {"periodcentered", 0x2E}, {"a1", 0x2701},       {"dalethatafpatah", 0x05D3},
        {"Euro", 0x20AC},     {"nosuchglyph", 0x3F},   {"question", 0x3F},    {"", 0x3F},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CPDFLookupGlyphTable(c.name, static_cast<int32_t>(strlen(c.name)))->nValue, c.value) << c.name;
    // A name of 40 letters must also end at the fallback entry. Comparing the entry's name rather
    // than its value shows that the entry itself came back.
    std::string long40(40, 'a');
    EXPECT_STREQ(CPDFLookupGlyphTable(long40.c_str(), 40)->szName, "question");
}

// Names resolved by rule rather than by list alone. The name uni004100420043 spells A, B and C,
// which form no ligature, so the first one stands for all. Refused are a surrogate (D800), too few
// digits (041, 123), a digit that is not hexadecimal (041G) and a value above U+10FFFF. In f__i
// the empty middle component adds nothing, which leaves f and i and so U+FB01.
TEST(GlyphList, NamesByTheListsRules) {
    struct Case {
        const char* name;
        bool named;
        uint32_t value;
    };
    const Case cases[] = {
        {"uni0416", true, 0x0416},     {"uni00660069", true, 0xFB01},  // two groups: f i, the ligature
        {"uni004100420043", true, 0x41}, {"uniD800", false, 0},       {"uni041", false, 0},
        {"uni041G", false, 0},         {"u1F610", true, 0x1F610},     {"u0041", true, 0x41},
        {"u110000", false, 0},         {"u123", false, 0},            {"f_f_i", true, 0xFB03},
        {"f_l", true, 0xFB02},         {"s_t", true, 0xFB06},         {"T_h", true, 'T'},
        {"a.sc", true, 'a'},           {"f_f.alt", true, 0xFB00},     {"one.oldstyle", true, '1'},
        // A component that names nothing adds nothing; a name none of whose
        // components names a character is not mapped.
        {"Q_u.swash", true, 'Q'},      {"a_bogus", true, 'a'},        {".sc", false, 0},
        {"f__i", true, 0xFB01},        {"g123", false, 0},            {"bogus_nada", false, 0},
    };
    for (const auto& c : cases) {
        uint32_t v = 0;
        EXPECT_EQ(PDFGlyphNameByRules(c.name, &v), c.named) << c.name;
        // The value counts only when the name was resolved; after a false result the test expects
        // nothing of v.
        if (c.named) {
            EXPECT_EQ(v, c.value) << c.name;
        }
    }
}

TEST(BaseEncodings, ColumnsTable) {
    // code, Standard, MacRoman, WinAnsi, PDFDoc
    const uint32_t cases[][5] = {
        {65, 0x41, 0x41, 0x41, 0x41},         {39, 0x2019, 0x27, 0x27, 0x27},     {96, 0x2018, 0x60, 0x60, 0x60},
        {128, 0x3F, 0xC4, 0x20AC, 0x2022},     {127, 0x3F, 0x3F, 0x2022, 0x3F},     {160, 0x3F, 0x2020, 0x20, 0x20AC},
        {173, 0x203A, 0x3F, 0x2D, 0x3F}, {197, 0x02C9, 0x3F, 0xC5, 0xC5}, {202, 0x02DA, 0x20, 0xCA, 0xCA},
        {9, 9, 9, 9, 9},                       {13, 13, 13, 13, 13},                {0x18, 0x3F, 0x3F, 0x3F, 0x02D8},
    };
    // The first number of a row is the code, so the expectation for column col sits one place
    // further on: code 128 in column 2 (WinAnsi) is compared with c[3], 0x20AC. Where a column has
    // no character for the code, the table holds 0x3F.
    for (const auto& c : cases)
        for (int col = 0; col < 4; ++col) EXPECT_EQ(kBaseEncodings[c[0]][col], c[col + 1]) << c[0] << " col " << col;
}

// Covers the directory of standard fonts, the glyph metrics by name and the tables by code. Both
// views belong to the same metric set, so a change to one set can show up in several of these
// checks.
TEST(StandardFonts, DirectoryAndMetrics) {
    pdftest::ContextFixture f;
    PDFBase14Entry e{};
    // A name has to match as a whole: "Times" only begins a standard name and is not found.
    EXPECT_EQ(CPDFLookupBase14Font(f.ctx, &e, "Times", 5), 0);
    // This must stop the test on failure, because the lines below read through e.pSet, which would
    // still be null.
    ASSERT_EQ(CPDFLookupBase14Font(f.ctx, &e, "Times-Roman", 11), 1);
    EXPECT_EQ(e.nAvgWidth, 400);
    EXPECT_EQ(e.pSet->nGlyphCount, 315);
    EXPECT_EQ(kSymbolSet.nGlyphCount, 190);
    EXPECT_EQ(kZapfDingbatsSet.nGlyphCount, 202);
    const struct {
        const PDFMetricSet* set;
        const char* glyph;
        uint32_t unicode;
        int32_t width;
    } cases[] = {
        {&kTimesRomanSet, "space", 0x20, 250}, {&kHelveticaSet, "space", 0x20, 278}, {&kCourierSet, "A", 0x41, 600},
        {&kTimesRomanSet, "mu", 0x03BC, 500},  {&kSymbolSet, "apple", 0xF8FE, 790}, {&kHelveticaBoldSet, "A", 0x41, 722},
        {&kTimesRomanSet, "tcommaaccent", 0x021B, 278},
    };
    for (const auto& c : cases) {
        const PDFGlyphMetric* m = nullptr;
        // Also a hard stop, since m stays null when the glyph is missing and is read right after.
        ASSERT_EQ(CPDFLookup(c.set, &m, c.glyph, static_cast<int32_t>(strlen(c.glyph))), 1) << c.glyph;
        EXPECT_EQ(m->nUnicode, c.unicode) << c.glyph;
        EXPECT_EQ(m->nWidth, c.width) << c.glyph;
    }
    const PDFGlyphMetric* m = nullptr;
    // The metric lookup knows just the names in its set. It does not apply the uniXXXX rule that
    // PDFGlyphNameByRules follows, so this name fails here although it names a character there.
    EXPECT_EQ(CPDFLookup(&kTimesRomanSet, &m, "uni0416", 7), 0);
    // Code tables: Times-Roman's extra rows and a code without a glyph.
    EXPECT_EQ(kTimesRomanSet.pCodes[146].nUnicode, 0x2019u);
    EXPECT_EQ(kTimesRomanSet.pCodes[146].nWidth, 332);
    EXPECT_EQ(kTimesRomanSet.pCodes[10].nUnicode, 0x3Fu);
    // A code without a glyph has the unknown character and width 0, which PDFCodeEntry defines as
    // no width.
    EXPECT_EQ(kTimesRomanSet.pCodes[10].nWidth, 0);
    EXPECT_EQ(kTimesRomanSet.nSpaceWidth, 250);
    // The default width tables are indexed by the code itself, so index 32 is the space and agrees
    // with the 278 of the Helvetica metric set.
    EXPECT_EQ(kHelveticaDefaultWidths[32], 278);
    EXPECT_EQ(kTimesRomanDefaultWidths[231], 310);
}

// Gives two uppercase digits a byte, so 00 66 reads "0066". With n at 0 the result is empty, which
// is what the cases of dropped characters compare with.
std::string Hex(const uint8_t* p, int n) {
    std::string s;
    char b[4];
    for (int i = 0; i < n; ++i) {
        snprintf(b, sizeof b, "%02X", p[i]);
        s += b;
    }
    return s;
}

// The result is the last UTF-16 unit written, not the character passed in. U+1F610 less 0x10000 is
// 0xF610; its upper ten bits, 0x3D, give D83D and its lower ten, 0x210, give DE10, so DE10 is
// returned. U+FB03 is spelled out as f, f, i and returns the i. A dropped character returns 0 and
// writes nothing.
TEST(CharacterOutput, ReAssignTable) {
    pdftest::ContextFixture f;
    const struct {
        uint32_t in;
        uint32_t result;
        const char* bytes;
    } cases[] = {
        {0x41, 0x41, "0041"},           {0x0D, 0x0D, "000D"},         {0x0A, 0, ""},
        {0x200B, 0, ""},                {0xFEFF, 0, ""},              {0x00A0, 0x20, "0020"},
        {0x3000, 0x20, "0020"},         {0xFB03, 0x69, "006600660069"}, {0xFB05, 0x74, "017F0074"},
        {0x1F610, 0xDE10, "D83DDE10"},  {0x10FFFF, 0xDFFF, "DBFFDFFF"}, {0x110000, 0, ""},
    };
    for (const auto& c : cases) {
        uint8_t out[16];
        // Each case starts at position 0, so afterwards pos is the number of bytes written and
        // tells Hex how much of out is filled.
        int32_t pos = 0;
        EXPECT_EQ(CPDFReAssignUnicode(f.ctx, out, &pos, c.in), c.result) << std::hex << c.in;
        EXPECT_EQ(Hex(out, pos), c.bytes) << std::hex << c.in;
    }
}

// Reads the first code of a string. A two-byte code cut short by the end of the string gets a zero
// low byte, so "A" gives 0x4100. In hex strings other characters are skipped: "4 1" is 0x41 as a
// one-byte code, and "x y" has no digit at all and gives -1. A two-byte hex code takes four
// digits, so "00410042" starts with 0x0041.
TEST(CharacterOutput, SourceCodes) {
    pdftest::ContextFixture f;
    const struct {
        const char* text;
        int oneByte, hex;
        int32_t first;
    } cases[] = {
        {"A", 1, 0, 0x41}, {"AB", 0, 0, 0x4142}, {"A", 0, 0, 0x4100}, {"4", 0, 1, 4},
        {"x y", 0, 1, -1}, {"4 1", 1, 1, 0x41}, {"00410042", 0, 1, 0x41},
    };
    for (const auto& c : cases) {
        // The reader moves the position on as it goes, so it has to start at 0 again for each
        // string.
        int32_t pos = 0;
        int32_t n = static_cast<int32_t>(strlen(c.text));
        EXPECT_EQ(CPDFGetSrcCode(f.ctx, reinterpret_cast<const uint8_t*>(c.text), n, &pos, c.oneByte, c.hex), c.first)
            << c.text;
    }
}

TEST(TextAttributes, FacesAndCorrections) {
    const struct {
        const char* base;
        const char* face;
    } faces[] = {{"/Arial,Bold", "Arial"},       {"/Helvetica-Oblique", "Helvetica"}, {"/ZapfDingbats", "Times"},
                 {"/Symbol", "Symbol"},          {"/CourierNew", "Courier"},          {"/LucidaSans", "Lucida"}};
    // These names carry the slash of the PDF name, unlike those given to CPDFLookupBase14Font.
    // Style endings after a comma or hyphen do not change the face, and ZapfDingbats ends at Times
    // rather than at a face of its own.
    for (const auto& c : faces) EXPECT_STREQ(PDFMapFaceName(c.base), c.face) << c.base;
    EXPECT_EQ(PDFSizeCorrection(4, false), 2);
    EXPECT_EQ(PDFSizeCorrection(30, true), 5);
    EXPECT_EQ(PDFSizeCorrection(30, false), 3);
    EXPECT_EQ(PDFSizeCorrection(70, false), 14);
    EXPECT_DOUBLE_EQ(PDFGapFactor(10), 0.5);
    EXPECT_DOUBLE_EQ(PDFGapFactor(61), 0.2);
}

// /Differences of a font without a face name (a Type 3 font): names "/a"
// and the code's number leave the codes plain and, when the last of them
// names its own code, bring the default encoding; glyph names that begin
// with "a" are glyph names.
TEST(Differences, NamesFromA) {
    // Codes count up from the number in the list, so in the first list agrave is 65, aacute 66 and
    // ae 67. In the third, /a66 names its own code and brings the face Times. In the fourth the
    // last name is a real glyph name, so no face is set. In the fifth, /a2 at code 66 neither
    // replaces the B nor sets the face.
    const struct {
        const char* differences;
        int code;
        uint32_t want;  // the character of code
        bool plainFace;  // the /aNN rule gave the face "Times"
    } cases[] = {
        {"[65 /agrave /aacute /ae]", 65, 0xE0, false},
        {"[65 /agrave /aacute /ae]", 67, 0xE6, false},
        {"[65 /a65 /a66]", 66, 'B', true},
        {"[65 /a65 /agrave]", 66, 0xE0, false},
        {"[65 /a1 /a2]", 66, 'B', false},
    };
    for (const auto& c : cases) {
        // Every case needs a fresh context, because the codes and face name set by one list would
        // otherwise carry over into the next.
        pdftest::ContextFixture f;
        ASSERT_EQ(PDFFontStateInit(f.ctx), 1);
        PDFFontRecord& font = f.ctx->fonts.curFont;
        // The rule under test applies to fonts without a face name, so the name is emptied before
        // the encoding and the differences are set.
        font.szFaceName[0] = '\0';
        CPDFAssignDefaultEncoding(f.ctx);
        std::string d = std::string("<< /Differences ") + c.differences + " >>";
        // The buffer only points into d. The string must therefore outlive it and stay unchanged,
        // and the buffer must not be handed to the heap's free functions.
        PDFStringBuffer b{d.data(), d.data(), static_cast<int32_t>(d.size()), static_cast<int32_t>(d.size())};
        ASSERT_EQ(PDFApplyDifferences(f.ctx, &b, nullptr), 1) << c.differences;
        EXPECT_EQ(font.aCodes[c.code].nUnicode, c.want) << c.differences;
        EXPECT_EQ(std::string(font.szFaceName) == "Times", c.plainFace) << c.differences;
        PDFFontStateFree(f.ctx);
    }
}

// The list gives CID 1 width 500, CID 2 width 600 and CIDs 10 to 20 width 300 each. That is 4,400
// units over 13 CIDs, or 338.46, and the average is expected as the whole number 338.
TEST(Widths, DescendantWidthsAndDefaults) {
    pdftest::ContextFixture f;
    ASSERT_EQ(PDFFontStateInit(f.ctx), 1);
    PDFFontState& fs = f.ctx->fonts;
    // With -1 as the starting value, the lowest and highest CID afterwards come from the list
    // alone, here 1 and 20.
    fs.nFirstChar = fs.nLastChar = -1;
    fs.curFont.nDefaultWidth = 1000;
    std::string d = "<< /W [1 [500 600] 10 20 300] >>";
    PDFStringBuffer b{d.data(), d.data(), static_cast<int32_t>(d.size()), static_cast<int32_t>(d.size())};
    ASSERT_EQ(CPDFAssignDescendantWidth(f.ctx, 0, &b), 1);
    EXPECT_EQ(fs.nFirstChar, 1);
    EXPECT_EQ(fs.nLastChar, 20);
    EXPECT_EQ(fs.curFont.dAvgWidth, 338);
    EXPECT_EQ(fs.curFont.dSpaceWidth, 300);
    EXPECT_EQ(CPDFGetWidth(f.ctx, 15, 0), 300);
    EXPECT_EQ(CPDFGetWidth(f.ctx, 2, 0), 600);
    // CID 5 lies in the gap between the two groups, so it gets the default width rather than that
    // of a neighbour.
    EXPECT_EQ(CPDFGetWidth(f.ctx, 5, 0), 1000);
    // A range sized straight from the file is cut off at the largest CID.
    fs.nFirstChar = fs.nLastChar = -1;
    std::string h = "<< /W [0 2000000000 500] >>";
    PDFStringBuffer hb{h.data(), h.data(), static_cast<int32_t>(h.size()), static_cast<int32_t>(h.size())};
    ASSERT_EQ(CPDFAssignDescendantWidth(f.ctx, 0, &hb), 1);
    // The range asks for two billion entries and yields 65,536, for CIDs 0 to 0xFFFF. The exact
    // count also shows that the 13 entries of the earlier list were replaced and not added to.
    EXPECT_EQ(fs.curFont.nCidWidthCount, 0x10000);
    EXPECT_EQ(fs.nLastChar, 0xFFFF);
    // No list, default width 0: 400.
    fs.curFont.nCidWidthCount = 0;
    // With no /W entries and a simple font, PDFCodeWidth returns its default before it looks at
    // aCodes. A default of 0 is not used as a width but replaced by 400.
    fs.curFont.nDefaultWidth = 0;
    fs.curFont.nCodeKind = PDF_KIND_SIMPLE;
    EXPECT_EQ(CPDFGetWidth(f.ctx, 65, 0x41), 400);
    // Malformed groups.
    for (const char* bad : {"<< /W [-1 [5]] >>", "<< /W [1 2 x] >>"}) {
        std::string s = bad;
        PDFStringBuffer sb{s.data(), s.data(), static_cast<int32_t>(s.size()), static_cast<int32_t>(s.size())};
        // A negative first CID and a word in place of a width both give -4, malformed data that is
        // skipped, and not 0, which would be fatal.
        EXPECT_EQ(CPDFAssignDescendantWidth(f.ctx, 0, &sb), -4) << bad;
    }
}

// Widths and CIDs too large for 64 bits read as the largest value: the sum of
// the widths saturates, a stored CID width keeps to 32 bits, and a first CID
// at the limit does not overflow while its widths are skipped.
TEST(Widths, HugeWidthsSaturate) {
    // Twenty nines are about 1e20, well above the largest signed 64-bit value of about 9.22e18.
    const std::string huge = "99999999999999999999";
    const struct {
        std::string w;
        bool closed;
        int result;  // a list that never closes is malformed
    } cases[] = {
        {"<< /W [0 [" + huge + " " + huge + " " + huge + "] ] >>", true, 1},
        {"<< /W [0 [" + huge + " " + huge + " " + huge, false, -4},
        {"<< /W [0 9 " + huge + " 10 [" + huge, false, -4},
        {"<< /W [0 [" + huge + " " + huge + "] 5 6 " + huge, false, -4},
        {"<< /W [" + huge + " [1 2 3] 0 [" + huge + " " + huge + "] ] >>", true, 1},
    };
    for (const auto& c : cases) {
        pdftest::ContextFixture f;
        ASSERT_EQ(PDFFontStateInit(f.ctx), 1);
        PDFFontState& fs = f.ctx->fonts;
        fs.nFirstChar = fs.nLastChar = -1;
        fs.curFont.nDefaultWidth = 1000;
        // The average is cleared first, so the check below can pass only through a value this call
        // has written.
        fs.curFont.dAvgWidth = 0;
        std::string d = c.w;
        PDFStringBuffer b{d.data(), d.data(), static_cast<int32_t>(d.size()), static_cast<int32_t>(d.size())};
        ASSERT_EQ(CPDFAssignDescendantWidth(f.ctx, 0, &b), c.result) << c.w;
        // For a list that never closes only the result is checked; what it leaves in the font is
        // not part of the expectation.
        if (!c.closed) continue;
        // A sum held at about 9.22e18 still averages about 3.07e18 over three widths, which clears
        // this bound.
        EXPECT_GT(fs.curFont.dAvgWidth, 1e18) << c.w;
        // CID 0 must have the largest 32-bit width, not the default of 1000. In the last case its
        // width stands in the second group, so this also shows that reading went on properly after
        // the group whose first CID is huge.
        EXPECT_EQ(CPDFGetWidth(f.ctx, 0, 0), INT32_MAX) << c.w;
    }
}

// The box runs from -200 to 800, a span of 1000, yet the record goes from 900 and 1100 to an
// ascent of 670 and a height of 800. The rule adjusts the figures instead of copying them, and
// these numbers pin down its result.
TEST(Widths, BoundingBoxRule) {
    pdftest::ContextFixture f;
    PDFFontRecord& r = f.ctx->fonts.curFont;
    r.nAscent = 900;
    r.nHeight = 1100;
    std::string d = "<< /FontBBox [0 -200 1000 800] >>";
    PDFStringBuffer b{d.data(), d.data(), static_cast<int32_t>(d.size()), static_cast<int32_t>(d.size())};
    ASSERT_EQ(CPDFGetBoundingBoxInfo(f.ctx, &b), 1);
    EXPECT_EQ(r.nAscent, 670);
    EXPECT_EQ(r.nHeight, 800);
    std::string bad = "<< /FontBBox [0 x] >>";
    PDFStringBuffer bb{bad.data(), bad.data(), static_cast<int32_t>(bad.size()), static_cast<int32_t>(bad.size())};
    EXPECT_EQ(CPDFGetBoundingBoxInfo(f.ctx, &bb), -4);
}

// The character-map file, written as the builder writes it.
std::string Le16(uint32_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
// Low half first, and low byte first within each half, so 0x82 becomes 82 00 00 00.
std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// Test-H: code 0x41 is U+0041 (CID 34), code 0x82A0 is U+3042 (CID 843);
// withCids adds the entry of CIDs.
std::string MakeCBMap(bool withCids = false) {
    // Builds the 80-byte header: 28 bytes of name, 4 of page count and six ranges of 8 bytes, of
    // which two are used. A range is its number of hex digits, its first and last leading byte and
    // two filler bytes. One-byte codes run from 00 to 80, two-byte codes start with 81 to 9F.
    std::string head(28, '\0');
    head += Le32(2);
    head += Le32(2) + std::string{char(0x00), char(0x80), 0, 0};
    head += Le32(4) + std::string{char(0x81), char(0x9F), 0, 0};
    head += std::string(4 * 8, '\0');
    // A page takes 516 bytes: its high byte as a 32-bit number, then 256 characters. The
    // characters are stored high byte first, unlike the other numbers of the file, and all but the
    // one at low are 0xFFFF, meaning none.
    auto page = [](uint32_t high, uint32_t low, uint16_t ch) {
        std::string p = Le32(high);
        for (int c = 0; c < 256; ++c) {
            uint16_t v = (static_cast<uint32_t>(c) == low) ? ch : 0xFFFF;
            p += char(v >> 8);
            p += char(v & 0xFF);
        }
        return p;
    };
    std::vector<std::pair<std::string, std::string>> entries = {
        {"Test-H.map", head + page(0, 0x41, 0x0041) + page(0x82, 0xA0, 0x3042)}};
    if (withCids) entries.push_back({"Test-H.cid", head + page(0, 0x41, 34) + page(0x82, 0xA0, 843)});
    std::string dir;
    // A first pass with offsets of 0 only measures the directory. Offsets have a fixed width of
    // four bytes, so the real directory built below has the same size.
    for (const auto& e : entries) dir += Le16(static_cast<uint32_t>(e.first.size())) + e.first + Le32(0);
    // The data follows the 29-byte opening text, the directory and its two-byte end mark. A single
    // entry takes 2 + 10 + 4 = 16 bytes, so its data starts at 47.
    uint32_t offset = 29 + static_cast<uint32_t>(dir.size()) + 2;
    dir.clear();
    std::string data;
    for (const auto& e : entries) {
        // The offset is taken before the entry's data is appended, so it marks where that data
        // begins. With both entries the first starts at 63 and the second 1,112 bytes later, at
        // 1175.
        dir += Le16(static_cast<uint32_t>(e.first.size())) + e.first + Le32(offset + static_cast<uint32_t>(data.size()));
        data += e.second;
    }
    return std::string("Tolvane character map Headers") + dir + Le16(0) + data;
}

// One context goes through a series of loads while the file on disk is rewritten, so the order of
// the steps matters: several checks rely on the map that an earlier load left behind.
TEST(CharacterMapFile, LoadAndConvert) {
    const docsuite::testing::ScratchDir scratch("cbmap");
    const std::string& dir = scratch.path();
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before anything loads the file.
        std::ofstream(dir + "/cbmap.map", std::ios::binary) << MakeCBMap();
    }
    pdftest::ContextFixture f;
    // The directory is stored with its closing slash.
    snprintf(f.ctx->szDataDir, sizeof f.ctx->szDataDir, "%s/", dir.c_str());
    // With no map loaded, a code has length 0 and converts to 0xFFFF.
    EXPECT_EQ(CPDFGetCmapLen(f.ctx, 0x41), 0);
    EXPECT_EQ(CPDFConvertCmap(f.ctx, 0x41), 0xFFFFu);
    EXPECT_EQ(CPDFLoadMapFile(f.ctx, "Missing-H"), 0);
    ASSERT_EQ(CPDFLoadMapFile(f.ctx, "Test-H"), 1);
    const struct {
        uint32_t firstByte;
        int32_t len;
    } lens[] = {{0x41, 2}, {0x80, 2}, {0x81, 4}, {0x9F, 4}, {0xA0, 0}};
    // Lengths are in hex digits, so 2 means one byte and 4 means two. 80 and 81 test the border
    // between the ranges, and A0 lies outside both and gives 0.
    for (const auto& c : lens) EXPECT_EQ(CPDFGetCmapLen(f.ctx, c.firstByte), c.len) << c.firstByte;
    const struct {
        uint32_t code;
        uint32_t ch;
    } codes[] = {{0x41, 0x41}, {0x42, 0xFFFF}, {0x82A0, 0x3042}, {0x82A1, 0xFFFF}, {0x8340, 0xFFFF}};
    // A code can miss in two ways: 82A1 has a page but an empty slot there, while 8340 starts with
    // a valid leading byte but has no page.
    for (const auto& c : codes) EXPECT_EQ(CPDFConvertCmap(f.ctx, c.code), c.ch) << std::hex << c.code;
    // A file without the entry of CIDs gives none; with it, the codes' CIDs.
    EXPECT_EQ(PDFCmapCid(f.ctx, 0x41), -1);
    {
        std::ofstream(dir + "/cbmap.map", std::ios::binary) << MakeCBMap(true);
    }
    // Loading the same name again has to read the file again, since the CIDs appear only in the
    // rewritten file.
    ASSERT_EQ(CPDFLoadMapFile(f.ctx, "Test-H"), 1);
    EXPECT_EQ(PDFCmapCid(f.ctx, 0x41), 34);
    EXPECT_EQ(PDFCmapCid(f.ctx, 0x82A0), 843);
    EXPECT_EQ(PDFCmapCid(f.ctx, 0x82A1), -1);
    EXPECT_EQ(CPDFConvertCmap(f.ctx, 0x82A0), 0x3042u);
    // A foreign file leaves the loaded map as it was.
    {
        std::ofstream(dir + "/cbmap.map", std::ios::binary) << "not a character map at all, no";
    }
    EXPECT_EQ(CPDFLoadMapFile(f.ctx, "Test-H"), 0);
    EXPECT_EQ(CPDFConvertCmap(f.ctx, 0x82A0), 0x3042u);
    // A truncated file after the header leaves no map loaded.
    std::string full = MakeCBMap();
    {
        std::ofstream(dir + "/cbmap.map", std::ios::binary) << full.substr(0, full.size() - 100);
    }
    // The cut removes the end of the second page only. The first page, with code 0x41, is still
    // whole in the file, yet the next line expects it not to convert: a map is used complete or
    // not at all.
    EXPECT_EQ(CPDFLoadMapFile(f.ctx, "Test-H"), 0);
    EXPECT_EQ(CPDFConvertCmap(f.ctx, 0x41), 0xFFFFu);
}

// Checks the real character-map file of a build, and is skipped when the build directory is not
// given or the file cannot be read there. Each load replaces the map before it, so the checks
// after a load belong to that CMap.
TEST(CharacterMapFile, BuiltFileHoldsTheCJKMaps) {
    const char* build = getenv("DOCSUITE_BUILD");
    if (build == nullptr) GTEST_SKIP() << "DOCSUITE_BUILD not set";
    std::string dir = std::string(build) + "/bin/data/";
    if (access((dir + "cbmap.map").c_str(), R_OK) != 0) GTEST_SKIP() << "cbmap.map not built (poppler-data missing)";
    pdftest::ContextFixture f;
    snprintf(f.ctx->szDataDir, sizeof f.ctx->szDataDir, "%s", dir.c_str());
    ASSERT_EQ(CPDFLoadMapFile(f.ctx, "90ms-RKSJ-H"), 1);
    EXPECT_EQ(CPDFGetCmapLen(f.ctx, 0x41), 2);
    EXPECT_EQ(CPDFGetCmapLen(f.ctx, 0x82), 4);
    EXPECT_EQ(CPDFConvertCmap(f.ctx, 0x41), 0x41u);
    EXPECT_EQ(CPDFConvertCmap(f.ctx, 0x82A0), 0x3042u);  // hiragana a
    // The CIDs, for the widths: half-width Latin, the hiragana's own.
    EXPECT_EQ(PDFCmapCid(f.ctx, 0x41), 264);
    EXPECT_EQ(PDFCmapCid(f.ctx, 0x82A0), 843);
    ASSERT_EQ(CPDFLoadMapFile(f.ctx, "UniGB-UCS2-H"), 1);
    // The codes of this CMap are already Unicode, so the character equals the code while its CID
    // is a different number.
    EXPECT_EQ(CPDFConvertCmap(f.ctx, 0x7B80), 0x7B80u);
    EXPECT_EQ(PDFCmapCid(f.ctx, 0x7B80), 2149);
    // A collection's own CIDs as two-byte codes (fonts with an Identity encoding).
    ASSERT_EQ(CPDFLoadMapFile(f.ctx, "Adobe-Japan1-Identity"), 1);
    EXPECT_EQ(CPDFGetCmapLen(f.ctx, 0x00), 4);
    EXPECT_EQ(CPDFGetCmapLen(f.ctx, 0xFF), 4);
    // The codes here are CIDs. In this collection CID 1 is the space, so CID 0x35, or 53, is 52
    // places further on: 0x20 + 52 = 0x54, the letter T.
    EXPECT_EQ(CPDFConvertCmap(f.ctx, 0x0035), static_cast<uint32_t>('T'));
    EXPECT_EQ(CPDFConvertCmap(f.ctx, 0x0022), static_cast<uint32_t>('A'));
    EXPECT_EQ(PDFCmapCid(f.ctx, 0x0022), 0x22);
    ASSERT_EQ(CPDFLoadMapFile(f.ctx, "Adobe-GB1-Identity"), 1);
    EXPECT_EQ(CPDFConvertCmap(f.ctx, 0x0022), static_cast<uint32_t>('A'));
}

}  // namespace
