// The page text of `filterhost text`: lines and blanks from the runs'
// positions, accents and words broken at line ends, turned text in its own
// frame, and page 1 of the corpus files against pdftotext's text as
// multisets of words.
#include "platform/filterhost/text_layout.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/corpus_path.h"
#include "platform/testing/run_command.h"

namespace {

using filterhost::layoutPage;
using filterhost::TextRun;

// A run in the serif face, 20 units high.
TextRun Piece(double x, double y, const std::string& text, int32_t escapement = 0) {
    TextRun r;
    r.x = x;
    r.y = y;
    r.height = 20;
    r.escapement = escapement;
    r.text = text;
    return r;
}

// A run of other attributes (another font).
TextRun Other(double x, double y, const std::string& text) {
    TextRun r = Piece(x, y, text);
    r.attributes = 1;
    return r;
}

// A run of another size.
TextRun Sized(double x, double height, const std::string& text) {
    TextRun r = Piece(x, 100, text);
    r.height = height;
    return r;
}

// A run of another size at a place.
TextRun SizedAt(double x, double y, double height, const std::string& text) {
    TextRun r = Piece(x, y, text);
    r.height = height;
    return r;
}

// A run whose baseline is turned by `turn` (tenths of a degree), placed by
// its position along that baseline and across it, in the frame the turn
// makes.
TextRun Turned(int32_t turn, double along, double across, const std::string& text) {
    const double angle = turn / 10.0 * M_PI / 180.0;
    return Piece(along * std::cos(angle) - across * std::sin(angle), along * std::sin(angle) + across * std::cos(angle),
                 text, turn);
}

// A run whose attributes give no height.
TextRun Flat(double x, const std::string& text) {
    TextRun r = Piece(x, 100, text);
    r.height = 0;
    return r;
}

TEST(TextLayout, LinesAndWords) {
    struct Case {
        const char* what;
        std::vector<TextRun> runs;
        const char* text;
    };
    TextRun extent = Piece(0, 100, "ab");
    extent.hasExtent = true;
    extent.endX = 60;
    extent.endY = 100;
    const Case cases[] = {
        {"words placed apart", {Piece(0, 100, "The"), Piece(40, 100, "amsart,"), Piece(120, 100, "and")}, "The amsart, and\n"},
        {"pieces placed end to end", {Piece(0, 100, "Pr"), Piece(20, 100, "oducing")}, "Producing\n"},
        {"a run of other attributes laid over another",
         {Piece(0, 100, "Hello,"), Piece(70, 100, "world!"), Other(0, 100, "Greetings,"), Other(100, 100, "world!")},
         "Hello, world!\nGreetings, world!\n"},
        {"a long line laid over from its start",
         {Piece(0, 100, "one"), Piece(50, 100, "two"), Piece(100, 100, "three"), Piece(170, 100, "four"),
          Piece(230, 100, "five"), Piece(290, 100, "six"), Piece(340, 100, "seven"), Piece(410, 100, "eight"),
          Piece(480, 100, "nine"), Other(0, 100, "ab"), Other(30, 100, "cd")},
         "one two three four five six seven eight nine\nab cd\n"},
        {"a word drawn over by a longer word from its start", {Piece(0, 100, "abc"), Other(0, 100, "defgh")},
         "abc\ndefgh\n"},
        {"words drawn again at a line's start in the same attributes",
         {Piece(0, 100, "abc"), Piece(50, 100, "de"), Piece(0, 100, "fgh")}, "abc de\nfgh\n"},
        {"a run of other attributes where another ends", {Piece(0, 100, "["), Other(6.66, 100, "ARG...]")},
         "[ARG...]\n"},
        {"the same text drawn again a little off", {Piece(0, 100, "Bold"), Other(1, 100.5, "Bold")}, "Bold\n"},
        {"columns of three lines read in turn",
         {Piece(0, 100, "one"), Piece(200, 100, "four"), Piece(0, 70, "two"), Piece(200, 70, "five"), Piece(0, 40, "three"),
          Piece(200, 40, "six")},
         "one\ntwo\nthree\nfour\nfive\nsix\n"},
        {"two lines of cells side by side",
         {Piece(0, 100, "one"), Piece(200, 100, "three"), Piece(0, 70, "two"), Piece(200, 70, "four")},
         "one three\ntwo four\n"},
        {"a gap below the threshold", {Piece(0, 100, "ab"), Piece(21, 100, "cd")}, "abcd\n"},
        {"runs out of order on a line", {Piece(60, 100, "world"), Piece(0, 100, "hello")}, "hello world\n"},
        {"lines from the top down", {Piece(0, 50, "second"), Piece(0, 100, "first")}, "first\nsecond\n"},
        {"a raised run stays on its line", {Piece(0, 100, "x"), Piece(10, 106, "2")}, "x2\n"},
        {"the producer's blank is not doubled", {Piece(0, 100, "a"), Piece(10, 100, " "), Piece(40, 100, "b")}, "a b\n"},
        {"a gap after the producer's blanks", {Piece(0, 100, "a b"), Piece(80, 100, "c")}, "a b c\n"},
        {"narrow letters set one by one", {Piece(0, 100, "i"), Piece(6, 100, "l"), Piece(12, 100, "l")}, "ill\n"},
        {"the record's extent", {extent, Piece(61, 100, "cd")}, "abcd\n"},
        {"wide characters take an em", {Piece(0, 100, "\xE4\xB8\xAD"), Piece(20, 100, "\xE6\x96\x87")},
         "\xE4\xB8\xAD\xE6\x96\x87\n"},
        {"syllables one by one at a pitch below an em",
         {Piece(0, 100, "\xEA\xB0\x80"), Piece(17, 100, "\xEB\x82\x98"), Piece(34, 100, "\xEB\x8B\xA4"),
          Piece(55, 100, "\xEB\x9D\xBC")},
         "\xEA\xB0\x80\xEB\x82\x98\xEB\x8B\xA4 \xEB\x9D\xBC\n"},
        {"letter-spaced syllables", {Piece(0, 100, "\xEC\x9A\x94"), Piece(24, 100, "\xEC\x95\xBD")},
         "\xEC\x9A\x94\xEC\x95\xBD\n"},
        // The mark ends at 3; the gap of 1.2 is small against the word
        // after it but a blank in the mark's own size.
        {"a footnote mark before a word", {Sized(0, 6, "*"), Piece(4.2, 100, "This")}, "* This\n"},
        {"a small letter before a larger word", {Sized(0, 20, "a"), Sized(9.5, 6, "b")}, "ab\n"},
        {"runs without a height", {Flat(0, "ab "), Flat(10, "cd "), Flat(20, "ef")}, "ab cd ef\n"},
        // Steps over the producer's blanks of 10 units a character.
        {"a monospaced face",
         {Piece(0, 100, "mmi "), Piece(40, 100, "cdcd "), Piece(90, 100, "efghij"), Piece(150, 100, ":")},
         "mmi cdcd efghij:\n"},
        // Letters 8 units apart beyond their widths.
        {"letter-spaced text one letter a run",
         {Piece(0, 100, "W"), Piece(26.88, 100, "o"), Piece(44.88, 100, "r"), Piece(59.54, 100, "d"),
          Piece(77.54, 100, " "), Piece(90, 100, "x")},
         "Word x\n"},
        // Letters 0.5 em apart beyond their widths: evenly spaced, but each a word.
        {"single letters half an em apart", {Piece(0, 100, "a"), Piece(18.88, 100, "b"), Piece(37.76, 100, "c")},
         "a b c\n"},
        // Steps over the producer's blanks show the face 1.2 times as wide
        // as the usual widths: the last word ends later than they say.
        {"widths fitted to the face",
         {Piece(0, 100, "mmmm "), Piece(80.688, 100, "mmmm "), Piece(161.376, 100, "mmmm"), Piece(236.064, 100, "x")},
         "mmmm mmmm mmmmx\n"},
        // A producer that draws a line's blanks in a face of their own
        // before its words: the blanks stay the gaps of that line.
        {"blanks drawn apart before the words", {Other(22, 100, " "), Other(70, 100, " "), Piece(0, 100, "one"),
                                                 Piece(30, 100, "two"), Piece(78, 100, "three")},
         "one two three\n"},
        // Wide characters drawn as one run without their blanks, the blank
        // (drawn apart) between the second and the third.
        {"a blank drawn inside a run of wide characters",
         {Other(38, 100, " "), Other(82, 100, " "),
          Piece(0, 100, "\xEA\xB0\x80\xEB\x82\x98\xEB\x8B\xA4\xEB\x9D\xBC"), Piece(86, 100, "\xEB\xA7\x88")},
         "\xEA\xB0\x80\xEB\x82\x98 \xEB\x8B\xA4\xEB\x9D\xBC \xEB\xA7\x88\n"},
        {"an accent drawn before its letter", {Piece(0, 100, "Br\xC2\xA8oker M\xC2\xB4\xC4\xB1k")},
         "Bro\xCC\x88ker M\xC4\xB1\xCC\x81k\n"},
        {"an accent alone", {Piece(0, 100, "\xC2\xA8 x")}, "\xC2\xA8 x\n"},
        {"a word broken at the line end", {Piece(0, 100, "a load-"), Piece(0, 70, "ed line")}, "a loaded\nline\n"},
        {"a word broken in the left of two columns",
         {Piece(0, 100, "a infor-"), Piece(300, 100, "right one"), Piece(0, 70, "mation b"), Piece(300, 70, "two")},
         "a information right one\nb two\n"},
        {"a line of the other column in between",
         {Piece(0, 100, "a infor-"), Piece(300, 85, "right"), Piece(0, 70, "mation b")}, "a information\nright\nb\n"},
        // A line in large type on the left; on the right a small line just
        // above its baseline and a larger one just below it, each within half
        // the large size but apart from each other by twice their own.
        {"small lines beside a line in large type",
         {SizedAt(92, 249.67, 25.57, "ky"), SizedAt(138, 249.67, 25.57, "tblpsrt"), SizedAt(359, 260.54, 9, "Fj"),
          SizedAt(391.5, 260.54, 9, "nor"), SizedAt(398.7, 238.47, 13, "jgm"), SizedAt(432.6, 238.47, 13, "jdg")},
         "Fj nor\nky tblpsrt\njgm jdg\n"},
        {"a hyphen before a capital stays", {Piece(0, 100, "Jean-"), Piece(0, 70, "Paul")}, "Jean-\nPaul\n"},
        // A page turned by 90 degrees: baselines go up the page, lines from left to right.
        {"rotated text", {Piece(100, 0, "one", 900), Piece(100, 40, "two", 900), Piece(130, 0, "next", 900)},
         "one two\nnext\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(layoutPage(c.runs), c.text) << c.what;
}

// Turned text: each line of one turn reads whole, in the order of its own
// frame, whatever text of another turn its baseline meets; upright text
// comes first, then each turn's text from the top of the page down.
TEST(TextLayout, TurnedLines) {
    struct Case {
        const char* what;
        std::vector<TextRun> runs;
        const char* text;
    };
    // A turned line set letter by letter, as some producers set turned
    // text, each letter 1.5 after the serif width of the one before.
    auto letters = [](int32_t turn, double along, double across, const std::string& word) {
        std::vector<TextRun> out;
        for (char c : word) {
            out.push_back(Turned(turn, along, across, std::string(1, c)));
            const int width = std::string("abdgnou").find(c) != std::string::npos ? 500 : c == 'c' ? 444 : c == 'r' ? 333
                              : c == 's' ? 389 : 278;
            along += width * 20 / 1000.0 + 1.5;
        }
        return out;
    };
    auto join = [](std::vector<std::vector<TextRun>> parts) {
        std::vector<TextRun> out;
        for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // A long line of words whose baseline is turned by 51.95 degrees, given
    // with their extents, while the escapement says 51 (whole degrees).
    auto longLine = [](double across, const std::vector<std::string>& words) {
        const double angle = 51.95 * M_PI / 180, c = std::cos(angle), s = std::sin(angle);
        std::vector<TextRun> out;
        double along = 0;
        for (const std::string& w : words) {
            TextRun r = Piece(along * c - across * s, along * s + across * c, w, 510);
            const double end = along + 10.0 * double(w.size());
            r.hasExtent = true;
            r.endX = end * c - across * s;
            r.endY = end * s + across * c;
            out.push_back(r);
            along = end + 8;
        }
        return out;
    };
    const std::vector<std::string> words = {"several", "words", "of", "a", "long", "line", "set", "at", "an",
                                            "odd", "angle", "across", "the", "whole", "page", "end"};
    const Case cases[] = {
        {"a long line at an angle the escapement gives a degree short",
         join({longLine(300, words), longLine(270, {"next", "line"})}),
         "several words of a long line set at an odd angle across the whole page end\nnext line\n"},
        // The line read downwards lies 100 from the left edge, the upright
        // line 100 from the bottom: the same height in their own frames.
        {"a line read downwards where an upright line's baseline lies",
         {Piece(0, 100, "one"), Piece(50, 100, "two"), Turned(2700, -300, 100, "down"), Turned(2700, -240, 100, "here")},
         "one two\ndown here\n"},
        {"lines read upwards and upside down at one height in their frames",
         {Turned(900, 0, -100, "going"), Turned(900, 60, -100, "up"), Turned(1800, -300, -100, "upside"),
          Turned(1800, -220, -100, "down")},
         "upside down\ngoing up\n"},
        {"a line read downwards letter by letter across upright lines",
         join({{Piece(0, 130, "first"), Piece(60, 130, "line")}, letters(2700, -160, 130, "crossing"),
               {Piece(0, 100, "second"), Piece(80, 100, "line")}}),
         "first line\nsecond line\ncrossing\n"},
        {"lines at thirty degrees, an upright line at the height of one",
         {Turned(300, 100, 200, "alpha"), Turned(300, 170, 200, "beta"), Turned(300, 100, 170, "gamma"),
          Turned(300, 180, 170, "delta"), Piece(150, 200, "upright"), Piece(240, 200, "words")},
         "upright words\nalpha beta\ngamma delta\n"},
        {"a line at a hundred and twenty degrees over an upright one",
         {Piece(0, 50, "under"), Piece(70, 50, "it"), Turned(1200, -200, 50, "over"), Turned(1200, -140, 50, "the"),
          Turned(1200, -95, 50, "top")},
         "under it\nover the top\n"},
        {"turned text above upright text comes after it",
         {Piece(0, 100, "upright"), Turned(2700, -300, 150, "turned")}, "upright\nturned\n"},
        {"turns from the top of the page down",
         {Turned(900, 10, -300, "lower"), Turned(2700, -500, 320, "higher")}, "higher\nlower\n"},
        // Letters whose angles were rounded apart, a tenth of a degree.
        {"letters a tenth of a degree apart", join({letters(2390, 0, 300, "ab"), letters(2400, 23, 300, "cd")}),
         "abcd\n"},
        {"columns of turned lines read in turn",
         {Turned(900, 0, -100, "one"), Turned(900, 200, -100, "four"), Turned(900, 0, -130, "two"),
          Turned(900, 200, -130, "five"), Turned(900, 0, -160, "three"), Turned(900, 200, -160, "six")},
         "one\ntwo\nthree\nfour\nfive\nsix\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(layoutPage(c.runs), c.text) << c.what;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::map<std::string, int> Words(const std::string& text) {
    std::map<std::string, int> words;
    std::istringstream in(text);
    std::string w;
    while (in >> w) ++words[w];
    return words;
}

double WordF1(const std::string& got, const std::string& want) {
    auto a = Words(got), b = Words(want);
    int na = 0, nb = 0, common = 0;
    for (auto& [w, n] : a) na += n;
    for (auto& [w, n] : b) {
        nb += n;
        auto it = a.find(w);
        if (it != a.end()) common += std::min(n, it->second);
    }
    if (na == 0 && nb == 0) return 1.0;
    if (common == 0) return 0.0;
    const double p = double(common) / na, r = double(common) / nb;
    return 2 * p * r / (p + r);
}

std::string PageOne(const std::string& file, const std::string& password) {
    std::string cmd = std::string(FILTERHOST_EXE) + " text '" + file + "'";
    if (!password.empty()) cmd += " --password '" + password + "'";
    cmd += " 2>/dev/null";
    const std::string out = docsuite::testing::RunCommand(cmd).out;
    return out.substr(0, out.find('\f'));
}

// Page 1 of every corpus file with a pdftotext reference. The figures are
// printed; the floors keep them from falling back.
TEST(TextLayout, CorpusWordsAgreeWithPdftotext) {
    const std::string root = docsuite::CorpusPdfDir();
    DIR* dir = opendir(root.c_str());
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    if (dir == nullptr) GTEST_SKIP() << "no corpus at " << root;
    std::vector<std::string> files;
    while (dirent* e = readdir(dir)) {
        const std::string n = e->d_name;
        if (n.size() > 7 && n.compare(n.size() - 7, 7, ".p1.txt") == 0) files.push_back(n.substr(0, n.size() - 7));
    }
    closedir(dir);
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    double sum = 0;
    int good = 0;
    for (const std::string& f : files) {
        const std::string json = ReadFile(root + f + ".json");
        std::smatch m;
        std::string password;
        if (std::regex_search(json, m, std::regex("\"user_password\":\\s*\"([^\"]*)\""))) password = m[1];
        const double f1 = WordF1(PageOne(root + f, password), ReadFile(root + f + ".p1.txt"));
        sum += f1;
        good += f1 >= 0.95;
    }
    const double mean = sum / files.size();
    printf("page-1 words against pdftotext: mean F1 %.3f, %d of %zu files at 0.95 or more\n", mean, good, files.size());
    EXPECT_GE(mean, 0.966);
    EXPECT_GE(good, 149);
}

// Corpus files that show a kind of text readers get wrong easily, each held
// to its own floor of the word F1 against pdftotext.
TEST(TextLayout, CorpusFilesOfTextKinds) {
    const std::string root = docsuite::CorpusPdfDir();
    if (ReadFile(root + "tex-dvipdfmx-korean-6p.pdf.p1.txt").empty()) GTEST_SKIP() << "no corpus at " << root;
    struct Case {
        const char* file;
        const char* kind;
        double floor;
    } cases[] = {
        {"pdfjs-multiple-filters-length-zero.pdf", "a scanner's invisible text layer", 0.99},
        {"tex-dvipdfmx-korean-6p.pdf", "Korean TeX page: hangul set in pieces", 0.96},
        {"tex-pdfetex-jpeg-textannot-42p.pdf", "TeX words set in kerned pieces", 0.99},
        {"tex-pdftex-type1-type3-7p.pdf", "embedded Type 1 fonts with their own encodings", 0.96},
        {"gs10-pdf17-17p.pdf", "words placed piece by piece", 0.88},
        {"tex-xetex-cjk-zh-15p.pdf", "embedded CFF fonts with their own encodings", 0.98},
        {"reportlab-cjk-cid-nonembedded.pdf", "CJK text through predefined CMaps", 0.99},
    };
    for (const Case& c : cases) {
        const double f1 = WordF1(PageOne(root + c.file, ""), ReadFile(root + c.file + std::string(".p1.txt")));
        EXPECT_GE(f1, c.floor) << c.file << " (" << c.kind << ")";
    }
}

}  // namespace
