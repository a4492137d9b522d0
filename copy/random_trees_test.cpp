// Random file trees (seeded: FERRYMATE_RANDOM_SEED picks another set,
// FERRYMATE_RANDOM_TREES their number; FERRYMATE_RANDOM_KEEP keeps the trees)
// copied by the built program as a user runs it: whole trees against diff -r
// and the files' status, flattened and lower-cased names, names files and
// random sets of the options that change where and how files are written.
#include "copy/testing/tree_case.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ferrytest;
namespace fs = std::filesystem;

// --- Plain copies of whole trees -----------------------------------------------

TEST(RandomTrees, RecursiveCopyIsTheSourceTree)
{
    int count = treeCount(12);
    for (int i = 0; i < count; ++i) {
        TreeCase c(baseSeed() + static_cast<uint64_t>(i));
        c.make();
        // The ways a user names a whole folder.
        static const char* const kPatterns[] = {"src/*", "src/", "./src/*"};
        std::string pattern = kPatterns[c.gen.below(3)];
        std::vector<std::string> args{"-r", pattern, c.gen.chance(50) ? "dst" : "dst/"};
        if (c.gen.chance(30))
            args.insert(args.begin(), "-V");
        RunResult r = c.run(args);
        ASSERT_EQ(r.status, 0) << c.trace() << "\n" << r.out << r.err;
        EXPECT_EQ(r.err, "") << c.trace();
        std::set<std::string> expected;
        uint64_t bytes = 0;
        for (const TreeFile& f : c.tree.files) {
            expected.insert(f.path);
            bytes += f.content.size();
        }
        EXPECT_EQ(files_below(c.tmp / "dst"), expected) << c.trace();
        for (const TreeFile& f : c.tree.files)
            expect_same_file(c.tmp / "src/" + f.path, c.tmp / "dst/" + f.path, c.trace() + " " + f.path);
        expect_diff_clean(c, c.tmp / "src", c.tmp / "dst");
        if (expected.size() > 1) {
            std::string totals = "  Total files copied: ";
            totals += std::to_string(expected.size());
            totals += "    Total bytes: ";
            totals += std::to_string(bytes);
            EXPECT_NE(r.out.find(totals), std::string::npos) << c.trace() << "\n" << r.out;
        }
    }
}

// Flattened (-f) or lower-cased (-l) names may meet: the first file of a
// name is copied, each further one is refused and the run ends with 1.
TEST(RandomTrees, FlatAndLowercasedNames)
{
    int count = treeCount(12);
    for (int i = 0; i < count; ++i) {
        TreeCase c(baseSeed() + 1000 + static_cast<uint64_t>(i));
        c.make();
        bool flat = c.gen.chance(60);
        bool lower = !flat || c.gen.chance(40);
        bool recurse = !flat || c.gen.chance(70);
        std::vector<std::string> args;
        add_if(&args, recurse, "-r");
        add_if(&args, flat, "-f");
        add_if(&args, lower, "-l");
        args.insert(args.end(), {"src/*", "dst"});
        RunResult r = c.run(args);

        Targets targets = targets_of(c.tree, recurse, flat, lower);
        std::size_t refused = refused_of(targets);
        std::set<std::string> expected;
        for (const auto& [path, sources] : targets)
            expected.insert(path);
        EXPECT_EQ(files_below(c.tmp / "dst"), expected) << c.trace();
        for (const auto& [path, sources] : targets) {
            std::string got = ferrytest::read_file(c.tmp / "dst/" + path);
            bool fromOne = false;
            for (const TreeFile* f : sources)
                fromOne |= got == f->content;
            EXPECT_TRUE(fromOne) << c.trace() << ": " << path << " holds none of its sources";
        }
        std::size_t messages = 0;
        for (std::size_t pos = 0; (pos = r.err.find("in this run; not copied\n", pos)) != std::string::npos; ++pos)
            ++messages;
        EXPECT_EQ(messages, refused) << c.trace() << "\n" << r.err;
        EXPECT_EQ(r.status, refused > 0 ? 1 : 0) << c.trace() << "\n" << r.err;
    }
}

// --- Names files and option combinations -----------------------------------------

// A names file listing some of the tree's files, each quoted so that it
// names only itself (in double quotes when it holds a blank), with comments
// and empty lines between; the listed files are rebuilt below the
// destination with their folders.
TEST(RandomTrees, NamesFilesCopyWhatTheyList)
{
    int count = treeCount(12);
    for (int i = 0; i < count; ++i) {
        TreeCase c(baseSeed() + 6000 + static_cast<uint64_t>(i));
        c.make();
        std::string list;
        std::set<std::string> expected;
        for (const TreeFile& f : c.tree.files) {
            // A name in square brackets is an environment variable's there.
            if (f.path.find('[') != std::string::npos || !c.gen.chance(60))
                continue;
            std::string name = literal_pattern("src/" + f.path);
            if (name.find(' ') != std::string::npos || c.gen.chance(20))
                name = "\"" + name + "\"";
            list += name;
            if (c.gen.chance(30))
                list += c.gen.chance(50) ? " ; a comment" : "\tcomment";
            list += c.gen.chance(30) ? "\r\n" : "\n";
            if (c.gen.chance(15))
                list += c.gen.chance(50) ? "\n" : "; only a comment\n";
            expected.insert("src/" + f.path);
        }
        if (expected.empty())
            continue;
        ferrytest::write_file(c.tmp / "names", list);
        RunResult r = c.run({"@names", "dst"});
        EXPECT_EQ(r.status, 0) << c.trace() << "\n" << r.out << r.err;
        EXPECT_EQ(r.err, "") << c.trace();
        EXPECT_EQ(files_below(c.tmp / "dst"), expected) << c.trace() << "\n" << list;
        for (const std::string& p : expected)
            expect_same_file(c.tmp / p, c.tmp / "dst/" + p, c.trace() + " " + p);
    }
}

// Random sets of the options that change where and how files are written:
// -f, -l, -q, -h, -u, -v, -V, -i, -x (into a destination that exists).
TEST(RandomTrees, OptionCombinations)
{
    int count = treeCount(16);
    for (int i = 0; i < count; ++i) {
        TreeCase c(baseSeed() + 7000 + static_cast<uint64_t>(i));
        c.make();
        auto pick = [&c](int percent) { return c.gen.chance(percent); };
        bool flat = pick(40), lower = pick(20), nop = pick(15), touch = pick(25), unattrib = pick(25);
        bool simpleVerify = pick(20), verify = !simpleVerify && pick(20), exist = flat && pick(40);
        std::vector<std::string> args{"-r"};
        add_if(&args, flat, "-f");
        add_if(&args, lower, "-l");
        add_if(&args, nop, "-q");
        add_if(&args, touch, "-h");
        add_if(&args, unattrib, "-u");
        add_if(&args, simpleVerify, "-v");
        add_if(&args, verify, "-V");
        add_if(&args, exist, "-x");
        add_if(&args, pick(50), "-i");
        args.insert(args.end(), {"src/*", "dst"});
        if (exist)
            fs::create_directories(c.tmp / "dst");
        time_t start = time(nullptr);
        RunResult r = c.run(args);

        Targets targets = targets_of(c.tree, true, flat, lower);
        std::size_t refused = refused_of(targets);
        if (nop) {
            // Every file is listed and counted (less those that would meet
            // another), none written.
            EXPECT_EQ(files_below(c.tmp / "dst"), std::set<std::string>{}) << c.trace();
            std::size_t listed = 0;
            for (std::size_t pos = 0; (pos = r.out.find(" -> ", pos)) != std::string::npos; ++pos)
                ++listed;
            EXPECT_EQ(listed, c.tree.files.size() - refused) << c.trace() << "\n" << r.out;
            EXPECT_EQ(r.status, refused > 0 ? 1 : 0) << c.trace() << "\n" << r.err;
            continue;
        }
        std::set<std::string> expected;
        for (const auto& [path, sources] : targets)
            expected.insert(path);
        EXPECT_EQ(files_below(c.tmp / "dst"), expected) << c.trace();
        EXPECT_EQ(r.status, refused > 0 ? 1 : 0) << c.trace() << "\n" << r.err;
        for (const auto& [path, sources] : targets) {
            std::string what = c.trace() + " " + path;
            std::string dst = c.tmp / "dst/" + path;
            // The source copied there is the one the run names.
            const TreeFile* from = nullptr;
            for (const TreeFile* f : sources)
                if (r.out.find("  src/" + f->path + " -> dst/" + path + " (") != std::string::npos)
                    from = f;
            ASSERT_NE(from, nullptr) << what << " names none of its sources\n" << r.out;
            EXPECT_EQ(ferrytest::read_file(dst), from->content) << what;
            struct stat st {};
            ASSERT_EQ(stat(dst.c_str(), &st), 0) << what;
            EXPECT_EQ(st.st_mode & 07777, unattrib ? (from->mode | 0220) : from->mode) << what;
            if (touch)
                EXPECT_GE(st.st_mtime, start) << what;
            else
                EXPECT_EQ(st.st_mtime, from->mtime) << what;
            std::string line = "  src/" + from->path + " -> dst/" + path + " (" + std::to_string(from->content.size());
            line += " bytes) ";
            line += verify ? "really verified!\n" : simpleVerify ? "verified\n" : "\n";
            EXPECT_NE(r.out.find(line), std::string::npos) << what << "\n" << line;
        }
    }
}

}  // namespace
