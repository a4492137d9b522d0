// Pages built in code, each showing one way producers write text that a
// reader must still print word for word: `filterhost text` against the text
// pdftotext prints for the same page (recorded beside each case, and checked
// against pdftotext itself where it is installed).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pdf/testing/cff_builder.h"
#include "pdf/testing/pdf_builder.h"
#include "platform/testing/run_command.h"
#include "platform/testing/scratch_dir.h"

namespace {

// What a command prints.
std::string Output(const std::string& cmd) { return docsuite::testing::RunCommand(cmd).out; }

// The words of a text, sorted: what is compared is the multiset of words,
// as the word F1 against pdftotext counts them (line order may differ
// where text is turned).
std::vector<std::string> Words(const std::string& text, bool sorted = true) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (sorted) std::sort(words.begin(), words.end());
    return words;
}

std::string Joined(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

// One page: its dictionary's extra entries, its content, and further
// objects from number 10 on. Font /F1 is Helvetica unless fonts says otherwise;
// xobjects, when given, is the page's XObject table.
struct Page {
    Page(std::string extra, std::string text, std::map<int, std::string> more = {}, std::string fontList = "/F1 5 0 R",
         std::string xobjectList = "")
        : pageExtra(std::move(extra)),
          content(std::move(text)),
          objects(std::move(more)),
          fonts(std::move(fontList)),
          xobjects(std::move(xobjectList)) {}
    std::string pageExtra;
    std::string content;
    std::map<int, std::string> objects;  // bodies; a body "stream:DICT\nDATA" is a stream
    std::string fonts;
    std::string xobjects;
};

std::string Build(const Page& page) {
    pdftest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string extra = page.pageExtra;
    if (extra.find("/MediaBox") == std::string::npos) extra += " /MediaBox [0 0 612 792]";
    const std::string xobjects = page.xobjects.empty() ? std::string() : " /XObject << " + page.xobjects + " >>";
    b.Obj(3, "<< /Type /Page /Parent 2 0 R " + extra + " /Resources << /Font << " + page.fonts + " >>" + xobjects +
                 " >> /Contents 4 0 R >>");
    b.Stream(4, "", page.content);
    b.Obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (const auto& [num, body] : page.objects) {
        if (body.rfind("stream:", 0) == 0) {
            const size_t nl = body.find('\n');
            b.Stream(num, body.substr(7, nl - 7), body.substr(nl + 1));
        } else {
            b.Obj(num, body);
        }
    }
    b.ClassicXref("/Root 1 0 R");
    return b.Bytes();
}

// The lines of a text in order, blank ones dropped, each line's words joined
// by one space and the lines by " / ": what is compared where the rows the
// words fall on matter.
std::string Lines(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        std::istringstream l(line);
        std::vector<std::string> words;
        for (std::string word; l >> word;) words.push_back(word);
        if (!words.empty()) out += (out.empty() ? "" : " / ") + Joined(words);
    }
    return out;
}

struct Case {
    const char* what;
    Page page;
    const char* pdftotext;  // what pdftotext prints for the page
};

class PageText : public ::testing::Test {
protected:
    // Words are compared as multisets, or in their order when ordered;
    // shape, when given, makes what is compared instead.
    using Shape = std::string (*)(const std::string&);
    void Check(const std::vector<Case>& cases, bool ordered = false, Shape shape = nullptr) {
        for (const Case& c : cases) CheckDocument(c.what, Build(c.page), c.pdftotext, ordered, shape);
    }

    void CheckDocument(const char* what, const std::string& bytes, const char* pdftotext, bool ordered = false,
                       Shape shape = nullptr) {
        const bool havePdftotext = system("pdftotext -v >/dev/null 2>&1") == 0;
        const std::string path = docsuite::testing::ProcessScratch() / "page-text.pdf";
        {
            std::ofstream out(path, std::ios::binary);
            out << bytes;
        }
        const auto compared = [&](const std::string& text) {
            return shape != nullptr ? shape(text) : Joined(Words(text, !ordered));
        };
        const std::string ours = compared(Output(std::string(FILTERHOST_EXE) + " text '" + path + "' 2>/dev/null"));
        EXPECT_EQ(ours, compared(pdftotext)) << what;
        if (havePdftotext) {
            EXPECT_EQ(compared(Output("pdftotext -q '" + path + "' -")), compared(pdftotext))
                << what << ": the recorded text is not pdftotext's";
        }
        std::remove(path.c_str());
    }
};

const char* const kTwoLines = "BT /F1 12 Tf 72 700 Td (The quick brown fox) Tj 0 -20 Td (jumps over the dog.) Tj ET";
const char* const kTwoLinesText = "The quick brown fox jumps over the dog.";

// Page boxes given through references: the whole box, or its numbers.
TEST_F(PageText, PageBoxesByReference) {
    Check({
        {"media box object", {"/MediaBox 10 0 R", kTwoLines, {{10, "[0 0 612 792]"}}}, kTwoLinesText},
        {"media box numbers by reference",
         {"/MediaBox [0 0 10 0 R 11 0 R]", kTwoLines, {{10, "612"}, {11, "792"}}},
         kTwoLinesText},
        {"crop box numbers by reference",
         {"/MediaBox [0 0 612 792] /CropBox [0 0 10 0 R 11 0 R]", kTwoLines, {{10, "612"}, {11, "792"}}},
         kTwoLinesText},
        {"crop box object holding references",
         {"/MediaBox [0 0 612 792] /CropBox 12 0 R", kTwoLines, {{10, "612.0"}, {11, "792"}, {12, "[0 0 10 0 R 11 0 R]"}}},
         kTwoLinesText},
    });
}

// Text in render mode 3 (the recognised text over a scanned page) is text
// of the page, though it is not drawn.
TEST_F(PageText, InvisibleText) {
    Check({
        {"invisible Helvetica", {"", "BT 3 Tr /F1 12 Tf 72 700 Td (Recognised text of a scan) Tj ET", {}},
         "Recognised text of a scan"},
        {"invisible then visible",
         {"", "BT 3 Tr /F1 12 Tf 72 700 Td (hidden words) Tj 0 Tr 0 -20 Td (shown words) Tj ET", {}},
         "hidden words shown words"},
        {"invisible by saved state",
         {"", "BT /F1 12 Tf 72 700 Td q 3 Tr (one two) Tj Q 0 -20 Td (three) Tj ET", {}},
         "one two three"},
    });
}

// A Type 1 program's cleartext part with its own encoding: the ligature at
// code 12 and the math asterisk at code 3, as TeX fonts have them.
const char* const kType1Program =
    "%!PS-AdobeFont-1.0: CMR10 003.002\n/FontName /CMR10 def\n/PaintType 0 def\n"
    "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/Encoding 256 array\n"
    "0 1 255 {1 index exch /.notdef put} for\ndup 3 /asteriskmath put\ndup 12 /fi put\ndup 97 /a put\n"
    "dup 99 /c put\ndup 100 /d put\ndup 101 /e put\ndup 112 /p put\ndup 115 /s put\nreadonly def\n"
    "currentdict end\ncurrentfile eexec\n";

std::string EmbeddedType1(const std::string& encoding) {
    std::string widths;
    for (int i = 0; i < 256; ++i) widths += "500 ";
    return "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+CMR10 /FirstChar 0 /LastChar 255 /Widths [" + widths +
           "] /FontDescriptor 11 0 R " + encoding + " >>";
}

const char* const kType1Descriptor =
    "<< /Type /FontDescriptor /FontName /ABCDEF+CMR10 /Flags 4 /FontBBox [0 -250 1000 750] /ItalicAngle 0 "
    "/Ascent 750 /Descent -250 /CapHeight 683 /StemV 80 /FontFile 12 0 R >>";

// A TrueType font that is not embedded and names no encoding.
const char* const kPlainTrueType =
    "<< /Type /Font /Subtype /TrueType /BaseFont /ArialMT /FirstChar 32 /LastChar 255 /FontDescriptor 11 0 R >>";
const char* const kPlainDescriptor =
    "<< /Type /FontDescriptor /FontName /ArialMT /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
    "/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>";

// Simple fonts whose dictionary names no base encoding: an embedded Type 1
// program's own encoding, else the standard encoding.
TEST_F(PageText, BaseEncodingNotNamed) {
    const std::string program = std::string("stream:/Length1 ") + std::to_string(strlen(kType1Program)) +
                                " /Length2 0 /Length3 0\n" + kType1Program;
    const char* const shown = "BT /F1 12 Tf 72 700 Td (spe\\014ed \\003 a) Tj ET";
    Check({
        {"program's encoding", {"", shown, {{10, EmbeddedType1("")}, {11, kType1Descriptor}, {12, program}}, "/F1 10 0 R"},
         "spefied \xE2\x88\x97 a"},
        {"differences on the program's encoding",
         {"", shown, {{10, EmbeddedType1("/Encoding << /Differences [97 /b] >>")}, {11, kType1Descriptor}, {12, program}},
          "/F1 10 0 R"},
         "spefied \xE2\x88\x97 b"},
        {"standard encoding of a font not embedded",
         {"", "BT /F1 12 Tf 72 700 Td (s\\361r and \\371l and \\256\\257 \\047) Tj ET",
          {{10, kPlainTrueType}, {11, kPlainDescriptor}}, "/F1 10 0 R"},
         "s\xC3\xA6r and \xC3\xB8l and fifl \xE2\x80\x99"},
    });
}

// Simple fonts with an embedded CFF program and no base encoding in the
// dictionary: the program's own encoding (format 0 with supplements, format
// 1 ranges; codes it leaves out keep the standard encoding's glyphs), the
// dictionary's /Differences on top of it, or the standard encoding the
// program names.
TEST_F(PageText, CffProgramEncoding) {
    pdftest::CffFont own;
    own.glyphs = {"fi", "Euro", "s", "p", "e", "c", "i", "d"};
    own.codes = {0x41, 0x42, 0x73, 0x70, 0x65, 0x63, 0x69, 0x64};
    own.supplements = {{0x5A, "Euro"}};
    pdftest::CffFont ranges;
    ranges.glyphs = {"a", "b", "c", "AE"};
    ranges.ranges = {{0x31, 2}, {0x7E, 0}};
    pdftest::CffFont standard;
    standard.glyphs = {"fi", "n", "d", "AE", "oslash"};
    standard.encoding = 0;
    const auto program = [](const pdftest::CffFont& font) {
        return "stream:/Subtype /Type1C\n" + pdftest::CffProgram(font);
    };
    const char* const descriptor =
        "<< /Type /FontDescriptor /FontName /ABCDEF+CMR10 /Flags 4 /FontBBox [0 -250 1000 750] /ItalicAngle 0 "
        "/Ascent 750 /Descent -250 /CapHeight 683 /StemV 80 /FontFile3 12 0 R >>";
    const char* const shown = "BT /F1 12 Tf 72 700 Td (speciAed B Z 50) Tj ET";
    // A subset of a standard face, not marked symbolic.
    std::string subset = EmbeddedType1("");
    subset.replace(subset.find("/ABCDEF+CMR10"), 13, "/ABCDEF+Times-Roman");
    std::string subsetDescriptor = descriptor;
    subsetDescriptor.replace(subsetDescriptor.find("/ABCDEF+CMR10 /Flags 4"), 22, "/ABCDEF+Times-Roman /Flags 34");
    Check({
        {"program's own encoding", {"", shown, {{10, EmbeddedType1("")}, {11, descriptor}, {12, program(own)}}, "/F1 10 0 R"},
         "specified \xE2\x82\xAC \xE2\x82\xAC 50"},
        {"program's own encoding in a subset of a standard face",
         {"", shown, {{10, subset}, {11, subsetDescriptor}, {12, program(own)}}, "/F1 10 0 R"},
         "specified \xE2\x82\xAC \xE2\x82\xAC 50"},
        {"differences on the program's encoding",
         {"", shown, {{10, EmbeddedType1("/Encoding << /Differences [66 /a] >>")}, {11, descriptor}, {12, program(own)}},
          "/F1 10 0 R"},
         "specified a \xE2\x82\xAC 50"},
        {"ranges of codes",
         {"", "BT /F1 12 Tf 72 700 Td (123 ~ 4) Tj ET", {{10, EmbeddedType1("")}, {11, descriptor}, {12, program(ranges)}},
          "/F1 10 0 R"},
         "abc \xC3\x86 4"},
        {"standard encoding named by the program",
         {"", "BT /F1 12 Tf 72 700 Td (\\256nd \\341 \\371) Tj ET",
          {{10, EmbeddedType1("")}, {11, descriptor}, {12, program(standard)}}, "/F1 10 0 R"},
         "find \xC3\x86 \xC3\xB8"},
    });
}

// A ToUnicode map stream of single codes: each code (two hex digits) to
// its UTF-16 hex.
std::string ToUnicodeMap(const std::vector<std::pair<std::string, std::string>>& chars) {
    std::string map =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Partial def /CMapType 2 def\n"
        "1 begincodespacerange <00> <FF> endcodespacerange\n" + std::to_string(chars.size()) + " beginbfchar\n";
    for (const auto& [code, text] : chars) map += "<" + code + "> <" + text + ">\n";
    return "stream:\n" + map + "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
}

// TeX documents as Ghostscript writes them: subsets of the Computer Modern
// faces as bare CFF programs (/FontFile3 /Subtype /Type1C, compressed),
// symbolic, with a /CharSet and no /Encoding; the ligatures, the quote and
// the math asterisk at the faces' high codes (ff 174, fi 175, asteriskmath
// 164), each glyph named by the program's charset and placed by its own
// encoding (a code of its own order, supplements for a second code), the
// top DICT leading with the font's matrix and box.
TEST_F(PageText, CffProgramsAsGhostscriptWritesTex) {
    pdftest::CffFont roman;
    roman.glyphs = {"ff", "fi", "quoteright", "L", "T", "X", "a", "c", "d", "e", "l", "s", "t"};
    roman.codes = {174, 175, 39, 'L', 'T', 'X', 'a', 'c', 'd', 'e', 'l', 's', 't'};
    roman.supplements = {{11, "ff"}, {12, "fi"}};
    roman.charsetRanges = roman.matrixAndBox = true;
    pdftest::CffFont symbols;
    symbols.glyphs = {"asteriskmath", "minus"};
    symbols.ranges = {{164, 1}};
    symbols.charsetRanges = symbols.matrixAndBox = true;
    const auto font = [](const char* name, int descriptor, int first, int last) {
        std::string widths;
        for (int c = first; c <= last; ++c) widths += "500 ";
        return std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + name + " /FirstChar " + std::to_string(first) +
               " /LastChar " + std::to_string(last) + " /Widths [" + widths + "] /FontDescriptor " +
               std::to_string(descriptor) + " 0 R >>";
    };
    const auto descriptor = [](const char* name, const char* charset, int program) {
        return std::string("<< /Type /FontDescriptor /FontName /") + name +
               " /Flags 4 /FontBBox [-40 -250 1009 750] /ItalicAngle 0 /Ascent 694 /Descent -194 /CapHeight 683 "
               "/StemV 69 /MissingWidth 500 /CharSet (" + charset + ") /FontFile3 " + std::to_string(program) + " 0 R >>";
    };
    const auto program = [](const pdftest::CffFont& f) {
        return "stream:/Subtype /Type1C /Filter /FlateDecode\n" + pdftest::Deflate(pdftest::CffProgram(f));
    };
    const std::map<int, std::string> objects = {
        {10, font("QWERTY+CMR10", 11, 39, 175)},
        {11, descriptor("QWERTY+CMR10", "/L/T/X/a/c/d/e/ff/fi/l/quoteright/s/t", 12)},
        {12, program(roman)},
        {13, font("ASDFGH+CMSY10", 14, 164, 165)},
        {14, descriptor("ASDFGH+CMSY10", "/asteriskmath/minus", 15)},
        {15, program(symbols)},
    };
    // The same fonts with a map of their letters only: the other codes keep
    // the program's glyphs.
    std::map<int, std::string> mapped = objects;
    mapped[10].insert(mapped[10].size() - 2, "/ToUnicode 16 0 R ");
    mapped[16] = ToUnicodeMap({{"4C", "004C"}, {"54", "0054"}, {"58", "0058"}, {"61", "0061"}, {"63", "0063"},
                               {"64", "0064"}, {"65", "0065"}, {"6C", "006C"}, {"73", "0073"}, {"74", "0074"}});
    Check({
        {"ligatures, quote and math asterisk",
         {"",
          "BT /F1 9.963 Tf 72 700 Td [(\\257le)-333(a\\256ected)-333(LaTeX\\047s)]TJ /F2 9.963 Tf 200 0 Td (\\244) Tj ET",
          objects, "/F1 10 0 R /F2 13 0 R"},
         "file affected LaTeX\xE2\x80\x99s \xE2\x88\x97"},
        {"second codes of the ligatures",
         {"", "BT /F1 9.963 Tf 72 700 Td (\\014le a\\013ected) Tj ET", objects, "/F1 10 0 R /F2 13 0 R"},
         "file affected"},
        {"a map of the letters only",
         {"", "BT /F1 9.963 Tf 72 700 Td [(\\257le)-333(a\\256ected)-333(LaTeX\\047s)]TJ ET", mapped,
          "/F1 10 0 R /F2 13 0 R"},
         "file affected LaTeX\xE2\x80\x99s"},
    });
}

// A Type 3 font whose glyphs are named by their codes in hexadecimal
// ("C50" for the P at code 80), as some producers write them: once one name
// can only be hexadecimal ("C6f"), such names stand for their codes.
TEST_F(PageText, GlyphNamesAsHexCodes) {
    std::string widths;
    for (int c = 80; c <= 121; ++c) widths += "500 ";
    const std::string type3 =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 700] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /C50 11 0 R /C72 11 0 R /C6f 11 0 R /C70 11 0 R /C65 11 0 R /C74 11 0 R /C79 11 0 R >> "
        "/Encoding << /Type /Encoding /Differences [80 /C50 101 /C65 111 /C6f /C70 114 /C72 116 /C74 121 /C79] >> "
        "/FirstChar 80 /LastChar 121 /Widths [" + widths + "] /Resources << >> >>";
    Check({
        {"hexadecimal glyph names",
         {"", "BT /F1 12 Tf 72 700 Td (Property) Tj ET",
          {{10, type3}, {11, "stream:\n500 0 0 0 400 600 d1 0 0 400 600 re f"}}, "/F1 10 0 R"},
         "Property"},
    });
}

// A map that lists some codes only: the others keep the glyph names of the
// font's /Differences (a Type 3 font whose map a producer wrote for the
// glyphs it could name), and a character beyond the basic plane given by a
// map (one code to a surrogate pair, and to a pair after a letter) comes out
// whole.
TEST_F(PageText, PartialAndWideMaps) {
    std::string widths;
    for (int c = 65; c <= 205; ++c) widths += "600 ";
    const std::string type3 =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 700] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /g1 11 0 R /g2 11 0 R /H 11 0 R /e 11 0 R /l 11 0 R /o 11 0 R /w 11 0 R /r 11 0 R /d 11 0 R "
        "/agrave 11 0 R /aacute 11 0 R /ae 11 0 R >> "
        "/Encoding << /Type /Encoding /Differences [65 /g1 /g2 /H /e /l /o /w /r /d] >> "
        "/FirstChar 65 /LastChar 205 /Widths [" + widths + "] /Resources << >> /ToUnicode 12 0 R >>";
    const std::string glyph = "stream:\n600 0 0 0 500 600 d1 0 0 500 600 re f";
    std::string simple = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 13 0 R >>";
    Check({
        {"Type 3 font with a map of two codes",
         {"", "BT /F1 12 Tf 72 700 Td [(ACDEEF) -1000 (BGFHEI)] TJ ET",
          {{10, type3}, {11, glyph}, {12, ToUnicodeMap({{"41", "0031"}, {"42", "0032"}})}}, "/F1 10 0 R"},
         "1Hello 2world"},
        {"Type 3 glyph names that begin with a",
         {"", "BT /F1 12 Tf 72 700 Td [(ACDEEF) -1000 (\\313\\314) -1000 (\\315)] TJ ET",
          {{10, std::string(type3).replace(type3.find("/d] >>"), 6, "/d 203 /agrave /aacute /ae] >>")},
           {11, glyph}, {12, ToUnicodeMap({{"41", "0031"}, {"42", "0032"}})}},
          "/F1 10 0 R"},
         "1Hello \xC3\xA0\xC3\xA1 \xC3\xA6"},
        {"characters beyond the basic plane",
         {"", "BT /F1 12 Tf 72 700 Td (Math AB is C) Tj ET",
          {{10, simple}, {13, ToUnicodeMap({{"41", "D835DC9C"}, {"42", "D835DCB3"}, {"43", "0061D83DDE00"}})}},
          "/F1 10 0 R"},
         "Math \xF0\x9D\x92\x9C\xF0\x9D\x92\xB3 is a\xF0\x9F\x98\x80"},
    });
}

// Text set twice at one place in two faces keeps each text whole, read one
// after the other; the same text drawn again a little off (a bolder look)
// reads once.
TEST_F(PageText, TextLaidOverText) {
    const std::string fonts = "/F1 5 0 R /F2 10 0 R";
    const std::map<int, std::string> times = {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"}};
    Check({
        {"two strings at one point",
         {"", "BT /F1 12 Tf 72 700 Td (Hello, world!) Tj ET BT /F2 12 Tf 72 700 Td (Greetings, world!) Tj ET", times,
          fonts},
         "Hello, world! Greetings, world!"},
        {"two strings of words at one point",
         {"",
          "BT /F1 12 Tf 72 700 Td (Hello,) Tj 40 0 Td (world!) Tj ET "
          "BT /F2 12 Tf 72 700 Td (Greetings,) Tj 60 0 Td (world!) Tj ET",
          times, fonts},
         "Hello, world! Greetings, world!"},
        {"one string drawn twice",
         {"", "BT /F1 12 Tf 72 700 Td (Hello, world!) Tj ET BT /F2 12 Tf 72.5 700.3 Td (Hello, world!) Tj ET", times,
          fonts},
         "Hello, world!"},
    }, true);
}

// Two columns of text, written column by column or row by row across both,
// are read one column after the other, as pdftotext reads them; a heading
// across both columns and a page number beside a column's first line stay
// in place.
TEST_F(PageText, ColumnsReadInTurn) {
    const std::vector<std::string> left = {"Issue 8, July 2012", "The first column has", "words in lines here",
                                           "and more lines of", "text in the left"};
    const std::vector<std::string> right = {"13 Second column", "has words too in", "lines set a bit",
                                            "apart from those", "of the left column"};
    const auto line = [](double x, double y, const std::string& text) {
        return "BT /F1 10 Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" + text + ") Tj ET\n";
    };
    std::string byColumn = line(72, 740, "A heading across both columns of the page, set in one line");
    std::string byRow = byColumn;
    for (size_t i = 0; i < left.size(); ++i) byColumn += line(72, 700 - 12.0 * i, left[i]);
    for (size_t i = 0; i < right.size(); ++i) byColumn += line(320, 700 - 12.0 * i, right[i]);
    for (size_t i = 0; i < left.size(); ++i) byRow += line(72, 700 - 12.0 * i, left[i]) + line(320, 700 - 12.0 * i, right[i]);
    const char* const read =
        "A heading across both columns of the page, set in one line\n"
        "Issue 8, July 2012\nThe first column has\nwords in lines here\nand more lines of\ntext in the left\n\n"
        "13 Second column\nhas words too in\nlines set a bit\napart from those\nof the left column\n";
    Check({
        {"written column by column", {"", byColumn, {}}, read},
        {"written row by row", {"", byRow, {}}, read},
    }, true, Lines);
}

// A page turned by /Rotate 180 whose text is drawn with a negative size, one
// word to a BT with its blank after it, from right to left on the unturned
// page: each word reads apart.
TEST_F(PageText, HalfTurnedPageOfNegativeSizes) {
    static const int kHelvetica[] = {278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
                                     556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
                                     1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
                                     667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
                                     333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
                                     556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500};
    std::string byTm, bySize1;
    double x = 540;
    for (const char* w : {"This", "agreement", "states", "that", "the", "parties", "agree"}) {
        byTm += "BT /F1 -12 Tf 1 0 0 1 " + std::to_string(x) + " 700 Tm (" + w + " ) Tj ET\n";
        bySize1 += "BT /F1 -1 Tf 12 0 0 12 " + std::to_string(x) + " 700 Tm (" + w + " ) Tj ET\n";
        for (const char* c = w; *c; ++c) x -= kHelvetica[*c - 32] * 0.012;
        x -= kHelvetica[0] * 0.012;
    }
    Check({
        {"size in Tf", {"/Rotate 180", byTm, {}}, "This agreement states that the parties agree"},
        {"size in Tm", {"/Rotate 180", bySize1, {}}, "This agreement states that the parties agree"},
    }, true);
}

// A text field's value drawn from /V (the form asks for appearances, the
// widget has none) reads where its widget is: after the label on its line,
// between the lines above and below it, as pdftotext reads it.
TEST_F(PageText, FieldValueInItsPlace) {
    pdftest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /NeedAppearances true "
             "/DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >> >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
             "/Contents 4 0 R /Annots [6 0 R] >>");
    b.Stream(4, "", "BT /F1 12 Tf 72 740 Td (Application form) Tj ET BT /F1 12 Tf 72 700 Td (Name:) Tj ET "
                    "BT /F1 12 Tf 72 660 Td (Signed below by the applicant) Tj ET");
    b.Obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Obj(6, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (John Smith) /Rect [120 695 300 715] "
             "/DA (/Helv 12 Tf 0 g) /P 3 0 R /F 4 >>");
    b.ClassicXref("/Root 1 0 R");
    CheckDocument("field value from /V", b.Bytes(), "Application form\nName:\n\nJohn Smith\n\nSigned below by the applicant\n",
                  true);
}

// Turned and mirrored text: a negative size, a half turn of the text or of
// the page, landscape pages turned by the transformation matrix under
// /Rotate, mirrors that cancel, a Type 3 font whose matrix is flipped under
// a flipped text matrix.
TEST_F(PageText, TurnedText) {
    const std::string type3 =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 700] /FontMatrix [0.001 0 0 -0.001 0 0] "
        "/CharProcs << /a 11 0 R /b 11 0 R /c 11 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b /c] >> "
        "/FirstChar 97 /LastChar 99 /Widths [500 500 500] /Resources << >> >>";
    Check({
        {"negative size", {"", "BT /F1 -12 Tf 300 700 Td (Negative Font Size) Tj 0 20 Td (second line here) Tj ET"},
         "Negative Font Size second line here"},
        {"text matrix half turn",
         {"", "BT /F1 12 Tf -1 0 0 -1 500 700 Tm (Half turned words) Tj 0 20 Td (and a second line) Tj ET"},
         "and a second line Half turned words"},
        {"mirror cancelled by a negative size",
         {"", "BT /F1 -12 Tf -1 0 0 1 72 700 Tm (Mirror cancelled here) Tj ET"}, "Mirror cancelled here"},
        {"page turned by half under /Rotate 180",
         {"/Rotate 180",
          "q -1 0 0 -1 612 792 cm BT /F1 12 Tf 72 700 Td (Upside down page text) Tj 0 -20 Td "
          "(green border surrounds page.) Tj ET Q"},
         "Upside down page text green border surrounds page."},
        {"landscape under /Rotate 90",
         {"/Rotate 90",
          "q 0 1 -1 0 612 0 cm BT /F1 12 Tf 72 500 Td (Landscape words in order) Tj 0 -20 Td "
          "(second line of the page) Tj ET Q"},
         "Landscape words in order second line of the page"},
        {"landscape under /Rotate 270",
         {"/Rotate 270",
          "q 0 -1 1 0 0 792 cm BT /F1 12 Tf 72 500 Td (Landscape words in order) Tj 0 -20 Td "
          "(second line of the page) Tj ET Q"},
         "Landscape words in order second line of the page"},
        {"text matrix quarter turn",
         {"", "BT /F1 12 Tf 0 1 -1 0 300 100 Tm (Vertical words going up) Tj 0 -20 Td (next column) Tj ET"},
         "next column Vertical words going up"},
        {"y-down page, flipped text matrix",
         {"", "1 0 0 -1 0 792 cm BT /F1 12 Tf 1 0 0 -1 72 100 Tm (Flipped page words) Tj 0 -20 Td (next line) Tj ET"},
         "Flipped page words next line"},
        {"field appearance turned for /Rotate 90",
         {"/Rotate 90 /Annots [13 0 R]", "BT /F1 12 Tf 72 700 Td (Body text line) Tj ET",
          {{12, "stream:/Type /XObject /Subtype /Form /BBox [0 0 200 20] /Matrix [0 1 -1 0 0 0] "
                "/Resources << /Font << /F1 5 0 R >> >>\nBT /F1 12 Tf 2 5 Td (Field value text) Tj ET"},
           {13, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f1) /V (Field value text) /Rect [100 100 120 300] "
                "/AP << /N 12 0 R >> /MK << /R 90 >> /F 4 >>"}}},
         "Body text line Field value text"},
        {"field appearance turned for /Rotate 180",
         {"/Rotate 180 /Annots [13 0 R]", "BT /F1 12 Tf 72 700 Td (Body text line) Tj ET",
          {{12, "stream:/Type /XObject /Subtype /Form /BBox [0 0 200 20] /Matrix [-1 0 0 -1 0 0] "
                "/Resources << /Font << /F1 5 0 R >> >>\nBT /F1 12 Tf 2 5 Td (Field value text) Tj ET"},
           {13, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f1) /V (Field value text) /Rect [100 100 300 120] "
                "/AP << /N 12 0 R >> /MK << /R 180 >> /F 4 >>"}}},
         "Body text line Field value text"},
        {"flipped Type 3 font under a flipped text matrix",
         {"", "BT /F1 12 Tf 1 0 0 -1 72 700 Tm (abcab) Tj ET",
          {{10, type3}, {11, "stream:\n500 0 0 0 400 600 d1 0 0 400 600 re f"}}, "/F1 10 0 R"},
         "abcab"},
    });
}

// Text moved by a cm translation or a form's /Matrix on a page under /Rotate
// keeps its own line, in the order pdftotext prints: the translation is
// turned with the page like the rest of the matrix.
TEST_F(PageText, TranslatedTextOnTurnedPages) {
    const std::string first = "BT /F1 12 Tf 1 0 0 1 72 700 Tm (alpha beta) Tj ET ";
    const std::string moved = "BT /F1 12 Tf 1 0 0 1 200 700 Tm (gamma delta) Tj ET";
    const std::string byCm = first + "q 1 0 0 1 0 -50 cm " + moved + " Q";
    const std::string byForm = first + "q /X1 Do Q";
    const std::map<int, std::string> form = {
        {10, "stream:/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Matrix [1 0 0 1 0 -50] "
             "/Resources << /Font << /F1 5 0 R >> >>\n" + moved}};
    const char* const kText = "alpha beta\ngamma delta\n";
    std::vector<Case> cases;
    for (const char* rotate : {"/Rotate 90", "/Rotate 180", "/Rotate 270"}) {
        cases.push_back({"cm translation", {rotate, byCm}, kText});
        cases.push_back({"form /Matrix translation", {rotate, byForm, form, "/F1 5 0 R", "/X1 10 0 R"}, kText});
    }
    Check(cases, true, Lines);
}

// Text mirrored on the page (glyphs turned over by a negative x scale)
// keeps its letters in the order they were written, as mutool prints it;
// pdftotext prints them in the order of their places on the page, backwards.
TEST_F(PageText, MirroredTextKeepsItsOrder) {
    struct Mirrored {
        const char* what;
        const char* content;
        const char* text;
    } cases[] = {
        {"text matrix mirrored", "BT /F1 12 Tf -1 0 0 1 300 700 Tm (Negative Font Size) Tj ET", "Negative Font Size"},
        {"negative size on a y-down page", "1 0 0 -1 0 792 cm BT /F1 -12 Tf 300 100 Td (Flipped page words) Tj ET",
         "Flipped page words"},
    };
    const std::string path = docsuite::testing::ProcessScratch() / "page-mirrored.pdf";
    for (const Mirrored& c : cases) {
        {
            std::ofstream out(path, std::ios::binary);
            out << Build(Page("", c.content));
        }
        EXPECT_EQ(Joined(Words(Output(std::string(FILTERHOST_EXE) + " text '" + path + "' 2>/dev/null"))),
                  Joined(Words(c.text)))
            << c.what;
    }
    std::remove(path.c_str());
}

// TeX sets words in pieces: kerns inside a word, given as small TJ
// adjustments or as Td moves between pieces, join them; a real gap parts them.
TEST_F(PageText, PiecesOfWords) {
    const std::string times = "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>";
    Check({
        {"TJ kerns", {"", "BT /F1 10 Tf 72 700 Td [(In)-20(tro)30(duc)-15(tion) -250 (re-)15(implemen)-10(tation)] TJ ET",
                      {{10, times}}, "/F1 10 0 R"},
         "Introduction re-implementation"},
        {"Td between pieces",
         {"", "BT /F1 10 Tf 72 700 Td (In) Tj 8.43 0 Td (tro) Tj 11.16 0 Td (duction) Tj 32.5 0 Td (and) Tj ET",
          {{10, times}}, "/F1 10 0 R"},
         "Introduction and"},
        {"Td with a word gap",
         {"", "BT /F1 10 Tf 72 700 Td (In) Tj 10.83 0 Td (tro) Tj ET", {{10, times}}, "/F1 10 0 R"},
         "In tro"},
    });
}

// Letters set one by one: spaced-out letters are one word while the gaps
// between them stay within 0.4 em, and a gap beyond that parts them, however
// evenly the letters are spaced.
TEST_F(PageText, LetterSpacedWords) {
    Check({
        {"0.05 em apart", {"", "BT /F1 12 Tf 72 700 Td [(a)-50(b)-50(c)] TJ ET"}, "abc"},
        {"0.2 em apart", {"", "BT /F1 12 Tf 72 700 Td [(W)-200(o)-200(r)-200(d)] TJ ET"}, "Word"},
        {"0.4 em apart", {"", "BT /F1 12 Tf 72 700 Td [(a)-400(b)-400(c)] TJ ET"}, "abc"},
        {"0.42 em apart", {"", "BT /F1 12 Tf 72 700 Td [(a)-420(b)-420(c)] TJ ET"}, "a b c"},
        {"0.5 em apart", {"", "BT /F1 12 Tf 72 700 Td [(i)-500(l)-500(l)] TJ ET"}, "i l l"},
        {"0.7 em apart", {"", "BT /F1 12 Tf 72 700 Td [(a)-700(b)-700(c)] TJ ET"}, "a b c"},
        {"1.0 em apart", {"", "BT /F1 12 Tf 72 700 Td [(a)-1000(b)-1000(c)] TJ ET"}, "a b c"},
        {"placed 20 units apart", {"", "BT /F1 12 Tf 72 700 Td (a) Tj 20 0 Td (b) Tj 20 0 Td (c) Tj ET"}, "a b c"},
        {"spaced words, a wider gap between", {"", "BT /F1 12 Tf 72 700 Td [(a)-300(b)-300(c)-600(d)-300(e)] TJ ET"},
         "abc de"},
        {"a gap just beyond 0.4 em after closer letters",
         {"", "BT /F1 12 Tf 72 700 Td [(a)-380(b)-380(c)-420(d)] TJ ET"}, "abc d"},
    });
}

// Letters spaced by Tc, each its own run, and the text placed after them:
// the last letter stays where it is drawn, and joins the word set at its end.
TEST_F(PageText, CharacterSpacedLetters) {
    const std::string times = "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>";
    const std::string italic = "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Italic >>";
    Check({
        {"brackets before an italic word",
         {"", "BT /F1 10 Tf 72 700 Td (tar) Tj 30 0 Td 2.5 Tc (][) Tj 0 Tc /F2 10 Tf 9.16 0 Td (ARG) Tj /F1 10 Tf "
              "19.44 0 Td (...]) Tj ET",
          {{10, times}, {11, italic}}, "/F1 10 0 R /F2 11 0 R"},
         "tar ] [ARG...]"},
        {"spaced letters, then a word after a gap",
         {"", "BT /F1 10 Tf 72 700 Td 2.5 Tc (NAME) Tj 0 Tc 50 0 Td (tar) Tj ET", {{10, times}}, "/F1 10 0 R"},
         "NAME tar"},
    });
}

// A line in large type on the left, and beside it on the right a small line
// above its baseline and a larger one below it, each within half the large
// size of that baseline: the small lines stay lines of their own.
TEST_F(PageText, SmallLinesBesideLargeType) {
    Check({
        {"two sizes beside a third",
         {"", "BT /F1 25.57 Tf 92 249.67 Td (ky tblpsrt) Tj ET BT /F1 9 Tf 359 260.54 Td (Fj Ob nor) Tj ET "
              "BT /F1 13 Tf 398.7 238.47 Td (jgm jdg) Tj ET"},
         "ky tblpsrt Fj Ob nor jgm jdg"},
    });
}

// Composite fonts with a predefined CJK CMap and no /ToUnicode: each code
// moves the text position by its CID's width, so pieces set one after the
// other join into a word where they touch and part where a gap lies
// between them.
TEST_F(PageText, CMapCodeAdvances) {
    const std::string font =
        "<< /Type /Font /Subtype /Type0 /BaseFont /HeiseiMin-W3 /Encoding /UniJIS-UCS2-H /DescendantFonts [11 0 R] >>";
    // Adobe-Japan1 CIDs 1 to 95 are the proportional Latin glyphs (U+0020
    // to U+007E), here 500 units wide; the ideographs take /DW.
    const std::string descendant =
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /HeiseiMin-W3 /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Japan1) /Supplement 2 >> /DW 1000 /W [1 95 500] /FontDescriptor 12 0 R >>";
    const std::string descriptor =
        "<< /Type /FontDescriptor /FontName /HeiseiMin-W3 /Flags 6 /FontBBox [0 -141 1000 859] /ItalicAngle 0 "
        "/Ascent 859 /Descent -141 /CapHeight 709 /StemV 69 >>";
    const std::map<int, std::string> objects = {{10, font}, {11, descendant}, {12, descriptor}};
    Check({
        {"pieces that touch",
         {"", "BT /F1 12 Tf 72 700 Td <004800650020006C> Tj 24 0 Td <006C006F> Tj 12 0 Td <0021> Tj ET", objects,
          "/F1 10 0 R"},
         "He llo!"},
        {"pieces with gaps",
         {"", "BT /F1 12 Tf 72 700 Td <00570061> Tj 16 0 Td <0079> Tj 12 0 Td <65E5672C> Tj 30 0 Td <0041> Tj ET",
          objects, "/F1 10 0 R"},
         "Wa y \xE6\x97\xA5\xE6\x9C\xAC A"},
    });
}

// A table of CJK cells in a composite font (Identity-H codes, a ToUnicode
// map, fixed-pitch ideographs): each row a line, each cell a word.
TEST_F(PageText, CjkTableCells) {
    std::string map =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 def 1 "
        "begincodespacerange <0000> <FFFF> endcodespacerange 24 beginbfchar\n";
    const char* const targets[] = {"9805", "76EE", "8AAC", "660E", "4FA1", "683C", "308A", "3093",
                                   "3054", "8D64", "3044", "679C", "7269", "5186", "C0AC", "ACFC",
                                   "BE68", "AC04", "ACFC", "C77C", "CC9C", "C6D0", "D569", "ACC4"};
    for (int i = 0; i < 24; ++i) {
        char row[32];
        snprintf(row, sizeof row, "<%04X> <%s>\n", i + 1, targets[i]);
        map += row;
    }
    map += "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
    const std::string content =
        "BT /F1 10 Tf\n1 0 0 1 72 700 Tm <00010002> Tj\n1 0 0 1 112 700 Tm <00030004> Tj\n"
        "1 0 0 1 172 700 Tm <00050006> Tj\n1 0 0 1 72 687 Tm <000700080009> Tj\n"
        "1 0 0 1 112 687 Tm <000A000B000C000D> Tj\n1 0 0 1 172 687 Tm <000E> Tj\n"
        "1 0 0 1 72 674 Tm <000F0010> Tj\n1 0 0 1 112 674 Tm <0011001200100014> Tj\n"
        "1 0 0 1 172 674 Tm <00150016> Tj\n1 0 0 1 72 661 Tm <00170018> Tj\n1 0 0 1 172 661 Tm <00050006> Tj\n"
        // A one-character cell close before the next one.
        "1 0 0 1 72 648 Tm <000E> Tj\n1 0 0 1 85 648 Tm <00050006> Tj\nET";
    Check({
        {"cells of a CJK table",
         {"", content,
          {{10, "<< /Type /Font /Subtype /Type0 /BaseFont /MSGothic /Encoding /Identity-H /DescendantFonts [11 0 R] "
                "/ToUnicode 12 0 R >>"},
           {11, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /MSGothic /CIDSystemInfo << /Registry (Adobe) "
                "/Ordering (Identity) /Supplement 0 >> /DW 1000 /FontDescriptor 13 0 R >>"},
           {12, "stream:\n" + map},
           {13, "<< /Type /FontDescriptor /FontName /MSGothic /Flags 4 /FontBBox [0 -140 1000 860] /ItalicAngle 0 "
                "/Ascent 860 /Descent -140 /CapHeight 700 /StemV 80 >>"}},
          "/F1 10 0 R"},
         "\xE9\xA0\x85\xE7\x9B\xAE \xE8\xAA\xAC\xE6\x98\x8E \xE4\xBE\xA1\xE6\xA0\xBC "
         "\xE3\x82\x8A\xE3\x82\x93\xE3\x81\x94 \xE8\xB5\xA4\xE3\x81\x84\xE6\x9E\x9C\xE7\x89\xA9 \xE5\x86\x86 "
         "\xEC\x82\xAC\xEA\xB3\xBC \xEB\xB9\xA8\xEA\xB0\x84\xEA\xB3\xBC\xEC\x9D\xBC \xEC\xB2\x9C\xEC\x9B\x90 "
         "\xED\x95\xA9\xEA\xB3\x84 \xE4\xBE\xA1\xE6\xA0\xBC \xE5\x86\x86 \xE4\xBE\xA1\xE6\xA0\xBC"},
    });
}

// A form XObject without resources of its own takes those in force where
// it is drawn: the page's, or the enclosing form's. Font /F1 of form 11 maps
// code "a" to glyph "x", so the words tell which table was used.
TEST_F(PageText, FormsWithoutResources) {
    const std::string box = "/Type /XObject /Subtype /Form /BBox [0 0 612 792]";
    const std::string own = "stream:" + box + "\nBT /F1 12 Tf 72 700 Td (abc cab) Tj ET";
    const std::string enclosing = "stream:" + box +
                                  " /Matrix [1 0 0 1 0 -100] /Resources << /Font << /F1 12 0 R >> /XObject << /Fm2 10 0 R >> "
                                  ">>\n/Fm2 Do";
    const std::string xFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [97 /x] >> >>";
    Check({
        {"page's resources", {"", "/Fm1 Do", {{10, own}}, "/F1 5 0 R", "/Fm1 10 0 R"}, "abc cab"},
        {"page's resources under q and cm", {"", "q 1 0 0 1 0 -50 cm /Fm1 Do Q", {{10, own}}, "/F1 5 0 R", "/Fm1 10 0 R"},
         "abc cab"},
        {"enclosing form's resources, the same form also drawn by the page",
         {"", "/Fm2 Do /Fm1 Do", {{10, own}, {11, enclosing}, {12, xFont}}, "/F1 5 0 R", "/Fm1 11 0 R /Fm2 10 0 R"},
         "abc cab xbc cxb"},
        {"drawn by the enclosing form first, then by the page",
         {"", "/Fm1 Do /Fm2 Do", {{10, own}, {11, enclosing}, {12, xFont}}, "/F1 5 0 R", "/Fm1 11 0 R /Fm2 10 0 R"},
         "xbc cxb abc cab"},
    });
}

// One form without resources drawn by two pages whose /F1 differ: each page
// finds its own font, whichever page drew the form first.
TEST_F(PageText, FormWithoutResourcesOnTwoPages) {
    pdftest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] >>");
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 7 0 R >> /XObject << /Fm1 9 0 R >> >> "
             "/Contents 5 0 R >>");
    b.Obj(4, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 8 0 R >> /XObject << /Fm1 9 0 R >> >> "
             "/Contents 6 0 R >>");
    b.Stream(5, "", "/Fm1 Do");
    b.Stream(6, "", "/Fm1 Do");
    b.Obj(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Obj(8, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [97 /x] >> >>");
    b.Stream(9, "/Type /XObject /Subtype /Form /BBox [0 0 612 792]", "BT /F1 12 Tf 72 700 Td (abc cab) Tj ET");
    b.ClassicXref("/Root 1 0 R");
    CheckDocument("two pages", b.Bytes(), "abc cab xbc cxb", true);
}

// The text state is part of the graphics state: a form starts with the one in
// force where it is drawn, and the state after the form is the one before it.
TEST_F(PageText, FormsInheritTextState) {
    const std::string form = "stream:/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >>\n";
    const auto drawn = [&](const char* before, const char* inside, const char* after = "") {
        return Page("", std::string(before) + " /Fm1 Do " + after, {{10, form + inside}}, "/F1 5 0 R", "/Fm1 10 0 R");
    };
    // "def" starts where "abc" ends at size 12: one word at that size, two
    // at size 1.
    const char* const abuttingWords = "BT 72 700 Td (abc) Tj ET BT 91.4 700 Td (def) Tj ET";
    Check({
        {"font and size without Tf in the form", drawn("BT /F1 12 Tf ET", abuttingWords), "abcdef"},
        {"character spacing", drawn("BT /F1 12 Tf 8 Tc ET", "BT 72 700 Td (abc cab) Tj ET"), "a b c c a b"},
        {"spacing set in the form ends with it",
         drawn("BT /F1 12 Tf ET", "BT 8 Tc 72 650 Td (xyz) Tj ET", "BT 72 700 Td (abc cab) Tj ET"), "x y z abc cab"},
        {"size set in the form ends with it", drawn("BT /F1 12 Tf ET", "BT /F1 1 Tf 72 650 Td (x) Tj ET", abuttingWords),
         "x abcdef"},
    });
    // Line order shows the leading: T* in the form moves down by the
    // leading set before it.
    Check({{"leading", drawn("BT /F1 12 Tf 30 TL ET", "BT 72 700 Td (abc) Tj T* (cab) Tj ET"), "abc cab"}}, true);
}

}  // namespace
