#include "shapes/testing/preset_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace sptest {
namespace {

using Element = PresetCatalogue::Element;

// A small reader of the catalogue's XML: elements with attributes; text,
// comments and the prolog are skipped.
class XmlReader {
public:
    explicit XmlReader(const std::string& s) : s_(s) {}
    bool element(Element* out) {
        for (;;) {
            size_t lt = s_.find('<', i_);
            if (lt == std::string::npos) return false;
            i_ = lt;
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
            if (s_.compare(i_, 2, "</") == 0) return false;
            break;
        }
        ++i_;
        size_t nameEnd = s_.find_first_of(" \t\r\n/>", i_);
        out->name = s_.substr(i_, nameEnd - i_);
        i_ = nameEnd;
        for (;;) {
            i_ = s_.find_first_not_of(" \t\r\n", i_);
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
            size_t q1 = s_.find('"', eq), q2 = s_.find('"', q1 + 1);
            out->attrs[key] = s_.substr(q1 + 1, q2 - q1 - 1);
            i_ = q2 + 1;
        }
        Element child;
        while (element(&child)) {
            out->children.push_back(std::move(child));
            child = Element{};
        }
        i_ = s_.find('>', i_) + 1;  // the closing tag
        return true;
    }

private:
    const std::string& s_;
    size_t i_ = 0;
};

const Element* childNamed(const Element& e, const std::string& name) {
    for (const Element& c : e.children)
        if (c.name == name) return &c;
    return nullptr;
}

constexpr double kPi = 3.14159265358979323846;
double rad(double a) { return a / 60000.0 * kPi / 180.0; }

class Guides {
public:
    Guides(double w, double h) {
        double ss = std::min(w, h), ls = std::max(w, h);
        v_ = {{"w", w}, {"h", h}, {"l", 0}, {"t", 0}, {"r", w}, {"b", h}, {"hc", w / 2}, {"vc", h / 2}, {"ss", ss}, {"ls", ls},
              {"cd2", 10800000}, {"cd4", 5400000}, {"cd8", 2700000}, {"3cd4", 16200000}, {"3cd8", 8100000},
              {"5cd8", 13500000}, {"7cd8", 18900000}};
        for (int n : {2, 3, 4, 5, 6, 8, 10, 12, 16, 32}) {
            v_["wd" + std::to_string(n)] = w / n;
            v_["hd" + std::to_string(n)] = h / n;
            v_["ssd" + std::to_string(n)] = ss / n;
        }
    }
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
        auto x = [&] { return get(a); };
        auto y = [&] { return get(b); };
        auto z = [&] { return get(c); };
        if (op == "val") return x();
        if (op == "*/") return x() * y() / z();
        if (op == "+-") return x() + y() - z();
        if (op == "+/") return (x() + y()) / z();
        if (op == "?:") return x() > 0 ? y() : z();
        if (op == "abs") return std::fabs(x());
        if (op == "at2") return std::atan2(y(), x()) * 180.0 / kPi * 60000.0;
        if (op == "cat2") return x() * std::cos(std::atan2(z(), y()));
        if (op == "sat2") return x() * std::sin(std::atan2(z(), y()));
        if (op == "cos") return x() * std::cos(rad(y()));
        if (op == "sin") return x() * std::sin(rad(y()));
        if (op == "tan") return x() * std::tan(rad(y()));
        if (op == "max") return std::max(x(), y());
        if (op == "min") return std::min(x(), y());
        if (op == "mod") return std::sqrt(x() * x() + y() * y() + z() * z());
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
    for (Element& e : root.children) presets_[e.name] = std::move(e);
    return !presets_.empty();
}

std::vector<std::vector<Vertex>> PresetCatalogue::vertices(const std::string& name, double w, double h,
                                                           const std::map<std::string, double>& overrides) const {
    std::vector<std::vector<Vertex>> out;
    auto it = presets_.find(name);
    if (it == presets_.end()) return out;
    const Element& preset = it->second;
    Guides g(w, h);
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
        if (path.attrs.count("w") && std::stod(path.attrs.at("w")) > 0) sx = w / std::stod(path.attrs.at("w"));
        if (path.attrs.count("h") && std::stod(path.attrs.at("h")) > 0) sy = h / std::stod(path.attrs.at("h"));
        std::vector<Vertex> sub;
        bool straight = true;
        auto flush = [&] {
            if (straight && !sub.empty()) out.push_back(sub);
            sub.clear();
            straight = true;
        };
        for (const Element& cmd : path.children) {
            if (cmd.name == "moveTo") flush();
            if (cmd.name == "moveTo" || cmd.name == "lnTo") {
                const Element& pt = cmd.children.at(0);
                sub.push_back({g.get(pt.attrs.at("x")) * sx, g.get(pt.attrs.at("y")) * sy});
            } else if (cmd.name == "close") {
                flush();
            } else {
                straight = false;
            }
        }
        flush();
    }
    return out;
}

}  // namespace sptest
