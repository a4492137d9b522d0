// Scratch folders of a test's own under the test temporary folder
// (testing::TempDir(): $TEST_TMPDIR, else $TMPDIR, else /tmp), removed with
// all they hold when the test, fixture or process that made them ends, also
// when a test fails. A test run that is killed leaves them in the run's own
// temporary folder, which scripts/test.sh removes.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace docsuite::testing {

// Removes a tree however deep, without paths longer than one name, and
// whatever the permissions of its folders.
inline void RemoveTreeAt(int parent, const char* name) {
    struct stat st {};
    if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        unlinkat(parent, name, 0);
        return;
    }
    fchmodat(parent, name, 0700, 0);
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR* dir = fdopendir(fd)) {
            std::vector<std::string> names;
            while (struct dirent* e = readdir(dir)) {
                std::string n = e->d_name;
                if (n != "." && n != "..") names.push_back(n);
            }
            for (const std::string& n : names) RemoveTreeAt(fd, n.c_str());
            closedir(dir);
        } else {
            close(fd);
        }
    }
    unlinkat(parent, name, AT_REMOVEDIR);
}

inline void RemoveTree(const std::string& path) { RemoveTreeAt(AT_FDCWD, path.c_str()); }

// A new empty folder named stem-XXXXXX, removed with what it holds when the
// object goes. A forked child that exits normally leaves its parent's folder
// alone.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& stem = "scratch") : ScratchDir(::testing::TempDir(), stem) {}
    ScratchDir(std::string parent, const std::string& stem) : owner_(getpid()) {
        if (parent.empty() || parent.back() != '/') parent += '/';
        std::string t = parent + stem + "-XXXXXX";
        if (!mkdtemp(t.data())) {
            // Nothing a test writes could go anywhere sound.
            fprintf(stderr, "cannot make the scratch folder %s: %s\n", t.c_str(), strerror(errno));
            abort();
        }
        path_ = t;
    }
    ~ScratchDir() {
        if (getpid() == owner_) RemoveTree(path_);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Leaves the folder and what it holds in place: for a developer who asked
    // to see what a test wrote.
    void keep() { owner_ = -1; }

private:
    std::string path_;
    pid_t owner_;
};

// This test process's own folder, named for the test program, made on first
// use and removed when the process exits: for the files helpers hand out by
// name and fixtures keep for the whole process (CTest runs each test in a
// process of its own).
inline const ScratchDir& ProcessScratch() {
    static const ScratchDir dir(program_invocation_short_name);
    return dir;
}

// The process's folder of this name, made on first use: the same folder on
// every call.
inline std::string ScratchFolder(const std::string& name) {
    const std::string d = ProcessScratch() / name;
    if (mkdir(d.c_str(), 0700) != 0 && errno != EEXIST) ADD_FAILURE() << d << ": " << strerror(errno);
    return d;
}

// A new empty folder in the process's folder on every call.
inline std::string NewScratchFolder(const std::string& stem) {
    std::string t = ProcessScratch() / (stem + "-XXXXXX");
    if (!mkdtemp(t.data())) ADD_FAILURE() << t << ": " << strerror(errno);
    return t;
}

}  // namespace docsuite::testing
