// The container route through filterhost export: the TNEF and MIME messages
// of the corpus, their main body converted and nothing extracted left behind;
// XML output framed and well-formed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "export/testing/driver_fixture.h"
#include "platform/testing/corpus_path.h"

namespace outfitter::testing {
namespace {

std::string run(const std::string& args, int* status) {
    std::string cmd = binDir() + "/filterhost export " + args + " 2>/dev/null";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    *status = pclose(p);
    return out;
}

TEST(ExportContainers, CorpusMessagesLeaveOnlyTheirOutput) {
    const std::string root = docsuite::CorpusRoot();
    if (root.empty()) GTEST_SKIP() << "no corpus";
    int converted = 0, files = 0;
    for (const char* sub : {"tnef", "mime"}) {
        for (const std::string& name : listDir(root + "/" + sub)) {
            if (name.size() > 5 && (name.ends_with(".json") || name.ends_with(".md"))) continue;
            ++files;
            std::string dir = tempDir("mail");
            int status = 0;
            std::string json = run("--no-pid '" + root + "/" + sub + "/" + name + "' '" + dir + "'", &status);
            bool ok = json.find("\"result\":1") != std::string::npos;
            converted += ok;
            std::string stem = name.substr(0, name.find_last_of('.'));
            std::vector<std::string> left = listDir(dir);
            // The main body converted into the output; nothing extracted stays.
            if (ok) {
                EXPECT_EQ(left, std::vector<std::string>{stem + ".htm"}) << name;
            } else {
                EXPECT_TRUE(left.empty()) << name;
                EXPECT_TRUE(json.find("\"error\":4") != std::string::npos ||
                            json.find("\"error\":7") != std::string::npos) << name << ": " << json;
            }
        }
    }
    EXPECT_GT(files, 20);
    EXPECT_GE(converted * 10, files * 8) << converted << " of " << files;
}

TEST(ExportContainers, WithoutTheExtractionInterface) {
    const std::string root = docsuite::CorpusRoot();
    if (root.empty()) GTEST_SKIP() << "no corpus";
    setenv("SIFT_FAIL", "1", 1);
    std::string dir = tempDir("nosift");
    int status = 0;
    std::string json = run("'" + root + "/tnef/tnef-body.tnef' '" + dir + "'", &status);
    unsetenv("SIFT_FAIL");
    EXPECT_NE(json.find("\"error\":4"), std::string::npos) << json;
    EXPECT_TRUE(listDir(dir).empty());
}

TEST(ExportXml, FramedOutputIsWellFormed) {
    const char* src = getenv("DOCSUITE_SOURCE");
    std::string sample = std::string(src ? src : ".") + "/samples/sample.doc";
    for (const char* extra : {"", "--db"}) {
        std::string dir = tempDir("xml");
        int status = 0;
        std::string json = run(std::string("--xml --frame --no-pid ") + extra + " '" + sample + "' '" + dir + "'", &status);
        ASSERT_NE(json.find("\"result\":1"), std::string::npos) << json;
        std::string xml = readText(dir + "/sample.xml");
        EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << xml.substr(0, 80);
        EXPECT_NE(xml.find("</WP></PelvanXMLExport>"), std::string::npos);
        if (*extra) continue;  // the database markers are not XML
        std::string lint = "xmllint --noout '" + dir + "/sample.xml'";
        EXPECT_EQ(system(lint.c_str()), 0) << xml;
    }
}

}  // namespace
}  // namespace outfitter::testing
