// Comparisons with Debian's libvisio tools and libgsf, where they are
// installed (scripts/setup.sh installs them): the stand-in's VisioDocument
// bytes equal `gsf cat`'s, `filterhost text` gives vsd2text's lines, the
// values of text fields left out (they come as a placeholder character), and
// the end points of vsd2raw's straight-line paths are end points of the
// polygons, polylines and rectangles of `filterhost dump --json`.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "emf/testing/filterhost_run.h"
#include "platform/cellarfile/compound_file.h"
#include "platform/testing/corpus_path.h"

namespace {

using nlohmann::json;

// The output of a command run without a shell (the arguments as given).
bool RunTool(const std::vector<std::string>& args, std::string* out) {
    int pipefd[2];
    if (pipe(pipefd) != 0) return false;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipefd[1], 1);
        close(pipefd[0]);
        close(pipefd[1]);
        FILE* devnull = fopen("/dev/null", "w");
        if (devnull) dup2(fileno(devnull), 2);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipefd[1]);
    out->clear();
    char buf[65536];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out->append(buf, size_t(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Installed(const char* tool) {
    std::string out;
    return RunTool({"sh", "-c", std::string("command -v ") + tool}, &out) && !out.empty();
}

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

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    for (char c : text) {
        if (c == '\n' || c == '\f') {
            if (!line.empty()) out.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty()) out.push_back(line);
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

// Runs of spaces as one: vsd2text prints a run of spaces as a single one,
// the reader hands out the text as stored.
std::string OneSpace(const std::string& line) {
    std::string out;
    for (char c : line)
        if (c != ' ' || out.empty() || out.back() != ' ') out += c;
    return out;
}

// A line of ours matches one of vsd2text when they are equal but for the
// text fields: the reader hands out a field as its placeholder (U+FFFC), for
// which vsd2text prints the field's value (any text, also none).
const std::string kField = "\xEF\xBF\xBC";

bool FieldsMatch(const std::string& ours, size_t i, const std::string& theirs, size_t j) {
    const std::string& field = kField;
    if (i == ours.size()) return j == theirs.size();
    if (ours.compare(i, field.size(), field) == 0) {
        for (size_t k = j; k <= theirs.size(); ++k)
            if (FieldsMatch(ours, i + field.size(), theirs, k)) return true;
        return false;
    }
    return j < theirs.size() && ours[i] == theirs[j] && FieldsMatch(ours, i + 1, theirs, j + 1);
}

bool OnlyFields(const std::string& line) {
    for (size_t i = 0; i < line.size(); i += 3)
        if (line.compare(i, 3, kField) != 0) return false;
    return !line.empty();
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
        std::vector<std::string> ours;
        for (const std::string& o : Lines(r.output)) ours.push_back(OneSpace(o));
        std::vector<std::string> unmatched;
        for (const std::string& line : Lines(theirs)) {
            const std::string t = OneSpace(line);
            // An equal line first, else the matching line with the most text
            // besides its fields (a line of one field matches anything).
            auto it = std::find(ours.begin(), ours.end(), t);
            if (it == ours.end()) {
                size_t best = 0;
                for (auto o = ours.begin(); o != ours.end(); ++o) {
                    size_t fields = 0;
                    for (size_t at = o->find(kField); at != std::string::npos; at = o->find(kField, at + 3)) ++fields;
                    const size_t text = o->size() + 1 - 3 * fields;
                    if (text > best && FieldsMatch(*o, 0, t, 0)) best = text, it = o;
                }
            }
            if (it == ours.end()) {
                unmatched.push_back(t);
            } else {
                ours.erase(it);
                ++lines;
            }
        }
        for (const auto& u : unmatched) ADD_FAILURE() << "vsd2text only: " << u;
        for (const auto& o : ours) {
            if (OnlyFields(o)) {
                ++fieldLines;
                continue;
            }
            ADD_FAILURE() << "filterhost only: " << o;
        }
    }
    std::printf("%zu lines agree; %zu lines of fields alone stand for vsd2text's blank lines\n", lines, fieldLines);
}

// vsd2raw's pages and the straight-line sub-paths (M and L actions only) of
// their drawPath calls, in inches from the page's top left corner.
struct RawPage {
    std::string name;
    double width = 0, height = 0;
    std::vector<std::vector<std::pair<double, double>>> paths;
    size_t curved = 0;  // paths with arcs or curves, not compared
};

// The number after "key: " in text, or NaN.
double Field(const std::string& text, const std::string& key) {
    const size_t at = text.find(key + ": ");
    return at == std::string::npos ? NAN : std::atof(text.c_str() + at + key.size() + 2);
}

std::vector<RawPage> RawPages(const std::string& out) {
    std::vector<RawPage> pages;
    size_t begin = 0;
    while (begin < out.size()) {
        size_t end = out.find('\n', begin);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(begin, end - begin);
        begin = end + 1;
        const size_t lead = line.find_first_not_of(' ');
        if (lead == std::string::npos) continue;
        const std::string call = line.substr(lead);
        if (call.rfind("startPage(", 0) == 0) {
            RawPage p;
            const size_t n = call.find("draw:name: "), h = call.find(", svg:height: ");
            if (n != std::string::npos && h != std::string::npos) p.name = call.substr(n + 11, h - n - 11);
            p.width = Field(call, "svg:width");
            p.height = Field(call, "svg:height");
            pages.push_back(p);
        } else if (call.rfind("drawPath", 0) == 0 && !pages.empty()) {
            // Items are "(librevenge:path-action: X, svg:x: ...in, svg:y: ...in)", without nesting.
            std::vector<std::pair<char, std::pair<double, double>>> actions;
            for (size_t at = call.find("path-action: "); at != std::string::npos; at = call.find("path-action: ", at + 1)) {
                const size_t open = call.rfind('(', at), close = call.find(')', at);
                const std::string item = call.substr(open, close - open);
                actions.push_back({call[at + 13], {Field(item, "svg:x"), Field(item, "svg:y")}});
            }
            const bool straight = std::all_of(actions.begin(), actions.end(), [](const auto& a) {
                return a.first == 'M' || a.first == 'L' || a.first == 'Z';
            });
            if (!straight) {
                ++pages.back().curved;
                continue;
            }
            std::vector<std::pair<double, double>> sub;
            for (const auto& [kind, point] : actions) {
                if (kind == 'M') {
                    if (sub.size() > 1) pages.back().paths.push_back(sub);
                    sub = {point};
                } else if (kind == 'L') {
                    sub.push_back(point);
                }
            }
            if (sub.size() > 1) pages.back().paths.push_back(sub);
        }
    }
    return pages;
}

// Our page: the page rectangle and the point lists of its polygons,
// polylines and rectangles (logical units, y upwards).
struct OurPage {
    std::vector<int64_t> rc;
    std::vector<std::vector<std::pair<double, double>>> paths;
};

std::map<int, OurPage> OurPages(const std::string& out) {
    std::map<int, OurPage> pages;
    size_t begin = 0;
    while (begin < out.size()) {
        size_t end = out.find('\n', begin);
        if (end == std::string::npos) end = out.size();
        json o = json::parse(out.substr(begin, end - begin), nullptr, false);
        begin = end + 1;
        if (!o.is_object() || !o.contains("page")) continue;
        OurPage& p = pages[o["page"].get<int>()];
        const std::string kind = o.value("kind", "");
        if (kind == "polygon" || kind == "polyline") {
            std::vector<std::pair<double, double>> pts;
            for (const auto& pt : o["points"]) pts.push_back({pt[0].get<double>(), pt[1].get<double>()});
            p.paths.push_back(pts);
        } else if ((kind == "rectangle" || kind == "roundRect") && o.contains("box")) {
            const auto& b = o["box"];
            if (p.rc.empty()) {
                for (const auto& v : b) p.rc.push_back(v.get<int64_t>());
                continue;
            }
            const double x0 = b[0].get<double>(), y0 = b[1].get<double>(), x1 = b[2].get<double>(), y1 = b[3].get<double>();
            p.paths.push_back({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}});
        }
    }
    return pages;
}

// A logical point in vsd2raw's inches: the half-inch margin off, y from the top.
std::pair<double, double> Inches(std::pair<double, double> v, double dpi, double height) {
    return {v.first / dpi - 0.5, height - (v.second / dpi - 0.5)};
}

bool Near(std::pair<double, double> a, std::pair<double, double> b) {
    return std::fabs(a.first - b.first) <= 0.01 && std::fabs(a.second - b.second) <= 0.01;
}

// The page's units per inch. The reader scales a page to fit its first
// shapes, so the factor is taken from the drawing: the value that maps whole
// paths of ours onto paths of vsd2raw most often; without any such pair, the
// unscaled page's.
double FitDpi(const RawPage& raw, const std::vector<const OurPage*>& ours) {
    std::map<long, int> votes;
    for (const auto& sub : raw.paths) {
        if (sub[0].first < 0.1) continue;
        for (const OurPage* p : ours) {
            for (const auto& path : p->paths) {
                if (path.size() != sub.size()) continue;
                const double dpi = path[0].first / (sub[0].first + 0.5);
                if (!(dpi > 1)) continue;
                bool all = true;
                for (size_t i = 0; all && i < path.size(); ++i) all = Near(Inches(path[i], dpi, raw.height), sub[i]);
                if (all) ++votes[std::lround(dpi * 4)];
            }
        }
    }
    if (!votes.empty()) {
        auto best = std::max_element(votes.begin(), votes.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        return best->first / 4.0;
    }
    const OurPage* p = ours.empty() ? nullptr : ours[0];
    if (!p || p->rc.size() < 4) return 0;
    return std::min(double(p->rc[2] - p->rc[0]) / (raw.width + 1), double(p->rc[3] - p->rc[1]) / (raw.height + 1));
}


// Every end point of vsd2raw's straight-line paths should be an end point of
// ours. Known differences, listed as they are met: geometry rows that
// vsd2raw evaluates from formulas.
TEST(VsdPeers, PathEndPointsAgreeWithVsd2raw) {
    if (!Installed("vsd2raw")) GTEST_SKIP() << "vsd2raw (libvisio-tools) is not installed";
    const std::string missing = emftest::endToEndMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    auto files = Version11();
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    size_t total = 0, matched = 0;
    for (const auto& f : files) {
        SCOPED_TRACE(f.path);
        std::string rawOut;
        ASSERT_TRUE(RunTool({"vsd2raw", f.path}, &rawOut));
        emftest::RunResult r = emftest::runFilterhost({"dump", "--json", f.path});
        ASSERT_EQ(r.status, 0);
        const std::vector<RawPage> raw = RawPages(rawOut);
        const std::map<int, OurPage> ours = OurPages(r.output);
        emftest::RunResult info = emftest::runFilterhost({"info", "--json", f.path});
        json names = json::parse(info.output, nullptr, false).value("page_names", json::array());
        size_t fileTotal = 0, fileMatched = 0;
        for (const RawPage& page : raw) {
            // A foreground page is ours of the same name; a background page
            // (not one of ours) is drawn into every page that uses it.
            std::vector<const OurPage*> cands;
            for (size_t i = 0; i < names.size(); ++i) {
                if (names[i].get<std::string>() == page.name && ours.count(int(i) + 1)) cands = {&ours.at(int(i) + 1)};
            }
            if (cands.empty())
                for (const auto& [n, p] : ours) cands.push_back(&p);
            const double dpi = FitDpi(page, cands);
            for (const auto& sub : page.paths) {
                bool found = false;
                for (const OurPage* p : cands) {
                    found = std::all_of(sub.begin(), sub.end(), [&](const auto& point) {
                        for (const auto& path : p->paths)
                            for (const auto& v : path)
                                if (Near(Inches(v, dpi, page.height), point)) return true;
                        return false;
                    });
                    if (found) break;
                }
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

}  // namespace
