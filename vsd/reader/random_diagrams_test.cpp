// Random diagrams against libvisio's tools and against their own model:
// for each seed a document of several pages (one perhaps a background
// page), shapes, groups, texts and geometry is written to a scratch folder
// and read by `filterhost info --json`, `filterhost text` and `filterhost
// dump --json` and by vsd2text and vsd2raw. Our pages are the foreground
// pages by name, the texts of each page are those of its shapes (and of its
// background page's), vsd2text's lines are ours and the reverse, each page
// draws one line attribute per shape, the shown sections of lines alone are
// polygons or polylines of ours and ours have no other points than the
// rows' end points, vsd2raw's straight-line paths lie on ours, its arcs
// (circular and elliptical, and the halves of its ellipses) are ours (read
// through the plug-in) by their ends and middles, and its text frames have
// the centres of ours (the page scaled down where shapes pass its edges); texts of runs of character formats keep each run's
// colour, style and size in our objects (read through the plug-in) and in
// vsd2raw's spans; instances of masters draw the line and fill of their
// master shape (its own or its styles') in ours and in vsd2raw's styles.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "emf/testing/filterhost_run.h"
#include "platform/testing/env_number.h"
#include "platform/testing/scratch_dir.h"
#include "vsd/testing/drawn_arcs.h"
#include "vsd/testing/peer_tools.h"
#include "vsd/testing/plugin_session.h"
#include "vsd/testing/random_diagram.h"

namespace {

using namespace plancraft::testing;

// The first seed and the number of diagrams; a failing seed reruns alone
// with VSD_RANDOM_SEED=n VSD_RANDOM_COUNT=1.
uint64_t FirstSeed() { return docsuite::testing::EnvSeed("VSD_RANDOM_SEED", 1); }
int Count() { return docsuite::testing::EnvCount("VSD_RANDOM_COUNT", 60); }

// Line breaks (vertical tabs) as line ends: the reader ends a line there,
// vsd2text prints the character.
std::string BreaksEndLines(std::string s) {
    std::replace(s.begin(), s.end(), '\v', '\n');
    return s;
}

// The lines of a model text (paragraphs and line breaks end lines).
std::vector<std::string> TextLines(const std::vector<std::u16string>& texts) {
    std::vector<std::string> out;
    for (const auto& t : texts) {
        const std::vector<std::string> l = Lines(BreaksEndLines(Utf8(t)));
        out.insert(out.end(), l.begin(), l.end());
    }
    return out;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
    for (auto& s : v) s = OneSpace(s);
    std::sort(v.begin(), v.end());
    return v;
}

// The text of our pages, split at the page breaks (between pages, none after the last).
std::vector<std::string> OurPageTexts(const std::string& out) {
    std::vector<std::string> pages(1);
    for (char c : out) {
        if (c == '\f')
            pages.emplace_back();
        else
            pages.back() += c;
    }
    return pages;
}

// The objects of a kind on a page of `filterhost dump --json`.
size_t Count(const std::string& dump, int page, const std::string& kind) {
    const std::string head = "{\"page\":" + std::to_string(page) + ",";
    const std::string k = "\"kind\":\"" + kind + "\"";
    size_t n = 0;
    for (const std::string& line : Lines(dump))
        if (line.rfind(head, 0) == 0 && line.find(k) != std::string::npos) ++n;
    return n;
}

// A model text of character runs as a styled text (see TextBox).
std::string Styled(const std::vector<StyledRun>& runs) {
    TextBox t;
    for (const StyledRun& run : runs)
        t.add(Letters(Utf8(run.text)), StyleTag(run.rgb[0], run.rgb[1], run.rgb[2], run.bold, run.italic, run.points));
    return t.styled;
}

// Our text frames as styled texts, page by page, through the plug-in as a
// host reads them: each run after the tag of the character attribute in
// force, its height in whole points at the page's resolution (its units
// per inch before any scaling down).
std::vector<std::vector<std::string>> OurStyledFrames(const std::string& path, const std::vector<double>& dpi) {
    std::vector<std::vector<std::string>> pages;
    PluginSession s;
    if (!s.OpenFile(path)) return pages;
    for (size_t k = 0; k < dpi.size(); ++k) {
        if (k > 0 && s.handle->fpGotoPage(s.handle, int32_t(k + 1)) != 1) break;
        std::vector<std::string>& frames = pages.emplace_back();
        TextBox frame;
        std::string tag;
        for (const DrawnObject& o : s.Drain()) {
            if (o.id == textStartObjID) {
                frame = TextBox{};
                tag.clear();
            } else if (o.id == textCharAttObjID) {
                const auto c = PayloadAt<GFtextCharAttPayload>(o, 24);
                tag = StyleTag(c.color.r, c.color.g, c.color.b, c.lfWeight >= 700, c.lfItalic != 0,
                               std::abs(c.lfHeight) * 72 / dpi[k]);
            } else if (o.id == textStringObjID) {
                frame.add(Letters(Utf8(o.text)), tag);
            } else if (o.id == textEndObjID) {
                frames.push_back(frame.styled);
            }
        }
    }
    return pages;
}

// The line and fill attributes each of our pages draws, through the plug-in
// as a host reads them: the line's colour, style and width in units, and
// the colour and kind of each fill whose edge is drawn (a shape's; its
// shadow's has none).
struct OurLooks {
    struct Line {
        std::array<unsigned, 3> rgb;
        uint32_t style, width;
    };
    struct Fill {
        std::array<unsigned, 3> rgb;
        uint32_t kind;
    };
    std::vector<Line> lines;
    std::vector<Fill> fills;
};
std::vector<OurLooks> OurLooksOf(const std::string& path, size_t pageCount) {
    std::vector<OurLooks> pages;
    PluginSession s;
    if (!s.OpenFile(path)) return pages;
    for (size_t k = 0; k < pageCount; ++k) {
        if (k > 0 && s.handle->fpGotoPage(s.handle, int32_t(k + 1)) != 1) break;
        OurLooks& page = pages.emplace_back();
        for (const DrawnObject& o : s.Drain()) {
            if (o.id == polylineAttObjID) {
                const auto l = PayloadAt<GFlineAttPayload>(o, 24);
                page.lines.push_back({{l.color.r, l.color.g, l.color.b}, l.nStyle, l.nWidth});
            } else if (o.id == filledAreaAttObjID) {
                const auto f = PayloadAt<GFfillAttPayload>(o, 24);
                if (f.bEdge) page.fills.push_back({{f.fillColor.r, f.fillColor.g, f.fillColor.b}, f.nFillKind});
            }
        }
    }
    return pages;
}

// A colour as vsd2raw prints it.
std::string Hex(const std::array<uint8_t, 3>& rgb) {
    char b[8];
    std::snprintf(b, sizeof b, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return b;
}

void CheckDiagram(const RandomDiagram& d, const docsuite::testing::ScratchDir& dir) {
    const std::string path = dir / ("seed-" + std::to_string(d.seed) + ".vsd");
    {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(d.file.data()), std::streamsize(d.file.size()));
        ASSERT_TRUE(f.good()) << path;
    }
    // The model's foreground pages in order, and what each shows.
    std::vector<size_t> foreground;
    for (size_t i = 0; i < d.pages.size(); ++i)
        if (!d.pages[i].background) foreground.push_back(i);
    auto shown = [&](size_t i, auto member) {
        auto v = member(d.pages[i]);
        if (d.pages[i].backgroundIndex >= 0) {
            auto b = member(d.pages[size_t(d.pages[i].backgroundIndex)]);
            v.insert(v.end(), b.begin(), b.end());
        }
        return v;
    };

    // Pages: ours are the foreground pages, by their names.
    const emftest::RunResult info = emftest::runFilterhost({"info", "--json", path});
    ASSERT_EQ(info.status, 0) << path;
    const nlohmann::json facts = nlohmann::json::parse(info.output, nullptr, false);
    ASSERT_TRUE(facts.is_object()) << info.output;
    EXPECT_EQ(facts.value("pages", 0), int(foreground.size()));
    std::vector<std::string> names;
    for (size_t i : foreground) names.push_back(Utf8(d.pages[i].name));
    EXPECT_EQ(facts.value("page_names", std::vector<std::string>{}), names);

    // Texts: each of our pages holds the lines of its shapes and of its
    // background page's, and vsd2text prints them, the background page once
    // more on its own.
    const emftest::RunResult text = emftest::runFilterhost({"text", path});
    ASSERT_EQ(text.status, 0) << path;
    const std::vector<std::string> pageTexts = OurPageTexts(text.output);
    ASSERT_EQ(pageTexts.size(), foreground.size());
    std::vector<std::string> ours;
    for (size_t k = 0; k < foreground.size(); ++k) {
        SCOPED_TRACE("page " + std::to_string(k + 1));
        const std::vector<std::string> lines = Lines(pageTexts[k]);
        const std::vector<std::string> got = Sorted(lines), want = Sorted(TextLines(shown(foreground[k], [](const RandomPage& p) { return p.texts; })));
        std::vector<std::string> extra, missing;
        std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(extra));
        std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(missing));
        for (const auto& e : extra) ADD_FAILURE() << "a line of ours the model does not have: " << e;
        for (const auto& e : missing) ADD_FAILURE() << "a line of the model ours do not have: " << e;
        ours.insert(ours.end(), lines.begin(), lines.end());
    }
    for (const RandomPage& p : d.pages) {
        if (!p.background) continue;
        const std::vector<std::string> own = TextLines(p.texts);
        ours.insert(ours.end(), own.begin(), own.end());
    }
    std::string theirs;
    ASSERT_TRUE(RunTool({"vsd2text", path}, &theirs)) << path;
    // vsd2text prints no tabs.
    for (std::string& line : ours) line.erase(std::remove(line.begin(), line.end(), '\t'), line.end());
    const LineMatch m = MatchLines(ours, Lines(BreaksEndLines(theirs)));
    for (const auto& u : m.theirsOnly) ADD_FAILURE() << "vsd2text only: " << u;
    for (const auto& o : m.oursOnly) ADD_FAILURE() << "filterhost only: " << o;

    // Drawing: one line attribute per shape drawn; the model's sections of
    // lines and vsd2raw's straight-line paths on our polygons and polylines.
    const emftest::RunResult dump = emftest::runFilterhost({"dump", "--json", path});
    ASSERT_EQ(dump.status, 0) << path;
    const std::map<int, OurPage> pages = OurPages(dump.output);
    std::string rawOut;
    ASSERT_TRUE(RunTool({"vsd2raw", path}, &rawOut)) << path;
    // vsd2raw gives every page, the background page too, and a page
    // without name or content for each empty pointer before the pages.
    std::vector<RawPage> rawPages = RawPages(rawOut);
    std::erase_if(rawPages, [](const RawPage& p) { return p.name.empty() && p.paths.empty() && p.texts.empty() && !p.curved; });
    ASSERT_EQ(rawPages.size(), d.pages.size());
    // vsd2raw's page of a name (it gives the background pages last).
    auto rawPage = [&](size_t i) -> const RawPage* {
        for (const RawPage& p : rawPages)
            if (p.name == Utf8(d.pages[i].name)) return &p;
        return nullptr;
    };
    std::vector<double> unscaledDpi;
    const std::vector<OurCurves> curves = OurCurvesOf(path);
    ASSERT_EQ(curves.size(), foreground.size());
    for (size_t k = 0; k < foreground.size(); ++k) {
        const size_t i = foreground[k];
        SCOPED_TRACE("page " + std::to_string(k + 1));
        const RawPage* rp = rawPage(i);
        ASSERT_NE(rp, nullptr) << "vsd2raw has no page " << Utf8(d.pages[i].name);
        const RawPage& raw = *rp;
        // vsd2raw places the shapes of a background page from the top of
        // the background page, we (as drawings do) from the bottom of both:
        // where the two heights differ, its paths may lie that far apart.
        double shift = 0;
        if (d.pages[i].backgroundIndex >= 0) {
            const RawPage* back = rawPage(size_t(d.pages[i].backgroundIndex));
            ASSERT_NE(back, nullptr);
            shift = raw.height - back->height;
        }
        const size_t shapes = d.pages[i].shapes + (d.pages[i].backgroundIndex >= 0 ? d.pages[size_t(d.pages[i].backgroundIndex)].shapes : 0);
        EXPECT_EQ(Count(dump.output, int(k + 1), "lineAtt"), shapes);
        ASSERT_TRUE(pages.count(int(k + 1)));
        const std::vector<const OurPage*> ourPage{&pages.at(int(k + 1))};
        // The page and its half-inch margins fill our page rectangle, the
        // page as large as it and its background page together, scaled
        // down where their shapes reach past it.
        double width = 0, height = 0, right = 0, top = 0;
        for (int at : {int(i), d.pages[i].backgroundIndex}) {
            if (at < 0) continue;
            width = std::max(width, d.spec.pages[size_t(at)].width);
            height = std::max(height, d.spec.pages[size_t(at)].height);
            right = std::max(right, d.pages[size_t(at)].right);
            top = std::max(top, d.pages[size_t(at)].top);
        }
        const double scale = std::max({1.0, right / width, top / height});
        const std::vector<long long>& rc = ourPage[0]->rc;
        ASSERT_EQ(rc.size(), 4u);
        const double dpi = std::min(double(rc[2] - rc[0]) / (width + 1), double(rc[3] - rc[1]) / (height + 1)) / scale;
        unscaledDpi.push_back(dpi * scale);
        for (const auto& line : shown(i, [](const RandomPage& p) { return p.lines; })) {
            Path top;
            for (const auto& [x, y] : line) top.push_back({x, raw.height - y});
            EXPECT_TRUE(PathPointsAreOurs(top, ourPage, dpi, raw.height)) << "a section of lines at (" << line[0].first << ", " << line[0].second << ")";
        }
        // Our polygons and polylines have no points but the rows' end points.
        const Path vertices = shown(i, [](const RandomPage& p) { return p.vertices; });
        for (const Path& path : ourPage[0]->paths) {
            for (const auto& v : path) {
                const Point at{v.first / dpi - 0.5, v.second / dpi - 0.5};
                EXPECT_TRUE(std::any_of(vertices.begin(), vertices.end(), [&](const Point& m) { return Near(m, at); }))
                    << "our point (" << at.first << ", " << at.second << ") is no row's end point";
            }
        }
        // Each text frame of vsd2raw's has its centre where one of ours of
        // the same text has it.
        for (const TextBox& t : raw.texts) {
            if (t.text.empty()) continue;
            const bool found = std::any_of(ourPage[0]->texts.begin(), ourPage[0]->texts.end(), [&](const TextBox& o) {
                const Point c = Inches(o.centre, dpi, raw.height);
                return o.text == t.text && (Near(c, t.centre) || (shift != 0 && Near(c, {t.centre.first, t.centre.second + shift})));
            });
            EXPECT_TRUE(found) << "vsd2raw's text " << t.text << " centred at (" << t.centre.first << ", " << t.centre.second << ") from the top left";
        }
        // Each arc of vsd2raw's (circular or elliptical, or half an
        // ellipse) is one of ours.
        ASSERT_EQ(curves[k].rc, rc);
        for (const RawArc& a : raw.arcs) {
            RawArc shifted = a;
            for (Point* p : {&shifted.from, &shifted.middle, &shifted.to}) p->second += shift;
            EXPECT_TRUE(ArcIsOurs(a, curves[k], dpi, raw.height) || (shift != 0 && ArcIsOurs(shifted, curves[k], dpi, raw.height)))
                << "vsd2raw's arc from (" << a.from.first << ", " << a.from.second << ") through (" << a.middle.first << ", "
                << a.middle.second << ") to (" << a.to.first << ", " << a.to.second << ") in from the top left"
                << CurvesText(curves[k], dpi, raw.height);
        }
        for (const auto& sub : raw.paths) {
            Path shifted = sub;
            for (auto& pt : shifted) pt.second += shift;
            EXPECT_TRUE(PathPointsAreOurs(sub, ourPage, dpi, raw.height) ||
                        (shift != 0 && PathPointsAreOurs(shifted, ourPage, dpi, raw.height)))
                << "vsd2raw's path from (" << sub[0].first << ", " << sub[0].second << ") in from the top left";
        }
    }
    // Character formats: each text of runs of formats is a frame of ours on
    // its page, and one of vsd2raw's, run for run in the same colour,
    // style and size. A run's length counts UTF-16 units, so a letter
    // beyond the basic plane counts two; vsd2raw counts it as one, and its
    // runs after one are left uncompared.
    const std::vector<std::vector<std::string>> styledFrames = OurStyledFrames(path, unscaledDpi);
    ASSERT_EQ(styledFrames.size(), foreground.size());
    for (size_t k = 0; k < foreground.size(); ++k) {
        SCOPED_TRACE("page " + std::to_string(k + 1));
        const RawPage& raw = *rawPage(foreground[k]);
        // libvisio gives a shape that shows its master shape's text the
        // master's last run throughout: those are checked in ours alone.
        for (const auto& runs : shown(foreground[k], [](const RandomPage& p) { return p.masterStyled; })) {
            const std::string want = Styled(runs);
            const auto& ours = styledFrames[k];
            EXPECT_NE(std::find(ours.begin(), ours.end(), want), ours.end()) << "ours, from a master: " << want;
        }
        for (const auto& runs : shown(foreground[k], [](const RandomPage& p) { return p.styled; })) {
            const std::string want = Styled(runs);
            if (want.empty()) continue;
            const auto& ours = styledFrames[k];
            std::string near;
            for (const std::string& o : ours)
                if (Letters(o).find(Letters(Utf8(runs[0].text))) != std::string::npos) near += "\n ours has " + o;
            EXPECT_NE(std::find(ours.begin(), ours.end(), want), ours.end()) << "ours: " << want << near;
            const bool wide = std::any_of(runs.begin(), runs.end(), [](const StyledRun& run) {
                return std::any_of(run.text.begin(), run.text.end(), [](char16_t u) { return u >= 0xD800 && u < 0xE000; });
            });
            if (wide) continue;
            EXPECT_TRUE(std::any_of(raw.texts.begin(), raw.texts.end(), [&](const TextBox& t) { return t.styled == want; }))
                << "vsd2raw's: " << want;
        }
    }
    // Lines and fills from masters: each instance of a master draws its
    // master shape's line (colour, style of its pattern, width of its
    // weight) and fill (colour, kind of its pattern) in ours, read through
    // the plug-in, and in vsd2raw's styles, whether the master shape holds
    // them or its styles do.
    const std::vector<OurLooks> looks = OurLooksOf(path, foreground.size());
    ASSERT_EQ(looks.size(), foreground.size());
    for (size_t k = 0; k < foreground.size(); ++k) {
        SCOPED_TRACE("page " + std::to_string(k + 1));
        for (const ShapeLook& want : shown(foreground[k], [](const RandomPage& p) { return p.looks; })) {
            const std::array<unsigned, 3> line{want.line[0], want.line[1], want.line[2]}, fill{want.fill[0], want.fill[1], want.fill[2]};
            const double width = want.weight * unscaledDpi[k];
            EXPECT_TRUE(std::any_of(looks[k].lines.begin(), looks[k].lines.end(), [&](const OurLooks::Line& l) {
                return l.rgb == line && l.style == want.linePattern && std::abs(double(l.width) - width) < 1;
            })) << "ours has no line of " << Hex(want.line) << " pattern " << int(want.linePattern) << " weight " << want.weight;
            EXPECT_TRUE(std::any_of(looks[k].fills.begin(), looks[k].fills.end(), [&](const OurLooks::Fill& f) {
                return f.kind == want.fillPattern && (want.fillPattern == 0 || f.rgb == fill);
            })) << "ours has no fill of " << Hex(want.fill) << " pattern " << int(want.fillPattern);
            char stroke[192];
            std::snprintf(stroke, sizeof stroke, "svg:stroke-color: %s, svg:stroke-linecap: round, svg:stroke-linejoin: round, svg:stroke-opacity: 100.0000%%, svg:stroke-width: %.4fin",
                          Hex(want.line).c_str(), want.weight);
            if (want.shown) {
                EXPECT_NE(rawOut.find(stroke), std::string::npos) << "vsd2raw has no " << stroke;
            }
            if (want.fillPattern == 1 && want.filled) {
                const std::string solid = "draw:fill: solid, draw:fill-color: " + Hex(want.fill);
                EXPECT_NE(rawOut.find(solid), std::string::npos) << "vsd2raw has no " << solid;
            }
        }
    }
}

// The seeds in shards that CTest runs side by side (each starts its own
// filterhost and libvisio tools, which the sanitizer build makes slow).
constexpr int kShards = 6;

class VsdRandomDiagramShards : public ::testing::TestWithParam<int> {};

TEST_P(VsdRandomDiagramShards, AgreeWithLibvisioAndTheirModel) {
    if (!Installed("vsd2text") || !Installed("vsd2raw")) GTEST_SKIP() << "vsd2text and vsd2raw (libvisio-tools) are not installed";
    const std::string missing = emftest::endToEndMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    docsuite::testing::ScratchDir dir("vsd-random");
    const uint64_t first = FirstSeed();
    for (int i = GetParam(); i < Count(); i += kShards) {
        const uint64_t seed = first + uint64_t(i);
        SCOPED_TRACE("seed " + std::to_string(seed) + " (VSD_RANDOM_SEED=" + std::to_string(seed) + " VSD_RANDOM_COUNT=1 reruns it)");
        CheckDiagram(MakeRandomDiagram(seed), dir);
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, VsdRandomDiagramShards, ::testing::Range(0, kShards));

// The same seed gives the same document.
TEST(VsdRandomDiagrams, SeedsRepeat) {
    EXPECT_EQ(MakeRandomDiagram(7).file, MakeRandomDiagram(7).file);
    EXPECT_NE(MakeRandomDiagram(7).file, MakeRandomDiagram(8).file);
}

}  // namespace
