/*
 * Runs the built filterhost as a child process and turns its result into values that tests can
 * compare. endToEndMissing lets a test find out first whether the binaries exist. pageOneText and
 * pageOneEmf both go through runFilterhost and treat a non-zero status as failure. The EMF route
 * also uses a scratch folder, which it removes on success and on failure.
 */
#include "emf/testing/filterhost_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include "platform/testing/corpus_path.h"
#include "platform/testing/scratch_dir.h"

namespace emftest {

namespace {
bool exists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}
}  // namespace

std::string pluginDir() {
#ifdef METASCRIBE_DIR
    return METASCRIBE_DIR;
#else
    const char* b = getenv("DOCSUITE_BUILD");
    return b ? std::string(b) + "/bin" : std::string("build/bin");
#endif
}

std::string endToEndMissing() {
    for (const char* f : {"libleafwright.so", "libmetascribe.so", "filterhost"})
        if (!exists(pluginDir() + "/" + f)) return pluginDir() + "/" + f + " is not built";
    return {};
}

std::string corpusPdf(const std::string& name) { return docsuite::CorpusPdfDir() + name; }

RunResult runFilterhost(const std::vector<std::string>& args) {
    RunResult r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    std::string exe = pluginDir() + "/filterhost";
    std::vector<char*> argv;
    argv.push_back(exe.data());
    // execv takes writable char pointers, so the arguments are copied. argv only points into copy
    // and exe, which must live until the exec.
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return r;
    }
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execv(exe.c_str(), argv.data());
        // Reached only when execv fails; the caller then sees status 127.
        _exit(127);
    }
    // While the parent holds a write end, read would never report the end of the output.
    close(fds[1]);
    char buf[65536];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) r.output.append(buf, size_t(n));
    close(fds[0]);
    // Waiting comes after reading, as a child blocked on a full pipe would not exit. One ended by
    // a signal leaves r.status at -1.
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    return r;
}

// Without a form feed find gives npos, and the whole output is kept.
bool pageOneText(const std::string& pdf, std::string* text, std::string* error) {
    RunResult r = runFilterhost({"text", pdf});
    if (r.status != 0) {
        *error = "filterhost text " + pdf + " exited with " + std::to_string(r.status);
        return false;
    }
    *text = r.output.substr(0, r.output.find('\f'));
    return true;
}

bool pageOneEmf(const std::string& pdf, std::vector<uint8_t>* bytes, std::string* error) {
    static int serial = 0;
    std::string dir = docsuite::testing::ProcessScratch() / ("emf-e2e-" + std::to_string(serial++));
    RunResult r = runFilterhost({"convert", pdf, dir});
    std::ifstream in(dir + "/page-0001.emf", std::ios::binary);
    if (r.status != 0 || !in) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        *error = "filterhost convert " + pdf + " exited with " + std::to_string(r.status);
        return false;
    }
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    in.close();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return true;
}

}  // namespace emftest
