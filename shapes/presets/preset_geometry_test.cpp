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

// Both values lie below the limits of the single-guide converters, the lowest of which is 50000,
// so none of them is pinned.
const Adjust kAdj1 = {{"adj", 15000}}, kAdj2 = {{"adj", 35000}};
// One thin shaft with a long head and one thick shaft with a short head, on either side of the
// default 50000 for the shaft.
const Adjust kArrow1 = {{"adj1", 30000}, {"adj2", 40000}}, kArrow2 = {{"adj1", 70000}, {"adj2", 20000}};
// The second set sits exactly on the limit of type 111: with adj2 = 20000 the head length may be
// (100000 - 40000) / 2 = 30000.
const Adjust kBent1 = {{"adj1", 20000}, {"adj2", 30000}, {"adj3", 15000}}, kBent2 = {{"adj1", 10000}, {"adj2", 20000}, {"adj3", 30000}};
const Adjust kCallout1 = {{"adj1", 20000}, {"adj2", 30000}, {"adj3", 40000}, {"adj4", 50000}},
             kCallout2 = {{"adj1", 10000}, {"adj2", 15000}, {"adj3", 20000}, {"adj4", 70000}};
const Adjust kTwoWay1 = {{"adj1", 20000}, {"adj2", 30000}, {"adj3", 20000}, {"adj4", 45000}},
             kTwoWay2 = {{"adj1", 10000}, {"adj2", 15000}, {"adj3", 10000}, {"adj4", 60000}};

// Adjust values tried besides the defaults, by preset type.
std::vector<Adjust> setsOf(uint32_t type) {
    switch (type) {
    case 7:
    case 8:
    case 11:
    case 54:
    case 15:
    case 16:
    case 85:
    case 66: return {kAdj1, kAdj2};
    case 110: return {{{"adj1", 20000}, {"adj2", 40000}}, {{"adj1", 45000}, {"adj2", 10000}}};
    case 13:
    case 67:
    case 69:
    case 68:
    case 70:
    case 71:
    case 93:
    case 94: return {kArrow1, kArrow2};
    // The two sets reach both sides of the converter's derived head length: adj2 = 30000 leaves
    // 20000 for it, adj2 = 15000 the full 22500.
    case 77: return {{{"adj1", 20000}, {"adj2", 30000}}, {{"adj1", 10000}, {"adj2", 15000}}};
    case 111:
    case 90: return {kBent1, kBent2};
    // Has a second set of its own because this converter clamps each guide separately to 50000;
    // adj3 = 45000 beside adj2 = 25000 would be pinned to 25000 in type 111.
    case 91: return {kBent1, {{"adj1", 40000}, {"adj2", 25000}, {"adj3", 45000}}};
    case 78:
    case 79:
    case 80:
    case 81: return {kCallout1, kCallout2};
    case 82:
    case 83: return {kTwoWay1, kTwoWay2};
    case 84:
        return {{{"adj1", 15000}, {"adj2", 20000}, {"adj3", 20000}, {"adj4", 40000}},
                {{"adj1", 10000}, {"adj2", 10000}, {"adj3", 30000}, {"adj4", 30000}}};
    // Types without an entry are run with their defaults only.
    default: return {};
    }
}

struct Anchor {
    const char* name;
    uint32_t w, h;
};
// Even the tiny anchor is more than two insets across, so the full inset of 8 applies and one
// tolerance fits all four.
const Anchor kAnchors[] = {{"square", 2000, 2000}, {"wide", 4000, 1500}, {"tall", 1200, 3600}, {"tiny", 100, 130}};

TEST(PresetGeometry, PolygonsMatchThePresetVertices) {
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    const sptest::PresetCatalogue* catalogue = sptest::CorpusCatalogue();
    ASSERT_NE(catalogue, nullptr) << "the corpus holds no preset catalogue";
    constexpr double kTolerance = 8 + 2;  // the inset of an outline of kind 0, plus 2
    for (const sptest::PresetOutline& row : sptest::PresetOutlines()) {
        ASSERT_TRUE(catalogue->has(row.preset)) << row.preset;
        std::vector<Adjust> sets = setsOf(row.type);
        // The empty set comes first, so that each type is also drawn from the converter's own
        // default guides.
        sets.insert(sets.begin(), Adjust{});
        for (const Anchor& a : kAnchors)
            for (const Adjust& set : sets)
                for (uint32_t flips = 0; flips < (row.flips ? 4u : 1u); ++flips) {
                    std::string where = std::string(row.preset) + " " + a.name + " flips " + std::to_string(flips);
                    for (const auto& [k, v] : set) where += " " + k + "=" + std::to_string(int(v));
                    SCOPED_TRACE(where);
                    std::vector<std::pair<uint32_t, int32_t>> guides;
                    // Each row translates the preset's adjust names into the guide numbers the
                    // converters read.
                    for (const auto& [k, v] : set) guides.push_back({row.guideOf(k), int32_t(v)});
                    sptest::StreamWriter w;
                    w.frame(a.w, a.h).begin().preset(row.type).flips(flips);
                    // The default run writes no guides at all, so the converters see them as
                    // absent, not as zero.
                    if (!guides.empty()) w.guides(guides);
                    w.end();
                    sptest::PluginSession s;
                    // A stream that does not open ends the whole test, while a distance over the
                    // tolerance is reported and the loop goes on.
                    ASSERT_TRUE(s.Open(w.data()));
                    // Only the first polygon is collected: once it has filled the vector, later
                    // polygons of the same shape are passed over, and objects of other kinds do
                    // not count.
                    std::vector<std::pair<double, double>> got;
                    for (const auto& d : s.Drain())
                        if (d.id == polygonObjID && got.empty())
                            for (const auto& p : d.points) got.push_back({double(p.x), double(p.y)});
                    std::string why;
                    EXPECT_LE(sptest::OutlineDistance(*catalogue, row, 0, 0, a.w, a.h, flips, set, got, 1e-6, &why), kTolerance) << why;
                }
    }
}

}  // namespace
