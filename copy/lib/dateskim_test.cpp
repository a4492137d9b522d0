/*
 * Tests the date skim on entries built in memory, so only examined trees and timestamp files exist
 * on disk. The Skim fixture holds the state and the bounds; file_at makes an entry from a time in
 * seconds, and skim passes it on with those bounds. A result of 0 means copy, 1 skip and -1 a
 * missing examined time. The state is reset before and after each fixture test, because a loaded
 * table would otherwise answer for the next test's examined name.
 */
#include "dateskim.h"

#include "testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using ferrytest::TempDir;
using ferrytest::write_file;

namespace {

TEST(RelativeDirectory, DropsWhatThePatternNames)
{
    struct Case {
        const char* directory;
        const char* pattern;
        const char* expected;
    };
    // A directory is dropped only up to a separator that the pattern also has: "src" without a
    // slash keeps "src/", and "a/b*" removes just "a/". Patterns starting with "@" drop nothing
    // but a leading separator, and ".." is left as it is.
    const Case cases[] = {
        {"src/", "src/*.c", ""},
        {"src/sub/", "src/*.c", "sub/"},
        {"SRC/sub/", "src/*.c", "sub/"},
        {"", "*.c", ""},
        {"sub/", "*.c", "sub/"},
        {"a/b/", "a/b*", "b/"},
        {"a/", "a/b*", ""},
        {"src/", "src", "src/"},
        {"src/", "src\\*", ""},
        {"/abs/dir/", "@names", "abs/dir/"},
        {"lists/../x/", "@lists/n", "lists/../x/"},
        {"./sub/", "./*", "sub/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RelativeDirectory(c.directory, c.pattern), c.expected) << c.directory << " " << c.pattern;
}

class Skim : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Bounds and entries are built from local calendar times, so a fixed zone keeps the
        // results the same on any machine.
        setenv("TZ", "UTC", 1);
        tzset();
        StopTimeDateSkim(state);
    }
    void TearDown() override { StopTimeDateSkim(state); }

    static dir_entry file_at(const std::string& directory, const std::string& name, int64_t secs)
    {
        dir_entry e;
        e.directory = directory;
        e.filename = name;
        ConvertTimetToTimeDate(&e.timedate, &secs);
        return e;
    }

    // Calls with examined flags overwrite the fixture's bounds, so a test that mixes them with
    // fixed bounds has to set those again.
    int skim(const dir_entry& e, uint32_t flags, const char* examine = nullptr, const char* pattern = "*")
    {
        return IsOutsideTimeDateRange(state, &e, examine, pattern, &after, &before, &on, &examined, flags);
    }

    SkimState state;
    TIMEDATE after, before, on, examined;
};

TEST_F(Skim, NoBoundsCopiesEverything)
{
    EXPECT_EQ(skim(file_at("", "a", 1000000000), 0), 0);
}

// The bound has no time of day, so 23:00 on the 25th is not after it, while midnight on the 26th
// is.
TEST_F(Skim, DateOnlyAfterBound)
{
    ASSERT_EQ(ConvertStringToTimeDate(&after, "12/25/01", nullptr), 0);
    TIMEDATE t;
    CreateTimeDate(&t, 0, 0, 23, 25, 12, 2001);
    EXPECT_EQ(skim(file_at("", "a", t.timet), kSkimAfter), 1);
    CreateTimeDate(&t, 0, 0, 0, 26, 12, 2001);
    EXPECT_EQ(skim(file_at("", "a", t.timet), kSkimAfter), 0);
}

// The after bound is later than the before bound. March 2020 satisfies neither and is skipped;
// July 2020 passes the first and July 2019 the second, and one is enough.
TEST_F(Skim, AfterAndBeforeSelectOutsideTheInterval)
{
    ConvertStringToTimeDate(&after, "6/1/20", "00:00:00");
    ConvertStringToTimeDate(&before, "1/1/20", "00:00:00");
    TIMEDATE t;
    CreateTimeDate(&t, 0, 0, 0, 1, 3, 2020);
    EXPECT_EQ(skim(file_at("", "a", t.timet), kSkimAfter | kSkimBefore), 1);
    CreateTimeDate(&t, 0, 0, 0, 1, 7, 2020);
    EXPECT_EQ(skim(file_at("", "a", t.timet), kSkimAfter | kSkimBefore), 0);
    CreateTimeDate(&t, 0, 0, 0, 1, 7, 2019);
    EXPECT_EQ(skim(file_at("", "a", t.timet), kSkimAfter | kSkimBefore), 0);
}

TEST_F(Skim, ExaminedTreeLikeModifiedOnly)
{
    TempDir tmp;
    write_file(tmp / "dst/sub/a", "x");
    ferrytest::set_mtime(tmp / "dst/sub/a", 1000000000);
    std::string dst = tmp / "dst";
    // Using the examined time for both bounds copies a file only when the two times differ.
    const uint32_t m = kSkimExaminedAfter | kSkimExaminedBefore | kSkimWarnMissing;
    EXPECT_EQ(skim(file_at("src/sub/", "a", 1000000000), m, dst.c_str(), "src/*"), 1);
    // Differences of 2 seconds and of exactly one hour still count as equal, whereas 3 seconds
    // later or 10 seconds earlier do not.
    EXPECT_EQ(skim(file_at("src/sub/", "a", 1000000002), m, dst.c_str(), "src/*"), 1);
    EXPECT_EQ(skim(file_at("src/sub/", "a", 1000003600), m, dst.c_str(), "src/*"), 1);
    EXPECT_EQ(skim(file_at("src/sub/", "a", 1000000003), m, dst.c_str(), "src/*"), 0);
    EXPECT_EQ(skim(file_at("src/sub/", "a", 999999990), m, dst.c_str(), "src/*"), 0);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(skim(file_at("src/sub/", "b", 1000000000), m, dst.c_str(), "src/*"), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), dst + "/sub/b does not exist\n");
    ::testing::internal::CaptureStdout();
    // Without the warning flag the result is still -1, but nothing is printed.
    EXPECT_EQ(skim(file_at("src/sub/", "b", 1000000000), m & ~kSkimWarnMissing, dst.c_str(), "src/*"), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // A directory entry is skipped before its examined path is looked up.
    dir_entry dir = file_at("src/", "sub/", 0);
    dir.dir = 1;
    EXPECT_EQ(skim(dir, m, dst.c_str(), "src/*"), 1);
}

// With the flat flag the path is just the examined directory and the name, here dst/a, whose time
// equals the entry's.
TEST_F(Skim, FlatExaminedPath)
{
    TempDir tmp;
    write_file(tmp / "dst/a", "x");
    ferrytest::set_mtime(tmp / "dst/a", 1000000000);
    std::string dst = tmp / "dst";
    const uint32_t m = kSkimExaminedAfter | kSkimExaminedBefore | kSkimFlat;
    EXPECT_EQ(skim(file_at("deep/down/", "a", 1000000000), m, dst.c_str(), "deep/down/*"), 1);
}

TEST_F(Skim, TimestampFileComparesEachFileWithItsOwnStamp)
{
    TempDir tmp;
    TIMEDATE stamp;
    // The packed form counts in steps of two seconds, so the even 58 survives the conversion
    // without rounding.
    CreateTimeDate(&stamp, 58, 59, 23, 25, 12, 2001);
    VARNOXTIME packed = 0;
    ConvertTimeDateToVarnoxTime(&stamp, &packed);
    std::string older = std::to_string(packed - 1);  // two seconds earlier
    // The lines cover a comment, a name in another case, a quoted name with a blank followed by a
    // tab, and a semicolon between name and stamp.
    write_file(tmp / "stamps", "; stamps\nsrc/A.txt " + std::to_string(packed) + "\n\"src/b c.txt\"\t" +
                                   std::to_string(packed) + "\nsrc/dup " + older + "\nsrc/dup;" +
                                   std::to_string(packed) + "\n");
    std::string stamps = tmp / "stamps";
    EXPECT_EQ(skim(file_at("src/", "a.txt", stamp.timet), kSkimExaminedAfter, stamps.c_str()), 1);
    EXPECT_EQ(skim(file_at("src/", "a.txt", stamp.timet + 10), kSkimExaminedAfter, stamps.c_str()), 0);
    EXPECT_EQ(skim(file_at("src/", "b c.txt", stamp.timet + 10), kSkimExaminedAfter, stamps.c_str()), 0);
    EXPECT_EQ(skim(file_at("src/", "dup", stamp.timet), kSkimExaminedAfter, stamps.c_str()), 1);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(skim(file_at("src/", "new", stamp.timet), kSkimExaminedAfter | kSkimWarnMissing, stamps.c_str()), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "src/new does not exist in timestamp file '" + stamps + "'\n");
    ASSERT_NE(state.ExamineTable, nullptr);
    // The comment line adds no entry, while both src/dup lines are stored: A.txt, b c.txt and dup
    // twice make four.
    EXPECT_EQ(state.ExamineTable->TotalEntries, 4u);
}

TEST_F(Skim, TimestampFileSyntaxError)
{
    TempDir tmp;
    write_file(tmp / "stamps", "src/a.txt 123\nsrc/b.txt\n");
    std::string stamps = tmp / "stamps";
    dir_entry e = file_at("src/", "a.txt", 1000000000);
    // The exit happens in a child process, so the test goes on. The first line is well formed, and
    // the message has to quote the second, which lacks a stamp.
    EXPECT_EXIT(skim(e, kSkimExaminedAfter, stamps.c_str()), ::testing::ExitedWithCode(255),
                "^Bad syntax in timestamp file '" + stamps + "'\nLine: src/b.txt\n");
}

TEST_F(Skim, SecondsForm)
{
    // Starts at 7 to show that the call writes 0 when there is no examined time.
    int64_t examinedSecs = 7;
    dir_entry e = file_at("", "a", 2000000000);
    EXPECT_EQ(isoutsidedaterange(state, &e, nullptr, "*", 0, 1000000000, 0, 0, &examinedSecs, 0), 0);
    EXPECT_EQ(examinedSecs, 0);
    // The same date given as a before bound turns the result around, and a null pointer for the
    // examined time is accepted.
    EXPECT_EQ(isoutsidedaterange(state, &e, nullptr, "*", 0, 0, 1000000000, 0, nullptr, 0), 1);
}
}  // namespace
