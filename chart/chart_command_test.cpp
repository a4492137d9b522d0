// filterhost chart end to end: every chart type, grouping and axis kind is
// laid out, written as EMF through the writer and walked clean.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chart/testing/plot_fixture.h"
#include "emf/testing/emf_walker.h"
#include "platform/testing/run_command.h"
#include "platform/testing/scratch_dir.h"

namespace {

struct Outcome {
    int status = -1;
    std::string out;
};

Outcome filterhost(const std::vector<std::string>& args) {
    Outcome r;
    std::string cmd = charttest::pluginDir() + "/filterhost";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " 2>&1";
    const docsuite::testing::CommandRun run = docsuite::testing::RunCommand(cmd);
    r.out = run.out;
    r.status = run.status;
    return r;
}

std::string source() {
    const char* s = getenv("DOCSUITE_SOURCE");
    return s ? s : ".";
}

std::vector<uint8_t> bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A literal's bytes, zero bytes included.
template <size_t N>
std::string bytesOf(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

std::string spec(const std::string& body) {
    static int n = 0;
    std::string path = docsuite::testing::ProcessScratch() / ("chart-" + std::to_string(n++) + ".chart");
    std::ofstream(path) << body;
    return path;
}

const char* kBars = "category North\ncategory South\ncategory East\nseries 2 1 A 10 -4 22\nseries 2 1 B 14 9 17\n"
                    "axis 1 grid 1 0 title Sales\naxis 0 title Region\n";
const char* kAreas = "series 1 1 A 5 -5 8 3\nseries 1 1 B 2 6 4 7\nseries 0 1 T 3 4 5 6\n";
const char* kHorizontal = "series 2 0 A 10 20 30\nseries 2 0 B 5 15 25\n";
const char* kSecondary = "axiscount 3\nseries 2 1 A 10 20 30\nseries 0 3 B 500 700 600\naxis 3 title Units\n";

TEST(ChartCommand, EveryTypeGroupingAndAxisWalksClean) {
    std::vector<std::string> charts;
    for (const char* type : {"0", "3", "4"})
        for (const char* grouping : {"0", "1", "2"})
            for (const char* body : {kBars, kAreas, kHorizontal, kSecondary}) {
                std::string s = std::string("type ") + type + "\ngroup bar " + grouping + "\ngroup area " + grouping +
                                "\ngroup line " + grouping + "\n" + body;
                charts.push_back(s);
                charts.push_back(s + "axis 1 scale 1\n");
                charts.push_back(s + "axis 1 reversed 1\naxis 0 reversed 1\n");
            }
    for (const char* shape : {"1", "2", "4"})
        for (const char* grouping : {"0", "1"})
            charts.push_back(std::string("bars 0 100 ") + shape + " 0\ngroup bar " + grouping + "\n" + kBars);
    charts.push_back("series 4 1 X 1 2 3 4\nseries 5 1 Y 3 1 4 1\nseries 5 1 Z 2 7 1 8\n");
    charts.push_back("series 4 1 X 1 2 3\nseries 5 1 Y 3 1 4\nseries 6 1 S 1 4 2\n");
    charts.push_back("type 10\nseries 0 1 A 3 1 4\nseries 0 1 B 1 5 9\n");
    charts.push_back("type 8\nstock 1 0\nseries 9 1 L 10 12\nseries 8 1 H 20 22\nseries 10 1 O 12 20\n"
                     "series 11 1 C 18 14\nseries 12 3 V 100 200\n");
    charts.push_back("type 8\nstock 0 1\nseries 9 1 L 10 12\nseries 8 1 H 20 22\nseries 10 1 O 12 20\nseries 11 1 C 18 14\n");
    std::string emf = docsuite::testing::ProcessScratch() / "chart.emf";
    for (const std::string& c : charts) {
        Outcome r = filterhost({"chart", spec(c), emf});
        ASSERT_EQ(r.status, 0) << c << "\n" << r.out;
        EXPECT_EQ(r.out.rfind("{\"result\":1,\"failed\":0,", 0), 0u) << r.out;
        std::vector<uint8_t> b = bytes(emf);
        emfwalk::Walk w = emfwalk::walk(b);
        EXPECT_TRUE(w.ok()) << c << "\n" << w.errorText();
        EXPECT_GT(w.count(emfwalk::EMR_POLYGON) + w.count(emfwalk::EMR_POLYLINE), 0u) << c;
    }
}

TEST(ChartCommand, JsonLineLogAndErrors) {
    std::string emf = docsuite::testing::ProcessScratch() / "sample.emf";
    std::string log = docsuite::testing::ProcessScratch() / "sample.log";
    Outcome r = filterhost({"chart", "--log", log, source() + "/samples/sample.chart", emf});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\"view\":[0,0,7200,4320]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"plot\":["), std::string::npos);
    std::vector<uint8_t> l = bytes(log);
    std::string text(l.begin(), l.end());
    EXPECT_EQ(text.rfind("SetView ", 0), 0u);
    EXPECT_NE(text.find("GetNextObject mode=0 -> none"), std::string::npos);
    // Errors: one line and status 1.
    Outcome bad = filterhost({"chart", spec("type 0\nseries 2 1 - 1 x\n"), emf});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("line 2: bad series value x"), std::string::npos) << bad.out;
    Outcome missing = filterhost({"chart", "/nonexistent/spec.chart", emf});
    EXPECT_EQ(missing.status, 1);
    Outcome unwritable = filterhost({"chart", spec("series 2 1 - 1\n"), "/nonexistent/dir/out.emf"});
    EXPECT_EQ(unwritable.status, 1);
}

// A damaged or hostile description is refused with one line that names the
// file and the cause, shows the bytes it quotes as escapes (a zero byte does
// not cut the message short, an escape code does not reach the terminal),
// and leaves nothing under the EMF file's name nor beside it.
TEST(ChartCommand, DamagedDescriptionsAreRefusedNamingFileAndCause) {
    struct Case {
        std::string body;
        std::string message;
    };
    const Case cases[] = {
        {bytesOf("series 2 1 A 1 2\x1b[31m\n"), "line 1: bad series value 2\\x1B[31m"},
        {bytesOf("type 0\nfoo\0bar 1\n"), "line 2: unknown setting foo\\x00bar"},
        {bytesOf("axis 1 gr\xC3\xA9" "d 1 0\n"), "line 1: unknown axis setting gr\\xC3\\xA9" "d"},
        {"series 2 1 A 1 2\nseries 2 1 B 1 2\\3\n", "line 2: bad series value 2\\\\3"},
        {"category Q1\nseries 2\n", "line 2: series needs a kind, an axis and a name"},
    };
    const std::filesystem::path dir = docsuite::testing::ProcessScratch() / "refused";
    std::filesystem::create_directories(dir);
    const std::string emf = (dir / "out.emf").string();
    for (const Case& c : cases) {
        const std::string path = spec(c.body);
        Outcome r = filterhost({"chart", path, emf});
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_EQ(r.out, "filterhost: " + path + ": " + c.message + "\n");
        EXPECT_TRUE(std::filesystem::is_empty(dir)) << c.message;
    }
    const std::string missing = (dir / "missing.chart").string();
    Outcome r = filterhost({"chart", missing, emf});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "filterhost: " + missing + ": cannot read the chart description: No such file or directory\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

}  // namespace
