// End-to-end tests: the built program run on temporary directories.

#include "testing.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <poll.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

using ferrytest::exists;
using ferrytest::read_file;
using ferrytest::RunResult;
using ferrytest::TempDir;
using ferrytest::write_file;

namespace {

// Runs the built program as a child process in a temporary directory and fixes what a user sees:
// standard output, standard error, exit status and the files left behind. The Ferrymate fixture
// lays out a small source tree with known sizes and times, and run() starts the program there
// without a terminal, so a question ends in the "Cannot prompt" path. Tests of the questions use
// run_on_terminal instead, which types answers on a pseudo-terminal. Refused is the table of
// command lines that must stop before the destination is created.
const std::string kProgram = FERRYMATE_BINARY;

// Only the beginning of the argument summary; the tests compare it as a prefix, so the option list
// after it can change freely.
std::string help_text()
{
    return "Valid Arguments for Command:\n     *.abc or @names or destination directory\n";
}

class Ferrymate : public ::testing::Test {
protected:
    void SetUp() override
    {
        write_file(tmp / "src/a.txt", "alpha");
        write_file(tmp / "src/b.c", "bravo");
        // The .c files lie at three depths and hold 5, 7 and 5 bytes, which gives the recursive
        // tests their total of 17.
        write_file(tmp / "src/sub/c.c", "charlie");
        write_file(tmp / "src/sub/deep/d.c", "delta");
        // One known time for all four files, so date tests need to move only the file they are
        // about.
        for (const char* f : {"src/a.txt", "src/b.c", "src/sub/c.c", "src/sub/deep/d.c"})
            ferrytest::set_mtime(tmp / f, 1500000000);
    }

    RunResult run(const std::vector<std::string>& args, std::map<std::string, std::string> env = {},
                  const std::string& input = "")
    {
        return ferrytest::run_program(kProgram, args, tmp.path(), {std::move(env), input});
    }

    TempDir tmp;
};

// Command lines that end before anything is copied.
struct RefusedCase {
    // out is compared in full, errStart only as a prefix, so an empty errStart accepts whatever
    // the program wrote to standard error.
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string errStart;
};

class Refused : public Ferrymate, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(Refused, MessagesAndStatus)
{
    const RefusedCase& c = GetParam();
    RunResult r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err.substr(0, c.errStart.size()), c.errStart);
    EXPECT_FALSE(exists(tmp / "dst"));
}

// The two a~b rows differ on purpose: a bad copy pattern is an error counted by the run, which
// ends with 1, while a bad deferred pattern ends the program with 255.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, Refused,
    ::testing::Values(
        RefusedCase{{}, 255, "### No pattern specified\n", help_text()},
        RefusedCase{{"src/*"}, 255, "### No destination directory was specified\n", help_text()},
        RefusedCase{{"-R", "src/a.txt"}, 255, "### No destination file name was specified\n", help_text()},
        RefusedCase{{"-r", "@names", "dst"}, 255,
                    "\n### Illegal command line combination.\n     Can't use -r with a names file anymore.\n", ""},
        RefusedCase{{"-R", "-m", "src/a.txt", "dst"}, 255,
                    "\n### Illegal command line combination.\n     Can't do -r,-f,-m, or a names file with -R\n", ""},
        RefusedCase{{"-C", "src/a.txt", "dst"}, 255,
                    "\n### Illegal command line usage.\n     Can't do -C without a -c XXXtoYYY\n", ""},
        RefusedCase{{"-c", "pctodos", "src/a.txt", "dst"}, 255, "### Unknown file conversion type: 'pctodos'\n", ""},
        RefusedCase{{"-Z", "src/a.txt", "dst"}, 255, "", "Unrecognized Argument: -Z\n\n" + help_text()},
        RefusedCase{{"a", "b", "c", "d"}, 255, "",
                    "Redundant Argument: *.abc or @names or destination directory\n" + help_text()},
        RefusedCase{{"-a", "src/*", "dst"}, 255, "", "Invalid DATE or TIME format\n"},
        RefusedCase{{"-a", "-w", "nothere", "src/*", "dst"}, 255, "", "nothere does not exist\n"},
        RefusedCase{{"-a", "-z", "src/*", "dst"}, 255, "", "No DATE Specified\n"},
        RefusedCase{{"src/a~b", "dst"}, 1, "", "### Pattern a~b is invalid\n"},
        RefusedCase{{"-r", "-z", "a~b", "dst"}, 255, "", "Pattern a~b is invalid\n"}));

TEST_F(Ferrymate, CopiesOneFileWithoutTotals)
{
    RunResult r = run({"src/a.txt", "dst"});
    EXPECT_EQ(r.status, 0);
    // No totals follow, because main prints them only when more than one file was copied.
    EXPECT_EQ(r.out, "  src/a.txt -> dst/a.txt (5 bytes) \n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(tmp / "dst/a.txt"), "alpha");
    EXPECT_EQ(ferrytest::mtime_of(tmp / "dst/a.txt"), 1500000000);
}

TEST_F(Ferrymate, FlatCopyPrintsTotals)
{
    RunResult r = run({"src/*", "dst/"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("  src/a.txt -> dst/a.txt (5 bytes) \n"), std::string::npos);
    EXPECT_NE(r.out.find("  src/b.c -> dst/b.c (5 bytes) \n"), std::string::npos);
    EXPECT_NE(r.out.find("\n\n  Total files copied: 2    Total bytes: 10\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Average throughput"), std::string::npos);
    // Without -r the pattern does not go down into src/sub.
    EXPECT_FALSE(exists(tmp / "dst/sub"));
}

TEST_F(Ferrymate, RecursiveCopyKeepsTheTree)
{
    RunResult r = run({"-r", "src/*.c", "dst"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(tmp / "dst/b.c"), "bravo");
    EXPECT_EQ(read_file(tmp / "dst/sub/c.c"), "charlie");
    EXPECT_EQ(read_file(tmp / "dst/sub/deep/d.c"), "delta");
    EXPECT_FALSE(exists(tmp / "dst/a.txt"));
    EXPECT_NE(r.out.find("Total files copied: 3    Total bytes: 17"), std::string::npos);
}

TEST_F(Ferrymate, RecursiveCopyMatchesCpPreserve)
{
    // Two different modes, neither of them the usual 0644, so a copy made with a fixed default
    // mode cannot pass.
    chmod((tmp / "src/b.c").c_str(), 0640);
    chmod((tmp / "src/sub/c.c").c_str(), 0755);
    RunResult r = run({"-r", "src/*", "dst"});
    ASSERT_EQ(r.status, 0);
    // cp serves as the reference. Since ref does not exist yet, it becomes the copy of src itself
    // and not a directory holding src, which lets the paths below line up.
    ASSERT_EQ(std::system(("cp -rp " + (tmp / "src") + " " + (tmp / "ref")).c_str()), 0);
    for (const char* f : {"a.txt", "b.c", "sub/c.c", "sub/deep/d.c"}) {
        struct stat a {}, b {};
        ASSERT_EQ(stat((tmp / "dst/" + f).c_str(), &a), 0) << f;
        ASSERT_EQ(stat((tmp / "ref/" + f).c_str(), &b), 0) << f;
        EXPECT_EQ(read_file(tmp / "dst/" + f), read_file(tmp / "ref/" + f)) << f;
        EXPECT_EQ(a.st_mode, b.st_mode) << f;
        EXPECT_EQ(a.st_mtime, b.st_mtime) << f;
    }
}

TEST_F(Ferrymate, SubdirectoryNamedLikeThePattern)
{
    // The directory a/b matches "b*" as well as the file a/bx does. It must be walked with the
    // pattern applied inside, so by is copied to dst/b/by and other is left out.
    write_file(tmp / "a/bx", "1");
    write_file(tmp / "a/b/by", "2");
    write_file(tmp / "a/b/other", "3");
    RunResult r = run({"-r", "a/b*", "dst"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(tmp / "dst/bx"), "1");
    EXPECT_EQ(read_file(tmp / "dst/b/by"), "2");
    EXPECT_FALSE(exists(tmp / "dst/by"));
    EXPECT_FALSE(exists(tmp / "dst/b/other"));
}

TEST_F(Ferrymate, NopListsButWritesNothing)
{
    RunResult r = run({"-q", "src/*", "dst"});
    EXPECT_EQ(r.status, 0);
    // A listing run still counts its files, so the totals show what a real run would copy.
    EXPECT_NE(r.out.find("Total files copied: 2"), std::string::npos);
    EXPECT_FALSE(exists(tmp / "dst"));
}

TEST_F(Ferrymate, NullDestination)
{
    // The trailing backslash counts as a separator, so main adds no slash. The output then names
    // the device alone, and no file called NUL appears.
    RunResult r = run({"src/*", "NUL\\"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("  src/a.txt -> NUL (5 bytes) \n"), std::string::npos);
    EXPECT_FALSE(exists(tmp / "NUL"));
}

TEST_F(Ferrymate, RenameAndLowercase)
{
    write_file(tmp / "src/UPPER.TXT", "up");
    // With -R the second word is the full name of the new file, not a directory.
    RunResult r = run({"-R", "src/a.txt", "dst/renamed.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(tmp / "dst/renamed.txt"), "alpha");
    r = run({"-l", "src/UPPER.TXT", "low"});
    // Only the name in the destination is lowered; the source is still shown as it is on disk.
    EXPECT_EQ(r.out, "  src/UPPER.TXT -> low/upper.txt (2 bytes) \n");
    EXPECT_EQ(read_file(tmp / "low/upper.txt"), "up");
}

TEST_F(Ferrymate, VerifyMessages)
{
    RunResult r = run({"-V", "src/a.txt", "dst"});
    EXPECT_EQ(r.out, "  src/a.txt -> dst/a.txt (5 bytes) really verified!\n");
    // The first run has left dst/a.txt in place, so -i keeps the program from asking about it.
    r = run({"-v", "-i", "src/a.txt", "dst"});
    EXPECT_EQ(r.out, "  src/a.txt -> dst/a.txt (5 bytes) verified\n");
}

TEST_F(Ferrymate, ModifiedOnly)
{
    write_file(tmp / "dst/a.txt", "alpha");
    ferrytest::set_mtime(tmp / "dst/a.txt", 1500000001);  // within the tolerance: the same
    write_file(tmp / "dst/b.c", "old");
    // Well before the source's time, so this is the one file of the two that -m copies.
    ferrytest::set_mtime(tmp / "dst/b.c", 1400000000);
    RunResult r = run({"-m", "src/*", "dst"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "  src/b.c -> dst/b.c (5 bytes) \n");
    EXPECT_EQ(read_file(tmp / "dst/b.c"), "bravo");

    write_file(tmp / "src/new.txt", "n");
    r = run({"-m", "src/new.txt", "dst"});
    // A file missing from the destination is reported and then copied.
    EXPECT_EQ(r.out, "dst/new.txt does not exist\n  src/new.txt -> dst/new.txt (1 bytes) \n");
    // Removing the copy puts the destination back in the missing state, so the next run shows that
    // -d drops the message.
    unlink((tmp / "dst/new.txt").c_str());
    r = run({"-m", "-d", "src/new.txt", "dst"});
    EXPECT_EQ(r.out, "  src/new.txt -> dst/new.txt (1 bytes) \n");
}

TEST_F(Ferrymate, ModifiedOnlyKnowsTheLastSecondOf1969)
{
    // A time of -1 seconds is a time: the copy is there and of the same
    // time, so nothing is copied and nothing is reported missing.
    ferrytest::set_mtime(tmp / "src/a.txt", -1);
    RunResult r = run({"src/a.txt", "dst"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(ferrytest::mtime_of(tmp / "dst/a.txt"), -1);
    r = run({"-m", "src/a.txt", "dst"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // 23:59:50 on that day is ten seconds before the epoch, -10, and the file's -1 is later, so it
    // is copied. TZ fixes the zone in which the date is read.
    r = run({"src/a.txt", "later", "-a", "12/31/1969", "23:59:50"}, {{"TZ", "UTC"}});
    EXPECT_EQ(r.out, "  src/a.txt -> later/a.txt (5 bytes) \n");
}

TEST_F(Ferrymate, ModifiedOnlyWithVerifyCatchesSizeChange)
{
    // Three bytes against the source's five, with the same time: the dates show no difference, and
    // only the size gives the change away.
    write_file(tmp / "dst/a.txt", "alp");
    ferrytest::set_mtime(tmp / "dst/a.txt", 1500000000);
    RunResult r = run({"-m", "-V", "src/a.txt", "dst"});
    EXPECT_EQ(r.out,
              "\n    *** WARNING: DESTINATION HAS SAME DATE BUT DIFFERENT SIZE!  COPYING...\n"
              "    *** Src:      5  src/a.txt\n    *** Dst:      3  dst/a.txt\n"
              "  src/a.txt -> dst/a.txt (5 bytes) really verified!\n");
    EXPECT_EQ(read_file(tmp / "dst/a.txt"), "alpha");
}

TEST_F(Ferrymate, LaterDestinationWithoutConsoleIsNotOverwritten)
{
    // A cut copy, as an interrupted run of another program leaves it, with
    // the time of that run.
    write_file(tmp / "dst/a.txt", "alp");
    // Later than the source's 1500000000, which makes the program ask before it overwrites.
    ferrytest::set_mtime(tmp / "dst/a.txt", 1600000000);
    RunResult r = run({"src/a.txt", "dst"});
    // The question that cannot be asked leaves the file as it is, and the
    // run says so in its status.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\n    *** WARNING: DESTINATION IS LATER THAN SOURCE!\n    *** Src: "), std::string::npos);
    // 25 is ENOTTY on Linux: the child has no terminal to put the question to.
    EXPECT_NE(r.out.find("  dst/a.txt\n    Copy? (Y/N/A) Cannot prompt to console (errno = 25)\n"), std::string::npos);
    EXPECT_EQ(r.err, "### src/a.txt not copied: no console to ask\n");
    EXPECT_EQ(read_file(tmp / "dst/a.txt"), "alp");
    // -i leaves the question out and overwrites even the later file.
    r = run({"-i", "src/a.txt", "dst"});
    EXPECT_EQ(read_file(tmp / "dst/a.txt"), "alpha");
}

TEST_F(Ferrymate, MissingSourceEndsNonZero)
{
    RunResult r = run({"src/none.txt", "dst"});
    // A missing source is reported on standard output, while a names file that cannot be opened is
    // reported on standard error; both end with status 1.
    EXPECT_EQ(r.out, "; ### File src/none.txt does not exist\n");
    EXPECT_EQ(r.status, 1);
    r = run({"@nolist", "dst"});
    EXPECT_EQ(r.err, "### Cannot open names file: nolist\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(Ferrymate, CopyOntoItselfIsRefused)
{
    // The read-only mode is part of the test: a forced overwrite would first have to change or
    // remove the target, and here the target is the source.
    chmod((tmp / "src/a.txt").c_str(), 0444);
    // Each of these options removes an obstacle to overwriting, and none may remove the check that
    // both names are one file.
    for (const char* option : {"-i", "-k", "-I"}) {
        RunResult r = run({option, "src/a.txt", "src"});
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_EQ(r.err, "### source and destination are the same file, not copied\n") << option;
        EXPECT_EQ(read_file(tmp / "src/a.txt"), "alpha");
        struct stat st {};
        stat((tmp / "src/a.txt").c_str(), &st);
        // An untouched mode shows that the refusal came before the target was prepared for
        // writing.
        EXPECT_EQ(st.st_mode & 07777, 0444u) << option;
    }
    // "./src/" spells the directory differently, so comparing the names as text would not catch
    // this. The conversion is refused like the plain copy.
    RunResult r = run({"-c", "unixtopc", "src/a.txt", "./src/"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(tmp / "src/a.txt"), "alpha");
}

TEST_F(Ferrymate, NamesFile)
{
    // Entries are taken relative to the directory of the names file, so ../src/a.txt in lists/
    // means src/a.txt. Text after the semicolon is not part of the name, and quotes are removed.
    write_file(tmp / "lists/names", "../src/a.txt ; the first\n\"../src/sub/c.c\"\n");
    RunResult r = run({"@lists/names", "dst"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(tmp / "dst/src/a.txt"), "alpha");
    EXPECT_EQ(read_file(tmp / "dst/src/sub/c.c"), "charlie");
}

TEST_F(Ferrymate, NamesFileCannotWriteOutsideTheDestination)
{
    // The line names a file through the parent of the working directory, so
    // its tree would be rebuilt above the destination.
    std::string base = std::filesystem::path(tmp.path()).filename().string();
    write_file(tmp / "escape.txt", "outside");
    // From the working directory this leads up and straight back to escape.txt. Rebuilt under
    // deep/dst it would be deep/dst/../ plus the base name, which lies in deep, outside the
    // destination.
    write_file(tmp / "names", "../" + base + "/escape.txt\nsrc/a.txt\n");
    RunResult r = run({"@names", "deep/dst"});
    EXPECT_EQ(r.err, "### deep/dst/../" + base + "/escape.txt leads outside the destination directory, not copied\n");
    // The refusal concerns one entry only; the next line of the names file is still copied.
    EXPECT_EQ(read_file(tmp / "deep/dst/src/a.txt"), "alpha");
    EXPECT_FALSE(exists(tmp / "deep/" + base));
    EXPECT_EQ(r.status, 1);
}

TEST_F(Ferrymate, ExistOptionDoesNotCreateDirectories)
{
    RunResult r = run({"-x", "src/a.txt", "dst/deeper"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "source file does not exist\n");
    EXPECT_FALSE(exists(tmp / "dst"));
    // Without -x the same command creates both missing levels, dst and deeper.
    r = run({"src/a.txt", "dst/deeper"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(tmp / "dst/deeper/a.txt"), "alpha");
}

TEST_F(Ferrymate, ErrorsEndTheRunUnlessIgnored)
{
    // A regular file stands where the path needs a directory, so creating blocker/x fails with
    // ENOTDIR, number 20 on Linux.
    write_file(tmp / "blocker", "a file where a directory should be");
    RunResult r = run({"src/*", "blocker/x"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "20: Not a directory\n");
    r = run({"-I", "src/*", "blocker/x"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("(5 bytes) ### error 20 (Not a directory), ignoring\n"), std::string::npos);
    // Files that failed are not counted as copied.
    EXPECT_EQ(r.out.find("Total files copied"), std::string::npos);
}

TEST_F(Ferrymate, LoopPassesAreBounded)
{
    write_file(tmp / "blocker", "x");
    auto start = std::chrono::steady_clock::now();
    // The obstacle never goes away, so every pass fails and only the pass limit ends the run.
    RunResult r = run({"-L", "src/a.txt", "blocker/x"});
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, 1);
    std::size_t passes = 0;
    for (std::size_t pos = 0; (pos = r.out.find("### error 20 (Not a directory), ignoring", pos)) != std::string::npos;
         ++pos)
        ++passes;
    // Equals kMaxLoopPasses in the program; a change there must be made here too.
    EXPECT_EQ(passes, 10u);
    EXPECT_EQ(r.out.find("Total files copied"), std::string::npos);
    // Also bounds the time spent between passes, so a long wait before each retry would fail the
    // test.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count(), 20);
}

TEST_F(Ferrymate, FullDiskIsReported)
{
    // Linux lets /dev/full be opened but fails writes to it with ENOSPC, a full disk without
    // mounting one. -R names the device itself as the target.
    RunResult r = run({"-i", "-R", "src/a.txt", "/dev/full"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "will not fit on this volume\n");
    EXPECT_EQ(read_file(tmp / "src/a.txt"), "alpha");
}

TEST_F(Ferrymate, ReadOnlyDestination)
{
    write_file(tmp / "dst/a.txt", "old");
    chmod((tmp / "dst/a.txt").c_str(), 0444);
    // An old time keeps the overwrite question out of the way, so the permission is what stops the
    // first run.
    ferrytest::set_mtime(tmp / "dst/a.txt", 1);
    // Permissions do not stop the superuser.
    ferrytest::RunOptions user;
    if (!ferrytest::as_unprivileged_user(tmp.path(), &user))
        GTEST_SKIP() << "no unprivileged user to run as";
    // Calls run_program directly because the fixture's run() has no way to pass the other user.
    RunResult r = ferrytest::run_program(kProgram, {"src/a.txt", "dst"}, tmp.path(), user);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "access denied (or directory is full)\n");
    EXPECT_EQ(read_file(tmp / "dst/a.txt"), "old");
    // -k replaces the read-only file that the run before had to leave alone.
    r = ferrytest::run_program(kProgram, {"-k", "src/a.txt", "dst"}, tmp.path(), user);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(tmp / "dst/a.txt"), "alpha");
}

TEST_F(Ferrymate, Conversion)
{
    write_file(tmp / "text/dos.txt", "one\r\ntwo\r\n");
    // The explicit length of 7 keeps the zero byte and what follows it; built from the literal
    // alone, the string would end after "ab".
    write_file(tmp / "text/bin.dat", std::string("ab\0cd\r\n", 7));
    RunResult r = run({"-c", "PCTOUNIX", "text/*", "dst"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(tmp / "dst/dos.txt"), "one\ntwo\n");
    // The zero byte at offset 2 marks the file as binary, so it is copied again unconverted and
    // its \r\n survives.
    EXPECT_EQ(read_file(tmp / "dst/bin.dat"), std::string("ab\0cd\r\n", 7));
    EXPECT_NE(r.out.find("(binary file, offset 0x2 - char 0) restarting\n"), std::string::npos);
    r = run({"-c", "pctounix", "-C", "text/bin.dat", "forced"});
    // -C converts in spite of the zero byte: \r\n shrinks to \n, and 7 bytes become 6.
    EXPECT_EQ(read_file(tmp / "forced/bin.dat"), std::string("ab\0cd\n", 6));
}

TEST_F(Ferrymate, SkimLaterTestsEachFilesOwnPath)
{
    // With -z the program enumerates "*" and tests the typed pattern later against each path. The
    // walk starts at the working directory, so the copies keep their leading src/.
    RunResult r = run({"-r", "-z", "src/sub/*.c", "dst"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(tmp / "dst/src/sub/c.c"), "charlie");
    EXPECT_EQ(read_file(tmp / "dst/src/sub/deep/d.c"), "delta");
    EXPECT_FALSE(exists(tmp / "dst/src/b.c"));
}

TEST_F(Ferrymate, DateBounds)
{
    // 1600000000 falls in 2020 and the other files' 1500000000 in 2017, so the bound of 1 January
    // 2019 lies between them.
    ferrytest::set_mtime(tmp / "src/b.c", 1600000000);
    RunResult r = run({"src/*", "dst", "-a", "1/1/2019"}, {{"TZ", "UTC"}});
    EXPECT_EQ(r.out, "  src/b.c -> dst/b.c (5 bytes) \n");
    r = run({"src/*", "old", "-b", "1/1/2019", "00:00:00"}, {{"TZ", "UTC"}});
    EXPECT_EQ(r.out, "  src/a.txt -> old/a.txt (5 bytes) \n");
    // -w takes the bound from the time of src/a.txt. That file is not later than itself, so only
    // b.c is copied.
    r = run({"src/*", "w", "-a", "-w", "src/a.txt"});
    EXPECT_EQ(r.out, "  src/b.c -> w/b.c (5 bytes) \n");
}

TEST_F(Ferrymate, TimestampFile)
{
    // 2017-07-14 02:40:00 UTC, the time of every source file, as a packed word.
    unsigned stamp = (37u << 25) | (7u << 21) | (14u << 16) | (2u << 11) | (40u << 5) | 0u;
    // The minutes begin at bit 5, so taking away 64 moves the time back two minutes, to 02:38. b.c
    // is then later than its stamp and is copied, while a.txt equals its own and is not.
    write_file(tmp / "stamps", "src/a.txt " + std::to_string(stamp) + "\nsrc/b.c " + std::to_string(stamp - 64) +
                                   "\n");
    RunResult r = run({"src/*", "dst", "-a", "-e", "stamps"}, {{"TZ", "UTC"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "  src/b.c -> dst/b.c (5 bytes) \n");
    // A line with a name but no number is a syntax error, and the message repeats the line.
    write_file(tmp / "bad", "src/a.txt\n");
    r = run({"src/*", "dst", "-a", "-e", "bad"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "Bad syntax in timestamp file 'bad'\nLine: src/a.txt\n");
}

TEST_F(Ferrymate, LargeSizesAndLateDates)
{
    {
        int fd = open((tmp / "big/sparse").c_str(), O_WRONLY | O_CREAT, 0644);
        // big/ does not exist at first, so the first open fails and the file is created after its
        // directory.
        if (fd < 0) {
            std::filesystem::create_directories(tmp / "big");
            fd = open((tmp / "big/sparse").c_str(), O_WRONLY | O_CREAT, 0644);
        }
        ASSERT_GE(fd, 0);
        // 5LL << 30 is 5368709120, more than 32 bits can hold. The file is sparse and -q writes no
        // copy, so the test needs hardly any disk space.
        ASSERT_EQ(ftruncate(fd, 5LL << 30), 0);
        close(fd);
    }
    write_file(tmp / "big/late", "x");
    // Above 2147483647, the largest signed 32-bit time, so a narrowed time would not come back
    // equal.
    ferrytest::set_mtime(tmp / "big/late", 4102444800);  // 2100-01-01
    RunResult r = run({"-q", "big/sparse", "dst"});
    EXPECT_EQ(r.out, "  big/sparse -> dst/sparse (5368709120 bytes) \n");
    r = run({"big/late", "dst"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ferrytest::mtime_of(tmp / "dst/late"), 4102444800);
    // 200 characters are within the usual limit of 255 for one name; the program has to carry them
    // uncut.
    std::string longName(200, 'n');
    write_file(tmp / "big/" + longName, "long");
    r = run({"big/" + longName, "dst"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(tmp / "dst/" + longName), "long");
}

TEST_F(Ferrymate, OverlongNameIsRefusedNotCut)
{
    // 300 characters exceed the 255 that Linux file systems commonly allow for one name.
    std::string tooLong(300, 'n');
    RunResult r = run({"-R", "src/a.txt", "dst/" + tooLong});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "36: File name too long\n");
    // The directory itself has been made, but it must be empty: no shortened name and no leftover
    // from the attempt.
    for (const auto& e : std::filesystem::directory_iterator(tmp / "dst"))
        ADD_FAILURE() << "unexpected " << e.path();
}

TEST_F(Ferrymate, VerifyRetriesAreBounded)
{
    // Whatever is written to the null device reads back empty, so the copy
    // never verifies.
    RunResult r = run({"-V", "-i", "-R", "src/a.txt", "/dev/null"});
    EXPECT_EQ(r.status, 255);
    // Three retries after the first attempt, so the copy is made four times before the program
    // gives up.
    EXPECT_EQ(r.err, "*** Verify failed, retrying...\n*** Verify failed, retrying...\n"
                     "*** Verify failed, retrying...\n*** Verify failed, giving up\n");
    EXPECT_NE(r.out.find("does NOT verify correctly!\nFile sizes do not match, 5 vs. 0\n"), std::string::npos);
}

TEST_F(Ferrymate, TouchAndUnattrib)
{
    chmod((tmp / "src/a.txt").c_str(), 0444);
    RunResult r = run({"src/a.txt", "plain"});
    EXPECT_EQ(r.status, 0);
    struct stat st {};
    stat((tmp / "plain/a.txt").c_str(), &st);
    // A plain copy keeps both the read-only mode and the old time, which the second run's options
    // are there to change.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(st.st_mtime, 1500000000);
    r = run({"-u", "-h", "src/a.txt", "writable"});
    EXPECT_EQ(r.status, 0);
    stat((tmp / "writable/a.txt").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    // Later than the source's time, so the copy did not take it over.
    EXPECT_GT(st.st_mtime, 1500000000);
}

TEST_F(Ferrymate, Banner)
{
    // The variable is absent in the first run and set but empty in the second. Its presence alone,
    // not its text, turns the banner off.
    RunResult r = run({"-q", "src/a.txt", "dst"}, {{"RUR9", "<unset>"}});
    EXPECT_EQ(r.out.rfind("Copy Utility  Version 3.02\n", 0), 0u);
    r = run({"-q", "src/a.txt", "dst"}, {{"RUR9", ""}});
    EXPECT_EQ(r.out.find("Copy Utility"), std::string::npos);
}

// Runs the program on a pseudo-terminal, typing the answers one per prompt.
std::string run_on_terminal(const std::string& cwd, const std::vector<std::string>& args,
                            const std::vector<std::string>& answers, int* exitStatus = nullptr)
{
    int master = -1;
    // The child gets the pseudo-terminal as its standard streams and controlling terminal, so the
    // program finds a console to ask on. Standard output and error arrive mixed through master.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0)
            _exit(127);
        // Keeps the banner out of the captured output.
        setenv("RUR9", "1", 1);
        // execv takes pointers to non-const char but does not change the strings, so the casts are
        // harmless; the list must end in a null pointer.
        std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(kProgram.c_str(), argv.data());
        _exit(127);
    }
    std::string output;
    std::size_t answered = 0, seenPrompts = 0;
    // One limit for the whole session, not for each prompt.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        struct pollfd p {master, POLLIN, 0};
        // The short wait brings the loop back to the deadline check even when the program writes
        // nothing.
        if (poll(&p, 1, 100) > 0) {
            char buf[512];
            ssize_t n = read(master, buf, sizeof buf);
            // When the child has closed its side, Linux reports an error on the master instead of
            // end of file; both end the loop.
            if (n <= 0)
                break;
            output.append(buf, static_cast<std::size_t>(n));
        }
        // Counts over the whole output again each time, because a prompt can be split between two
        // reads.
        std::size_t prompts = 0;
        for (std::size_t pos = 0; (pos = output.find("(Y/N", pos)) != std::string::npos; ++pos)
            ++prompts;
        // An answer is typed only when the count has grown, so the echo of an answer or other
        // output does not use up the next one.
        if (prompts > seenPrompts && answered < answers.size()) {
            seenPrompts = prompts;
            // Sends the answer line by line: "x\ny\n" goes out as two writes. A part without a
            // newline, such as the control character for end of input, goes out as it is.
            for (const char* part = answers[answered].c_str(); *part;) {
                const char* nl = std::strchr(part, '\n');
                std::size_t len = nl ? static_cast<std::size_t>(nl - part) + 1 : std::strlen(part);
                if (write(master, part, len) < 0)
                    break;
                part += len;
            }
            ++answered;
        }
        if (std::chrono::steady_clock::now() > deadline)
            break;
    }
    // Closing the master hangs up the terminal, so a program still waiting for an answer at the
    // deadline ends and waitpid can return.
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    // -1 stands for an end by signal, which no real exit status can equal.
    if (exitStatus != nullptr)
        *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

TEST_F(Ferrymate, PromptsOnTheTerminal)
{
    // An unrecognised answer is followed by the next line, without a new prompt.
    std::string out = run_on_terminal(tmp.path(), {"-p", "src/a.txt", "dst"}, {"x\ny\n"});
    EXPECT_EQ(read_file(tmp / "dst/a.txt"), "alpha");
    out = run_on_terminal(tmp.path(), {"-p", "src/b.c", "dst"}, {"n\n"});
    EXPECT_FALSE(exists(tmp / "dst/b.c"));
    out = run_on_terminal(tmp.path(), {"-p", "-r", "src/*.c", "all"}, {"a\n"});
    std::size_t prompts = 0;
    for (std::size_t pos = 0; (pos = out.find("Copy? (Y/N/A)", pos)) != std::string::npos; ++pos)
        ++prompts;
    // "a" answers for the rest of the run, so three files bring one question.
    EXPECT_EQ(prompts, 1u);
    // The files copied without a question each end their own line.
    for (std::size_t start = 0, end; start < out.size(); start = end + 1) {
        end = std::min(out.find('\n', start), out.size());
        std::string line = out.substr(start, end - start);
        // A second arrow in a line would mean two copies were run together. For a line without an
        // arrow npos + 1 wraps to 0, the search starts over, finds nothing and passes.
        EXPECT_EQ(line.find(" -> ", line.find(" -> ") + 1), std::string::npos) << line;
    }
    EXPECT_TRUE(exists(tmp / "all/b.c"));
    EXPECT_TRUE(exists(tmp / "all/sub/c.c"));
    EXPECT_TRUE(exists(tmp / "all/sub/deep/d.c"));
}

TEST_F(Ferrymate, DoesNotExistQuestion)
{
    // A destination that is a link into a missing directory cannot be
    // created, and making the destination's directories does not help.
    std::filesystem::create_directories(tmp / "dst");
    // The target is relative to dst, where missing/ does not exist, so creating a.txt through the
    // link fails although dst is there.
    ASSERT_EQ(symlink("missing/x", (tmp / "dst/a.txt").c_str()), 0);
    int status = -1;
    std::string out = run_on_terminal(tmp.path(), {"src/a.txt", "dst"}, {"y\n"}, &status);
    EXPECT_NE(out.find("  src/a.txt -> dst/a.txt (5 bytes) does not exist - CONTINUE? (Y/N) "), std::string::npos);
    // Answering y lets the run go on to its end, where the failed file gives status 1; n aborts at
    // once with 255.
    EXPECT_EQ(status, 1);
    out = run_on_terminal(tmp.path(), {"src/a.txt", "dst"}, {"n\n"}, &status);
    EXPECT_NE(out.find("*** ABORTED ***"), std::string::npos);
    EXPECT_EQ(status, 255);
    // Without a terminal the question counts as answered with no, so an unattended run stops
    // instead of waiting.
    RunResult r = run({"src/a.txt", "dst"});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.out.find("does not exist - CONTINUE? (Y/N) Cannot prompt to console (errno = 25)\n"),
              std::string::npos);
    EXPECT_EQ(r.err, "*** ABORTED ***\n");
    // With -d the question is left out and the missing path is an ordinary fatal error.
    r = run({"-d", "src/a.txt", "dst"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "source file does not exist\n");
}

TEST_F(Ferrymate, EndOfInputAtThePromptDoesNotHang)
{
    write_file(tmp / "dst/a.txt", "newer");
    // A later destination is what brings up the question in this run.
    ferrytest::set_mtime(tmp / "dst/a.txt", 1600000000);
    auto start = std::chrono::steady_clock::now();
    // "\x04" is Ctrl-D, which the terminal turns into end of input at the prompt.
    std::string out = run_on_terminal(tmp.path(), {"src/a.txt", "dst"}, {"\x04"});
    // Below the ten-second limit of run_on_terminal, so a program that was only stopped by that
    // limit fails here.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count(), 9);
    EXPECT_EQ(read_file(tmp / "dst/a.txt"), "newer");
}
}  // namespace
