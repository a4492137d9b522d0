// Opening files for writing: "w" modes empty a file and create a missing one
// as fopen does, but leave a file that is already empty untouched.
#include "common/open_for_writing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/testing/scratch_dir.h"

namespace {

// Checks docsuite::OpenForWriting against real files in a temporary folder. Each test builds its
// own Scratch and stops at once if the folder's path is empty. The helpers then prepare a file,
// the function under test opens it, and the outcome is read back through the path or the stream:
// contents for the bytes, mtimeOf for whether the file was touched at all.
struct Scratch {
    const docsuite::testing::ScratchDir folder{"ofw"};
    // Members are initialised in declaration order, so folder has to stay above dir, which takes
    // its path from it.
    const std::string dir = folder.path();
};

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Sets the file's modification time far into the past, so that any change to
// the file (a truncation included) shows.
void ageFile(const std::string& path) {
    // The first entry is the access time and the second the modification time, the one mtimeOf
    // reads.
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

time_t mtimeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

TEST(OpenForWriting, WriteModesEmptyOrCreateAndOtherModesAreFopens) {
    Scratch s;
    ASSERT_FALSE(s.dir.empty());
    struct Case {
        const char* mode;
        const char* before;  // null: no file
        const char* write;
        const char* after;
    } cases[] = {
        {"wb", "old contents", "new", "new"},
        {"w+b", "old contents", "new", "new"},
        {"w", nullptr, "made", "made"},
        {"w+b", nullptr, "made", "made"},
        {"wb", "", "into empty", "into empty"},
        {"ab+", "kept ", "appended", "kept appended"},
        {"r+b", "0123456789", "ab", "ab23456789"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " over " + (c.before ? '"' + std::string(c.before) + '"' : "nothing"));
        // A fresh name for each row keeps the null rows free of a file left by an earlier one.
        std::string path = s.dir + "/f" + std::to_string(n++);
        // Null leaves the path missing, while "" creates an empty file, the case that skips the
        // truncation.
        if (c.before) writeFile(path, c.before);
        FILE* f = docsuite::OpenForWriting(path.c_str(), c.mode);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(fwrite(c.write, 1, strlen(c.write), f), strlen(c.write));
        // Closing flushes the stream's buffer, so it has to come before contents reads the path.
        EXPECT_EQ(fclose(f), 0);
        // For "r+b", "ab" replaces only the first two of ten bytes and leaves "ab23456789"; "wb"
        // over "old contents" leaves just "new".
        EXPECT_EQ(contents(path), c.after);
    }
}

TEST(OpenForWriting, AnEmptyFileIsNotTruncatedAgainAndANonEmptyOneIs) {
    Scratch s;
    ASSERT_FALSE(s.dir.empty());
    const std::string empty = s.dir + "/empty", full = s.dir + "/full";
    writeFile(empty, "");
    writeFile(full, "data");
    ageFile(empty);
    ageFile(full);
    // Nothing is written through these streams, so only the opening itself can change a file's
    // time.
    for (const std::string& p : {empty, full}) {
        FILE* f = docsuite::OpenForWriting(p.c_str(), "w+b");
        ASSERT_NE(f, nullptr) << p;
        fclose(f);
    }
    // Truncating sets the times; a file left as it was keeps them.
    EXPECT_EQ(mtimeOf(empty), 1000000000);
    // The four bytes in this file make OpenForWriting reach ftruncate, which sets the modification
    // time to now.
    EXPECT_NE(mtimeOf(full), 1000000000);
    EXPECT_EQ(contents(full), "");
}

TEST(OpenForWriting, AStreamOpenedForUpdateReadsBackWhatItWrote) {
    Scratch s;
    ASSERT_FALSE(s.dir.empty());
    const std::string p = s.dir + "/update";
    writeFile(p, "");
    FILE* f = docsuite::OpenForWriting(p.c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    fputs("round trip", f);
    // An update stream needs a flush or a reposition between writing and reading; rewind does both
    // and returns to the start.
    rewind(f);
    char buf[32] = {};
    // The read asks for 32 bytes and stops at the end of the file after 10; the zeroed rest of buf
    // terminates the string.
    EXPECT_EQ(fread(buf, 1, sizeof buf, f), 10u);
    EXPECT_STREQ(buf, "round trip");
    fclose(f);
}

TEST(OpenForWriting, FailuresKeepTheSystemsReason) {
    Scratch s;
    ASSERT_FALSE(s.dir.empty());
    // Cleared first, so that a value left by an earlier call can't satisfy the check.
    errno = 0;
    // O_CREAT makes only the last part of a path, so the absent directory gives ENOENT.
    EXPECT_EQ(docsuite::OpenForWriting((s.dir + "/missing/f").c_str(), "wb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(docsuite::OpenForWriting(s.dir.c_str(), "wb"), nullptr);
    EXPECT_EQ(errno, EISDIR);
}

}  // namespace
