// Comparisons with Debian's libvisio tools and libgsf, where they are
// installed (scripts/setup.sh installs them): the stand-in's VisioDocument
// bytes equal `gsf cat`'s, `filterhost text` gives vsd2text's lines, the
// values of text fields left out (they come as a placeholder character), and
// the end points of vsd2raw's straight-line paths are end points of the
// polygons, polylines and rectangles of `filterhost dump --json`, and its
// arcs are arcs of ours (or lie on our ellipses).
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "emf/testing/filterhost_run.h"
#include "platform/cellarfile/compound_file.h"
#include "platform/testing/corpus_path.h"
#include "vsd/testing/drawn_arcs.h"
#include "vsd/testing/peer_tools.h"

namespace {

using nlohmann::json;
using namespace plancraft::testing;

struct CorpusFile {
    std::string path;
    json facts;
};

std::vector<CorpusFile> Version11() {
    std::vector<CorpusFile> out;
    const std::string dir = docsuite::CorpusRoot() + "/vsd/";
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() < 5 || n.substr(n.size() - 4) != ".vsd") continue;
        std::ifstream f(dir + n + ".json");
        json facts = json::parse(f, nullptr, false);
        if (facts.value("visio_version_byte_0x1a", 0) == 11) out.push_back({dir + n, facts});
    }
    closedir(d);
    return out;
}

TEST(VsdPeers, DocumentStreamEqualsGsfCat) {
    if (!Installed("gsf")) GTEST_SKIP() << "gsf (libgsf-bin) is not installed";
    auto files = Version11();
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    for (const auto& f : files) {
        SCOPED_TRACE(f.path);
        std::string theirs;
        ASSERT_TRUE(RunTool({"gsf", "cat", f.path, "VisioDocument"}, &theirs));
        std::ifstream in(f.path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        cellarfile::CompoundFile cf;
        ASSERT_EQ(cf.parse(std::move(bytes)), cellarfile::CompoundStatus::Ok);
        std::vector<uint8_t> ours;
        const int64_t e = cf.findRootStream("VisioDocument");
        ASSERT_GE(e, 0);
        ASSERT_TRUE(cf.readStream(uint32_t(e), &ours));
        EXPECT_TRUE(std::string(ours.begin(), ours.end()) == theirs);
    }
}

// Line by line: every line of vsd2text is a line of ours, and every line of
// ours a line of vsd2text, each used once, equal but for field values and
// runs of spaces. A line of ours made of fields alone may stand for a blank
// line of vsd2text (a field whose value vsd2text prints as nothing). The
// order is not compared: vsd2text gives the texts of some shapes (letters
// in one drawing's groups) in another order.
TEST(VsdPeers, TextAgreesWithVsd2text) {
    if (!Installed("vsd2text")) GTEST_SKIP() << "vsd2text (libvisio-tools) is not installed";
    const std::string missing = emftest::endToEndMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    auto files = Version11();
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    size_t lines = 0, fieldLines = 0;
    for (const auto& f : files) {
        SCOPED_TRACE(f.path);
        std::string theirs;
        ASSERT_TRUE(RunTool({"vsd2text", f.path}, &theirs));
        emftest::RunResult r = emftest::runFilterhost({"text", f.path});
        ASSERT_EQ(r.status, 0);
        const LineMatch m = MatchLines(Lines(r.output), Lines(theirs));
        for (const auto& u : m.theirsOnly) ADD_FAILURE() << "vsd2text only: " << u;
        for (const auto& o : m.oursOnly) ADD_FAILURE() << "filterhost only: " << o;
        lines += m.matched;
        fieldLines += m.fieldLines;
    }
    std::printf("%zu lines agree; %zu lines of fields alone stand for vsd2text's blank lines\n", lines, fieldLines);
}

// One corpus file as vsd2raw and filterhost see it: vsd2raw's pages, our
// pages from `filterhost dump --json` (by number from 1) and our page names.
struct PeerViews {
    std::vector<RawPage> raw;
    std::map<int, OurPage> ours;
    json names;
    // The numbers (from 1) of our pages that show a page of vsd2raw's: a
    // foreground page is ours of the same name; a background page (not one
    // of ours) is drawn into every page that uses it.
    std::vector<int> pagesShowing(const RawPage& page) const {
        std::vector<int> out;
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i].get<std::string>() == page.name && ours.count(int(i) + 1)) out = {int(i) + 1};
        if (out.empty())
            for (const auto& [n, p] : ours) out.push_back(n);
        return out;
    }
};

// Why the comparisons with vsd2raw cannot run here, or nothing.
std::string Vsd2rawMissing() {
    if (!Installed("vsd2raw")) return "vsd2raw (libvisio-tools) is not installed";
    return emftest::endToEndMissing();
}

bool ReadPeerViews(const std::string& path, PeerViews* v) {
    std::string rawOut;
    if (!RunTool({"vsd2raw", path}, &rawOut)) return false;
    emftest::RunResult r = emftest::runFilterhost({"dump", "--json", path});
    if (r.status != 0) return false;
    emftest::RunResult info = emftest::runFilterhost({"info", "--json", path});
    v->raw = RawPages(rawOut);
    v->ours = OurPages(r.output);
    v->names = json::parse(info.output, nullptr, false).value("page_names", json::array());
    return true;
}

// Every end point of vsd2raw's straight-line paths should be an end point of
// ours. Known differences, listed as they are met: geometry rows that
// vsd2raw evaluates from formulas.
TEST(VsdPeers, PathEndPointsAgreeWithVsd2raw) {
    if (const std::string missing = Vsd2rawMissing(); !missing.empty()) GTEST_SKIP() << missing;
    auto files = Version11();
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    size_t total = 0, matched = 0;
    for (const auto& f : files) {
        SCOPED_TRACE(f.path);
        PeerViews v;
        ASSERT_TRUE(ReadPeerViews(f.path, &v));
        size_t fileTotal = 0, fileMatched = 0;
        for (const RawPage& page : v.raw) {
            std::vector<const OurPage*> cands;
            for (int n : v.pagesShowing(page)) cands.push_back(&v.ours.at(n));
            const double dpi = FitDpi(page, cands);
            for (const auto& sub : page.paths) {
                const bool found = PathPointsAreOurs(sub, cands, dpi, page.height);
                ++fileTotal;
                if (found) {
                    ++fileMatched;
                } else {
                    std::string where;
                    for (const auto& [x, y] : sub) where += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
                    std::printf("  vsd2raw only, page %s:%s\n", page.name.c_str(), where.c_str());
                }
            }
        }
        std::printf("%s: %zu of %zu straight-line paths agree\n", f.path.c_str(), fileMatched, fileTotal);
        // Small drawings of plain shapes agree whole; every drawing in most part.
        if (fileTotal <= 10) {
            EXPECT_EQ(fileMatched, fileTotal);
        } else {
            EXPECT_GE(fileMatched * 5, fileTotal * 2) << fileMatched << " of " << fileTotal;
        }
        total += fileTotal;
        matched += fileMatched;
    }
    std::printf("all files: %zu of %zu straight-line paths agree\n", matched, total);
    // Each shape draws its own geometry (groups too), so nearly all agree.
    EXPECT_GE(matched * 100, total * 95) << matched << " of " << total;
}

// vsd2raw's arcs (circular and elliptical, and the halves of its ellipses)
// are arcs of ours by their ends and middles, or lie on ellipses of ours;
// the page's units per inch as its straight-line paths give them.
TEST(VsdPeers, ArcsAgreeWithVsd2raw) {
    if (const std::string missing = Vsd2rawMissing(); !missing.empty()) GTEST_SKIP() << missing;
    auto files = Version11();
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    size_t total = 0, matched = 0;
    for (const auto& f : files) {
        SCOPED_TRACE(f.path);
        PeerViews v;
        ASSERT_TRUE(ReadPeerViews(f.path, &v));
        const std::vector<OurCurves> curves = OurCurvesOf(f.path);
        size_t fileTotal = 0, fileMatched = 0;
        for (const RawPage& page : v.raw) {
            const std::vector<int> pages = v.pagesShowing(page);
            for (const RawArc& a : page.arcs) {
                ++fileTotal;
                const bool found = std::any_of(pages.begin(), pages.end(), [&](int n) {
                    return size_t(n) <= curves.size() &&
                           ArcIsOurs(a, curves[size_t(n) - 1], FitDpi(page, {&v.ours.at(n)}), page.height);
                });
                if (found) {
                    ++fileMatched;
                } else {
                    std::printf("  vsd2raw only, page %s: arc from (%f, %f) through (%f, %f) to (%f, %f)\n",
                                page.name.c_str(), a.from.first, a.from.second, a.middle.first, a.middle.second,
                                a.to.first, a.to.second);
                }
            }
        }
        std::printf("%s: %zu of %zu arcs agree\n", f.path.c_str(), fileMatched, fileTotal);
        total += fileTotal;
        matched += fileMatched;
    }
    std::printf("all files: %zu of %zu arcs agree\n", matched, total);
    EXPECT_GE(matched * 100, total * 95) << matched << " of " << total;
}

}  // namespace
