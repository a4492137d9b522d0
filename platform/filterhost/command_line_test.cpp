// What filterhost says when a reader refuses a document: the reason in words,
// unsupported kinds named as such, and a reader that gives no error word still
// explained.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/testing/corpus_path.h"

namespace {

struct Result {
    int status;
    std::string out;  // standard output and standard error together
};

Result run(const std::string& args) {
    const std::string cmd = std::string(FILTERHOST_EXE) + " " + args + " 2>&1 </dev/null";
    Result r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

struct Refusal {
    const char* name;
    std::string file;
    const char* says;
};

void expectRefused(const Refusal& c) {
    for (const char* command : {"info", "text"}) {
        const Result r = run(std::string(command) + " " + c.file);
        EXPECT_EQ(r.status, 1) << c.name << ": " << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.name << ": " << r.out;
        EXPECT_NE(r.out.find(c.file), std::string::npos) << c.name << " names the file: " << r.out;
    }
}

// A preset-shape stream cut after its magic: the reader leaves the error word
// at 0, and the message still says what is wrong.
TEST(ReaderRefusals, AReaderThatGivesNoErrorWordIsStillExplained) {
    const std::string cut = testing::TempDir() + "/cut.shapes";
    std::ifstream in(std::string(DOCSUITE_SOURCE_DIR) + "/samples/sample.shapes", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 100u);
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, 100);
    expectRefused({"cut preset-shape stream", cut, "the preset-shape stream is malformed or holds nothing the reader can draw"});
}

TEST(ReaderRefusals, UnsupportedKindsAreNamedAsSuch) {
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    const std::string corpus = docsuite::CorpusRoot() + "/";
    const Refusal cases[] = {
        {"VSD version 6", corpus + "vsd/libvisio-Visio6PlanWithDimensions.vsd", "VSD version 6 is not read; version 11 is"},
        {"VSD version 5", corpus + "vsd/poi-diagram-clusterfuzz-testcase-minimized-POIHDGFFuzzer-4913778037489664.vsd",
         "VSD version 5 is not read; version 11 is"},
        {"notebook in the alternative packaging", corpus + "one/onenoters-Schnelle_Notizen.one",
         "the notebook is in the alternative packaging, which is not read"},
    };
    for (const Refusal& c : cases) expectRefused(c);
}

}  // namespace
