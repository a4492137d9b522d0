// Helpers shared by the copy utility's tests: temporary directories, small
// files and running the built program.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/scratch_dir.h"

namespace ferrytest {

// A folder of the test's own, removed with what it holds (whatever the
// permissions of its folders) when the object goes.
class TempDir : public docsuite::testing::ScratchDir {
public:
    TempDir() : ScratchDir("ferrymate") {}
};

inline void write_file(const std::string& path, const std::string& content)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// The names in a directory, sorted.
inline std::vector<std::string> names_in(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline void set_mtime(const std::string& path, time_t secs)
{
    struct timespec times[2] = {{secs, 0}, {secs, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

inline time_t mtime_of(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mtime;
}

struct RunResult {
    int status = -1;   // exit status; -1 when the program did not exit
    int signal = 0;    // the signal that ended it
    bool timedOut = false;
    std::string out;
    std::string err;
};

struct RunOptions {
    // Extra environment variables; "RUR9" is set unless env holds it with
    // the value "<unset>".
    std::map<std::string, std::string> env;
    std::string input;  // standard input
    bool asUser = false;  // run with the user and group ids below
    uid_t uid = 0;
    gid_t gid = 0;
};

// Starts the program with args in directory cwd; its standard streams are
// files in cwd that finish_program reads.
inline pid_t start_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                           RunOptions options = {})
{
    std::string outPath = cwd + "/.stdout", errPath = cwd + "/.stderr", inPath = cwd + "/.stdin";
    write_file(inPath, options.input);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0)
            _exit(127);
        int in = open(inPath.c_str(), O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (options.asUser && (setgroups(0, nullptr) != 0 || setgid(options.gid) != 0 || setuid(options.uid) != 0))
            _exit(126);
        if (options.env.count("RUR9") == 0)
            options.env["RUR9"] = "1";
        for (const auto& [k, v] : options.env) {
            if (v == "<unset>")
                unsetenv(k.c_str());
            else
                setenv(k.c_str(), v.c_str(), 1);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// Waits for a program that start_program started in cwd, ending it when it
// has not ended after timeoutSeconds, and collects its output.
inline RunResult finish_program(pid_t pid, const std::string& cwd, int timeoutSeconds = 20)
{
    RunResult r;
    int wstatus = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            r.timedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            break;
        }
        usleep(2000);
    }
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    std::string outPath = cwd + "/.stdout", errPath = cwd + "/.stderr", inPath = cwd + "/.stdin";
    r.out = read_file(outPath);
    r.err = read_file(errPath);
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    unlink(inPath.c_str());
    return r;
}

// Gives the tree to an unprivileged user and the options that run the
// program as that user. False when there is none to be had.
inline bool as_unprivileged_user(const std::string& tree, RunOptions* options)
{
    if (geteuid() != 0)
        return true;  // already one
    const struct passwd* pw = getpwnam("nobody");
    if (pw == nullptr)
        return false;
    options->asUser = true;
    options->uid = pw->pw_uid;
    options->gid = pw->pw_gid;
    lchown(tree.c_str(), pw->pw_uid, pw->pw_gid);
    for (const auto& e : std::filesystem::recursive_directory_iterator(tree))
        lchown(e.path().c_str(), pw->pw_uid, pw->pw_gid);
    return true;
}

inline RunResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                             RunOptions options = {})
{
    return finish_program(start_program(program, args, cwd, std::move(options)), cwd);
}

}  // namespace ferrytest
