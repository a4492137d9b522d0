// Whole documents written as DOC files (testing/goldens), converted by the
// filterhost command in each style-sheet mode and read back by real
// consumers: html5lib and tidy for the markup, tinycss2 for the sheets; each
// text run of the DOC file appears once in the parsed text.
#include <dirent.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "html/testing/consumers.h"
#include "platform/filterhost/doc_format.h"

namespace {

using namespace webloomtest;

std::vector<std::string> goldens() {
    std::vector<std::string> r;
    const std::string dir = sourceDir() + "/html/testing/goldens";
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.substr(n.size() - 4) == ".doc") r.push_back(dir + "/" + n);
        }
        closedir(d);
    }
    std::sort(r.begin(), r.end());
    return r;
}

// The texts of the text and heading lines, and the extra arguments of a
// "# args:" line.
void readGolden(const std::string& text, std::vector<std::string>* runs, std::string* args) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("# args: ", 0) == 0) *args = line.substr(8);
        if (line.rfind("text ", 0) == 0) runs->push_back(filterhost::unescapeDocText(line.substr(5)));
        if (line.rfind("heading ", 0) == 0) runs->push_back(line.substr(line.find(' ', 8) + 1));
    }
}

TEST(Goldens, EveryModeParsesCleanlyAndKeepsEachRunOnce) {
    const auto files = goldens();
    ASSERT_GE(files.size(), 9u);
    const std::string out = webloomtest::scratch("goldens");
    ASSERT_EQ(system(("rm -rf " + shellQuoted(out) + " && mkdir -p " + shellQuoted(out)).c_str()), 0);
    for (const std::string& doc : files) {
        std::vector<std::string> runs;
        std::string args;
        readGolden(slurp(doc), &runs, &args);
        const std::string stem = doc.substr(doc.rfind('/') + 1, doc.size() - doc.rfind('/') - 5);
        for (const char* css : {"none", "inline", "external"}) {
            const std::string htm = out + "/" + stem + "-" + css + ".htm";
            CmdResult conv = runFilterhost("markup html --css " + std::string(css) + " " + args + " " + shellQuoted(doc) + " " + shellQuoted(htm));
            ASSERT_EQ(conv.status, 0) << doc << " " << css << ": " << conv.out;
            std::string files = shellQuoted(htm);
            if (std::string(css) == "external") {
                files += ' ';
                files += shellQuoted(out + "/" + stem + "-external.css");
            }
            CmdResult check = checkMarkup(files);
            EXPECT_EQ(check.status, 0) << doc << " " << css << ":\n" << check.out;
            CmdResult text = checkMarkup("--text " + shellQuoted(htm));
            ASSERT_EQ(text.status, 0) << text.out;
            for (const std::string& r : runs)
                EXPECT_EQ(countOf(text.out, r), 1u) << doc << " " << css << ": \"" << r << "\" in\n" << text.out;
        }
    }
}

}  // namespace
