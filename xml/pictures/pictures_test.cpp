// Pictures through the XML converter: files converted by the objbridge
// stand-in into the output folder, one per picture (no de-duplication),
// identified by `file`; vector pictures through the raster helper.
#include <dirent.h>

#include <gtest/gtest.h>

#include <set>

#include "platform/objbridge/picture_codecs.h"
#include "platform/testing/scratch_dir.h"
#include "xml/testing/xml_run.h"

namespace {

using namespace tagloomtest;

bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The source pictures go into the folder itself and the converted ones into out, so listing out
// shows nothing but what the converter left there.
std::string freshDir(const std::string& name) {
    const std::string d = docsuite::testing::NewScratchFolder(name);
    EXPECT_EQ(mkdir((d + "/out").c_str(), 0700), 0) << d;
    return d;
}

// Skipping names with a leading dot also skips the folder's own two entries. A folder that cannot
// be opened gives an empty set.
std::set<std::string> filesIn(const std::string& dir) {
    std::set<std::string> r;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') r.insert(e->d_name);
        closedir(d);
    }
    return r;
}

void writePicture(const std::string& path, bool png) {
    objbridge::RgbPicture p;
    // The pixel size differs from the sizes in the picture lines, so the heights and widths
    // checked later must come from the document and not from the file.
    p.width = 6;
    p.height = 4;
    p.rgb.assign(6 * 4 * 3, 128);
    std::vector<uint8_t> out;
    ASSERT_TRUE(png ? objbridge::encodePng(p, &out) : objbridge::encodeJpeg(p, 90, &out));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
}

std::vector<std::string> sources(const std::string& xml) {
    std::vector<std::string> r;
    // The searched text is 10 characters long, so the name starts at at + 10 and ends before the
    // next quote. A name of five characters found at 0 has its closing quote at 15, and 15 - 0 -
    // 10 gives 5.
    for (size_t at = xml.find("<img src=\""); at != std::string::npos; at = xml.find("<img src=\"", at + 1))
        r.push_back(xml.substr(at + 10, xml.find('"', at + 10) - at - 10));
    return r;
}

TEST(XmlPictures, EachPictureHasAFileOfItsOwn) {
    const std::string d = freshDir("files");
    writePicture(d + "/a.jpg", false);
    writePicture(d + "/b.png", true);
    // Four pictures are asked for and three expected: the missing file is dropped and the run
    // still succeeds. The third follows the link line and so lies inside the link.
    const std::string doc = "picture 1500 750 " + d + "/a.jpg\npicture 1500 750 " + d + "/a.jpg\n" + "link http://x.org/\n" +
                            "picture 300 300 " + d + "/b.png\n" + "picture 300 300 " + d + "/missing.png\ntext after\n";
    XmlRun r = runXml(doc, {}, {}, true, d + "/out/r.xml");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(xmlProblems(r.out), "");
    const auto src = sources(r.out);
    ASSERT_EQ(src.size(), 3u) << r.out;
    EXPECT_NE(src[0], src[1]);  // a repeated picture is written again
    // 750 / 15 is 50 and 1500 / 15 is 100.
    EXPECT_TRUE(has(r.out, "<img src=\"" + src[0] + "\" height=\"50px\" width=\"100px\"/>")) << r.out;
    // The picture inside the link closes it.
    EXPECT_TRUE(has(r.out, "<img src=\"" + src[2] + "\" height=\"20px\" width=\"20px\"/></a>\n")) << r.out;
    // Comparing the whole set also shows that no temporary file stayed behind in the output
    // folder.
    EXPECT_EQ(filesIn(d + "/out"), (std::set<std::string>{src[0], src[1], src[2]}));
    for (const std::string& f : src) {
        CmdResult c = runCommand("file -b " + shellQuoted(d + "/out/" + f));
        // Position 0 turns rfind into a test of the beginning. The PNG source is expected to come
        // out as JPEG too.
        EXPECT_EQ(c.out.rfind("JPEG image data", 0), 0u) << f << ": " << c.out;
    }
}

TEST(XmlPictures, OptionsThatDropPictures) {
    const std::string d = freshDir("dropped");
    writePicture(d + "/a.jpg", false);
    // Each adjustment is tried alone, since either one is enough to make writePicture skip the
    // picture before a file is created.
    for (auto adjust : std::vector<std::function<void(tag_RQXSAOpenStreamOptions*)>>{
             [](tag_RQXSAOpenStreamOptions* o) { o->nConfigBits = 0x2; },
             [](tag_RQXSAOpenStreamOptions* o) { o->nMode = 1; }}) {
        XmlRun r = runXml("text a\npicture 1500 750 " + d + "/a.jpg\n", adjust, {}, true, d + "/out/r.xml");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_FALSE(has(r.out, "<img")) << r.out;
        EXPECT_TRUE(filesIn(d + "/out").empty());
    }
}

// Puts the folder of the fake java first in PATH, so the raster helper finds that one before an
// installed one. TearDown also runs after a failed assertion, so neither variable leaks into later
// tests.
class XmlVectorPictures : public testing::Test {
protected:
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    void SetUp() override { setenv("PATH", (std::string(FAKE_JAVA_DIR) + ":" + oldPath).c_str(), 1); }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        unsetenv("FAKE_PIXELPRESS_FAIL");
    }
};

TEST_F(XmlVectorPictures, RasterizedOrDroppedAndNoTemporaryFileLeft) {
    // The successful pass comes first, because the failure variable stays set until TearDown.
    for (bool fail : {false, true}) {
        const std::string d = freshDir(fail ? "vector-fail" : "vector");
        // The length is given because the text contains zero bytes: 1 + 3 + 6 makes 10. Without it
        // the string would end after the first byte.
        std::ofstream(d + "/v.emf", std::ios::binary) << std::string("\x01\0\0\0vector", 10);
        if (fail) setenv("FAKE_PIXELPRESS_FAIL", "1", 1);
        XmlRun r = runXml("picture 900 600 " + d + "/v.emf\ntext after\n", {}, {}, true, d + "/out/r.xml");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(xmlProblems(r.out), "");
        const auto src = sources(r.out);
        if (fail) {
            // A failed helper run costs the picture and not the document, and no external file may
            // be left for it.
            EXPECT_TRUE(src.empty()) << r.out;
            EXPECT_TRUE(filesIn(d + "/out").empty());
        } else {
            ASSERT_EQ(src.size(), 1u) << r.out;
            EXPECT_EQ(filesIn(d + "/out"), std::set<std::string>{src[0]});
            // 600 / 15 is 40 and 900 / 15 is 60.
            EXPECT_TRUE(has(r.out, "height=\"40px\" width=\"60px\"/>"));
        }
    }
}

TEST(XmlPictures, AppletForTheVectorTextType) {
    const std::string d = freshDir("applet");
    std::ofstream(d + "/v.emf", std::ios::binary) << std::string("\x01\0\0\0vector", 10);
    // With this vector mode the converter's file is kept and shown by an applet, so the test does
    // without the fixture and its fake helper.
    XmlRun r = runXml("picture 900 600 " + d + "/v.emf\n", [](tag_RQXSAOpenStreamOptions* o) { o->nVectorMode = 5; }, {},
                      true, d + "/out/r.xml");
    ASSERT_TRUE(r.ok) << r.error;
    auto files = filesIn(d + "/out");
    // Must hold before the first name is read from the set below.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(has(r.out, "\n<applet code=\"strokeView\" archive=\"strokeview.jar\" height=\"40\" width=\"60\">\n"
                           "<param name=\"PictFile\" value=\"" + *files.begin() + "\" />\n</applet>\n"))
        << r.out;
    EXPECT_EQ(xmlProblems(r.out), "");
}

}  // namespace
