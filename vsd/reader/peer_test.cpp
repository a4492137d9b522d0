// Comparisons with Debian's libvisio tools and libgsf, where they are
// installed (scripts/setup.sh installs them): the stand-in's VisioDocument
// bytes equal `gsf cat`'s, and `filterhost text` gives vsd2text's lines, the
// values of text fields left out (they come as a placeholder character).
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "emf/testing/filterhost_run.h"
#include "platform/cellarfile/compound_file.h"
#include "platform/testing/corpus_path.h"

namespace {

using nlohmann::json;

// The output of a command run without a shell (the arguments as given).
bool RunTool(const std::vector<std::string>& args, std::string* out) {
    int pipefd[2];
    if (pipe(pipefd) != 0) return false;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipefd[1], 1);
        close(pipefd[0]);
        close(pipefd[1]);
        FILE* devnull = fopen("/dev/null", "w");
        if (devnull) dup2(fileno(devnull), 2);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipefd[1]);
    out->clear();
    char buf[65536];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out->append(buf, size_t(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Installed(const char* tool) {
    std::string out;
    return RunTool({"sh", "-c", std::string("command -v ") + tool}, &out) && !out.empty();
}

struct CorpusFile {
    std::string path;
    json facts;
};

std::vector<CorpusFile> Version11() {
    std::vector<CorpusFile> out;
    const std::string dir = docsuite::CorpusRoot() + "/vsd/";
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() < 5 || n.substr(n.size() - 4) != ".vsd") continue;
        std::ifstream f(dir + n + ".json");
        json facts = json::parse(f, nullptr, false);
        if (facts.value("visio_version_byte_0x1a", 0) == 11) out.push_back({dir + n, facts});
    }
    closedir(d);
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    for (char c : text) {
        if (c == '\n' || c == '\f') {
            if (!line.empty()) out.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty()) out.push_back(line);
    return out;
}

TEST(VsdPeers, DocumentStreamEqualsGsfCat) {
    if (!Installed("gsf")) GTEST_SKIP() << "gsf (libgsf-bin) is not installed";
    auto files = Version11();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    for (const auto& f : files) {
        SCOPED_TRACE(f.path);
        std::string theirs;
        ASSERT_TRUE(RunTool({"gsf", "cat", f.path, "VisioDocument"}, &theirs));
        std::ifstream in(f.path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        cellarfile::CompoundFile cf;
        ASSERT_EQ(cf.parse(std::move(bytes)), cellarfile::CompoundStatus::Ok);
        std::vector<uint8_t> ours;
        const int64_t e = cf.findRootStream("VisioDocument");
        ASSERT_GE(e, 0);
        ASSERT_TRUE(cf.readStream(uint32_t(e), &ours));
        EXPECT_TRUE(std::string(ours.begin(), ours.end()) == theirs);
    }
}

// Lines of vsd2text that filterhost text gives too; a line of ours holding
// the field placeholder (U+FFFC) matches whatever vsd2text puts there.
TEST(VsdPeers, TextAgreesWithVsd2text) {
    if (!Installed("vsd2text")) GTEST_SKIP() << "vsd2text (libvisio-tools) is not installed";
    const std::string missing = emftest::endToEndMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    auto files = Version11();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    const std::string field = "\xEF\xBF\xBC";
    for (const auto& f : files) {
        SCOPED_TRACE(f.path);
        std::string theirs;
        ASSERT_TRUE(RunTool({"vsd2text", f.path}, &theirs));
        emftest::RunResult r = emftest::runFilterhost({"text", f.path});
        ASSERT_EQ(r.status, 0);
        std::vector<std::string> ours = Lines(r.output);
        size_t matched = 0;
        std::vector<std::string> unmatched;
        for (const std::string& t : Lines(theirs)) {
            auto it = std::find_if(ours.begin(), ours.end(), [&](const std::string& o) {
                if (o == t) return true;
                const size_t at = o.find(field);
                return at != std::string::npos && t.compare(0, at, o, 0, at) == 0;
            });
            if (it != ours.end()) {
                ++matched;
                ours.erase(it);
            } else {
                unmatched.push_back(t);
            }
        }
        const size_t total = matched + unmatched.size();
        for (const auto& u : unmatched) std::printf("  vsd2text only: %s\n", u.c_str());
        for (const auto& o : ours) std::printf("  filterhost only: %s\n", o.c_str());
        // Field values and the master texts libvisio draws differently aside,
        // the lines agree.
        EXPECT_GE(matched * 10, total * 9) << matched << " of " << total << " lines";
    }
}

}  // namespace
