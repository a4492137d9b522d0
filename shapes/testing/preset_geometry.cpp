/*
 * Works out from an XML catalogue of preset shapes where a shape's corners should lie, and
 * measures how far drawn points are from them. PresetCatalogue::load parses the file into element
 * trees keyed by preset name. vertices then evaluates a preset's guide formulas for a given box
 * and turns its path commands into straight subpaths. OutlineDistance takes one of these for a
 * PresetOutlines row, moves it to page coordinates and matches it with the drawn points as a
 * closed cycle. The catalogue must be loaded before vertices finds anything; CorpusCatalogue does
 * this once and shares the result.
 */
#include "shapes/testing/preset_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/testing/corpus_path.h"

namespace sptest {
namespace {

using Element = PresetCatalogue::Element;

// A small reader of the catalogue's XML: elements with attributes; text,
// comments and the prolog are skipped.
class XmlReader {
public:
    explicit XmlReader(const std::string& s) : s_(s) {}
    // Reads the next element with its whole subtree by calling itself for the children. It returns
    // false at the end of the input or at a closing tag, which it leaves unread for the parent.
    // out must be fresh, since attributes and children are added to what it holds. The input must
    // be well formed.
    bool element(Element* out) {
        for (;;) {
            size_t lt = s_.find('<', i_);
            if (lt == std::string::npos) return false;
            i_ = lt;
            // Comments are tested before the other "<!" forms because they begin the same way and
            // may contain a '>' of their own.
            if (s_.compare(i_, 4, "<!--") == 0) {
                i_ = s_.find("-->", i_);
                if (i_ == std::string::npos) return false;
                i_ += 3;
                continue;
            }
            if (s_.compare(i_, 2, "<?") == 0 || s_.compare(i_, 2, "<!") == 0) {
                i_ = s_.find('>', i_) + 1;
                continue;
            }
            // i_ stays on the closing tag: this false ends the parent's child loop, and the parent
            // then skips the tag.
            if (s_.compare(i_, 2, "</") == 0) return false;
            break;
        }
        ++i_;
        size_t nameEnd = s_.find_first_of(" \t\r\n/>", i_);
        out->name = s_.substr(i_, nameEnd - i_);
        i_ = nameEnd;
        for (;;) {
            i_ = s_.find_first_not_of(" \t\r\n", i_);
            // An element that closes itself has no children and no closing tag, so both characters
            // of "/>" are skipped and the child loop is left out.
            if (s_[i_] == '/') {
                i_ += 2;
                return true;
            }
            if (s_[i_] == '>') {
                ++i_;
                break;
            }
            size_t eq = s_.find('=', i_);
            std::string key = s_.substr(i_, eq - i_);
            // Values must stand in double quotes. Entities are kept as written.
            size_t q1 = s_.find('"', eq), q2 = s_.find('"', q1 + 1);
            out->attrs[key] = s_.substr(q1 + 1, q2 - q1 - 1);
            i_ = q2 + 1;
        }
        Element child;
        while (element(&child)) {
            out->children.push_back(std::move(child));
            // A moved-from element has no defined content, and element() adds to it, so it starts
            // anew.
            child = Element{};
        }
        i_ = s_.find('>', i_) + 1;  // the closing tag
        return true;
    }

private:
    // Only a reference is kept, so the string must outlive the reader, as the local text in load
    // does.
    const std::string& s_;
    size_t i_ = 0;
};

const Element* childNamed(const Element& e, const std::string& name) {
    for (const Element& c : e.children)
        if (c.name == name) return &c;
    return nullptr;
}

constexpr double kPi = 3.14159265358979323846;
// Angles are in 60000ths of a degree: 5400000 is 90 degrees, or half of kPi.
double rad(double a) { return a / 60000.0 * kPi / 180.0; }

// Holds the named values of one box. A formula sees only the names set before it, so guides must
// be set in the order of their lists.
class Guides {
public:
    Guides(double w, double h) {
        double ss = std::min(w, h), ls = std::max(w, h);
        v_ = {{"w", w}, {"h", h}, {"l", 0}, {"t", 0}, {"r", w}, {"b", h}, {"hc", w / 2}, {"vc", h / 2}, {"ss", ss}, {"ls", ls},
              {"cd2", 10800000}, {"cd4", 5400000}, {"cd8", 2700000}, {"3cd4", 16200000}, {"3cd8", 8100000},
              {"5cd8", 13500000}, {"7cd8", 18900000}};
        // Fractions of the sides by name: for w = 3000, "wd4" is 750.
        for (int n : {2, 3, 4, 5, 6, 8, 10, 12, 16, 32}) {
            v_["wd" + std::to_string(n)] = w / n;
            v_["hd" + std::to_string(n)] = h / n;
            v_["ssd" + std::to_string(n)] = ss / n;
        }
    }
    // Names are looked up before numbers because some, such as "3cd4", start with a digit. A token
    // that is neither a known name nor a number to its last character throws, so a misspelt guide
    // can't pass as 0.
    double get(const std::string& token) const {
        auto it = v_.find(token);
        if (it != v_.end()) return it->second;
        char* end = nullptr;
        double d = strtod(token.c_str(), &end);
        if (end == token.c_str() || *end) throw std::runtime_error("unknown guide " + token);
        return d;
    }
    void set(const std::string& name, double v) { v_[name] = v; }
    bool has(const std::string& name) const { return v_.count(name) != 0; }
    double eval(const std::string& fmla) const {
        std::istringstream in(fmla);
        std::string op, a, b, c;
        in >> op >> a >> b >> c;
        // Operands are looked up only when a formula uses them. "val" has one operand, and looking
        // up its empty second one would throw.
        auto x = [&] { return get(a); };
        auto y = [&] { return get(b); };
        auto z = [&] { return get(c); };
        if (op == "val") return x();
        if (op == "*/") return x() * y() / z();
        if (op == "+-") return x() + y() - z();
        if (op == "+/") return (x() + y()) / z();
        // Zero counts as not positive and picks the third operand.
        if (op == "?:") return x() > 0 ? y() : z();
        if (op == "abs") return std::fabs(x());
        // The result goes back to 60000ths of a degree: "at2 1 1" gives 45 degrees, 2700000.
        if (op == "at2") return std::atan2(y(), x()) * 180.0 / kPi * 60000.0;
        // The angle is that of the vector (y, z), so operands 10, 3 and 4 give 6 here and 8 for
        // "sat2".
        if (op == "cat2") return x() * std::cos(std::atan2(z(), y()));
        if (op == "sat2") return x() * std::sin(std::atan2(z(), y()));
        if (op == "cos") return x() * std::cos(rad(y()));
        if (op == "sin") return x() * std::sin(rad(y()));
        if (op == "tan") return x() * std::tan(rad(y()));
        if (op == "max") return std::max(x(), y());
        if (op == "min") return std::min(x(), y());
        if (op == "mod") return std::sqrt(x() * x() + y() * y() + z() * z());
        // The middle operand is held between the outer two: 0, 60000, 50000 gives 50000.
        // std::clamp needs its low bound not above the high one, so an upper bound below x is
        // raised to x.
        if (op == "pin") return std::clamp(y(), x(), std::max(x(), z()));
        if (op == "sqrt") return std::sqrt(x());
        throw std::runtime_error("unknown formula " + fmla);
    }

private:
    std::map<std::string, double> v_;
};

}  // namespace

bool PresetCatalogue::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    XmlReader reader(text);
    Element root;
    if (!reader.element(&root)) return false;
    // The tag itself is the preset's name. When a name occurs twice the later element replaces the
    // earlier.
    for (Element& e : root.children) presets_[e.name] = std::move(e);
    return !presets_.empty();
}

// Gives one list of corners for each subpath made only of straight lines, in box coordinates with
// y growing downwards. An unknown preset or one without paths gives an empty list; a guide without
// a name or a needed formula throws. An override replaces the formula of the guide with that name,
// in either list.
std::vector<std::vector<Vertex>> PresetCatalogue::vertices(const std::string& name, double w, double h,
                                                           const std::map<std::string, double>& overrides) const {
    std::vector<std::vector<Vertex>> out;
    auto it = presets_.find(name);
    if (it == presets_.end()) return out;
    const Element& preset = it->second;
    Guides g(w, h);
    // Adjust values come first because the guides in the second list are computed from them.
    for (const char* list : {"avLst", "gdLst"})
        if (const Element* l = childNamed(preset, list))
            for (const Element& gd : l->children) {
                const std::string& n = gd.attrs.at("name");
                auto o = overrides.find(n);
                g.set(n, o != overrides.end() ? o->second : g.eval(gd.attrs.at("fmla")));
            }
    const Element* paths = childNamed(preset, "pathLst");
    if (!paths) return out;
    for (const Element& path : paths->children) {
        // A path of its own coordinate space is scaled to the box.
        double sx = 1, sy = 1;
        // A path with w = 100 in a box 3000 wide gets a factor of 30. A missing or zero size
        // leaves the factor at 1, which also avoids dividing by zero.
        if (path.attrs.count("w") && std::stod(path.attrs.at("w")) > 0) sx = w / std::stod(path.attrs.at("w"));
        if (path.attrs.count("h") && std::stod(path.attrs.at("h")) > 0) sy = h / std::stod(path.attrs.at("h"));
        std::vector<Vertex> sub;
        bool straight = true;
        // Ends the current subpath. One that held a curve is dropped whole, since its corners
        // alone don't give its outline, and the flag is reset for the next.
        auto flush = [&] {
            if (straight && !sub.empty()) out.push_back(sub);
            sub.clear();
            straight = true;
        };
        for (const Element& cmd : path.children) {
            // A subpath left open ends where the next one starts, and the call after the loop
            // takes the last one.
            if (cmd.name == "moveTo") flush();
            if (cmd.name == "moveTo" || cmd.name == "lnTo") {
                const Element& pt = cmd.children.at(0);
                sub.push_back({g.get(pt.attrs.at("x")) * sx, g.get(pt.attrs.at("y")) * sy});
            } else if (cmd.name == "close") {
                flush();
            } else {
                // Commands other than moves, lines and close count as curves and rule out the
                // subpath until the next flush.
                straight = false;
            }
        }
        flush();
    }
    return out;
}

}  // namespace sptest

namespace sptest {
namespace {

using Pts = std::vector<std::pair<double, double>>;

// Points within merge of the one kept before them dropped, and a last one
// within merge of the first.
Pts distinct(const Pts& in, double merge) {
    auto near = [merge](const std::pair<double, double>& a, const std::pair<double, double>& b) {
        return std::fabs(a.first - b.first) <= merge && std::fabs(a.second - b.second) <= merge;
    };
    Pts out;
    for (const auto& p : in)
        if (out.empty() || !near(out.back(), p)) out.push_back(p);
    if (out.size() > 1 && near(out.back(), out.front())) out.pop_back();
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
            // Stops as soon as this start can't beat the best one; the minimum below is then
            // unchanged.
            for (size_t i = 0; i < n && worst < best; ++i) {
                // Adding n before the last remainder keeps the index from going negative: start 0,
                // direction -1, i = 1 and n = 4 give 3.
                const auto& q = b[size_t((int64_t(start) + dir * int64_t(i) % int64_t(n) + int64_t(n)) % int64_t(n))];
                worst = std::max({worst, std::fabs(a[i].first - q.first), std::fabs(a[i].second - q.second)});
            }
            best = std::min(best, worst);
        }
    return best;
}

// Coordinates are rounded to whole units, so two lists can print alike and still differ by a
// fraction.
std::string show(const Pts& p) {
    std::string s;
    for (const auto& [x, y] : p) {
        s += '(';
        s += std::to_string(std::llround(x));
        s += ',';
        s += std::to_string(std::llround(y));
        s += ") ";
    }
    return s;
}

const std::map<std::string, double> kUnscaled = {{"hf", 100000}, {"vf", 100000}};

}  // namespace

const PresetCatalogue* CorpusCatalogue() {
    // The lambda runs once and its result is kept, a failure included. Callers get null when there
    // is no corpus or the file doesn't load, and must check for it.
    static const PresetCatalogue* const catalogue = [] {
        static PresetCatalogue c;
        std::string root = docsuite::CorpusRoot();
        return !root.empty() && c.load(root + "/shapes/presetShapeDefinitions.xml") ? &c : nullptr;
    }();
    return catalogue;
}

// "adj" maps to the row's own guide number and "adj3" to 3. A name without digits after its first
// three letters makes stoi throw.
uint32_t PresetOutline::guideOf(const std::string& name) const {
    if (name == "adj") return uint32_t(adjGuide);
    return uint32_t(std::stoi(name.substr(3)));
}

std::string PresetOutline::adjustName(uint32_t guide) const {
    // Presets with one adjust value call it "adj"; the others "adj1" and on.
    static const char* const kSingle[] = {"parallelogram", "trapezoid", "plus", "chevron", "homePlate", "cube", "bevel", "foldedCorner"};
    for (const char* p : kSingle)
        if (std::string(preset) == p) return "adj";
    return "adj" + std::to_string(guide);
}

const std::vector<PresetOutline>& PresetOutlines() {
    // Static, so the row pointers that PresetOutlineOf returns stay valid.
    static const std::vector<PresetOutline> rows = {
        {5, "triangle", {}},
        {6, "rtTriangle", {}},
        {4, "diamond", {}},
        {7, "parallelogram", {}},
        {8, "trapezoid", {}},
        {9, "hexagon", {}},
        {10, "octagon", {{"adj", 33333}}},  // a fixed third of the smaller side
        {11, "plus", {}},                   // a fixed margin of 8
        {54, "chevron", {}, true, 1},
        {15, "homePlate", {}},
        {110, "corner", {}},
        {55, "pentagon", kUnscaled, false},  // regular polygons: no scale factors, no flips
        {108, "decagon", kUnscaled, false},
        {109, "heptagon", kUnscaled, false},
        {107, "dodecagon", {}},
        {13, "rightArrow", {}},
        {67, "leftArrow", {}},
        {69, "upArrow", {}},
        {68, "downArrow", {}},
        {70, "leftRightArrow", {}},
        {71, "upDownArrow", {}},
        {93, "stripedRightArrow", {}, true, 0, true},
        {94, "notchedRightArrow", {}},
        {77, "quadArrow", {{"adj3", 22500}}},
        {111, "leftRightUpArrow", {}},
        {90, "leftUpArrow", {}},
        {91, "bentUpArrow", {}},
        {78, "leftArrowCallout", {}},
        {79, "rightArrowCallout", {}},
        {80, "upArrowCallout", {}},
        {81, "downArrowCallout", {}},
        {82, "leftRightArrowCallout", {}},
        {83, "upDownArrowCallout", {}},
        {84, "quadArrowCallout", {}},
        // The shaded shapes' first face: the cube's front, the bevel's centre,
        // the folded corner's page; the bevel and the fold default to 25000.
        {16, "cube", {}},
        {85, "bevel", {{"adj", 25000}}},
        {66, "foldedCorner", {{"adj", 25000}}},
    };
    return rows;
}

const PresetOutline* PresetOutlineOf(uint32_t type) {
    for (const PresetOutline& row : PresetOutlines())
        if (row.type == type) return &row;
    return nullptr;
}

// Returns the largest distance along either axis in the best match. INFINITY means no straight
// outline or a different number of corners; NAN means the case can't be judged. Comparisons with
// NAN are false, so callers must test for it first.
double OutlineDistance(const PresetCatalogue& catalogue, const PresetOutline& row, double left, double bottom, double w,
                       double h, uint32_t flips, const std::map<std::string, double>& adjust, const Pts& points,
                       double merge, std::string* why) {
    // The row's fixed values go in first, so a value of the same name from the caller replaces
    // them.
    std::map<std::string, double> all = row.fixed;
    for (const auto& [k, v] : adjust) all[k] = v;
    auto subpaths = catalogue.vertices(row.preset, w, h, all);
    if (subpaths.empty()) {
        if (why) *why = "the preset has no straight outline";
        return INFINITY;
    }
    const auto& verts = row.lastSubpath ? subpaths.back() : subpaths.front();
    Pts want;
    for (const auto& v : verts) {
        // Bit 1 of flips mirrors x and bit 2 mirrors y, both within the box, before it is moved to
        // its place on the page.
        double x = flips & 1 ? w - v.x : v.x, y = flips & 2 ? h - v.y : v.y;
        // With bottom = 100 and h = 1000, the preset's top edge y = 0 lands at 1100.
        want.push_back({left + x, bottom + h - y});  // the page's y grows upwards
    }
    // Drawn points are merged with the caller's tolerance but the preset's only when practically
    // equal, so that its close corners survive for the check below.
    Pts g = distinct(points, merge), p = distinct(want, 1e-6);
    if (why) *why = "ours:   " + show(g) + "\npreset: " + show(p);
    // Distinct vertices of the preset within twice merge of each other (a
    // guide near the end of its range, a tiny anchor) cannot be told apart in ours.
    for (size_t i = 0; i < p.size(); ++i)
        for (size_t j = i + 1; j < p.size(); ++j) {
            double dx = std::fabs(p[i].first - p[j].first), dy = std::fabs(p[i].second - p[j].second);
            // With merge 1, corners 1.5 apart give NAN. The lower limit lets through a corner that
            // the outline visits twice.
            if (dx <= 2 * merge && dy <= 2 * merge && std::max(dx, dy) > 1e-6) return NAN;
        }
    return cycleDistance(g, p);
}

}  // namespace sptest
