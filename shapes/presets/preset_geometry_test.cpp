// Every polygon converter against the preset geometry of the shared corpus:
// over square, wide, tall and tiny anchors, adjust values inside each preset's
// range, with and without each flip, our points are the preset's vertices
// (mirrored by the flips) as one cycle, from any start in either direction,
// within the inset plus 2 twips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

#include "platform/testing/corpus_path.h"
#include "shapes/testing/plugin_session.h"
#include "shapes/testing/preset_geometry.h"
#include "shapes/testing/stream_writer.h"

namespace {

using Adjust = std::map<std::string, double>;

struct Row {
    uint32_t type;
    const char* preset;
    std::vector<Adjust> sets;  // adjust values tried besides the defaults
    Adjust fixed;              // preset values our converter has built in
    bool flips = true;         // false: the converter ignores the flips
    // Our guide number for a preset adjust name: adj is 0, adjN is N; the
    // chevron reads guide 1 for adj.
    int adjGuide = 0;
    bool lastSubpath = false;  // the outline is the preset's last subpath
};

const Adjust kNone;
const std::vector<Adjust> kAdj = {{{"adj", 15000}}, {{"adj", 35000}}};
const std::vector<Adjust> kArrow = {{{"adj1", 30000}, {"adj2", 40000}}, {{"adj1", 70000}, {"adj2", 20000}}};
const std::vector<Adjust> kBent = {{{"adj1", 20000}, {"adj2", 30000}, {"adj3", 15000}},
                                   {{"adj1", 10000}, {"adj2", 20000}, {"adj3", 30000}}};
const std::vector<Adjust> kCallout = {{{"adj1", 20000}, {"adj2", 30000}, {"adj3", 40000}, {"adj4", 50000}},
                                      {{"adj1", 10000}, {"adj2", 15000}, {"adj3", 20000}, {"adj4", 70000}}};
const std::vector<Adjust> kCallout2 = {{{"adj1", 20000}, {"adj2", 30000}, {"adj3", 20000}, {"adj4", 45000}},
                                       {{"adj1", 10000}, {"adj2", 15000}, {"adj3", 10000}, {"adj4", 60000}}};
const Adjust kUnscaled = {{"hf", 100000}, {"vf", 100000}};

const Row kRows[] = {
    {5, "triangle", {}, {}},
    {6, "rtTriangle", {}, {}},
    {4, "diamond", {}, {}},
    {7, "parallelogram", kAdj, {}},
    {8, "trapezoid", kAdj, {}},
    {9, "hexagon", {}, {}},
    {10, "octagon", {}, {{"adj", 33333}}},  // a fixed third of the smaller side
    {11, "plus", kAdj, {}},                 // a fixed margin of 8
    {54, "chevron", kAdj, {}, true, 1},
    {15, "homePlate", kAdj, {}},
    {110, "corner", {{{"adj1", 20000}, {"adj2", 40000}}, {{"adj1", 45000}, {"adj2", 10000}}}, {}},
    {55, "pentagon", {}, kUnscaled, false},  // regular polygons: no scale factors, no flips
    {108, "decagon", {}, kUnscaled, false},
    {109, "heptagon", {}, kUnscaled, false},
    {107, "dodecagon", {}, {}},
    {13, "rightArrow", kArrow, {}},
    {67, "leftArrow", kArrow, {}},
    {69, "upArrow", kArrow, {}},
    {68, "downArrow", kArrow, {}},
    {70, "leftRightArrow", kArrow, {}},
    {71, "upDownArrow", kArrow, {}},
    {93, "stripedRightArrow", kArrow, {}, true, 0, true},
    {94, "notchedRightArrow", kArrow, {}},
    {77, "quadArrow", {{{"adj1", 20000}, {"adj2", 30000}}, {{"adj1", 10000}, {"adj2", 15000}}}, {{"adj3", 22500}}},
    {111, "leftRightUpArrow", kBent, {}},
    {90, "leftUpArrow", kBent, {}},
    {91, "bentUpArrow", {{{"adj1", 20000}, {"adj2", 30000}, {"adj3", 15000}}, {{"adj1", 40000}, {"adj2", 25000}, {"adj3", 45000}}}, {}},
    {78, "leftArrowCallout", kCallout, {}},
    {79, "rightArrowCallout", kCallout, {}},
    {80, "upArrowCallout", kCallout, {}},
    {81, "downArrowCallout", kCallout, {}},
    {82, "leftRightArrowCallout", kCallout2, {}},
    {83, "upDownArrowCallout", kCallout2, {}},
    {84, "quadArrowCallout",
     {{{"adj1", 15000}, {"adj2", 20000}, {"adj3", 20000}, {"adj4", 40000}}, {{"adj1", 10000}, {"adj2", 10000}, {"adj3", 30000}, {"adj4", 30000}}},
     {}},
};

struct Anchor {
    const char* name;
    uint32_t w, h;
};
const Anchor kAnchors[] = {{"square", 2000, 2000}, {"wide", 4000, 1500}, {"tall", 1200, 3600}, {"tiny", 100, 130}};

uint32_t guideOf(const Row& row, const std::string& name) {
    if (name == "adj") return uint32_t(row.adjGuide);
    return uint32_t(std::stoi(name.substr(3)));
}

using Pts = std::vector<std::pair<double, double>>;

// Consecutive repeats and a closing repeat dropped.
Pts distinct(const Pts& in) {
    Pts out;
    for (const auto& p : in)
        if (out.empty() || std::fabs(out.back().first - p.first) > 1e-6 || std::fabs(out.back().second - p.second) > 1e-6)
            out.push_back(p);
    if (out.size() > 1 && std::fabs(out.back().first - out.front().first) < 1e-6 &&
        std::fabs(out.back().second - out.front().second) < 1e-6)
        out.pop_back();
    return out;
}

// The largest distance (per axis) of the best match of b onto a as a cycle.
double cycleDistance(const Pts& a, const Pts& b) {
    if (a.size() != b.size() || a.empty()) return INFINITY;
    double best = INFINITY;
    size_t n = a.size();
    for (int dir : {1, -1})
        for (size_t start = 0; start < n; ++start) {
            double worst = 0;
            for (size_t i = 0; i < n && worst < best; ++i) {
                const auto& q = b[size_t((int64_t(start) + dir * int64_t(i) % int64_t(n) + int64_t(n)) % int64_t(n))];
                worst = std::max({worst, std::fabs(a[i].first - q.first), std::fabs(a[i].second - q.second)});
            }
            best = std::min(best, worst);
        }
    return best;
}

std::string show(const Pts& p) {
    std::string s;
    for (const auto& [x, y] : p) {
        char b[48];
        snprintf(b, sizeof b, "(%ld,%ld) ", std::lround(x), std::lround(y));
        s += b;
    }
    return s;
}

class PresetGeometry : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string root = docsuite::CorpusRoot();
        if (!root.empty()) loaded_ = catalogue_.load(root + "/shapes/presetShapeDefinitions.xml");
    }
    static sptest::PresetCatalogue catalogue_;
    static bool loaded_;
};
sptest::PresetCatalogue PresetGeometry::catalogue_;
bool PresetGeometry::loaded_ = false;

TEST_F(PresetGeometry, PolygonsMatchThePresetVertices) {
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    if (!loaded_) GTEST_SKIP() << "no corpus";
    constexpr double kTolerance = 8 + 2;  // the inset of an outline of kind 0, plus 2
    for (const Row& row : kRows) {
        ASSERT_TRUE(catalogue_.has(row.preset)) << row.preset;
        std::vector<Adjust> sets = row.sets;
        sets.insert(sets.begin(), kNone);
        for (const Anchor& a : kAnchors)
            for (const Adjust& set : sets)
                for (uint32_t flips = 0; flips < (row.flips ? 4u : 1u); ++flips) {
                    std::string where = std::string(row.preset) + " " + a.name + " flips " + std::to_string(flips);
                    for (const auto& [k, v] : set) where += " " + k + "=" + std::to_string(int(v));
                    SCOPED_TRACE(where);
                    Adjust all = row.fixed;
                    std::vector<std::pair<uint32_t, int32_t>> guides;
                    for (const auto& [k, v] : set) {
                        all[k] = v;
                        guides.push_back({guideOf(row, k), int32_t(v)});
                    }
                    auto subpaths = catalogue_.vertices(row.preset, a.w, a.h, all);
                    ASSERT_FALSE(subpaths.empty());
                    const auto& verts = row.lastSubpath ? subpaths.back() : subpaths.front();
                    Pts want;
                    for (const auto& v : verts) {
                        double x = flips & 1 ? a.w - v.x : v.x, y = flips & 2 ? a.h - v.y : v.y;
                        want.push_back({x, double(a.h) - y});  // the page's y grows upwards
                    }
                    sptest::StreamWriter w;
                    w.frame(a.w, a.h).begin().preset(row.type).flips(flips);
                    if (!guides.empty()) w.guides(guides);
                    w.end();
                    sptest::PluginSession s;
                    ASSERT_TRUE(s.Open(w.data()));
                    Pts got;
                    for (const auto& d : s.Drain())
                        if (d.id == polygonObjID && got.empty())
                            for (const auto& p : d.points) got.push_back({double(p.x), double(p.y)});
                    Pts g = distinct(got), p = distinct(want);
                    EXPECT_LE(cycleDistance(g, p), kTolerance) << "ours:   " << show(g) << "\npreset: " << show(p);
                }
    }
}

}  // namespace
