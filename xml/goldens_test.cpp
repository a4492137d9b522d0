// Whole documents as DOC files (the HTML converter's goldens and this
// converter's own seeds) through the filterhost command in element mode,
// attribute mode, class mode and without options: every body is XML once
// framed, and each text run appears once in its text.
#include <dirent.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/filterhost/doc_format.h"
#include "xml/testing/xml_run.h"

namespace {

using namespace tagloomtest;

std::vector<std::string> docs() {
    std::vector<std::string> r;
    for (const std::string& dir : {sourceDir() + "/html/testing/goldens", sourceDir() + "/xml/testing/seeds"}) {
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string n = e->d_name;
                if (n.size() > 4 && n.substr(n.size() - 4) == ".doc") r.push_back(dir + "/" + n);
            }
            closedir(d);
        }
    }
    std::sort(r.begin(), r.end());
    return r;
}

// The texts of the text lines whose runs must appear (zones named with a
// leading '_' are ignored, their text stays).
std::vector<std::string> runs(const std::string& doc) {
    std::vector<std::string> r;
    std::istringstream in(doc);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("text ", 0) == 0) r.push_back(filterhost::unescapeDocText(line.substr(5)));
    return r;
}

TEST(XmlGoldens, EveryModeIsXmlAndKeepsEachRunOnce) {
    const auto files = docs();
    ASSERT_GE(files.size(), 11u);
    const std::string out = scratch("goldens");
    ASSERT_EQ(system(("rm -rf " + shellQuoted(out) + " && mkdir -p " + shellQuoted(out)).c_str()), 0);
    const char* modes[] = {"", "--attributes", "--no-options", "--css external", "--attributes --css external",
                           "--attributes --option nPageElementMode=3 --option nEmptyParaMode=1",
                           "--option nEmptyParaMode=2 --option bFillEmptyCells=0"};
    for (const std::string& doc : files) {
        const std::string text = slurp(doc);
        std::string args;
        if (size_t a = text.find("# args: "); a != std::string::npos) args = text.substr(a + 8, text.find('\n', a) - a - 8);
        const std::string stem = doc.substr(doc.rfind('/') + 1, doc.size() - doc.rfind('/') - 5);
        int m = 0;
        for (const char* mode : modes) {
            const std::string xml = out + "/" + stem + "-" + std::to_string(m++) + ".xml";
            CmdResult c = runCommand(shellQuoted(FILTERHOST_EXE) + " markup xml " + mode + " " + args + " " + shellQuoted(doc) +
                                     " " + shellQuoted(xml));
            ASSERT_EQ(c.status, 0) << doc << " " << mode << ": " << c.out;
            const std::string body = slurp(xml);
            const bool page = std::string(mode).find("nPageElementMode=3") != std::string::npos;
            EXPECT_EQ(xmlProblems(body, page), "") << doc << " " << mode;
            const std::string parsed = xmlText(body, page);
            for (const std::string& r : runs(text))
                EXPECT_EQ(countOf(parsed, r), 1u) << doc << " " << mode << ": \"" << r << "\" in\n" << body;
        }
    }
}

}  // namespace
