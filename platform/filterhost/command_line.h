// The command line's own pieces: each command's usage, the help and version
// texts, the end of the options, and the check that an input is a file.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace filterhost {

// The whole help (command null) or one command's usage, on out. False when
// there is no such command.
bool printHelp(FILE* out, const char* command);

// True when the command exists.
bool isCommand(const std::string& command);

// A usage error: one line on standard error that names the fault and where
// the help is; returns the usage status, 2.
int usageError(const std::string& command, const std::string& why);

// The version line.
void printVersion(FILE* out);

// An argument after "--" is a file even when it starts with "-"; "--"
// itself ends the options. True when a was taken so.
inline bool takeEndOfOptions(const std::string& a, bool* ended, std::vector<std::string>* files) {
    if (*ended) {
        files->push_back(a);
        return true;
    }
    if (a == "--") {
        *ended = true;
        return true;
    }
    return false;
}

// Whether an input may be read: a regular file, or what a regular file can
// stand behind. Else false with the reason: "is a directory", "is a FIFO",
// "is a device" (a missing file is left to the command, which says so).
bool inputIsReadable(const std::string& path, std::string* why);

}  // namespace filterhost
