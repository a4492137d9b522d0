// Where the tests and benchmarks find the shared corpus of real files:
// $DOCSUITE_CORPUS, else the corpus beside the source tree
// ($DOCSUITE_SOURCE/../shared/corpus, or that of a parent); empty when neither is found.
#pragma once
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace docsuite {

inline bool CorpusIsDir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folders shared/corpus beside the source tree and beside its two parents
// (a checkout one or two folders deeper than the shared data).
inline std::string CorpusCandidate(int depth) {
    const char* src = std::getenv("DOCSUITE_SOURCE");
    if (src == nullptr || *src == 0) return {};
    std::string up = std::string(src) + "/..";
    for (int i = 0; i < depth; ++i) up += "/..";
    return up + "/shared/corpus";
}
constexpr int kCorpusDepths = 3;

inline std::string CorpusRoot() {
    const char* env = std::getenv("DOCSUITE_CORPUS");
    if (env && *env) return CorpusIsDir(env) ? env : std::string();
    for (int depth = 0; depth < kCorpusDepths; ++depth) {
        std::string c = CorpusCandidate(depth);
        if (!c.empty() && CorpusIsDir(c)) return c;
    }
    return {};
}

// Why CorpusRoot() is empty: where the corpus was looked for.
inline std::string CorpusMissingReason() {
    const char* env = std::getenv("DOCSUITE_CORPUS");
    if (env && *env) return "shared corpus not found: $DOCSUITE_CORPUS is " + std::string(env) + ", not a folder";
    std::string where;
    for (int depth = 0; depth < kCorpusDepths; ++depth) {
        std::string c = CorpusCandidate(depth);
        if (!c.empty()) where += (where.empty() ? "" : ", ") + c;
    }
    if (where.empty()) where = "nowhere ($DOCSUITE_SOURCE is unset)";
    return "shared corpus not found: $DOCSUITE_CORPUS is unset and there is no " + where +
           "; set DOCSUITE_CORPUS to the corpus folder to run this test";
}

// A missing corpus fails the corpus tests instead of skipping them: under CI
// (CI=true) and with DOCSUITE_REQUIRE_CORPUS=1.
inline bool CorpusRequired() {
    const char* ci = std::getenv("CI");
    const char* req = std::getenv("DOCSUITE_REQUIRE_CORPUS");
    return (ci && std::string(ci) == "true") || (req && std::string(req) == "1");
}

// The folder of the corpus's PDF files, with a trailing slash.
inline std::string CorpusPdfDir() { return CorpusRoot() + "/pdf/"; }

}  // namespace docsuite

// In a GoogleTest test body: skips the test, naming where the corpus was
// looked for, when there is no corpus (fails it when the corpus is required).
#define DOCSUITE_SKIP_WITHOUT_CORPUS()                                              \
    do {                                                                            \
        if (::docsuite::CorpusRoot().empty()) {                                     \
            if (::docsuite::CorpusRequired()) GTEST_FAIL() << ::docsuite::CorpusMissingReason(); \
            GTEST_SKIP() << ::docsuite::CorpusMissingReason();                      \
        }                                                                           \
    } while (0)
