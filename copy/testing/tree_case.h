// What the random tree tests share: a seeded case in a folder of its own
// with the built program run in it, and the models of where files go and
// how the program names them.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "copy/testing.h"
#include "copy/testing/random_tree.h"
#include "platform/testing/env_number.h"

namespace ferrytest {

inline const std::string kProgram = FERRYMATE_BINARY;

// The characters of the pattern language.
inline const std::string kPatternChars = "#&'()*+,?[]{}~";

inline uint64_t baseSeed() { return docsuite::testing::EnvSeed("FERRYMATE_RANDOM_SEED", 20261228); }
inline int treeCount(int fallback) { return docsuite::testing::EnvCount("FERRYMATE_RANDOM_TREES", fallback); }

inline bool have(const std::string& tool)
{
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Adds the option to a command line when it is chosen.
inline void add_if(std::vector<std::string>* args, bool on, const char* option)
{
    if (on)
        args->push_back(option);
}

inline std::string describe(const std::vector<std::string>& args)
{
    std::string s = "ferrymate";
    for (const auto& a : args)
        s += " '" + a + "'";
    return s;
}

// One seeded case: its own folder with the tree in src, the program run in it.
class TreeCase {
public:
    explicit TreeCase(uint64_t seed) : seed_(seed), gen(seed)
    {
        if (std::getenv("FERRYMATE_RANDOM_KEEP"))
            tmp.keep();
    }

    void make(const ferrytest::TreeShape& shape = {})
    {
        tree = gen.tree(shape);
        std::filesystem::create_directories(tmp / "src");
        ferrytest::write_tree(tree, tmp / "src");
    }

    RunResult run(const std::vector<std::string>& args, std::map<std::string, std::string> env = {})
    {
        lastArgs = args;
        return ferrytest::run_program(kProgram, args, tmp.path(), {std::move(env), ""});
    }

    std::string trace() const
    {
        std::string t = "seed ";
        t += std::to_string(seed_);
        t += ": ";
        t += describe(lastArgs);
        t += " in ";
        t += tmp.path();
        return t;
    }

    uint64_t seed_;
    TreeGenerator gen;
    TempDir tmp;
    RandomTree tree;
    std::vector<std::string> lastArgs;
};

// The regular files below root, by their path relative to it.
inline std::set<std::string> files_below(const std::string& root)
{
    std::set<std::string> found;
    if (!std::filesystem::exists(root))
        return found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file())
            found.insert(std::filesystem::relative(e.path(), root).string());
    return found;
}

inline std::string ascii_lower(std::string text)
{
    for (char& ch : text)
        if (static_cast<unsigned char>(ch) < 0x80)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

// Where each file of the tree goes (relative to the destination), and the
// files that go to each place: the first copied, the others refused.
using Targets = std::map<std::string, std::vector<const TreeFile*>>;

inline Targets targets_of(const RandomTree& tree, bool recurse, bool flat, bool lower)
{
    Targets targets;
    for (const TreeFile& f : tree.files) {
        if (!recurse && !f.folder().empty())
            continue;
        std::string name = lower ? ascii_lower(f.name()) : f.name();
        targets[(flat || !recurse ? "" : f.folder()) + name].push_back(&f);
    }
    return targets;
}

inline std::size_t refused_of(const Targets& targets)
{
    std::size_t refused = 0;
    for (const auto& [path, sources] : targets)
        refused += sources.size() - 1;
    return refused;
}

// The destination file has the content, permission bits and modification
// time (to the nanosecond) of the source file.
inline void expect_same_file(const std::string& src, const std::string& dst, const std::string& what)
{
    struct stat a {}, b {};
    ASSERT_EQ(stat(src.c_str(), &a), 0) << what;
    ASSERT_EQ(stat(dst.c_str(), &b), 0) << what;
    EXPECT_EQ(a.st_size, b.st_size) << what;
    EXPECT_EQ(a.st_mode & 07777, b.st_mode & 07777) << what;
    EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec) << what;
    EXPECT_EQ(a.st_mtim.tv_nsec, b.st_mtim.tv_nsec) << what;
}

// Runs diff -r on the two trees; the only differences allowed are the
// folders of the source that hold no file (nothing is copied for them).
inline void expect_diff_clean(TreeCase& c, const std::string& src, const std::string& dst)
{
    std::string out = c.tmp / "diff.out";
    std::system(("diff -r '" + src + "' '" + dst + "' >'" + out + "' 2>&1").c_str());
    std::istringstream lines(ferrytest::read_file(out));
    unlink(out.c_str());
    std::string line;
    while (std::getline(lines, line)) {
        // "Only in SRC/dir: name"
        std::string prefix = "Only in " + src;
        if (line.rfind(prefix, 0) == 0) {
            std::size_t colon = line.find(": ", prefix.size());
            std::string where = line.substr(prefix.size(), colon - prefix.size());
            if (!where.empty() && where[0] == '/')
                where.erase(0, 1);
            std::string path = (where.empty() ? "" : where + "/") + line.substr(colon + 2);
            bool emptyFolder = std::filesystem::is_directory(src + "/" + path) && files_below(src + "/" + path).empty();
            if (emptyFolder)
                continue;
        }
        ADD_FAILURE() << c.trace() << "\ndiff -r: " << line;
    }
}

// The text with "'" before each pattern character: a name as a pattern
// that matches only itself.
inline std::string literal_pattern(const std::string& text)
{
    std::string q;
    for (char ch : text) {
        if (kPatternChars.find(ch) != std::string::npos)
            q += '\'';
        q += ch;
    }
    return q;
}

// A path as messages name it: in double quotes, with "'" before each
// pattern character, when it holds a blank or a pattern character.
inline std::string as_in_messages(const std::string& path)
{
    if (path.find_first_of(kPatternChars + " ") == std::string::npos)
        return path;
    std::string q = "\"";
    q += literal_pattern(path);
    q += '"';
    return q;
}

}  // namespace ferrytest
