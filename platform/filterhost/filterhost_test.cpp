// filterhost as a user runs it: exit status and the one-line message.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <string>
#include "platform/testing/corpus_path.h"
#include "platform/testing/run_command.h"
#include "platform/testing/scratch_dir.h"

namespace {

using CmdResult = docsuite::testing::CommandRun;

// The redirect merges standard error into the captured output, so tests find messages and results
// in one string. The arguments go into the command line unquoted, so a path with a space in it
// would split.
CmdResult run(const std::string& args) {
    return docsuite::testing::RunCommand(std::string(FILTERHOST_EXE) + " " + args + " 2>&1");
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

// Status 1 stands for a failure with a file or plug-in, status 2 for a command line that cannot be
// used. Each case checks a part of the message, not the whole line.
TEST(Filterhost, ErrorsAreOneLineWithStatus) {
    std::string dir = docsuite::testing::ProcessScratch().path();
    std::ofstream(dir + "/notpdf.txt") << "hello, not a document\n";
    // The signature alone gets this file past format detection, so the run goes on to look for the
    // reader and fails on the plug-in folder, which is never created.
    std::ofstream(dir + "/fake.pdf") << "%PDF-1.4\n";
    // The name x needs no file behind it: the page number and the configuration file are both
    // checked before the input is looked at.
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
        // A crash would be reported by the shell in the same captured output.
        EXPECT_EQ(r.out.find("Segmentation"), std::string::npos) << c.name;
    }
}

TEST(Filterhost, JsonErrorCarriesErrorWord) {
    std::string dir = docsuite::testing::ProcessScratch().path();
    std::ofstream(dir + "/notpdf2.txt") << "plain text\n";
    CmdResult r = run("info --json " + dir + "/notpdf2.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\"error\":"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// File names are appended directly, so the folder must end in a separator.
const std::string kCorpus = docsuite::CorpusPdfDir();

TEST(Filterhost, PasswordReachesTheReader) {
    // The same file is opened with a wrong password, with none and with the right one. The first
    // two must both end in error 8, and only the last may reach the page count.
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
    // Neither folder of this path is made by the test.
    std::string out = docsuite::testing::ProcessScratch() / "fh-convert/nested";  // folders are made as needed
    CmdResult r = run("convert " + std::string(DOCSUITE_SOURCE_DIR) + "/samples/sample.pdf " + out);
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* name : {"/page-0001.emf", "/page-0002.emf", "/page-0003.emf"}) {
        std::ifstream f(out + name, std::ios::binary);
        ASSERT_TRUE(f) << name;
        // An EMF file starts with a 32-bit little-endian record type, and EMR_HEADER is 1, so the
        // first byte of each page file must be 1.
        char head[4] = {};
        f.read(head, 4);
        EXPECT_EQ(head[0], 1) << "EMR_HEADER first";
    }
    // The sample has three pages; a fourth file would mean the page loop ran too far.
    EXPECT_FALSE(std::ifstream(out + "/page-0004.emf"));
}

// Writing fails from the second page on (its file is the full device): the
// conversion stops there with one message and status 1, the first page's
// file complete.
TEST(Filterhost, ConvertStopsAtTheFirstWriteFailure) {
    if (std::system("test -w /dev/full") != 0) GTEST_SKIP() << "no /dev/full";
    std::string out = docsuite::testing::ProcessScratch() / "fh-convert-full";
    // The folder is emptied first because ln fails when the link is left from an earlier run. The
    // link gives page 2 a target that opens normally but refuses the data with "No space left on
    // device".
    ASSERT_EQ(std::system(("rm -rf '" + out + "' && mkdir -p '" + out + "' && ln -s /dev/full '" + out +
                           "/page-0002.emf'").c_str()),
              0);
    CmdResult r = run("convert " + std::string(DOCSUITE_SOURCE_DIR) + "/samples/sample.pdf " + out);
    EXPECT_EQ(r.status, 1) << r.out;
    // Exactly one newline in the merged output means one message and nothing else on either
    // stream.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    EXPECT_NE(r.out.find("page-0002.emf: No space left on device (page 2 of 3)"), std::string::npos) << r.out;
    std::ifstream first(out + "/page-0001.emf", std::ios::binary);
    ASSERT_TRUE(first);
    char head[4] = {};
    first.read(head, 4);
    EXPECT_EQ(head[0], 1) << "the first page's file is whole";
    // Page 3 would have been writable, so its absence shows that the loop ended at page 2 and did
    // not skip over it.
    EXPECT_FALSE(std::ifstream(out + "/page-0003.emf")) << "nothing after the failure";
}

}  // namespace

#include "platform/filterhost/describe.h"
#include "platform/filterhost/session.h"

namespace {

struct DetectCase {
    const char* name;
    std::string bytes;
    const char* reader;  // null: unknown
};

TEST(FilterhostReaders, PickedByTheFirstBytes) {
    std::string shapes(32, '\0');
    shapes[0] = 32;
    // Only 8 bytes remain after offset 24, so replace removes 8 and inserts 12, and the string
    // grows from 32 to 36 bytes. The copy cut to 30 bytes therefore ends in the middle of the
    // magic text.
    shapes.replace(24, 12, "GFIFshape v1");
    std::string shapesBadLength = shapes;
    shapesBadLength[0] = 33;
    std::string shapesShort = shapes.substr(0, 30);
    // With 1000 bytes of junk the PDF signature still lies inside the first 1024 bytes; with 1030
    // it starts after them. The near misses, such as a changed length byte or a letter in the
    // version digits, must give no reader at all.
    const DetectCase cases[] = {
        {"pdf at the start", "%PDF-1.7\n", "leafwright"},
        {"pdf after junk", std::string(1000, 'x') + "%PDF-1.4", "leafwright"},
        {"pdf beyond the first KiB", std::string(1030, 'x') + "%PDF-1.4", nullptr},
        {"shape stream", shapes, "shapeforge"},
        {"shape magic with another length", shapesBadLength, nullptr},
        {"cut shape magic", shapesShort, nullptr},
        {"dwg tag", std::string("AC1015") + std::string(20, '\0'), "draftmoor"},
        {"dwg tag with dots", "AC2.10xxxx", "draftmoor"},
        {"dwg tag with a letter", "AC10X5", nullptr},
        {"empty", "", nullptr},
    };
    for (const DetectCase& c : cases) {
        std::string path = docsuite::testing::ProcessScratch() / "detect.bin";
        // The temporary stream truncates the shared file, and closes it at the end of the
        // statement, so the bytes are on disk before detection reads them.
        std::ofstream(path, std::ios::binary) << c.bytes;
        std::string err;
        uint32_t word = 0;
        const filterhost::ReaderKind* k = filterhost::detectReader(path, &err, &word);
        if (!c.reader) {
            EXPECT_EQ(k, nullptr) << c.name;
            // No match must also set the error word to 7, the number the command prints for an
            // unknown format.
            EXPECT_EQ(word, 7u) << c.name;
        } else {
            ASSERT_NE(k, nullptr) << c.name;
            EXPECT_STREQ(k->library, c.reader) << c.name;
        }
    }
    size_t n = 0;
    const filterhost::ReaderKind* table = filterhost::readerTable(&n);
    // Covers the whole table, including rows that none of the cases above select.
    for (size_t i = 0; i < n; ++i) EXPECT_NE(table[i].matches, nullptr) << table[i].library;
}

TEST(Filterhost, InfoNamesTheReader) {
    std::string sample = std::string(DOCSUITE_SOURCE_DIR) + "/samples/sample.pdf";
    CmdResult text = run("info " + sample);
    // The newlines on both sides make this match a complete line, not a part of a longer one.
    EXPECT_NE(text.out.find("\nreader: leafwright\n"), std::string::npos) << text.out;
    CmdResult json = run("info --json " + sample);
    EXPECT_NE(json.out.find("\"reader\":\"leafwright\""), std::string::npos) << json.out;
    std::string dir = docsuite::testing::ProcessScratch().path();
    std::ofstream(dir + "/unknown.bin") << "neither\n";
    CmdResult unknown = run("info --json " + dir + "/unknown.bin");
    // The closing brace in the expected text pins the message as the last field of the object.
    EXPECT_NE(unknown.out.find("\"reader\":null,\"error\":7,\"message\":\"unknown format\"}"), std::string::npos)
        << unknown.out;
}

TEST(Filterhost, DwgInfoSummaryAndText) {
    std::string file = docsuite::CorpusRoot() + "/dwg/libredwg-2000-Text.dwg";
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    if (docsuite::CorpusRoot().empty()) GTEST_SKIP() << "no corpus";
    CmdResult info = run("info " + file);
    EXPECT_NE(info.out.find("\nreader: draftmoor\n"), std::string::npos) << info.out;
    CmdResult json = run("info --json " + file);
    // The opening bracket in the expected text pins the code page as the first summary entry.
    EXPECT_NE(json.out.find("\"summary\":[{\"slot\":0,\"name\":\"DWGCODEPAGE\",\"type\":2,\"value\":30}"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("{\"slot\":11,\"name\":\"TDCREATE\",\"type\":3,\"value\":"), std::string::npos)
        << json.out;
    CmdResult text = run("text " + file);
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("This a multiline text to check if libredwg"), std::string::npos) << text.out;
    // An older drawing is still recognised as a drawing, so the output names the reader beside
    // error 7. That differs from an unknown file, where the reader is null.
    CmdResult old = run("info --json " + docsuite::CorpusRoot() + "/dwg/libredwg-r11-entities-2d.dwg");
    EXPECT_NE(old.out.find("\"reader\":\"draftmoor\",\"error\":7"), std::string::npos) << old.out;
}

TEST(Filterhost, DumpJsonGivesOneObjectPerLine) {
    CmdResult r = run("dump --json " + std::string(DOCSUITE_SOURCE_DIR) + "/samples/sample.pdf");
    ASSERT_EQ(r.status, 0) << r.out;
    // Indexed by page number, so slot 0 stays unused. The range assertions in the loop come before
    // the increment and keep the index within 1 to 3.
    int pages[4] = {};
    size_t lines = 0, start = 0;
    bool sawPoints = false;
    while (start < r.out.size()) {
        size_t end = r.out.find('\n', start);
        // Without a final newline, end is npos and the count is huge; substr then stops at the end
        // of the text and the next line ends the loop.
        std::string line = r.out.substr(start, end - start);
        start = end == std::string::npos ? r.out.size() : end + 1;
        ++lines;
        ASSERT_EQ(line.front(), '{') << line;
        ASSERT_EQ(line.back(), '}') << line;
        int page = 0;
        ASSERT_EQ(sscanf(line.c_str(), "{\"page\":%d,\"id\":", &page), 1) << line;
        ASSERT_GE(page, 1);
        ASSERT_LE(page, 3);
        ++pages[page];
        if (line.find("\"kind\":\"polyline\",\"points\":[[") != std::string::npos) sawPoints = true;
    }
    EXPECT_GT(lines, 10u);
    EXPECT_GT(pages[1], 0);
    // Objects counted for page 3 show that the page number goes up during the dump and does not
    // stay at 1.
    EXPECT_GT(pages[3], 0) << "the page rises after each next-page object";
    EXPECT_TRUE(sawPoints);
}

// Objects are filled by hand, so no reader plug-in is needed. Comparing whole strings fixes the
// order of the fields as well as their values; each object is zeroed before reuse so nothing
// carries over.
TEST(FilterhostDescribe, JsonFieldsByKind) {
    _GFTPobject o{};
    o.objectID = circleObjID;
    o.u.circle = {{5, -6}, 7};
    EXPECT_EQ(filterhost::describeObjectJson(&o, 2, false),
              "{\"page\":2,\"id\":12,\"kind\":\"circle\",\"center\":[5,-6],\"radius\":7}");
    o = {};
    o.objectID = matrixAttObjID;
    o.u.matrix.m[0][0] = o.u.matrix.m[1][1] = 1;
    // The JSON lists three rows of two numbers, so this value comes out fifth of the six.
    o.u.matrix.m[2][0] = 10;
    o.u.matrix.nMirror = 2;
    EXPECT_EQ(filterhost::describeObjectJson(&o, 1, false),
              "{\"page\":1,\"id\":33,\"kind\":\"matrix\",\"matrix\":[1,0,0,1,10,0],\"flip\":2}");
    o = {};
    o.objectID = textStringObjID;
    uint8_t text[] = "a\"b\n";
    o.u.textString.pText = text;
    o.u.textString.llBytes = 4;
    o.u.textString.nCharSet = 53;
    EXPECT_EQ(filterhost::describeObjectJson(&o, 1, false),
              "{\"page\":1,\"id\":41,\"kind\":\"textString\",\"text\":\"a\\\"b\\u000a\",\"charset\":53}");
}

}  // namespace
