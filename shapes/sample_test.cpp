// The sample stream through the command-line host: info, dump, text and a
// conversion whose EMF page the walker checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "emf/testing/emf_walker.h"
#include "emf/testing/filterhost_run.h"
#include "platform/testing/scratch_dir.h"
#include "shapes/testing/stream_writer.h"

namespace {

// Without DOCSUITE_SOURCE the path is relative to the current directory, so the tests must then
// run from the directory that holds samples/.
std::string samplePath() {
    const char* src = getenv("DOCSUITE_SOURCE");
    return std::string(src ? src : ".") + "/samples/sample.shapes";
}

// A file that cannot be opened gives an empty vector, not an error, so callers have to check for
// emptiness themselves.
std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Compares byte for byte, so a change to what mixedStream(12) writes fails here until the
// committed sample is regenerated. The values expected below depend on the same stream.
TEST(ShapesSample, IsWhatTheWriterMakes) {
    // The committed sample is the writer's mixed stream of twelve shapes.
    EXPECT_EQ(readAll(samplePath()), sptest::mixedStream(12));
}

TEST(ShapesSample, InfoNamesTheReader) {
    auto text = emftest::runFilterhost({"info", samplePath()});
    ASSERT_EQ(text.status, 0);
    // The leading newline pins "reader:" to the start of a line. 14400 units over 10 inches make
    // 1440 units to the inch.
    EXPECT_NE(text.output.find("\nreader: shapeforge\nformat: 63 (shapes)\npages: 1\npage size: 10 x 10 in\nrcPage: 0 0 14400 14400\n"),
              std::string::npos)
        << text.output;
    auto json = emftest::runFilterhost({"info", "--json", samplePath()});
    EXPECT_NE(json.output.find("\"reader\":\"shapeforge\",\"format\":63,\"pages\":1"), std::string::npos) << json.output;
    std::string bad = docsuite::testing::ProcessScratch() / "broken.shapes";
    // The parser accepts this stream: init() finds the magic token, and createShapeTree() returns
    // true at the end with no shapes and a zero frame size. Hence the error expected below is 0,
    // not the malformed code.
    auto bytes = sptest::StreamWriter().data();  // the magic token alone
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the host opens it.
    std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    auto refused = emftest::runFilterhost({"info", "--json", bad});
    EXPECT_NE(refused.output.find("\"reader\":\"shapeforge\",\"error\":0"), std::string::npos) << refused.output;
}

// Here y grows upward from the bottom of the page. The first shape's top edge is 14400, and its
// height of three quarters of 1440, or 1080, puts the bottom at 13320.
TEST(ShapesSample, DumpGivesTheReadersUnits) {
    auto r = emftest::runFilterhost({"dump", "--json", samplePath()});
    ASSERT_EQ(r.status, 0);
    // The first shape: a rectangle in the first inch square of the page's top
    // row (the anchor is three quarters of an inch high).
    EXPECT_NE(r.output.find("{\"page\":1,\"id\":10,\"kind\":\"rectangle\",\"box\":[0,13320,1440,14400]}"), std::string::npos)
        << r.output.substr(0, 2000);
    EXPECT_NE(r.output.find("\"kind\":\"matrix\",\"matrix\":[1,0,0,1,0,0],\"flip\":2}"), std::string::npos);
    EXPECT_NE(r.output.find("{\"page\":1,\"id\":41,\"kind\":\"textString\",\"text\":\"line two\",\"charset\":53}"),
              std::string::npos);
    EXPECT_NE(r.output.find("\"kind\":\"polygon\",\"points\":[["), std::string::npos);
    EXPECT_NE(r.output.find("\"kind\":\"ellipse\",\"center\":["), std::string::npos);
    const std::string last = "{\"page\":1,\"id\":1,\"kind\":\"end\"}\n";
    // The last match must start exactly one record's length before the end, so no output may
    // follow the end record.
    EXPECT_EQ(r.output.rfind(last), r.output.size() - last.size());
}

TEST(ShapesSample, TextFollowsTheFrames) {
    auto r = emftest::runFilterhost({"text", samplePath()});
    ASSERT_EQ(r.status, 0);
    std::string want;
    for (int i = 0; i < 12; ++i) want += "Shape " + std::to_string(i) + "\nline two\nline three\n";
    EXPECT_EQ(r.output, want);
}

TEST(ShapesSample, ConvertsToAnEmfPage) {
    std::string dir = docsuite::testing::ProcessScratch() / "shapes-sample-emf";
    // Pages left by an earlier run could otherwise stand in for a missing page 1 or trip the page
    // 2 check.
    std::filesystem::remove_all(dir);
    auto r = emftest::runFilterhost({"convert", samplePath(), dir});
    ASSERT_EQ(r.status, 0);
    std::vector<uint8_t> bytes = readAll(dir + "/page-0001.emf");
    ASSERT_FALSE(bytes.empty());
    emfwalk::Walk w = emfwalk::walk(bytes);
    EXPECT_TRUE(w.ok()) << w.errorText();
    EXPECT_GT(w.count(emfwalk::EMR_POLYGON) + w.count(emfwalk::EMR_RECTANGLE), 5u);
    EXPECT_GT(w.count(emfwalk::EMR_ELLIPSE), 0u);
    size_t texts = 0;
    // The negated empty() adds 0 or 1, so a record counts once however long its text is.
    for (const auto& rec : w.records) texts += !emfwalk::textOf(rec).empty();
    // Twelve shapes with three lines each give 36. The bound is a minimum, so a line split over
    // several records still passes.
    EXPECT_GE(texts, 36u);
    EXPECT_FALSE(std::filesystem::exists(dir + "/page-0002.emf"));
}

}  // namespace
