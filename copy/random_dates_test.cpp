// Random trees through the date bounds (-a, -b, -o with dates and times),
// -m over changed trees and timestamp files, against models of the
// tolerant comparison of file times.
#include "copy/testing/tree_case.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace ferrytest;
namespace fs = std::filesystem;

// --- Date bounds and changed files -----------------------------------------------

// Times compared as file systems keep them: equal within two seconds (four
// when both are odd) and across a one-hour daylight-saving shift.
int compare_tolerant(int64_t a, int64_t b)
{
    int64_t d = a > b ? a - b : b - a;
    int64_t tolerance = (a % 2 != 0 && b % 2 != 0) ? 4 : 2;
    if (d <= tolerance || d == 3600 || (d > 3600 ? d - 3600 : 3600 - d) <= tolerance)
        return 0;
    return a < b ? -1 : 1;
}

int compare_days(int64_t a, int64_t b)
{
    time_t ta = static_cast<time_t>(a), tb = static_cast<time_t>(b);
    struct tm x {}, y {};
    gmtime_r(&ta, &x);
    gmtime_r(&tb, &y);
    long dx = (x.tm_year * 13L + x.tm_mon) * 32L + x.tm_mday, dy = (y.tm_year * 13L + y.tm_mon) * 32L + y.tm_mday;
    return dx < dy ? -1 : dx > dy ? 1 : 0;
}

// A date bound as a user types it (in UTC), and its time.
struct Bound {
    char option = 'a';
    bool withTime = false;
    int64_t time = 0;
    std::vector<std::string> words;
};

Bound random_bound(TreeCase& c, char option)
{
    Bound b;
    b.option = option;
    static const int64_t kOffsets[] = {0, 1, -1, 2, -2, 3, -3, 4, -4, 5, 3600, -3600, 3601, -3602, 3599, 86400, -86400};
    if (!c.tree.files.empty() && c.gen.chance(80))
        b.time = c.tree.files[c.gen.below(static_cast<int>(c.tree.files.size()))].mtime +
                 kOffsets[c.gen.below(static_cast<int>(std::size(kOffsets)))];
    else
        b.time = c.gen.mtime();
    b.withTime = c.gen.chance(60);
    time_t t = static_cast<time_t>(b.time);
    struct tm tm {};
    gmtime_r(&t, &tm);
    int year = tm.tm_year + 1900;
    bool shortYear = year >= 1951 && year <= 2050 && c.gen.chance(30);
    char sep = c.gen.chance(70) ? '/' : '-';
    char date[48];
    std::snprintf(date, sizeof date, c.gen.chance(50) ? "%02d%c%02d%c%d" : "%d%c%d%c%d", tm.tm_mon + 1, sep,
                  tm.tm_mday, sep, shortYear ? year % 100 : year);
    b.words.push_back(date);
    if (b.withTime) {
        char tw[32];
        std::snprintf(tw, sizeof tw, c.gen.chance(80) ? "%02d:%02d:%02d" : "%d.%d.%d", tm.tm_hour, tm.tm_min,
                      tm.tm_sec);
        b.words.push_back(tw);
    }
    return b;
}

TEST(RandomTrees, DateBoundsSelectWhatTheirRulesSay)
{
    int count = treeCount(16);
    for (int i = 0; i < count; ++i) {
        TreeCase c(baseSeed() + 4000 + static_cast<uint64_t>(i));
        c.make();
        std::vector<Bound> bounds;
        static const char* const kSets[] = {"a", "b", "o", "ab", "ao", "abo"};
        for (const char* o = kSets[c.gen.below(6)]; *o; ++o)
            bounds.push_back(random_bound(c, *o));
        std::vector<std::string> args{"-r", "src/*", "dst"};
        for (const Bound& b : bounds) {
            args.push_back(std::string("-") + b.option);
            args.insert(args.end(), b.words.begin(), b.words.end());
        }
        RunResult r = c.run(args, {{"TZ", "UTC"}});
        EXPECT_EQ(r.status, 0) << c.trace() << "\n" << r.err;

        std::set<std::string> expected;
        for (const TreeFile& f : c.tree.files) {
            bool inside = false;
            for (const Bound& b : bounds) {
                int cmp = b.withTime ? compare_tolerant(f.mtime, b.time) : compare_days(f.mtime, b.time);
                inside |= (b.option == 'a' && cmp > 0) || (b.option == 'b' && cmp < 0) || (b.option == 'o' && cmp == 0);
            }
            if (inside)
                expected.insert(f.path);
        }
        EXPECT_EQ(files_below(c.tmp / "dst"), expected) << c.trace();
        for (const std::string& p : expected)
            expect_same_file(c.tmp / "src/" + p, c.tmp / "dst/" + p, c.trace() + " " + p);
    }
}

// A tree copied, then changed (new contents with new times, times moved a
// little, copies removed, files added) and copied again with -m: a file is
// copied when its copy is missing or of another time (beyond the tolerance);
// a copy later than its source is left alone unless -i is given, and the run
// that cannot ask ends with 1.
TEST(RandomTrees, ModifiedOnlyCopiesWhatChanged)
{
    int count = treeCount(12);
    for (int i = 0; i < count; ++i) {
        TreeCase c(baseSeed() + 5000 + static_cast<uint64_t>(i));
        c.make();
        RunResult first = c.run({"-r", "src/*", "dst"});
        ASSERT_EQ(first.status, 0) << c.trace() << "\n" << first.err;

        static const int64_t kMoves[] = {0, 1, 2, 3, 4, -3, -4, 3600, 3601, -3601, 86400, -86400, -100000};
        enum Fate { Kept, Changed, Removed, Added };
        std::map<std::string, Fate> fates;
        std::map<std::string, int64_t> copyTimes;  // the destination's time, where there is a copy
        for (TreeFile& f : c.tree.files) {
            copyTimes[f.path] = f.mtime;
            int roll = c.gen.below(10);
            if (roll < 5) {
                fates[f.path] = Kept;
                if (roll == 0) {  // a new time only (-m compares times, not contents)
                    f.mtime += kMoves[c.gen.below(static_cast<int>(std::size(kMoves)))];
                    f.mtimeNanos = 0;
                }
            } else if (roll < 8) {
                fates[f.path] = Changed;
                f.content += "changed";
                f.mtime += kMoves[c.gen.below(static_cast<int>(std::size(kMoves)))];
                f.mtimeNanos = 0;
            } else {
                fates[f.path] = Removed;
                unlink((c.tmp / "dst/" + f.path).c_str());
                copyTimes.erase(f.path);
            }
        }
        RandomTree added = c.gen.tree();
        for (TreeFile& f : added.files) {
            f.path = "new/" + f.path;
            fates[f.path] = Added;
            c.tree.files.push_back(f);
        }
        for (const std::string& folder : added.folders)
            c.tree.folders.push_back("new/" + folder);
        ferrytest::write_tree(c.tree, c.tmp / "src");

        bool ignoreLater = c.gen.chance(50);
        bool quiet = c.gen.chance(30);
        std::vector<std::string> args{"-m", "-r"};
        add_if(&args, ignoreLater, "-i");
        add_if(&args, quiet, "-d");
        args.insert(args.end(), {"src/*", "dst"});
        RunResult r = c.run(args);

        bool refused = false;
        for (const TreeFile& f : c.tree.files) {
            std::string what = c.trace() + " " + f.path;
            std::string dst = c.tmp / "dst/" + f.path;
            std::string missing = as_in_messages("dst/" + f.path) + " does not exist\n";
            auto copy = copyTimes.find(f.path);
            if (copy == copyTimes.end()) {
                EXPECT_EQ(ferrytest::read_file(dst), f.content) << what << " (no copy before)";
                EXPECT_EQ(r.out.find(missing) != std::string::npos, !quiet) << what << "\n" << r.out;
                continue;
            }
            int cmp = compare_tolerant(f.mtime, copy->second);
            bool copied = cmp > 0 || (cmp < 0 && ignoreLater);
            refused |= cmp < 0 && !ignoreLater;
            if (copied) {
                EXPECT_EQ(ferrytest::read_file(dst), f.content) << what << " (should be copied)";
                expect_same_file(c.tmp / "src/" + f.path, dst, what);
            } else {
                EXPECT_EQ(ferrytest::mtime_of(dst), copy->second) << what << " (should be left alone)";
                if (fates[f.path] == Changed) {
                    EXPECT_NE(ferrytest::read_file(dst), f.content) << what << " (should be left alone)";
                }
            }
        }
        EXPECT_EQ(r.status, refused ? 1 : 0) << c.trace() << "\n" << r.err;
    }
}

// A timestamp file with a recorded time for some of the tree's files (paths
// compared without regard to case, the later of two lines winning, times
// in two-second steps): with -a -e, a file is copied when it is later than
// its recorded time, or when it has none (which is reported).
TEST(RandomTrees, TimestampFilesBoundEachFile)
{
    int count = treeCount(12);
    for (int i = 0; i < count; ++i) {
        TreeCase c(baseSeed() + 8000 + static_cast<uint64_t>(i));
        c.make();
        static const int64_t kOffsets[] = {0, 1, 2, 3, -2, -3, -4, 3600, -3600, 5000, -5000, 86400 * 400};
        std::string stamps = "; recorded times\n";
        std::map<std::string, int64_t> recorded;  // lower-cased path -> the time its last line gives
        for (const TreeFile& f : c.tree.files) {
            if (c.gen.chance(20))
                continue;
            int64_t t = f.mtime + kOffsets[c.gen.below(static_cast<int>(std::size(kOffsets)))];
            time_t tt = static_cast<time_t>(t);
            struct tm tm {};
            gmtime_r(&tt, &tm);
            if (tm.tm_year < 80 || tm.tm_year > 207) {
                t = 315532800 + c.gen.below(1'000'000'000) * 2LL;  // the packed word holds 1980 to 2107 only
                tt = static_cast<time_t>(t);
                gmtime_r(&tt, &tm);
            }
            auto field = [](int v, int shift) { return static_cast<uint32_t>(v) << shift; };
            uint32_t word = field(tm.tm_year - 80, 25) | field(tm.tm_mon + 1, 21) | field(tm.tm_mday, 16) |
                            field(tm.tm_hour, 11) | field(tm.tm_min, 5) | field(tm.tm_sec / 2, 0);
            std::string path = "src/" + f.path;
            std::string name = literal_pattern(path);
            if (name.find(' ') != std::string::npos)
                name = "\"" + name + "\"";
            static const char* const kSeps[] = {" ", "\t", ";", "  "};
            stamps += name + kSeps[c.gen.below(4)] + std::to_string(word) + "\n";
            recorded[ascii_lower(path)] = t - (t % 2 + 2) % 2;  // seconds in two-second steps
        }
        ferrytest::write_file(c.tmp / "stamps", stamps);
        RunResult r = c.run({"-r", "src/*", "dst", "-a", "-e", "stamps"}, {{"TZ", "UTC"}});
        EXPECT_EQ(r.status, 0) << c.trace() << "\n" << r.err;

        std::set<std::string> expected;
        for (const TreeFile& f : c.tree.files) {
            auto it = recorded.find(ascii_lower("src/" + f.path));
            if (it == recorded.end()) {
                expected.insert(f.path);
                std::string said = as_in_messages("src/" + f.path) + " does not exist in timestamp file 'stamps'\n";
                EXPECT_NE(r.out.find(said), std::string::npos) << c.trace() << "\n" << said;
            } else if (compare_tolerant(f.mtime, it->second) > 0) {
                expected.insert(f.path);
            }
        }
        EXPECT_EQ(files_below(c.tmp / "dst"), expected) << c.trace() << "\n" << stamps;
    }
}

}  // namespace
