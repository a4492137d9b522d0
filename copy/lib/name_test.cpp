/*
 * Pins down the text tools, the enumerator and the directory search by their results. The text
 * tests call the tools directly. The Enumerate tests build a small tree, make it the working
 * directory and hand a spec to run(), whose child process writes one line per path to a file; the
 * parent reads the lines back and sorts them, so expected lists stand in sorted order with entries
 * of the form path|comment. The exit status carries the count of missing names.
 */
#include "name.h"

#include "testing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using ferrytest::TempDir;
using ferrytest::write_file;

namespace {

TEST(NameText, ParseNameLine)
{
    struct Case {
        const char* line;
        const char* name;
        const char* comment;
    };
    // A blank or a semicolon ends an unquoted name, so "a;b" splits without any blank. A line that
    // starts with blanks has an empty name, and its text is all comment.
    const Case cases[] = {
        {"file.txt ; a comment", "file.txt", "a comment"},
        {"file.txt", "file.txt", ""},
        {"\"with blank.txt\" note", "with blank.txt", "note"},
        {"a;b", "a", "b"},
        {"  lead", "", "lead"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        std::string line = c.line, comment;
        parsenameline(&line, &comment);
        EXPECT_EQ(line, c.name) << c.line;
        EXPECT_EQ(comment, c.comment) << c.line;
    }
}

std::vector<std::string> lines_of(const std::string& text)
{
    // The stream reads straight from text's own buffer, so text has to outlive it; the const_cast
    // is harmless because "rb" never writes.
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    std::vector<std::string> out;
    std::string line;
    while (nameline(f, &line) == 0)
        out.push_back(line);
    std::fclose(f);
    return out;
}

TEST(NameText, LineEnds)
{
    using V = std::vector<std::string>;
    // "\r\n" and "\n\r" each count as one line end, as do a lone "\r" and a lone "\n". Two equal
    // characters are two ends, hence the empty line in the next case, while a final "\n" adds no
    // further line.
    EXPECT_EQ(lines_of("a\r\nb\n\rc\rd\ne"), (V{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(lines_of("a\n\nb\n"), (V{"a", "", "b"}));
    EXPECT_EQ(lines_of("a\tb\x1a"), (V{"a b"}));
    EXPECT_EQ(lines_of(""), V{});
    // Longer than common buffer sizes, to show that a line is neither cut nor split and that
    // reading goes on correctly after it.
    std::string longLine(5000, 'x');
    EXPECT_EQ(lines_of(longLine + "\nnext"), (V{longLine, "next"}));
}

TEST(NameText, EnvironmentSubstitution)
{
    setenv("FERRY_DIR", "some/dir", 1);
    setenv("FERRY_NEST", "[FERRY_DIR]/x", 1);
    unsetenv("FERRY_UNSET");
    std::string line = "[FERRY_DIR]/a.txt";
    EXPECT_TRUE(CheckEnv(&line));
    EXPECT_EQ(line, "some/dir/a.txt");
    // The value itself holds a reference, so substitution has to go on until none is left:
    // "[FERRY_NEST]" becomes "[FERRY_DIR]/x" and then "some/dir/x".
    line = "[FERRY_NEST]";
    EXPECT_TRUE(CheckEnv(&line));
    EXPECT_EQ(line, "some/dir/x");
    line = "a[FERRY_UNSET]b";
    EXPECT_TRUE(CheckEnv(&line));
    EXPECT_EQ(line, "ab");
    // Without a closing bracket the name runs to the end of the line.
    line = "x[FERRY_DIR";
    EXPECT_TRUE(CheckEnv(&line));
    EXPECT_EQ(line, "xsome/dir");
    // Each substitution yields the same text again, so CheckEnv has to give up and return false
    // instead of looping.
    setenv("FERRY_SELF", "[FERRY_SELF]", 1);
    line = "[FERRY_SELF]";
    EXPECT_FALSE(CheckEnv(&line));
}

TEST(NameText, Quoting)
{
    // The quote mark goes before "*" and "(" but not before ")". In the other direction, a quote
    // mark with nothing after it stays as it is.
    EXPECT_EQ(quotefilespec("a*b(1).c"), "a'*b'(1').c");
    EXPECT_EQ(unquotefilespec("a'*b'(1').c"), "a*b(1).c");
    EXPECT_EQ(unquotefilespec("x'"), "x'");
    EXPECT_EQ(doublequotefilespec("dir/", "a.c"), "dir/a.c");
    // The blank in the directory brings the double quotes, and the wildcard in the name still gets
    // its own quote mark inside them.
    EXPECT_EQ(doublequotefilespec("my dir/", "a*.c"), "\"my dir/a'*.c\"");
    EXPECT_EQ(doublequotefilespec(nullptr, "a"), "a");
    std::string t = "\"a b\" \"c\"";
    undoublequotefilespec(&t);
    EXPECT_EQ(t, "a b c");
}

TEST(NameText, SpecParts)
{
    const char* p = "src/sub/*.c";
    EXPECT_STREQ(filespec(p), "*.c");
    // The wildcard comes before the separator, so the whole text is the name part. In "dir'*x/a"
    // below the wildcard is quoted and does not stop the search for the separator.
    EXPECT_STREQ(filespec("*/x.c"), "*/x.c");
    EXPECT_STREQ(filespec("a\\b\\c.txt"), "c.txt");
    EXPECT_STREQ(filespec("dir'*x/a"), "a");
    EXPECT_EQ(dirspec("src/sub/a.c"), "src/sub");
    // The trailing separator is dropped except for a root: "/" and "c:/" would name something else
    // without it.
    EXPECT_EQ(dirspec("/a.c"), "/");
    EXPECT_EQ(dirspec("c:/a.c"), "c:/");
    EXPECT_EQ(dirspec("a.c"), "");
    EXPECT_EQ(isalluppercasefilename("ABC.TXT"), 1);
    EXPECT_EQ(isalluppercasefilename("Abc"), 0);
}

// Enumerations run in a child process: the enumerator ends the process when
// names are missing, and its counters are process-wide.
class Enumerate : public ::testing::Test {
protected:
    void SetUp() override
    {
        write_file(tmp / "src/a.c", "a");
        write_file(tmp / "src/b.h", "b");
        write_file(tmp / "src/sub/c.c", "c");
        write_file(tmp / "src/sub/deep/d.c", "d");
        // A name with a real star, next to "axb", which the pattern a*b matches as well. Together
        // they tell a literal star from a wildcard.
        write_file(tmp / "src/a*b", "literal");
        write_file(tmp / "src/axb", "other");
        write_file(tmp / "lists/names", "../src/a.c ; first file\n\"../src/b.h\"\n@more\n../src/none.c\n");
        write_file(tmp / "lists/more", "../src/sub/c.c\n");
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        oldCwd = cwd;
        ASSERT_EQ(chdir(tmp.path().c_str()), 0);
    }
    // Leaves the tree before tmp is destroyed and gives the next test the directory it started
    // from.
    void TearDown() override { ASSERT_EQ(chdir(oldCwd.c_str()), 0); }

    // Paths (with comments) seen by the routine, sorted, and the exit status.
    std::pair<std::vector<std::string>, int> run(std::string spec, int flags)
    {
        // Lies beside src and lists, not inside them, so it does not turn up in the listings.
        std::string outFile = tmp / "seen";
        pid_t pid = fork();
        if (pid == 0) {
            FILE* out = std::fopen(outFile.c_str(), "w");
            NameRoutine r;
            r.pathComment = [out](const char* path, const char* c) {
                std::fprintf(out, "%s|%s\n", path ? path : "(null)", c ? c : "");
            };
            if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
                _exit(99);
            NameEnumState state;
            nameenum(state, spec, r, flags | 24);
            // _exit flushes no stdio buffers, so the file has to be closed first. _exit also keeps
            // the child from running on into the test framework's own shutdown.
            std::fclose(out);
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        std::vector<std::string> seen;
        FILE* in = std::fopen(outFile.c_str(), "r");
        char buf[4096];
        while (in && std::fgets(buf, sizeof buf, in)) {
            std::string s = buf;
            s.pop_back();
            seen.push_back(s);
        }
        if (in)
            std::fclose(in);
        std::sort(seen.begin(), seen.end());
        // A child ended by a signal gives -1, which no exit status can equal.
        return {seen, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    }

    TempDir tmp;
    std::string oldCwd;
};

using V = std::vector<std::string>;

TEST_F(Enumerate, Wildcard)
{
    auto [seen, status] = run("src/*.c", 0);
    EXPECT_EQ(seen, (V{"src/a.c|"}));
    EXPECT_EQ(status, 0);
}

TEST_F(Enumerate, Recursive)
{
    auto [seen, status] = run("src/*.c", kNameRecurse);
    EXPECT_EQ(seen, (V{"src/a.c|", "src/sub/c.c|", "src/sub/deep/d.c|"}));
}

TEST_F(Enumerate, PlainNameSearchedInTheWholeTree)
{
    // A second a.c further down: under recursion a name without wildcards is looked for at the
    // lower levels too, not just at its own path.
    write_file(tmp / "src/sub/a.c", "again");
    auto [seen, status] = run("src/a.c", kNameRecurse);
    EXPECT_EQ(seen, (V{"src/a.c|", "src/sub/a.c|"}));
}

TEST_F(Enumerate, DirectoryNameListsItsEntries)
{
    // The directory may be given with or without a final separator and with either kind; results
    // come back with "/", and directories end in one.
    for (const char* spec : {"src/sub", "src/sub/", "src\\sub\\"}) {
        auto [seen, status] = run(spec, 0);
        // "." and ".." are directory entries like any other; the copy driver passes over directories.
        EXPECT_EQ(seen, (V{"src/sub/../|", "src/sub/./|", "src/sub/c.c|", "src/sub/deep/|"})) << spec;
    }
}

TEST_F(Enumerate, BracketedLiteral)
{
    // A bracketed literal for the whole path or for part of it.
    const struct {
        const char* spec;
        V seen;
    } cases[] = {
        {"[src/a*b]", {"src/a*b|"}},
        {"src/[a*b]", {"src/a*b|"}},
        {"src/[a*]b", {"src/a*b|"}},
        {"src/[a]*[b]", {"src/a*b|", "src/axb|"}},
        {"src/a'*b", {"src/a*b|"}},
    };
    for (const auto& c : cases) {
        auto [seen, status] = run(c.spec, 0);
        EXPECT_EQ(seen, c.seen) << c.spec;
        EXPECT_EQ(status, 0) << c.spec;
    }
    // Called here and not through run(), because a change made to spec in the child would not
    // reach this process.
    std::string spec = "[src/a*b]";
    // The literal is rewritten in place (checked without touching the disk).
    NameRoutine none;
    NameEnumState state;
    nameenum(state, spec, none, kNameNoLookup | 28);
    EXPECT_EQ(spec, "src/a*b");
}

TEST_F(Enumerate, NamesFileWithCommentsAndNesting)
{
    // Names in a list are taken relative to the folder of that list, hence the "lists/" prefix;
    // "@more" is found the same way. The one missing name, none.c, gives status 1 when counting is
    // on.
    auto [seen, status] = run("@lists/names", 0);
    EXPECT_EQ(seen, (V{"lists/../src/a.c|first file", "lists/../src/b.h|", "lists/../src/sub/c.c|"}));
    EXPECT_EQ(status, 0);  // missing names are counted only on request
    auto counted = run("@lists/names", kNameCountMissing);
    EXPECT_EQ(counted.second, 1);
}

TEST_F(Enumerate, ListMode)
{
    // "@@" reports the names files themselves, the nested one included, instead of the names they
    // hold.
    auto [seen, status] = run("@@lists/names", 0);
    EXPECT_EQ(seen, (V{"lists/more|", "lists/names|"}));
}

TEST_F(Enumerate, MissingNamesFile)
{
    auto [seen, status] = run("@lists/nothing", kNameCountMissing);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(status, 1);
}

TEST_F(Enumerate, InvalidPatternEndsTheRun)
{
    // Status 1 comes without kNameCountMissing, so a bad pattern is not treated like a name that
    // is merely missing.
    auto [seen, status] = run("src/a~b", 0);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(status, 1);
}

TEST_F(Enumerate, SelfReferringNamesFileIsBounded)
{
    // The list names itself, so this test ends only because nesting has a limit.
    write_file(tmp / "lists/loop", "@loop\n");
    auto [seen, status] = run("@lists/loop", kNameCountMissing);
    EXPECT_EQ(status, 1);
}

TEST_F(Enumerate, NotFoundCountStopsAt255)
{
    std::string names;
    // An exit status keeps 8 bits: 300 would arrive as 44, and 256 would look like success.
    for (int i = 0; i < 300; ++i)
        names += "missing" + std::to_string(i) + "\n";
    write_file(tmp / "lists/many", names);
    auto [seen, status] = run("@lists/many", kNameCountMissing);
    EXPECT_EQ(status, 255);
}

TEST_F(Enumerate, DirectoryLinkCycleIsNotFollowed)
{
    // The link leads from src/sub back to src. Followed, it would add paths such as
    // src/sub/up/a.c, over and over.
    ASSERT_EQ(symlink("..", (tmp / "src/sub/up").c_str()), 0);
    auto [seen, status] = run("src/*.c", kNameRecurse);
    EXPECT_EQ(seen, (V{"src/a.c|", "src/sub/c.c|", "src/sub/deep/d.c|"}));
    EXPECT_EQ(status, 0);
}

TEST_F(Enumerate, EnvironmentVariableInNamesFile)
{
    // Set in the parent and inherited through fork. The reference is replaced before the folder of
    // the list is put in front, and an unset variable just vanishes.
    setenv("FERRY_SRC", "../src", 1);
    write_file(tmp / "lists/env", "[FERRY_SRC]/b.h\n[FERRY_UNSET_X]../src/a.c\n");
    auto [seen, status] = run("@lists/env", 0);
    EXPECT_EQ(seen, (V{"lists/../src/a.c|", "lists/../src/b.h|"}));
}

TEST(UnixDir, FindFirstAndNext)
{
    TempDir tmp;
    write_file(tmp / "x.txt", "12345");
    write_file(tmp / "y.txt", "");
    chmod((tmp / "y.txt").c_str(), 0444);
    dir_entry e;
    std::vector<std::string> names;
    // findnext goes on with the search that findfirs began. Directory order is not fixed, so
    // entries are checked by name and sorted afterwards.
    for (int ok = findfirs((tmp.path() + "/*.txt").c_str(), &e); ok; ok = findnext(nullptr, &e)) {
        names.push_back(e.filename);
        if (e.filename == "x.txt") {
            EXPECT_EQ(e.size, 5u);
            EXPECT_EQ(e.read_only, 0);
        } else {
            EXPECT_EQ(e.read_only, 1);
        }
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (V{"x.txt", "y.txt"}));
    EXPECT_EQ(findfirs((tmp.path() + "/none/*").c_str(), &e), 0);
    EXPECT_EQ(findfirs(tmp.path().c_str(), &e), 1);  // the directory itself, looked up in its parent
    EXPECT_EQ(e.dir, 1);
    // A directory's name carries a trailing backslash. This search has not been run to its end, so
    // it is closed explicitly.
    EXPECT_EQ(e.filename.back(), '\\');
    findclos(&e);
}

TEST(UnixDir, PathConversion)
{
    // A writable array, since the path is converted in place.
    char path[] = "a\\b\\c.txt";
    char* name = nullptr;
    ConvertDOSPathToNativePath(path, nullptr, &name);
    EXPECT_STREQ(path, "a/b/c.txt");
    EXPECT_STREQ(name, "c.txt");
    EXPECT_EQ(NativePath("\\x\\y"), "/x/y");
}
}  // namespace
