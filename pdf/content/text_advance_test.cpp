// Where the runs of shown strings start: each glyph advances by its width
// times the size, plus the character spacing, plus the word spacing for a
// blank, all times the horizontal scale; the runs a string is cut into
// (letter-spaced text, words, array pieces) each start at the advance of
// what came before them. The page is built in code with fonts of known widths.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pdf/content/content_fixture.h"

namespace {

constexpr int kFirst = 32, kLast = 126;

// The glyph widths of the test fonts, in thousandths of the size: every
// character its own width, so that a misplaced piece shows.
int Width(char c) { return c == ' ' ? 250 : 300 + (c % 7) * 50; }

std::string FontDict(const char* base) {
    std::string widths;
    for (int c = kFirst; c <= kLast; ++c) widths += std::to_string(Width(static_cast<char>(c))) + " ";
    return std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + base +
           " /Encoding /WinAnsiEncoding /FirstChar " + std::to_string(kFirst) + " /LastChar " +
           std::to_string(kLast) + " /Widths [" + widths + "] >>";
}

std::vector<contenttest::TextRunSeen> Runs(const std::string& content) {
    contenttest::Page p;
    p.resources = "<< /Font << /F1 20 0 R /F2 21 0 R >> >>";
    p.objects = {{20, FontDict("TestSerif")}, {21, FontDict("TestSerif-Italic")}};
    p.content = content;
    return contenttest::TextRuns(contenttest::Build(p));
}

// The advance of s at size 10 with character spacing tc, word spacing tw
// and horizontal scale th.
double Adv(const std::string& s, double tc = 0, double tw = 0, double th = 1) {
    double a = 0;
    for (char c : s) a += (Width(c) * 0.01 + tc + (c == ' ' ? tw : 0)) * th;
    return a;
}

struct Piece {
    const char* text;
    double x;  // user-space units
};

struct Case {
    const char* what;
    const char* content;  // shown from (100, 700) in F1 at size 10
    std::vector<Piece> pieces;
};

TEST(TextAdvance, EachPieceStartsAtTheAdvanceOfWhatCameBefore) {
    const double x0 = 100;
    // A string is letter-spaced when Tc x Th reaches a space (2.5 units at
    // size 10) in Tj, half of that in TJ.
    const Case cases[] = {
        {"letter-spaced string, then an italic word", "2.5 Tc (][) Tj 0 Tc /F2 10 Tf 9.16 0 Td (ARG) Tj",
         {{"]", x0}, {"[", x0 + Adv("]", 2.5)}, {"ARG", x0 + 9.16}}},
        {"letter-spaced string, then a word where its last glyph ends", "2.5 Tc (][) Tj 0 Tc 9.5 0 Td (ARG) Tj",
         {{"]", x0}, {"[ARG", x0 + Adv("]", 2.5)}}},
        {"letter-spaced string, then a word far on", "2.5 Tc (][) Tj 0 Tc 30 0 Td (ARG) Tj",
         {{"]", x0}, {"[", x0 + Adv("]", 2.5)}, {"ARG", x0 + 30}}},
        {"letter-spaced string, then a word just after its last glyph", "2.5 Tc (][) Tj 0 Tc 10 0 Td (ARG) Tj",
         {{"]", x0}, {"[ARG", x0 + Adv("]", 2.5)}}},
        {"letter-spaced with a blank and word spacing", "3 Tc 4 Tw (a bc) Tj",
         {{"a", x0}, {" ", x0 + Adv("a", 3)}, {"b", x0 + Adv("a ", 3, 4)}, {"c", x0 + Adv("a b", 3, 4)}}},
        {"letter-spaced under horizontal scale", "50 Tz 6 Tc (abc) Tj",
         {{"a", x0}, {"b", x0 + Adv("a", 6, 0, 0.5)}, {"c", x0 + Adv("ab", 6, 0, 0.5)}}},
        {"words with character and word spacing", "1 Tc 2 Tw (ab cd) Tj",
         {{"ab", x0}, {" ", x0 + Adv("ab ", 1, 2)}, {"cd", x0 + Adv("ab ", 1, 2)}}},
        {"words under horizontal scale", "50 Tz 2 Tw (ab cd) Tj",
         {{"ab", x0}, {" ", x0 + Adv("ab ", 0, 2, 0.5)}, {"cd", x0 + Adv("ab ", 0, 2, 0.5)}}},
        {"a string after a spaced string", "1 Tc (ab) Tj (cd) Tj", {{"ab", x0}, {"cd", x0 + Adv("ab", 1)}}},
        {"array gap", "[(ab) -2000 (cd)] TJ", {{"ab", x0}, {"cd", x0 + Adv("ab") + 20}}},
        {"array gap with character spacing", "1 Tc [(ab) -2000 (cd)] TJ",
         {{"ab", x0}, {"cd", x0 + Adv("ab", 1) + 20}}},
        {"array gap under horizontal scale", "50 Tz [(ab) -4000 (cd)] TJ",
         {{"ab", x0}, {"cd", x0 + Adv("ab", 0, 0, 0.5) + 20}}},
        {"kerning, then an array gap", "1 Tc [(a) 50 (b) -2000 (c)] TJ",
         {{"ab", x0}, {"c", x0 + Adv("ab", 1) - 0.5 + 20}}},
        {"letter-spaced array", "3 Tc [(ab) -1000 (cd)] TJ",
         {{"a", x0}, {"b", x0 + Adv("a", 3)}, {"c", x0 + Adv("ab", 3) + 10}, {"d", x0 + Adv("abc", 3) + 10}}},
        {"blank piece of an array", "1 Tc 2 Tw [(ab) ( ) (cd)] TJ",
         {{"ab", x0}, {"cd", x0 + Adv("ab ", 1, 2)}}},
    };
    for (const Case& c : cases) {
        auto runs = Runs(std::string("BT /F1 10 Tf 100 700 Td ") + c.content + " ET");
        std::string got, want;
        for (const auto& r : runs) got += r.text + "|";
        for (const Piece& p : c.pieces) want += std::string(p.text) + "|";
        ASSERT_EQ(got, want) << c.what;
        for (size_t i = 0; i < runs.size(); ++i) {
            // Run starts are whole thousandths, rounded down.
            EXPECT_NEAR(runs[i].x, std::floor(c.pieces[i].x * 1000), 1) << c.what << ": " << runs[i].text;
            EXPECT_EQ(runs[i].y, 700000) << c.what << ": " << runs[i].text;
        }
    }
}

// Text turned by a text matrix advances along its baseline, whichever way
// the baseline points: the pieces a string and an array are cut into start
// at the advance of what came before them along it, and each run ends
// where its last glyph does.
TEST(TextAdvance, TurnedTextAdvancesAlongItsBaseline) {
    struct Shown {
        const char* content;
        std::vector<std::pair<const char*, double>> pieces;  // text, advance from the origin
        std::vector<double> ends;                            // each run's end, as an advance
    };
    const Shown shown[] = {
        {"(ab cd) Tj", {{"ab", 0}, {" ", Adv("ab ")}, {"cd", Adv("ab ")}}, {Adv("ab"), Adv("ab "), Adv("ab cd")}},
        {"[(ab) -2000 (cd)] TJ", {{"ab", 0}, {"cd", Adv("ab") + 20}}, {Adv("ab"), Adv("ab") + 20 + Adv("cd")}},
    };
    for (int degrees : {30, 45, 60, 120, 150, 210, 240, 300, 330}) {
        const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
        for (const Shown& sh : shown) {
            char tm[128];
            snprintf(tm, sizeof tm, "%.6f %.6f %.6f %.6f 300 400 Tm ", c, s, -s, c);
            const std::string what = std::to_string(degrees) + " degrees: " + sh.content;
            auto runs = Runs(std::string("BT /F1 10 Tf ") + tm + sh.content + " ET");
            std::string got, want;
            for (const auto& r : runs) got += r.text + "|";
            for (const auto& p : sh.pieces) want += std::string(p.first) + "|";
            ASSERT_EQ(got, want) << what;
            for (size_t i = 0; i < runs.size(); ++i) {
                const double at = sh.pieces[i].second, end = sh.ends[i];
                EXPECT_NEAR(runs[i].x, (300 + at * c) * 1000, 2) << what << ": " << runs[i].text;
                EXPECT_NEAR(runs[i].y, (400 + at * s) * 1000, 2) << what << ": " << runs[i].text;
                if (runs[i].endX == runs[i].x && runs[i].endY == runs[i].y) continue;  // no extent given
                EXPECT_NEAR(runs[i].endX, (300 + end * c) * 1000, 2) << what << ": end of " << runs[i].text;
                EXPECT_NEAR(runs[i].endY, (400 + end * s) * 1000, 2) << what << ": end of " << runs[i].text;
            }
        }
    }
}

}  // namespace
