// The command line as a user meets it: help for one command, the version,
// usage errors on one line, "--", inputs that are not files, and what
// filterhost says when a reader refuses a document: the reason in words,
// unsupported kinds named as such, and a reader that gives no error word still
// explained.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/testing/corpus_path.h"
#include "platform/testing/run_command.h"
#include "platform/testing/scratch_dir.h"

namespace {

using Result = docsuite::testing::CommandRun;  // standard output and standard error together

// Runs filterhost with args in folder dir (the current one when empty); a
// run that hangs is stopped after 20 s (status 124).
Result run(const std::string& args, const std::string& dir = "") {
    return docsuite::testing::RunCommand((dir.empty() ? "" : "cd '" + dir + "' && ") + "timeout 20 " + FILTERHOST_EXE +
                                         " " + args + " 2>&1 </dev/null");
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
    const std::string cut = docsuite::testing::ProcessScratch() / "cut.shapes";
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

size_t lines(const std::string& text) {
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

TEST(CommandLine, HelpForOneCommandAndTheVersion) {
    for (const char* args : {"help convert", "convert --help", "--help convert"}) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_NE(r.out.find("usage: filterhost [options] convert FILE OUTDIR"), std::string::npos) << args << ": " << r.out;
        EXPECT_EQ(r.out.find("markup html|xml"), std::string::npos) << args << " shows one command: " << r.out;
    }
    const Result markup = run("markup --help");
    EXPECT_EQ(markup.status, 0);
    EXPECT_NE(markup.out.find("markup html|xml"), std::string::npos) << markup.out;
    const Result all = run("help");
    EXPECT_EQ(all.status, 0);
    for (const char* c : {"info [--json] FILE", "convert FILE OUTDIR", "extract [--json] FILE OUTDIR", "--version"})
        EXPECT_NE(all.out.find(c), std::string::npos) << c;
    const Result version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("filterhost (docsuite) ", 0), 0u) << version.out;
    EXPECT_EQ(lines(version.out), 1u);
}

TEST(CommandLine, UsageErrorsAreOneLinePointingToTheHelp) {
    struct Case {
        const char* args;
        const char* says;
    };
    const Case cases[] = {
        {"convert onlyone.pdf", "wrong number of arguments for convert (see 'filterhost help convert')"},
        {"frobnicate x", "unknown command frobnicate (see 'filterhost help')"},
        {"help frobnicate", "unknown command frobnicate"},
        {"text --nope x.pdf", "unknown option --nope (see 'filterhost help text')"},
        {"markup html onlydoc", "(see 'filterhost help markup')"},
        {"chart --nope a b", "unknown chart option --nope (see 'filterhost help chart')"},
        {"", "no command given (see 'filterhost help')"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args << ": " << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
        EXPECT_EQ(lines(r.out), 1u) << c.args << ": " << r.out;
    }
}

// After "--" a file may start with "-".
TEST(CommandLine, DoubleDashEndsTheOptions) {
    const std::string dir = docsuite::testing::ProcessScratch() / "dashes";
    mkdir(dir.c_str(), 0755);
    std::ifstream in(std::string(DOCSUITE_SOURCE_DIR) + "/samples/sample.chart", std::ios::binary);
    std::ofstream(dir + "/-chart.txt", std::ios::binary) << in.rdbuf();
    std::ofstream(dir + "/-doc.txt") << "text hello\n";
    const Result chart = run("chart -- -chart.txt -out.emf", dir);
    EXPECT_EQ(chart.status, 0) << chart.out;
    struct stat st;
    EXPECT_EQ(stat((dir + "/-out.emf").c_str(), &st), 0) << chart.out;
    const Result markup = run("markup html -- -doc.txt -doc.htm", dir);
    EXPECT_EQ(markup.status, 0) << markup.out;
    EXPECT_EQ(stat((dir + "/-doc.htm").c_str(), &st), 0) << markup.out;
    const Result text = run("text -- -doc.txt", dir);
    EXPECT_EQ(text.status, 1) << text.out;
    EXPECT_NE(text.out.find("-doc.txt: unknown format"), std::string::npos) << "read as a file: " << text.out;
}

// A directory, a FIFO or a device is refused with a message: none is taken as
// an empty document, and a FIFO does not block the run.
TEST(CommandLine, InputsThatAreNotFilesAreRefused) {
    const std::string dir = docsuite::testing::ProcessScratch() / "not-files";
    mkdir(dir.c_str(), 0755);
    const std::string fifo = dir + "/fifo";
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    struct Input {
        std::string path;
        const char* says;
    };
    const Input inputs[] = {{dir, "is a directory, not a file"}, {fifo, "is a FIFO, not a file"},
                            {"/dev/zero", "is a device, not a file"}};
    const std::string out = dir + "/out";
    for (const Input& in : inputs) {
        for (const std::string& args :
             {"text " + in.path, "mail " + in.path, "extract " + in.path + " " + out, "markup html " + in.path + " " + out + ".htm",
              "chart " + in.path + " " + out + ".emf", "export " + in.path + " " + out}) {
            const Result r = run(args);
            EXPECT_EQ(r.status, 1) << args << ": " << r.out;
            EXPECT_NE(r.out.find(in.path + ": " + in.says), std::string::npos) << args << ": " << r.out;
        }
    }
}

// mail and extract say of a missing file what the other commands say.
TEST(CommandLine, AMissingFileIsSaidSoByEveryCommand) {
    const std::string missing = docsuite::testing::ProcessScratch() / "no-such-file.eml";
    for (const std::string& args : {"text " + missing, "mail " + missing, "extract " + missing + " " + missing + ".d"}) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_NE(r.out.find(missing + ": cannot open file: No such file or directory"), std::string::npos)
            << args << ": " << r.out;
    }
}

// extract takes the containers mail takes: bare signed PKCS #7 content too.
TEST(CommandLine, ExtractTakesWhatMailTakes) {
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    const std::string file = docsuite::CorpusRoot() + "/mime/tika-testPKCS17Sig-v3.xml.p7m";
    const std::string out = docsuite::testing::ProcessScratch() / "bare-pkcs7";
    const Result mail = run("mail " + file);
    ASSERT_EQ(mail.status, 0) << mail.out;
    const Result r = run("extract " + file + " " + out);
    EXPECT_EQ(r.status, 0) << r.out;
    struct stat st;
    ASSERT_EQ(stat((out + "/subfile-0000").c_str(), &st), 0) << r.out;
    EXPECT_NE(mail.out.find(std::to_string(st.st_size) + " bytes"), std::string::npos)
        << "the size mail lists: " << mail.out;
}

}  // namespace
