// Glyph names and the base encodings: the whole glyph list with the symbol
// fonts' names beyond the basic plane, names read by the list's naming rules
// into several characters, and the four base encodings against the PDF
// reference's table of the standard Latin character set, cell by cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/fonts/fonts.h"
#include "pdf/testing/pdf_builder.h"
#include "pdf/testing/reader_session.h"

namespace {

// Names go straight to the table lookup, without the suffix and underscore rules of
// PDFGlyphNameChars. A name the list lacks yields the fallback entry holding PDF_NO_CHAR, not a
// null pointer, so reading nValue directly turns a missing name into a failed comparison.
TEST(GlyphList, SymbolFontNames) {
    // The cases mix values above U+FFFF, such as bell at 0x1F514, with values inside the basic
    // plane, such as scissors at 0x2702, so a value cut to 16 bits would show up in the first
    // kind.
    const struct {
        const char* name;
        uint32_t value;
    } cases[] = {
        {"bell", 0x1F514},  {"neutralface", 0x1F610}, {"handok", 0x1F44C},  {"folder", 0x1F4C1},
        {"pc", 0x1F4BB},    {"scissors", 0x2702},     {"aries", 0x2648},     {"checkbld", 0x2714},
        {"smileface", 0x263A},  // a name the Adobe list holds keeps its value
    };
    for (const auto& c : cases)
        EXPECT_EQ(CPDFLookupGlyphTable(c.name, static_cast<int32_t>(strlen(c.name)))->nValue, c.value) << c.name;
    // This is a floor, not an exact size: names may be added to the list freely, but a list that
    // shrinks below 4690 entries fails.
    EXPECT_GE(kGlyphListCount, 4690);
    // Counts entries, not distinct characters, so two names for one character above U+FFFF add
    // two. The comparison itself contributes 0 or 1 per entry.
    int beyond = 0;
    for (int i = 0; i < kGlyphListCount; ++i) beyond += kGlyphList[i].nValue > 0xFFFF;
    // Unlike the size check above, this count is exact: adding or removing a name with a value
    // above U+FFFF means changing 46 too.
    EXPECT_EQ(beyond, 46);
}

// PDFGlyphNameChars cuts the name at its first dot, splits the rest at underscores and tries each
// component first in the glyph list, then as "uni" with groups of four digits, then as "u" with
// four to six digits. The cases take each of these paths, alone and mixed.
TEST(GlyphList, CharactersOfNamesByTheRules) {
    // Some cases traced: "uni00410042" has 8 digits after "uni", giving groups 0041 and 0042.
    // "a_bogus_b" keeps a and b because an unknown component adds nothing. "uniD800" is a
    // surrogate, which HexValue refuses. ".notdef" has its dot at index 0, so nothing is left to
    // map.
    const struct {
        const char* name;
        // The characters in the order of the components; an empty vector stands for a name that is
        // not mapped, for which the function returns 0.
        std::vector<uint32_t> chars;
    } cases[] = {
        {"uni00410042", {'A', 'B'}},
        {"uni004100420043.sc", {'A', 'B', 'C'}},
        {"T_h", {'T', 'h'}},
        {"f_f_i", {'f', 'f', 'i'}},
        {"u1F600_A", {0x1F600, 'A'}},
        {"bell_uni0041", {0x1F514, 'A'}},
        {"one.oldstyle", {'1'}},
        {"a_bogus_b", {'a', 'b'}},
        {"uni0041_u0042_C", {'A', 'B', 'C'}},
        {"uniD800", {}},
        {"bogus", {}},
        {".notdef", {}},
    };
    for (const auto& c : cases) {
        uint32_t chars[PDF_GLYPH_CHARS_MAX] = {};
        const int n = PDFGlyphNameChars(c.name, chars, PDF_GLYPH_CHARS_MAX);
        // Building the vector from the first n entries compares count and contents in one step,
        // and n of 0 gives the empty vector the unmapped names expect.
        EXPECT_EQ(std::vector<uint32_t>(chars, chars + n), c.chars) << c.name;
    }
    // More characters than room: the first ones.
    uint32_t two[2];
    // The result is the number of characters stored, not the number the name stands for: three
    // groups with room for two return 2, and nothing is written past the second entry.
    EXPECT_EQ(PDFGlyphNameChars("uni004100420043", two, 2), 2);
    // Checking the last stored entry shows that the tail, C, was dropped and not the front.
    EXPECT_EQ(two[1], uint32_t('B'));
}

// The UTF-16 text of every text object of a one-page document whose page
// shows `shown` in font F1.
std::u16string PageText(const std::string& font, const std::string& shown) {
    // Objects 1 to 4 are fixed and refer to one another by number, so renumbering one means
    // changing its references. The font dictionary is always object 5, which the page's resources
    // call F1.
    pdftest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
             "/Contents 4 0 R >>");
    // `shown` goes unescaped into a PDF literal string. A caller may therefore pass PDF escapes
    // such as \312, but must itself escape a backslash or an unbalanced parenthesis meant as text.
    b.Stream(4, "", "BT /F1 12 Tf 72 700 Td (" + shown + ") Tj ET");
    b.Obj(5, font);
    b.ClassicXref("/Root 1 0 R");
    pdftest::ReaderSession s(b.Bytes());
    std::u16string text;
    // A document that does not open gives an empty string, so the caller's comparison fails and no
    // null handle reaches the loop below.
    if (s.handle == nullptr) return text;
    _GFTPgfifServices* t = s.host.objServices();
    // Objects are drawn one at a time until a null pointer ends the page's supply. Text from
    // successive objects is joined with nothing between them, so the result does not depend on how
    // the reader divides the shown string into objects.
    while (_GFTPobject* o = getPDFobject(s.handle)) {
        // The text is read as byte pairs, high byte first, with llLength counted in bytes; a lone
        // last byte would be ignored. The bytes 00 54 become T, and U+1F514 takes two units, D83D
        // and DD14.
        if (o->objectID == textObjID)
            for (int64_t i = 0; i + 1 < o->u.text.llLength; i += 2)
                text += char16_t(o->u.text.pText[i] << 8 | o->u.text.pText[i + 1]);
        // Objects of other types are skipped above but still destroyed here. The call has to
        // follow the copying loop, which reads through the object's pText.
        t->GFdestroyObject(t, o);
    }
    return text;
}

// Takes the naming rules through the whole reader: one character code in the page's string may
// have to produce several characters of text, or one outside the basic plane.
TEST(Differences, GlyphNamesGiveAllTheirCharacters) {
    // Numbering starts at 70, the code of F, and goes up by one per name: bell is F, T_h is G,
    // neutralface is H, and so on to pc at 78, which is N.
    const std::string diffs =
        "/Differences [70 /bell /T_h /neutralface /uni00410042 /f_i /handok.alt /u1F600_A /a.sc /pc]";
    // The f_i glyph must come out as the two letters f and i, although PDFLigatureOf turns that
    // pair into the single U+FB01. The suffixes .alt and .sc leave no trace, so a.sc is a plain
    // lower-case a.
    const std::u16string expected = u"\U0001F514Th\U0001F610ABfi\U0001F44C\U0001F600Aa\U0001F4BB";
    // A font the reader does not know and a standard font, whose metric set
    // lacks these glyphs.
    for (const char* base : {"/Foo", "/Helvetica"}) {
        // Both fonts share one assertion, so the trace is what tells in a failure message which of
        // them was being read.
        SCOPED_TRACE(base);
        const std::string font =
            std::string("<< /Type /Font /Subtype /Type1 /BaseFont ") + base + " /Encoding << " + diffs + " >> >>";
        // The nine letters are the codes 70 to 78, one for each name in the Differences array, so
        // adding a name there needs another letter here and its characters in `expected`.
        EXPECT_EQ(PageText(font, "FGHIJKLMN"), expected);
    }
}

// Octal 312 is the code at which the MacRoman column repeats the space. The text must hold U+0020
// there, not U+00A0, or a search for separate words would not find the gap.
TEST(BaseEncodings, MacRomanNoBreakSpaceSeparatesWords) {
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /Encoding /MacRomanEncoding >>";
    // The doubled backslash leaves \312 in the content stream, where it is the PDF string escape
    // for that one byte.
    EXPECT_EQ(PageText(font, "A\\312B"), u"A B");
}

// The PDF reference's table of the standard Latin character set: each glyph
// name, its value in the Adobe Glyph List, and its code (octal, as the table
// gives them; -1 none) in StandardEncoding, MacRomanEncoding,
// WinAnsiEncoding and PDFDocEncoding. The table's notes encode the space
// again at MacRoman 312 and WinAnsi 240, the hyphen at WinAnsi 255.
struct LatinRow {
    // Serves the message about a code given twice; the comparison of the encodings works on values
    // alone.
    const char* name;
    uint32_t value;
    // The column order must match that of kBaseEncodings and of `names` in the test below. The
    // leading zero matters: 0101 is 65, the code of A, while 101 would be decimal and land on the
    // code of e.
    int codes[4];
};
// Row order is free, and a name may appear again as long as no code repeats within a column. The
// extra space and hyphen rows at the end fill one column each. Across columns a code may differ in
// meaning: 0200 is Adieresis in MacRoman, Euro in WinAnsi and bullet in PDFDoc.
const LatinRow kLatinSet[] = {
    {"A", 0x0041, {0101, 0101, 0101, 0101}},
    {"a", 0x0061, {0141, 0141, 0141, 0141}},
    {"Aacute", 0x00C1, {-1, 0347, 0301, 0301}},
    {"aacute", 0x00E1, {-1, 0207, 0341, 0341}},
    {"Acircumflex", 0x00C2, {-1, 0345, 0302, 0302}},
    {"acircumflex", 0x00E2, {-1, 0211, 0342, 0342}},
    {"acute", 0x00B4, {0302, 0253, 0264, 0264}},
    {"Adieresis", 0x00C4, {-1, 0200, 0304, 0304}},
    {"adieresis", 0x00E4, {-1, 0212, 0344, 0344}},
    {"AE", 0x00C6, {0341, 0256, 0306, 0306}},
    {"ae", 0x00E6, {0361, 0276, 0346, 0346}},
    {"Agrave", 0x00C0, {-1, 0313, 0300, 0300}},
    {"agrave", 0x00E0, {-1, 0210, 0340, 0340}},
    {"ampersand", 0x0026, {046, 046, 046, 046}},
    {"Aring", 0x00C5, {-1, 0201, 0305, 0305}},
    {"aring", 0x00E5, {-1, 0214, 0345, 0345}},
    {"asciicircum", 0x005E, {0136, 0136, 0136, 0136}},
    {"asciitilde", 0x007E, {0176, 0176, 0176, 0176}},
    {"asterisk", 0x002A, {052, 052, 052, 052}},
    {"at", 0x0040, {0100, 0100, 0100, 0100}},
    {"Atilde", 0x00C3, {-1, 0314, 0303, 0303}},
    {"atilde", 0x00E3, {-1, 0213, 0343, 0343}},
    {"B", 0x0042, {0102, 0102, 0102, 0102}},
    {"b", 0x0062, {0142, 0142, 0142, 0142}},
    {"backslash", 0x005C, {0134, 0134, 0134, 0134}},
    {"bar", 0x007C, {0174, 0174, 0174, 0174}},
    {"braceleft", 0x007B, {0173, 0173, 0173, 0173}},
    {"braceright", 0x007D, {0175, 0175, 0175, 0175}},
    {"bracketleft", 0x005B, {0133, 0133, 0133, 0133}},
    {"bracketright", 0x005D, {0135, 0135, 0135, 0135}},
    {"breve", 0x02D8, {0306, 0371, -1, 030}},
    {"brokenbar", 0x00A6, {-1, -1, 0246, 0246}},
    {"bullet", 0x2022, {0267, 0245, 0225, 0200}},
    {"C", 0x0043, {0103, 0103, 0103, 0103}},
    {"c", 0x0063, {0143, 0143, 0143, 0143}},
    {"caron", 0x02C7, {0317, 0377, -1, 031}},
    {"Ccedilla", 0x00C7, {-1, 0202, 0307, 0307}},
    {"ccedilla", 0x00E7, {-1, 0215, 0347, 0347}},
    {"cedilla", 0x00B8, {0313, 0374, 0270, 0270}},
    {"cent", 0x00A2, {0242, 0242, 0242, 0242}},
    {"circumflex", 0x02C6, {0303, 0366, 0210, 032}},
    {"colon", 0x003A, {072, 072, 072, 072}},
    {"comma", 0x002C, {054, 054, 054, 054}},
    {"copyright", 0x00A9, {-1, 0251, 0251, 0251}},
    {"currency", 0x00A4, {0250, 0333, 0244, 0244}},
    {"D", 0x0044, {0104, 0104, 0104, 0104}},
    {"d", 0x0064, {0144, 0144, 0144, 0144}},
    {"dagger", 0x2020, {0262, 0240, 0206, 0201}},
    {"daggerdbl", 0x2021, {0263, 0340, 0207, 0202}},
    {"degree", 0x00B0, {-1, 0241, 0260, 0260}},
    {"dieresis", 0x00A8, {0310, 0254, 0250, 0250}},
    {"divide", 0x00F7, {-1, 0326, 0367, 0367}},
    {"dollar", 0x0024, {044, 044, 044, 044}},
    {"dotaccent", 0x02D9, {0307, 0372, -1, 033}},
    {"dotlessi", 0x0131, {0365, 0365, -1, 0232}},
    {"E", 0x0045, {0105, 0105, 0105, 0105}},
    {"e", 0x0065, {0145, 0145, 0145, 0145}},
    {"Eacute", 0x00C9, {-1, 0203, 0311, 0311}},
    {"eacute", 0x00E9, {-1, 0216, 0351, 0351}},
    {"Ecircumflex", 0x00CA, {-1, 0346, 0312, 0312}},
    {"ecircumflex", 0x00EA, {-1, 0220, 0352, 0352}},
    {"Edieresis", 0x00CB, {-1, 0350, 0313, 0313}},
    {"edieresis", 0x00EB, {-1, 0221, 0353, 0353}},
    {"Egrave", 0x00C8, {-1, 0351, 0310, 0310}},
    {"egrave", 0x00E8, {-1, 0217, 0350, 0350}},
    {"eight", 0x0038, {070, 070, 070, 070}},
    {"ellipsis", 0x2026, {0274, 0311, 0205, 0203}},
    {"emdash", 0x2014, {0320, 0321, 0227, 0204}},
    {"endash", 0x2013, {0261, 0320, 0226, 0205}},
    {"equal", 0x003D, {075, 075, 075, 075}},
    {"Eth", 0x00D0, {-1, -1, 0320, 0320}},
    {"eth", 0x00F0, {-1, -1, 0360, 0360}},
    {"Euro", 0x20AC, {-1, -1, 0200, 0240}},
    {"exclam", 0x0021, {041, 041, 041, 041}},
    {"exclamdown", 0x00A1, {0241, 0301, 0241, 0241}},
    {"F", 0x0046, {0106, 0106, 0106, 0106}},
    {"f", 0x0066, {0146, 0146, 0146, 0146}},
    {"fi", 0xFB01, {0256, 0336, -1, 0223}},
    {"five", 0x0035, {065, 065, 065, 065}},
    {"fl", 0xFB02, {0257, 0337, -1, 0224}},
    {"florin", 0x0192, {0246, 0304, 0203, 0206}},
    {"four", 0x0034, {064, 064, 064, 064}},
    {"fraction", 0x2044, {0244, 0332, -1, 0207}},
    {"G", 0x0047, {0107, 0107, 0107, 0107}},
    {"g", 0x0067, {0147, 0147, 0147, 0147}},
    {"germandbls", 0x00DF, {0373, 0247, 0337, 0337}},
    {"grave", 0x0060, {0301, 0140, 0140, 0140}},
    {"greater", 0x003E, {076, 076, 076, 076}},
    {"guillemotleft", 0x00AB, {0253, 0307, 0253, 0253}},
    {"guillemotright", 0x00BB, {0273, 0310, 0273, 0273}},
    {"guilsinglleft", 0x2039, {0254, 0334, 0213, 0210}},
    {"guilsinglright", 0x203A, {0255, 0335, 0233, 0211}},
    {"H", 0x0048, {0110, 0110, 0110, 0110}},
    {"h", 0x0068, {0150, 0150, 0150, 0150}},
    {"hungarumlaut", 0x02DD, {0315, 0375, -1, 034}},
    {"hyphen", 0x002D, {055, 055, 055, 055}},
    {"I", 0x0049, {0111, 0111, 0111, 0111}},
    {"i", 0x0069, {0151, 0151, 0151, 0151}},
    {"Iacute", 0x00CD, {-1, 0352, 0315, 0315}},
    {"iacute", 0x00ED, {-1, 0222, 0355, 0355}},
    {"Icircumflex", 0x00CE, {-1, 0353, 0316, 0316}},
    {"icircumflex", 0x00EE, {-1, 0224, 0356, 0356}},
    {"Idieresis", 0x00CF, {-1, 0354, 0317, 0317}},
    {"idieresis", 0x00EF, {-1, 0225, 0357, 0357}},
    {"Igrave", 0x00CC, {-1, 0355, 0314, 0314}},
    {"igrave", 0x00EC, {-1, 0223, 0354, 0354}},
    {"J", 0x004A, {0112, 0112, 0112, 0112}},
    {"j", 0x006A, {0152, 0152, 0152, 0152}},
    {"K", 0x004B, {0113, 0113, 0113, 0113}},
    {"k", 0x006B, {0153, 0153, 0153, 0153}},
    {"L", 0x004C, {0114, 0114, 0114, 0114}},
    {"l", 0x006C, {0154, 0154, 0154, 0154}},
    {"less", 0x003C, {074, 074, 074, 074}},
    {"logicalnot", 0x00AC, {-1, 0302, 0254, 0254}},
    {"Lslash", 0x0141, {0350, -1, -1, 0225}},
    {"lslash", 0x0142, {0370, -1, -1, 0233}},
    {"M", 0x004D, {0115, 0115, 0115, 0115}},
    {"m", 0x006D, {0155, 0155, 0155, 0155}},
    {"macron", 0x00AF, {0305, 0370, 0257, 0257}},
    {"minus", 0x2212, {-1, -1, -1, 0212}},
    {"mu", 0x00B5, {-1, 0265, 0265, 0265}},
    {"multiply", 0x00D7, {-1, -1, 0327, 0327}},
    {"N", 0x004E, {0116, 0116, 0116, 0116}},
    {"n", 0x006E, {0156, 0156, 0156, 0156}},
    {"nine", 0x0039, {071, 071, 071, 071}},
    {"Ntilde", 0x00D1, {-1, 0204, 0321, 0321}},
    {"ntilde", 0x00F1, {-1, 0226, 0361, 0361}},
    {"numbersign", 0x0023, {043, 043, 043, 043}},
    {"O", 0x004F, {0117, 0117, 0117, 0117}},
    {"o", 0x006F, {0157, 0157, 0157, 0157}},
    {"Oacute", 0x00D3, {-1, 0356, 0323, 0323}},
    {"oacute", 0x00F3, {-1, 0227, 0363, 0363}},
    {"Ocircumflex", 0x00D4, {-1, 0357, 0324, 0324}},
    {"ocircumflex", 0x00F4, {-1, 0231, 0364, 0364}},
    {"Odieresis", 0x00D6, {-1, 0205, 0326, 0326}},
    {"odieresis", 0x00F6, {-1, 0232, 0366, 0366}},
    {"OE", 0x0152, {0352, 0316, 0214, 0226}},
    {"oe", 0x0153, {0372, 0317, 0234, 0234}},
    {"ogonek", 0x02DB, {0316, 0376, -1, 035}},
    {"Ograve", 0x00D2, {-1, 0361, 0322, 0322}},
    {"ograve", 0x00F2, {-1, 0230, 0362, 0362}},
    {"one", 0x0031, {061, 061, 061, 061}},
    {"onehalf", 0x00BD, {-1, -1, 0275, 0275}},
    {"onequarter", 0x00BC, {-1, -1, 0274, 0274}},
    {"onesuperior", 0x00B9, {-1, -1, 0271, 0271}},
    {"ordfeminine", 0x00AA, {0343, 0273, 0252, 0252}},
    {"ordmasculine", 0x00BA, {0353, 0274, 0272, 0272}},
    {"Oslash", 0x00D8, {0351, 0257, 0330, 0330}},
    {"oslash", 0x00F8, {0371, 0277, 0370, 0370}},
    {"Otilde", 0x00D5, {-1, 0315, 0325, 0325}},
    {"otilde", 0x00F5, {-1, 0233, 0365, 0365}},
    {"P", 0x0050, {0120, 0120, 0120, 0120}},
    {"p", 0x0070, {0160, 0160, 0160, 0160}},
    {"paragraph", 0x00B6, {0266, 0246, 0266, 0266}},
    {"parenleft", 0x0028, {050, 050, 050, 050}},
    {"parenright", 0x0029, {051, 051, 051, 051}},
    {"percent", 0x0025, {045, 045, 045, 045}},
    {"period", 0x002E, {056, 056, 056, 056}},
    {"periodcentered", 0x00B7, {0264, 0341, 0267, 0267}},
    {"perthousand", 0x2030, {0275, 0344, 0211, 0213}},
    {"plus", 0x002B, {053, 053, 053, 053}},
    {"plusminus", 0x00B1, {-1, 0261, 0261, 0261}},
    {"Q", 0x0051, {0121, 0121, 0121, 0121}},
    {"q", 0x0071, {0161, 0161, 0161, 0161}},
    {"question", 0x003F, {077, 077, 077, 077}},
    {"questiondown", 0x00BF, {0277, 0300, 0277, 0277}},
    {"quotedbl", 0x0022, {042, 042, 042, 042}},
    {"quotedblbase", 0x201E, {0271, 0343, 0204, 0214}},
    {"quotedblleft", 0x201C, {0252, 0322, 0223, 0215}},
    {"quotedblright", 0x201D, {0272, 0323, 0224, 0216}},
    {"quoteleft", 0x2018, {0140, 0324, 0221, 0217}},
    {"quoteright", 0x2019, {047, 0325, 0222, 0220}},
    {"quotesinglbase", 0x201A, {0270, 0342, 0202, 0221}},
    {"quotesingle", 0x0027, {0251, 047, 047, 047}},
    {"R", 0x0052, {0122, 0122, 0122, 0122}},
    {"r", 0x0072, {0162, 0162, 0162, 0162}},
    {"registered", 0x00AE, {-1, 0250, 0256, 0256}},
    {"ring", 0x02DA, {0312, 0373, -1, 036}},
    {"S", 0x0053, {0123, 0123, 0123, 0123}},
    {"s", 0x0073, {0163, 0163, 0163, 0163}},
    {"Scaron", 0x0160, {-1, -1, 0212, 0227}},
    {"scaron", 0x0161, {-1, -1, 0232, 0235}},
    {"section", 0x00A7, {0247, 0244, 0247, 0247}},
    {"semicolon", 0x003B, {073, 073, 073, 073}},
    {"seven", 0x0037, {067, 067, 067, 067}},
    {"six", 0x0036, {066, 066, 066, 066}},
    {"slash", 0x002F, {057, 057, 057, 057}},
    {"space", 0x0020, {040, 040, 040, 040}},
    {"sterling", 0x00A3, {0243, 0243, 0243, 0243}},
    {"T", 0x0054, {0124, 0124, 0124, 0124}},
    {"t", 0x0074, {0164, 0164, 0164, 0164}},
    {"Thorn", 0x00DE, {-1, -1, 0336, 0336}},
    {"thorn", 0x00FE, {-1, -1, 0376, 0376}},
    {"three", 0x0033, {063, 063, 063, 063}},
    {"threequarters", 0x00BE, {-1, -1, 0276, 0276}},
    {"threesuperior", 0x00B3, {-1, -1, 0263, 0263}},
    {"tilde", 0x02DC, {0304, 0367, 0230, 037}},
    {"trademark", 0x2122, {-1, 0252, 0231, 0222}},
    {"two", 0x0032, {062, 062, 062, 062}},
    {"twosuperior", 0x00B2, {-1, -1, 0262, 0262}},
    {"U", 0x0055, {0125, 0125, 0125, 0125}},
    {"u", 0x0075, {0165, 0165, 0165, 0165}},
    {"Uacute", 0x00DA, {-1, 0362, 0332, 0332}},
    {"uacute", 0x00FA, {-1, 0234, 0372, 0372}},
    {"Ucircumflex", 0x00DB, {-1, 0363, 0333, 0333}},
    {"ucircumflex", 0x00FB, {-1, 0236, 0373, 0373}},
    {"Udieresis", 0x00DC, {-1, 0206, 0334, 0334}},
    {"udieresis", 0x00FC, {-1, 0237, 0374, 0374}},
    {"Ugrave", 0x00D9, {-1, 0364, 0331, 0331}},
    {"ugrave", 0x00F9, {-1, 0235, 0371, 0371}},
    {"underscore", 0x005F, {0137, 0137, 0137, 0137}},
    {"V", 0x0056, {0126, 0126, 0126, 0126}},
    {"v", 0x0076, {0166, 0166, 0166, 0166}},
    {"W", 0x0057, {0127, 0127, 0127, 0127}},
    {"w", 0x0077, {0167, 0167, 0167, 0167}},
    {"X", 0x0058, {0130, 0130, 0130, 0130}},
    {"x", 0x0078, {0170, 0170, 0170, 0170}},
    {"Y", 0x0059, {0131, 0131, 0131, 0131}},
    {"y", 0x0079, {0171, 0171, 0171, 0171}},
    {"Yacute", 0x00DD, {-1, -1, 0335, 0335}},
    {"yacute", 0x00FD, {-1, -1, 0375, 0375}},
    {"Ydieresis", 0x0178, {-1, 0331, 0237, 0230}},
    {"ydieresis", 0x00FF, {-1, 0330, 0377, 0377}},
    {"yen", 0x00A5, {0245, 0264, 0245, 0245}},
    {"Z", 0x005A, {0132, 0132, 0132, 0132}},
    {"z", 0x007A, {0172, 0172, 0172, 0172}},
    {"Zcaron", 0x017D, {-1, -1, 0216, 0231}},
    {"zcaron", 0x017E, {-1, -1, 0236, 0236}},
    {"zero", 0x0030, {060, 060, 060, 060}},
    {"space", 0x0020, {-1, 0312, -1, -1}},
    {"space", 0x0020, {-1, -1, 0240, -1}},
    {"hyphen", 0x002D, {-1, -1, 0255, -1}},
};

// The expected table is built in layers, and their order counts: the rows first, then fillers for
// the cells still empty, then the exceptions that overwrite either. Only the finished table is
// compared with kBaseEncodings.
TEST(BaseEncodings, EveryCellAsTheReferenceTableGivesIt) {
    // Lies beyond the Unicode range, so an empty cell cannot be confused with a character from the
    // rows.
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    uint32_t expected[256][4];
    for (auto& row : expected)
        for (uint32_t& cell : row) cell = kNone;
    for (const LatinRow& r : kLatinSet)
        for (int col = 0; col < 4; ++col) {
            // Has to come before the cell is touched, since -1 would index in front of the array.
            if (r.codes[col] < 0) continue;
            // Stops the test at once, because a second value written to the same cell would
            // replace the first and leave one of the two rows unchecked.
            ASSERT_EQ(expected[r.codes[col]][col], kNone) << r.name << ": code given twice";
            expected[r.codes[col]][col] = r.value;
        }
    // The reader's choices where the table is silent or the list differs:
    // undefined codes hold U+003F, tab, line feed and carriage return stand
    // for themselves, WinAnsiEncoding's unused codes above 40 are bullets
    // (as the table's notes have it), and StandardEncoding's macron is the
    // modifier letter its fonts show.
    for (int c = 0; c < 256; ++c)
        for (int col = 0; col < 4; ++col)
            if (expected[c][col] == kNone) expected[c][col] = col == 2 && c > 040 ? 0x2022 : 0x3F;
    // Runs after the fillers, which have just put U+003F into these cells. The filler's limit 040
    // is octal for 32: WinAnsi code 0177, which has no row, becomes a bullet, while the same code
    // in StandardEncoding becomes U+003F.
    for (int c : {9, 10, 13})
        for (int col = 0; col < 4; ++col) expected[c][col] = uint32_t(c);
    // Replaces the U+00AF that the macron row put into this cell; the other three columns keep the
    // row's value.
    expected[0305][0] = 0x02C9;
    const char* const names[] = {"StandardEncoding", "MacRomanEncoding", "WinAnsiEncoding", "PDFDocEncoding"};
    int differing = 0;
    for (int c = 0; c < 256; ++c)
        for (int col = 0; col < 4; ++col)
            if (kBaseEncodings[c][col] != expected[c][col]) {
                // A mismatch is recorded without ending the loops, so one run lists every wrong
                // cell among the 1024.
                ++differing;
                // The code is written before std::hex takes effect and so appears in decimal; both
                // character values after it are hexadecimal.
                ADD_FAILURE() << names[col] << " code " << c << std::hex << ": U+" << kBaseEncodings[c][col]
                              << ", the table gives U+" << expected[c][col];
            }
    // The mismatches have already failed the test by now; this adds their total to the report.
    EXPECT_EQ(differing, 0);
}

}  // namespace
