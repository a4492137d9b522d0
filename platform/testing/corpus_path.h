// Where the tests and benchmarks find the shared corpus of real files:
// $DOCSUITE_CORPUS, else the corpus beside the source tree
// ($DOCSUITE_SOURCE/../shared/corpus, or that of a parent); empty when neither is found.
#pragma once
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace docsuite {

inline std::string CorpusRoot() {
    auto isDir = [](const std::string& p) {
        struct stat st;
        return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    const char* env = std::getenv("DOCSUITE_CORPUS");
    if (env && *env) return env;
    // shared/corpus beside the source tree, or beside one of its parents
    // (a checkout one or two folders deeper than the shared data).
    const char* src = std::getenv("DOCSUITE_SOURCE");
    if (src && *src) {
        std::string up = std::string(src) + "/..";
        for (int depth = 0; depth < 3; ++depth, up += "/..") {
            if (isDir(up + "/shared/corpus")) return up + "/shared/corpus";
        }
    }
    return {};
}

// The folder of the corpus's PDF files, with a trailing slash.
inline std::string CorpusPdfDir() { return CorpusRoot() + "/pdf/"; }

}  // namespace docsuite
