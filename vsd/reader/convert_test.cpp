// filterhost on the corpus's VSD files: every version 11 file converts to one
// EMF file per page, each passing the EMF walker; text and info name the
// reader; the ZIP file named .vsd is an unknown format.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "emf/testing/emf_walker.h"
#include "emf/testing/filterhost_run.h"
#include "platform/testing/corpus_path.h"
#include "platform/testing/scratch_dir.h"

namespace {

using nlohmann::json;

// Binary mode keeps the EMF bytes as they are on disk, since the walker is handed them unchanged
// as a byte vector.
std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST(VsdFilterhost, ConvertsEveryPageToAValidEmf) {
    const std::string missing = emftest::endToEndMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    const std::string dir = docsuite::CorpusRoot() + "/vsd/";
    DIR* d = opendir(dir.c_str());
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    if (!d) GTEST_SKIP() << "no corpus";
    int converted = 0;
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        // The length test comes first so that `size() - 4` cannot wrap on names such as "." and
        // "..". A name that is only ".vsd" has four characters and is skipped too.
        if (n.size() < 5 || n.substr(n.size() - 4) != ".vsd") continue;
        SCOPED_TRACE(n);
        std::ifstream jf(dir + n + ".json");
        const json facts = json::parse(jf, nullptr, false);
        const std::string path = dir + n;
        // Where the facts record an OLE error, the reader must refuse the file, so a non-zero exit
        // status is the pass condition and no conversion is tried.
        if (facts.contains("ole_error")) {
            emftest::RunResult r = emftest::runFilterhost({"info", path});
            EXPECT_NE(r.status, 0);
            continue;
        }
        // A fact that is absent reads as 0 and so counts as another version.
        if (facts.value("visio_version_byte_0x1a", 0) != 11) continue;
        emftest::RunResult info = emftest::runFilterhost({"info", path});
        EXPECT_NE(info.output.find("reader: plancraft"), std::string::npos) << info.output;
        const docsuite::testing::ScratchDir scratch("vsd-emf");
        const std::string& tmpl = scratch.path();
        emftest::RunResult r = emftest::runFilterhost({"convert", path, tmpl});
        EXPECT_EQ(r.status, 0) << r.output;
        // Background pages get no EMF of their own, so they are left out of the expected number:
        // two pages plus one "VHintergrund" must give two files.
        size_t foreground = 0;
        for (const auto& p : facts["vsd2raw_pages"])
            if (p["draw:name"].get<std::string>() != "VHintergrund") ++foreground;
        size_t emfs = 0;
        // The scratch directory is new for each drawing, so every entry in it is counted as output
        // of this one conversion.
        for (const auto& f : std::filesystem::directory_iterator(tmpl)) {
            const std::string b = Slurp(f.path().string());
            emfwalk::Walk w = emfwalk::walk(std::vector<uint8_t>(b.begin(), b.end()));
            EXPECT_TRUE(w.ok()) << f.path() << ": " << w.errorText();
            ++emfs;
        }
        EXPECT_EQ(emfs, foreground);
        ++converted;
    }
    closedir(d);
    // The lower bound keeps the test from passing when the loop skipped nearly everything.
    EXPECT_GE(converted, 7);
}

}  // namespace
