// Runs filterhost and the checks of real consumers (html5lib, tidy,
// tinycss2 through check_markup.py) on the files a test writes.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/scratch_dir.h"

namespace webloomtest {

// A folder of this test process's own, removed when the process ends.
inline std::string scratch(const std::string& name) { return docsuite::testing::ScratchFolder(name); }

inline std::string sourceDir() {
    const char* s = getenv("DOCSUITE_SOURCE");
    return s ? s : ".";
}

inline std::string shellQuoted(const std::string& s) {
    std::string r = "'";
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

struct CmdResult {
    int status = -1;
    std::string out;
};

// A command line; stdout and stderr together.
inline CmdResult runCommand(const std::string& cmd) {
    CmdResult r;
    FILE* f = popen((cmd + " 2>&1").c_str(), "r");
    if (!f) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) r.out.append(buf, n);
    int st = pclose(f);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

inline CmdResult runFilterhost(const std::string& args) { return runCommand(shellQuoted(FILTERHOST_EXE) + " " + args); }

// check_markup.py with its arguments (files, or a mode and a file).
inline CmdResult checkMarkup(const std::string& args) {
    return runCommand(shellQuoted(MARKUP_PYTHON) + " " + shellQuoted(sourceDir() + "/html/testing/check_markup.py") + " " + args);
}

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline size_t countOf(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    for (size_t at = hay.find(needle); !needle.empty() && at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

}  // namespace webloomtest
