/*
 * Exercises the copy library against real files in a temporary directory: copying, attribute
 * changes, and making or removing directories. Most cases build a source with a known content,
 * mode and time, call one routine, then read the disk back instead of trusting the return value
 * alone. The routines report 0 for success and otherwise an errno value or a code such as
 * kErrorSameFile, which the expectations compare exactly. Failures are provoked with real
 * conditions: a missing directory, a full device, a file-size limit.
 */
#include "unixcopy.h"

#include "attrib.h"
#include "makepath.h"
#include "testing.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

using ferrytest::names_in;
using ferrytest::read_file;
using ferrytest::TempDir;
using ferrytest::write_file;

namespace {

mode_t mode_of(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    // The mask drops the file-type bits, so a result compares directly with a chmod value.
    return st.st_mode & 07777;
}

TEST(CopyFile, ContentModeAndTimes)
{
    TempDir tmp;
    std::string content(200000, 'q');
    // One odd byte deep in the file exposes blocks that are repeated or swapped, which a uniform
    // fill would hide.
    content[123456] = 'z';
    write_file(tmp / "src", content);
    chmod((tmp / "src").c_str(), 0751);
    ferrytest::set_mtime(tmp / "src", 1234567890);
    ASSERT_EQ(copyfile(CopyBuffer(), (tmp / "src").c_str(), (tmp / "dst").c_str(), 0), 0);
    EXPECT_EQ(read_file(tmp / "dst"), content);
    EXPECT_EQ(mode_of(tmp / "dst"), 0751u);
    EXPECT_EQ(ferrytest::mtime_of(tmp / "dst"), 1234567890);

    ASSERT_EQ(copyfile(CopyBuffer(), (tmp / "src").c_str(), (tmp / "now").c_str(), kCopyKeepCurrentTime), 0);
    EXPECT_GT(ferrytest::mtime_of(tmp / "now"), 1234567890);
}

TEST(CopyFile, SmallBufferAndEmptyFile)
{
    TempDir tmp;
    char small[7];
    CopyBuffer buffer(small, sizeof small);
    write_file(tmp / "empty", "");
    // Having nothing to read is not an error: the destination must still be created.
    EXPECT_EQ(copyfile(buffer, (tmp / "empty").c_str(), (tmp / "e2").c_str(), 0), 0);
    EXPECT_TRUE(ferrytest::exists(tmp / "e2"));
    EXPECT_EQ(copytonull(buffer, (tmp / "empty").c_str()), 0);
}

TEST(CopyFile, Errors)
{
    TempDir tmp;
    EXPECT_EQ(copyfile(CopyBuffer(), (tmp / "none").c_str(), (tmp / "dst").c_str(), 0), ENOENT);
    write_file(tmp / "src", "data");
    EXPECT_EQ(copyfile(CopyBuffer(), (tmp / "src").c_str(), (tmp / "no/dir/dst").c_str(), 0), ENOENT);
    // makepath makes the directories above the last component, so the copy that just gave ENOENT
    // now succeeds.
    EXPECT_EQ(makepath((tmp / "no/dir/dst").c_str()), 0);
    EXPECT_EQ(copyfile(CopyBuffer(), (tmp / "src").c_str(), (tmp / "no/dir/dst").c_str(), 0), 0);
    // 1 means there was no directory to make; process() repeats a copy only after a 0.
    EXPECT_EQ(makepath("relative-name-without-directory"), 1);
    EXPECT_EQ(copyfile(CopyBuffer(), (tmp / "src").c_str(), "/dev/full", 0), ENOSPC);
    EXPECT_EQ(read_file(tmp / "src"), "data");
}

TEST(CopyFile, RefusesToCopyOntoItself)
{
    TempDir tmp;
    write_file(tmp / "f", "keep me");
    // A hard link is the same file under another name, which comparing path text could not reveal.
    ASSERT_EQ(link((tmp / "f").c_str(), (tmp / "hard").c_str()), 0);
    EXPECT_EQ(copyfile(CopyBuffer(), (tmp / "f").c_str(), (tmp / "f").c_str(), 0), kErrorSameFile);
    EXPECT_EQ(copyfile(CopyBuffer(), (tmp / "f").c_str(), (tmp / "hard").c_str(), 0), kErrorSameFile);
    EXPECT_EQ(copyfile(CopyBuffer(), (tmp / "f").c_str(), (tmp.path() + "/./f").c_str(), 0), kErrorSameFile);
    EXPECT_EQ(read_file(tmp / "f"), "keep me");
}

TEST(CopyFile, FailedCopyLeavesTheOldFileAndNoPart)
{
    TempDir tmp;
    write_file(tmp / "src", std::string(100000, 'x'));
    chmod((tmp / "src").c_str(), 0666);
    std::string dst = tmp / "dst";
    write_file(dst, "old");
    chmod(dst.c_str(), 0644);
    ferrytest::set_mtime(dst, 1000000000);
    // A file-size limit makes the copy fail part way, as a full disk would.
    pid_t pid = fork();
    // The child takes the limit and the ignored signal with it when it exits, so later tests run
    // without them.
    if (pid == 0) {
        // By default SIGXFSZ kills the process; ignored, the write past 4,096 bytes fails with
        // EFBIG instead.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        // _exit skips destructors and exit handlers, so the child does not clean up objects the
        // parent still uses.
        _exit(copyfile(CopyBuffer(), (tmp / "src").c_str(), dst.c_str(), 0) == EFBIG ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(dst), "old");
    EXPECT_EQ(mode_of(dst), 0644u);
    EXPECT_EQ(ferrytest::mtime_of(dst), 1000000000);
    // The exact list also catches a partly written file left under another name.
    EXPECT_EQ(names_in(tmp.path()), (std::vector<std::string>{"dst", "src"}));

    ASSERT_EQ(copyfile(CopyBuffer(), (tmp / "src").c_str(), dst.c_str(), 0), 0);
    EXPECT_EQ(mode_of(dst), 0666u);
    EXPECT_EQ(read_file(dst).size(), 100000u);
    EXPECT_EQ(names_in(tmp.path()), (std::vector<std::string>{"dst", "src"}));
}

TEST(Attributes, ReadOnlyBits)
{
    TempDir tmp;
    write_file(tmp / "f", "x");
    chmod((tmp / "f").c_str(), 0644);
    EXPECT_EQ(SetReadOnly((tmp / "f").c_str()), 0);
    EXPECT_EQ(mode_of(tmp / "f"), 0444u);
    EXPECT_EQ(ClearReadOnly((tmp / "f").c_str()), 0);
    // Write permission comes back for owner and group but not for others: 0444 plus 0220 is 0664.
    EXPECT_EQ(mode_of(tmp / "f"), 0664u);
    uint32_t attrs = 0;
    EXPECT_EQ(GetFileAttribs((tmp / "f").c_str(), &attrs), 0);
    EXPECT_TRUE(S_ISREG(attrs));
    EXPECT_NE(ClearReadOnly((tmp / "none").c_str()), 0);
}

TEST(Directories, MakeAndRemove)
{
    TempDir tmp;
    EXPECT_EQ(makedir(""), 0);
    EXPECT_EQ(makedir((tmp / "d").c_str()), 0);
    EXPECT_EQ(makedir((tmp / "d").c_str()), EEXIST);
    EXPECT_EQ(deletedir((tmp / "d").c_str()), 0);
    EXPECT_EQ(deletedir(""), 0);
    write_file(tmp / "f", "x");
    EXPECT_EQ(deletefile((tmp / "f").c_str()), 0);
    EXPECT_EQ(deletefile((tmp / "f").c_str()), ENOENT);
}
}  // namespace
