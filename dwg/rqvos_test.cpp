// The OS layer as the plug-in exports it, reached through dlsym: one table of
// its edge cases.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "common/rqvos/rqvos.h"
#include "platform/host/host.h"
#include "platform/testing/scratch_dir.h"

namespace {

// The OS layer is one source that two deliverables export: the DWG reader
// and the export driver. The table runs against each in turn.
void*& Plugin() {
    static void* h = nullptr;
    return h;
}

template <class F>
F* Sym(const char* name) {
    return reinterpret_cast<F*>(dlsym(Plugin(), name));
}
#define RQ(name) Sym<decltype(name)>(#name)

struct EdgeCase {
    const char* what;
    std::function<void()> check;
};

class OsLayer : public ::testing::TestWithParam<const char*> {};

TEST_P(OsLayer, EdgeCasesThroughTheExportedSymbols) {
    Plugin() = dlopen((gfhost::executableDir() + "/" + GetParam()).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(Plugin(), nullptr) << dlerror();
    const docsuite::testing::ScratchDir scratch("rqvos-test");
    const std::string& dir = scratch.path();
    const EdgeCase cases[] = {
        {"malloc limits", [] {
             EXPECT_EQ(RQ(rqvos_malloc)(0), nullptr);
             EXPECT_EQ(RQ(rqvos_malloc)(0x80000000u), nullptr);
             void* p = RQ(rqvos_malloc)(16);
             EXPECT_NE(p, nullptr);
             RQ(rqvos_free)(p);
             RQ(rqvos_free)(nullptr);
         }},
        {"calloc product", [] {
             EXPECT_EQ(RQ(rqvos_calloc)(0x10000, 0x10000), nullptr);
             EXPECT_EQ(RQ(rqvos_calloc)(0, 4), nullptr);
             auto* p = static_cast<uint8_t*>(RQ(rqvos_calloc)(4, 4));
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p[15], 0);
             RQ(rqvos_free)(p);
         }},
        {"realloc keeps, Saferealloc frees", [] {
             auto* p = static_cast<char*>(RQ(rqvos_malloc)(8));
             strcpy(p, "keep");
             EXPECT_EQ(RQ(rqvos_realloc)(p, 0x80000000u), nullptr);
             EXPECT_STREQ(p, "keep");
             EXPECT_EQ(RQ(rqvos_Saferealloc)(p, 0x80000000u), nullptr);  // p is gone
             void* q = RQ(rqvos_realloc)(nullptr, 0);
             RQ(rqvos_free)(q);
             void* r = RQ(rqvos_malloc)(4);
             EXPECT_EQ(RQ(rqvos_Saferealloc)(r, 0), nullptr);
         }},
        {"fopen modes and high descriptors", [&] {
             std::string f = dir + "/modes";
             int32_t fd = RQ(rqvos_fopen)(f.c_str(), "w");
             ASSERT_GE(fd, 256);
             EXPECT_EQ(RQ(rqvos_fwrite)(fd, "0123456789", 1, 10), 10);
             RQ(rqvos_fclose)(fd);
             fd = RQ(rqvos_fopen)(f.c_str(), "r+");
             ASSERT_GE(fd, 0);
             EXPECT_EQ(RQ(rqvos_filesize)(fd), 10);
             char buf[12];
             EXPECT_EQ(RQ(rqvos_fread)(fd, buf, 4, 3), 2);  // 10 bytes: two whole items
             EXPECT_EQ(RQ(rqvos_ftell)(fd), 10);
             EXPECT_EQ(RQ(rqvos_fseek)(fd, 2, SEEK_SET), 0);
             EXPECT_EQ(RQ(rqvos_fseek)(fd, -20, SEEK_SET), -1);
             EXPECT_EQ(RQ(rqvos_fread)(fd, buf, 0, 3), 0);
             RQ(rqvos_fclose)(fd);
             EXPECT_EQ(RQ(rqvos_fopen)((dir + "/absent").c_str(), "r+"), -1);
             EXPECT_EQ(RQ(rqvos_unlink)(f.c_str()), 0);
         }},
        {"mkdir creates the missing parts, -1 when all exist", [&] {
             std::string a = dir + "/a";
             ASSERT_EQ(mkdir(a.c_str(), 0777), 0);
             std::string saved(1024, 0);
             ASSERT_NE(getcwd(&saved[0], saved.size()), nullptr);
             ASSERT_EQ(chdir(dir.c_str()), 0);
             EXPECT_EQ(RQ(rqvos_mkdir)("a/b/c", 0777), 0);
             struct stat st;
             EXPECT_EQ(stat("a/b/c", &st), 0);
             EXPECT_EQ(RQ(rqvos_mkdir)("a/b/c", 0777), -1);
             EXPECT_EQ(chdir(saved.c_str()), 0);
             EXPECT_EQ(RQ(rqvos_mkdir)("", 0777), -1);
             EXPECT_EQ(RQ(rqvos_mkdir)(nullptr, 0777), -1);
             EXPECT_EQ(RQ(rqvos_mkdir)("//hostonly", 0777), -1);
         }},
        {"mkdir refuses a path it would cut", [&] {
             std::string longPath = dir + "/" + std::string(1100, 'd');
             errno = 0;
             EXPECT_EQ(RQ(rqvos_mkdir)(longPath.c_str(), 0777), -1);
             EXPECT_EQ(errno, ENAMETOOLONG);
             struct stat st;
             EXPECT_NE(stat(longPath.substr(0, 1024).c_str(), &st), 0);
         }},
        {"tempnam makes the file", [] {
             char* name = RQ(rqvos_tempnam)(nullptr, nullptr);
             ASSERT_NE(name, nullptr);
             EXPECT_EQ(strncmp(name, "/tmp/", 5), 0);
             EXPECT_EQ(strlen(name), 11u);
             EXPECT_EQ(access(name, F_OK), 0);
             unlink(name);
             RQ(rqvos_free)(name);
         }},
        {"a second process gets EBUSY", [&] {
             std::string f = dir + "/lock";
             rqvos_flock lock;
             ASSERT_EQ(RQ(rqvos_flock_init)(&lock, O_RDWR | O_CREAT, f.c_str()), 0);
             ASSERT_EQ(write(lock.fd, "data", 4), 4);
             ASSERT_EQ(RQ(rqvos_flock_trywrlock)(&lock, SEEK_SET, 0, 0), 0);
             pid_t child = fork();
             if (child == 0) {
                 rqvos_flock other;
                 int ok = RQ(rqvos_flock_init)(&other, O_RDWR, f.c_str()) == 0 &&
                          RQ(rqvos_flock_trywrlock)(&other, SEEK_SET, 0, 4) == -1 && errno == EBUSY;
                 _exit(ok ? 0 : 1);
             }
             int status = 0;
             waitpid(child, &status, 0);
             EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
             EXPECT_EQ(RQ(rqvos_flock_unlock)(&lock, SEEK_SET, 0, 0), 0);
             EXPECT_EQ(RQ(rqvos_flock_free)(&lock), 0);
             EXPECT_EQ(lock.fd, -1);
             rqvos_flock none;
             EXPECT_EQ(RQ(rqvos_flock_init)(&none, O_RDONLY, nullptr), 0);
             EXPECT_EQ(RQ(rqvos_flock_free)(&none), 0);
         }},
        {"pass-through members resolve", [] {
             const char* names[] = {"rqvos_dlopen", "rqvos_dlsym", "rqvos_dlclose", "rqvos_dlerror", "rqvos_valloc",
                                    "rqvos_open", "rqvos_read", "rqvos_write", "rqvos_lseek", "rqvos_close",
                                    "rqvos_fstat", "rqvos_stat", "rqvos_ftruncate", "rqvos_fsync", "rqvos_statfs",
                                    "rqvos_access", "rqvos_utimes", "rqvos_rename", "rqvos_chdir", "rqvos_getcwd",
                                    "rqvos_rmdir", "rqvos_umask", "rqvos_chmod", "rqvos_opendir", "rqvos_readdir",
                                    "rqvos_closedir", "rqvos_readdir_r", "rqvos_system", "rqvos_exit",
                                    "rqvos_usleep", "rqvos_dummy"};
             for (const char* n : names) EXPECT_NE(dlsym(Plugin(), n), nullptr) << n;
             RQ(rqvos_dummy)();
         }},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.check();
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, OsLayer, ::testing::Values("libdraftmoor.so", "liboutfitter.so"));

}  // namespace
