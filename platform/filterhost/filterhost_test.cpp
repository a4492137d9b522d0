// filterhost as a user runs it: exit status and the one-line message.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include "platform/testing/corpus_path.h"

namespace {

struct CmdResult {
    int status;
    std::string out;
};

CmdResult run(const std::string& args) {
    std::string cmd = std::string(FILTERHOST_EXE) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    CmdResult r{-1, {}};
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

TEST(Filterhost, HelpListsEveryCommand) {
    CmdResult r = run("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* c : {"info", "dump", "text", "convert", "--password", "--config", "--plugins", "--pictures", "--json"})
        EXPECT_NE(r.out.find(c), std::string::npos) << c;
}

struct ErrorCase {
    const char* name;
    std::string args;
    int status;
    const char* message;
};

TEST(Filterhost, ErrorsAreOneLineWithStatus) {
    std::string dir = testing::TempDir();
    std::ofstream(dir + "/notpdf.txt") << "hello, not a document\n";
    std::ofstream(dir + "/fake.pdf") << "%PDF-1.4\n";
    const ErrorCase cases[] = {
        {"missing file", "info " + dir + "/does-not-exist.pdf", 1, "cannot open file"},
        {"unknown format", "info " + dir + "/notpdf.txt", 1, "unknown format (error 7)"},
        {"missing plug-in", "--plugins " + dir + "/no-plugins info " + dir + "/fake.pdf", 1, "cannot load plug-in"},
        {"no command", "", 2, "no command given"},
        {"unknown command", "frobnicate x", 2, "unknown command"},
        {"bad page", "dump x --page 0", 2, "--page needs a positive page number"},
        {"missing config", "--config " + dir + "/none.ini info x", 1, "cannot read configuration file"},
    };
    for (const auto& c : cases) {
        CmdResult r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << ": " << r.out;
        EXPECT_EQ(r.out.find("Segmentation"), std::string::npos) << c.name;
    }
}

TEST(Filterhost, JsonErrorCarriesErrorWord) {
    std::string dir = testing::TempDir();
    std::ofstream(dir + "/notpdf2.txt") << "plain text\n";
    CmdResult r = run("info --json " + dir + "/notpdf2.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\"error\":"), std::string::npos) << r.out;
}

}  // namespace

namespace {

const std::string kCorpus = docsuite::CorpusPdfDir();

TEST(Filterhost, PasswordReachesTheReader) {
    std::string file = kCorpus + "enc-r4-aes128-userpw.pdf";
    if (!std::ifstream(file)) GTEST_SKIP() << "corpus file not present";
    CmdResult wrong = run("info --password wrong " + file);
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.out.find("password does not open it (error 8)"), std::string::npos) << wrong.out;
    CmdResult none = run("info " + file);
    EXPECT_NE(none.out.find("(error 8)"), std::string::npos) << none.out;
    CmdResult right = run("info --json --password user " + file);
    EXPECT_EQ(right.status, 0) << right.out;
    EXPECT_NE(right.out.find("\"pages\":8"), std::string::npos) << right.out;
}

TEST(Filterhost, ConvertWritesOneEmfPerPage) {
    std::string out = testing::TempDir() + "/fh-convert/nested";  // folders are made as needed
    CmdResult r = run("convert " + std::string(DOCSUITE_SOURCE_DIR) + "/samples/sample.pdf " + out);
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* name : {"/page-0001.emf", "/page-0002.emf", "/page-0003.emf"}) {
        std::ifstream f(out + name, std::ios::binary);
        ASSERT_TRUE(f) << name;
        char head[4] = {};
        f.read(head, 4);
        EXPECT_EQ(head[0], 1) << "EMR_HEADER first";
    }
    EXPECT_FALSE(std::ifstream(out + "/page-0004.emf"));
}

}  // namespace
