// Runs a shell command as a user's shell would and keeps what it printed on
// standard output (with 2>&1 in the command, standard error too) and its
// exit status (-1 when it did not exit, or could not be started).
#pragma once
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace docsuite::testing {

struct CommandRun {
    int status = -1;
    std::string out;
};

inline CommandRun RunCommand(const std::string& command) {
    CommandRun r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace docsuite::testing
