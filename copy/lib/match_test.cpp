/*
 * Checks the matcher mainly through a table of patterns, names and expected results, run as one
 * parameterised test per row. Separate tests cover the running time of patterns with many stars,
 * the counting of wildcard characters and the splitting of patterns into elements.
 */
#include "match.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/testing/time_budget.h"

namespace {

struct MatchCase {
    const char* pattern;
    const char* name;
    int expected;
};

// Invalid patterns are partly found during matching, so the name matters: "a+" gives -1 for "ab",
// but 0 for "b", where the "a" fails before the "+" is reached.
const MatchCase kCases[] = {
    {"*", "anything", 1},
    {"*", "", 1},
    {"?", "a", 1},
    {"?", "", 0},
    {"?", "ab", 0},
    {"*.c", "a.c", 1},
    {"*.c", ".c", 1},
    {"*.c", "a.C", 0},
    {"*.c", "a.cc", 0},
    {"+{0-9}", "", 1},
    {"+{0-9}", "7", 1},
    {"+{0-9}", "2024", 1},
    {"+{0-9}", "20a4", 0},
    {"{~a-z}*", "Readme", 1},
    {"{~a-z}*", "1st", 1},
    {"{~a-z}*", "readme", 0},
    {"[a*b]", "a*b", 1},
    {"[a*b]", "axb", 0},
    {"'*", "*", 1},
    {"'*", "x", 0},
    {"*.c,*.h", "a.c", 1},
    {"*.c,*.h", "b.h", 1},
    {"*.c,*.h", "a.o", 0},
    {"*.c&~test*", "main.c", 1},
    {"*.c&~test*", "test1.c", 0},
    {"*.c#~test*", "main.c", 1},
    {"~(*.o,*.a)", "main.c", 1},
    {"~(*.o,*.a)", "x.o", 0},
    {"~(*.o,*.a)", "lib.a", 0},
    {"x*,y*&*z", "xz", 1},
    {"x*,y*&*z", "yz", 1},
    {"x*,y*&*z", "xa", 0},
    {"{ab}x", "bx", 1},
    {"{}", "a", 0},
    {"a?c", "abc", 1},
    {"a+bc", "abbbc", 1},
    {"a+bc", "ac", 1},
    {"a+bc", "abxc", 0},
    {"ab", "ab", 1},
    {"ab", "abc", 0},
    {"[ab]*", "abc", 1},
    {"'(x')", "(x)", 1},
    // invalid patterns
    {"a~b", "ab", -1},
    {"&a", "a", -1},
    {"(a", "a", -1},
    {"a)", "a", -1},
    {"{a-", "a", -1},
    {"{a-", "z", -1},
    {"[ab", "ab", -1},
    {"a,&b", "a", -1},
    {"a&,b", "a", -1},
    {"a+", "ab", -1},
    {"a+", "b", 0},
    {"x{a-,}", "y", 0},
    {"x{a-,}", "xq", -1},
};

class MatchTable : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchTable, Result)
{
    const MatchCase& c = GetParam();
    // The table lists the pattern first, while match takes the name first.
    EXPECT_EQ(match(c.name, c.pattern), c.expected) << "pattern " << c.pattern << " name " << c.name;
}

INSTANTIATE_TEST_SUITE_P(Patterns, MatchTable, ::testing::ValuesIn(kCases));

TEST(Match, ManyStarsStayFast)
{
    std::string name(4000, 'a');
    auto start = std::chrono::steady_clock::now();
    // No "b" exists, so every split has to be ruled out. With 18 elements the memo holds 4001 * 19
    // = 76019 slots, which bounds the work.
    EXPECT_EQ(match(name.c_str(), "*a*a*a*a*a*a*a*a*b"), 0);
    EXPECT_EQ(match((name + "b").c_str(), "*a*a*a*a*a*a*a*a*b"), 1);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(std::chrono::duration<double>(elapsed).count(), docsuite::testing::TimeBudget(5.0));
}

TEST(Match, IsMatchStringCountsUnquotedWildcards)
{
    EXPECT_EQ(ismatchstring("plain.txt"), 0);
    EXPECT_EQ(ismatchstring("*.c"), 1);
    EXPECT_EQ(ismatchstring("a'*b"), 0);
    EXPECT_EQ(ismatchstring("x[a*b]"), 0);
    // Both braces and the "?" count.
    EXPECT_EQ(ismatchstring("{a-z}?"), 3);
}

TEST(Match, ElementParsing)
{
    int off = 0;
    EXPECT_EQ(nxpat("{abc}x", &off), 5);
    // The offset accumulates over successful calls and is left alone by failing ones.
    EXPECT_EQ(off, 5);
    EXPECT_EQ(nxpat("'*", &off), 2);
    EXPECT_EQ(nxpat("[ab", &off), 0);
    EXPECT_EQ(nxpat(",", &off), 0);
    // The comma inside the brackets belongs to a literal and does not end the term.
    EXPECT_STREQ(nxlogpat("a[b,c]d,e"), ",e");
}
}  // namespace
