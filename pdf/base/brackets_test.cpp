#include "pdf/base/brackets.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct BracketCase {
    const char* name;
    std::string text;
    int end;  // offset of the byte after the closing bracket, -1 when not closed
    PDFBracketFault fault;
    int faultAt;  // offset of the unclosed bracket, -1 when closed
};

TEST(Brackets, MatchTable) {
    const BracketCase cases[] = {
        {"flat array", "[1 2 3] 4", 7, PDF_BRACKET_CLOSED, -1},
        {"nested arrays", "[1 [2 [3]] 4] ]", 13, PDF_BRACKET_CLOSED, -1},
        {"empty array", "[]", 2, PDF_BRACKET_CLOSED, -1},
        {"string holding a bracket", "[(a]b) 1] x", 9, PDF_BRACKET_CLOSED, -1},
        {"escaped parenthesis", "[(a\\)]b) 1]", 11, PDF_BRACKET_CLOSED, -1},
        {"escaped backslash before )", "[(a\\\\)] x", 7, PDF_BRACKET_CLOSED, -1},
        {"nested parentheses", "[(a(]b)c]) ]", 12, PDF_BRACKET_CLOSED, -1},
        {"comment in an array", "[1 % ] not the end\n 2] 3", 22, PDF_BRACKET_CLOSED, -1},
        {"comment ended by CR", "[%]\r]", 5, PDF_BRACKET_CLOSED, -1},
        {"dictionary in an array", "[<< /A [1] /B (]) >>] x", 21, PDF_BRACKET_CLOSED, -1},
        {"hex strings in an array", "[<5D> <41 42>] x", 14, PDF_BRACKET_CLOSED, -1},
        {"flat dictionary", "<< /A 1 >> x", 10, PDF_BRACKET_CLOSED, -1},
        {"empty dictionary", "<<>>", 4, PDF_BRACKET_CLOSED, -1},
        {"nested dictionaries", "<< /A << /B << >> >> /C 1 >> >>", 28, PDF_BRACKET_CLOSED, -1},
        {"string holding >>", "<< /T (>> <<) >>", 16, PDF_BRACKET_CLOSED, -1},
        {"hex string before >>", "<< /ID <ab>>> x", 13, PDF_BRACKET_CLOSED, -1},
        {"array holding >> in a string", "<< /K [(>>)] >>", 15, PDF_BRACKET_CLOSED, -1},
        {"comment holding >>", "<< /A 1 % >>\n>>", 15, PDF_BRACKET_CLOSED, -1},
        {"literal string", "(a (b) c) d", 9, PDF_BRACKET_CLOSED, -1},
        {"literal string with escapes", "(\\(\\)) d", 6, PDF_BRACKET_CLOSED, -1},
        {"hex string", "<4142> d", 6, PDF_BRACKET_CLOSED, -1},
        {"unclosed array", "[1 [2]", -1, PDF_BRACKET_UNCLOSED, 0},
        {"unclosed dictionary", "<< /A << >>", -1, PDF_BRACKET_UNCLOSED, 0},
        {"dictionary closed by a single >", "<< /A 1 >", -1, PDF_BRACKET_UNCLOSED, 0},
        {"unclosed string in an array", "[1 (a] 2]", -1, PDF_BRACKET_STRING_UNCLOSED, 3},
        {"escaped ) leaves a string open", "<< /T (a\\) >>", -1, PDF_BRACKET_STRING_UNCLOSED, 6},
        {"unclosed hex string", "<< /ID <ab", -1, PDF_BRACKET_STRING_UNCLOSED, 7},
        {"comment running to the end", "[1 % ]", -1, PDF_BRACKET_UNCLOSED, 0},
        {"unclosed literal string", "(a (b)", -1, PDF_BRACKET_STRING_UNCLOSED, 0},
        {"not a bracket", "/Name [1]", -1, PDF_BRACKET_UNCLOSED, 0},
        {"closing bracket first", "] [", -1, PDF_BRACKET_UNCLOSED, 0},
        {"empty text", "", -1, PDF_BRACKET_UNCLOSED, 0},
    };
    for (const BracketCase& c : cases) {
        const char* text = c.text.data();
        PDFBracketScan s = PDFMatchBracket(text, text + c.text.size());
        EXPECT_EQ(s.pEnd == nullptr ? -1 : int(s.pEnd - text), c.end) << c.name;
        EXPECT_EQ(s.nFault, c.fault) << c.name;
        EXPECT_EQ(s.pFault == nullptr ? -1 : int(s.pFault - text), c.faultAt) << c.name;
    }
}

TEST(Brackets, ScanStopsAtTheGivenEnd) {
    // The closing bracket lies beyond the end given: not closed, and nothing
    // past the end is read.
    const std::string text = "[1 2] <<>> (x)";
    EXPECT_EQ(PDFMatchBracket(text.data(), text.data() + 4).pEnd, nullptr);
    EXPECT_EQ(PDFMatchBracket(text.data() + 6, text.data() + 9).pEnd, nullptr);
    EXPECT_EQ(PDFMatchBracket(text.data() + 11, text.data() + 13).nFault, PDF_BRACKET_STRING_UNCLOSED);
    // A "<" as the last byte is a hex string, not half of "<<".
    EXPECT_EQ(PDFMatchBracket(text.data() + 6, text.data() + 7).nFault, PDF_BRACKET_STRING_UNCLOSED);
}

TEST(Brackets, LiteralStringEnd) {
    struct Case {
        std::string content;  // after the opening "("
        int end;
    } const cases[] = {
        {"abc) x", 4}, {") x", 1}, {"a(b)c) x", 6}, {"a\\)b) x", 5}, {"a\\\\) x", 4},
        {"a\\\\\\)b) x", 7}, {"a(b) x", -1}, {"", -1}, {"\\", -1},
        // An escaped "(" does not nest; a backslash as the last byte escapes nothing.
        {"a\\(b) x", 5}, {"ab\\", -1}, {"(a)(b)) x", 7},
        // Any other byte, NUL and high bytes too, is content.
        {std::string("\0\xff\n)", 4), 4}, {std::string("\0\0", 2), -1},
    };
    for (const Case& c : cases) {
        const char* p = c.content.data();
        const char* q = PDFLiteralStringEnd(p, p + c.content.size());
        EXPECT_EQ(q == nullptr ? -1 : int(q - p), c.end) << c.content;
    }
}

}  // namespace
