// A document its reader opens with no page: every page command fails naming
// the file and saying so, with the reader's error word when it set one, and
// prints and writes nothing. No real reader opens such a document any more,
// so a plug-in folder of the test's own holds a copy of filterhost and a
// stand-in reader under the PDF reader's file name.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testing/run_command.h"
#include "platform/testing/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A path as one word of a shell command. Appended piece by piece: GCC 12 at
// -O3 warns falsely about a literal-plus-string sum here.
std::string quoted(const fs::path& p) {
    std::string q = "'";
    q += p.string();
    q += '\'';
    return q;
}

class EmptyDocument : public testing::Test {
protected:
    // The plug-in folder: filterhost finds its plug-ins beside the executable
    // it runs from, so the executable is copied, not linked.
    static void SetUpTestSuite() {
        dir_ = docsuite::testing::NewScratchFolder("fh-empty");
        fs::copy_file(FILTERHOST_EXE, dir_ / "filterhost");
        fs::permissions(dir_ / "filterhost", fs::perms::owner_all);
        fs::copy_file(EMPTYREADER_LIB, dir_ / "libleafwright.so");
        // The EMF writer, so that a conversion that went on would write pages.
        fs::copy_file(METASCRIBE_LIB, dir_ / "libmetascribe.so");
    }
    static void TearDownTestSuite() { docsuite::testing::RemoveTree(dir_); }

    struct Run {
        int status;
        std::string out, err;
    };
    static Run filterhost(const std::string& args) {
        const fs::path errors = dir_ / "stderr.txt";
        std::string command = quoted(dir_ / "filterhost");
        command += ' ';
        command += args;
        command += " 2>";
        command += quoted(errors);
        const docsuite::testing::CommandRun r = docsuite::testing::RunCommand(command);
        return {r.status, r.out, slurp(errors)};
    }

    static inline fs::path dir_;
};

TEST_F(EmptyDocument, EveryPageCommandFailsNamingTheFile) {
    struct Document {
        const char* name;
        const char* content;
        const char* why;  // what the message says after "the document has no pages"
    } documents[] = {
        {"plain.pdf", "%PDF-1.7\n%%EOF\n", "\n"},
        {"limit.pdf", "%PDF-1.7\n% error-word 20\n%%EOF\n", ": index out of range (error 20)\n"},
    };
    struct Command {
        const char* name;
        const char* args;  // before the file
        bool converts;     // takes an output folder after the file
    } commands[] = {
        {"dump", "dump", false},           {"dump --json", "dump --json", false}, {"dump --page", "dump --page 1", false},
        {"text", "text", false},           {"convert", "convert", true},
    };
    for (const Document& d : documents) {
        const fs::path file = dir_ / d.name;
        std::ofstream(file, std::ios::binary) << d.content;
        const std::string message = "filterhost: " + file.string() + ": the document has no pages" + d.why;
        for (const Command& c : commands) {
            SCOPED_TRACE(std::string(c.name) + " " + d.name);
            // The output folder holds a page of an earlier conversion: a
            // failed conversion neither writes a page nor removes one.
            const fs::path out = dir_ / "pages";
            fs::create_directories(out);
            std::ofstream(out / "page-0001.emf", std::ios::binary) << "earlier";
            std::string args = c.args;
            args += ' ';
            args += quoted(file);
            if (c.converts) {
                args += ' ';
                args += quoted(out);
            }
            const Run r = filterhost(args);
            EXPECT_NE(r.status, 0);
            EXPECT_EQ(r.err, message);
            EXPECT_EQ(r.out, "");
            std::vector<std::string> left;
            for (const auto& e : fs::directory_iterator(out)) left.push_back(e.path().filename().string());
            EXPECT_EQ(left, std::vector<std::string>{"page-0001.emf"});
            EXPECT_EQ(slurp(out / "page-0001.emf"), "earlier");
            fs::remove_all(out);
        }
    }
}

// info reports a page count of none as a fact; it fails only when the reader
// said why it found no page.
TEST_F(EmptyDocument, InfoFailsOnlyWithTheReadersErrorWord) {
    const fs::path plain = dir_ / "info-plain.pdf", limit = dir_ / "info-limit.pdf";
    std::ofstream(plain, std::ios::binary) << "%PDF-1.7\n%%EOF\n";
    std::ofstream(limit, std::ios::binary) << "%PDF-1.7\n% error-word 4\n%%EOF\n";
    const Run counted = filterhost("info " + quoted(plain));
    EXPECT_EQ(counted.status, 0) << counted.err;
    EXPECT_NE(counted.out.find("\npages: 0\n"), std::string::npos) << counted.out;
    const Run failed = filterhost("info " + quoted(limit));
    EXPECT_NE(failed.status, 0);
    EXPECT_EQ(failed.err,
              "filterhost: " + limit.string() + ": the document has no pages: the input is malformed or cut short (error 4)\n");
}

}  // namespace
