/*
 * Checks the case-insensitive comparisons by sign, and by exact value where one string ends first,
 * then the error text that FormatErrorMsg allocates and FreeErrorMsg releases.
 */
#include "stricmp.h"
#include "varnoxerr.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

TEST(Stricmp, ComparesWithoutCase)
{
    EXPECT_EQ(stricmp("NUL\\", "nul\\"), 0);
    EXPECT_LT(stricmp("abc", "abd"), 0);
    EXPECT_GT(stricmp("abd", "ABC"), 0);
    EXPECT_EQ(stricmp("abc", "ab"), 1);
    EXPECT_EQ(stricmp("ab", "abc"), -1);
    EXPECT_EQ(strnicmp("abcX", "ABCy", 3), 0);
    // The shorter string ends before the limit of 5, so its end decides.
    EXPECT_EQ(strnicmp("ab", "abc", 5), -1);
    EXPECT_NE(strnicmp("abc", "abd", 3), 0);
}

TEST(FormatErrorMsg, AllocatesAndWritesText)
{
    char* text = nullptr;
    ASSERT_EQ(FormatErrorMsg(1, ENAMETOOLONG, &text, 1), 1);
    EXPECT_STREQ(text, std::strerror(ENAMETOOLONG));
    FreeErrorMsg(text);
    EXPECT_EQ(FormatErrorMsg(0, 1, nullptr, 0), 0);
}
