// The scratch folders the tests share: where they are made, what goes with
// them, and that a forked child leaves its parent's folder alone.
#include "platform/testing/scratch_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

using docsuite::testing::NewScratchFolder;
using docsuite::testing::ProcessScratch;
using docsuite::testing::ScratchDir;
using docsuite::testing::ScratchFolder;

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool isFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// A tree of files, a symbolic link out of it and a folder nobody may enter
// or change goes whole, and what the link points to stays.
TEST(ScratchDir, GoesWithAllItHoldsWhateverThePermissions) {
    const ScratchDir outside("outside");
    std::ofstream(outside / "kept") << "kept";
    std::string path;
    {
        const ScratchDir d("tree");
        path = d.path();
        EXPECT_TRUE(startsWith(path, ::testing::TempDir())) << path;
        EXPECT_TRUE(startsWith(path.substr(path.rfind('/') + 1), "tree-")) << path;
        ASSERT_TRUE(isFolder(path));
        ASSERT_EQ(mkdir((d / "a").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((d / "a/b").c_str(), 0700), 0);
        std::ofstream(d / "a/b/file") << "x";
        std::ofstream(d / "top") << "y";
        ASSERT_EQ(symlink(outside.path().c_str(), (d / "link").c_str()), 0);
        ASSERT_EQ(chmod((d / "a/b").c_str(), 0), 0);
        ASSERT_EQ(chmod((d / "a").c_str(), 0500), 0);
    }
    EXPECT_FALSE(exists(path)) << path;
    EXPECT_TRUE(exists(outside / "kept"));
}

TEST(ScratchDir, KeptFolderStays) {
    std::string path;
    {
        ScratchDir d("kept");
        path = d.path();
        d.keep();
    }
    EXPECT_TRUE(isFolder(path));
    docsuite::testing::RemoveTree(path);
    EXPECT_FALSE(exists(path));
}

// The process's folder lies in the test temporary folder; a name gives the
// same folder every time, a stem a new one every time, both inside it.
TEST(ScratchDir, ProcessFoldersByNameAndNew) {
    const std::string root = ProcessScratch().path();
    EXPECT_TRUE(startsWith(root, ::testing::TempDir())) << root;
    ASSERT_TRUE(isFolder(root));
    const std::string named = ScratchFolder("named");
    EXPECT_EQ(named, root + "/named");
    std::ofstream(named + "/file") << "z";
    EXPECT_EQ(ScratchFolder("named"), named);
    EXPECT_TRUE(exists(named + "/file"));
    const std::string first = NewScratchFolder("fresh"), second = NewScratchFolder("fresh");
    EXPECT_NE(first, second);
    for (const std::string& f : {first, second}) {
        EXPECT_TRUE(startsWith(f, root + "/fresh-")) << f;
        EXPECT_TRUE(isFolder(f)) << f;
    }
}

// A child that exits as a process does runs the static destructors: the
// process's folder is its parent's and stays.
TEST(ScratchDir, ForkedChildLeavesTheParentsFolder) {
    const std::string root = ProcessScratch().path();
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(isFolder(root)) << root;
}

}  // namespace
