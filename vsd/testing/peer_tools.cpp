#include "vsd/testing/peer_tools.h"

#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace plancraft::testing {

using nlohmann::json;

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

std::string OneSpace(const std::string& line) {
    std::string out;
    for (char c : line)
        if (c != ' ' || out.empty() || out.back() != ' ') out += c;
    return out;
}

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

LineMatch MatchLines(const std::vector<std::string>& oursLines, const std::vector<std::string>& theirsLines) {
    LineMatch m;
    std::vector<std::string> ours;
    for (const std::string& o : oursLines) ours.push_back(OneSpace(o));
    for (const std::string& line : theirsLines) {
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
            m.theirsOnly.push_back(t);
        } else {
            ours.erase(it);
            ++m.matched;
        }
    }
    for (const auto& o : ours) {
        if (OnlyFields(o))
            ++m.fieldLines;
        else
            m.oursOnly.push_back(o);
    }
    return m;
}

namespace {

// The number after "key: " in text, or NaN.
double Field(const std::string& text, const std::string& key) {
    const size_t at = text.find(key + ": ");
    return at == std::string::npos ? NAN : std::atof(text.c_str() + at + key.size() + 2);
}

// The middle of an SVG arc from `from` to `to` (the endpoint form of the
// SVG specification's implementation notes, its radii grown where they do
// not reach); the chord's middle where the radii are 0.
Point ArcMiddle(Point from, Point to, double rx, double ry, double degrees, bool large, bool sweep) {
    const double phi = degrees * 3.141592653589793 / 180, c = std::cos(phi), s = std::sin(phi);
    const double hx = (from.first - to.first) / 2, hy = (from.second - to.second) / 2;
    const double x1 = c * hx + s * hy, y1 = -s * hx + c * hy;
    rx = std::fabs(rx), ry = std::fabs(ry);
    if (rx == 0 || ry == 0) return {(from.first + to.first) / 2, (from.second + to.second) / 2};
    const double grow = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    if (grow > 1) rx *= std::sqrt(grow), ry *= std::sqrt(grow);
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    const double root = (large == sweep ? -1 : 1) * std::sqrt(std::max(0.0, den > 0 ? num / den : 0.0));
    const double cx1 = root * rx * y1 / ry, cy1 = -root * ry * x1 / rx;
    const double ux = (x1 - cx1) / rx, uy = (y1 - cy1) / ry, vx = (-x1 - cx1) / rx, vy = (-y1 - cy1) / ry;
    const double t1 = std::atan2(uy, ux);
    double dt = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    if (!sweep && dt > 0) dt -= 2 * 3.141592653589793;
    if (sweep && dt < 0) dt += 2 * 3.141592653589793;
    const double t = t1 + dt / 2;
    const double mx = cx1 + rx * std::cos(t), my = cy1 + ry * std::sin(t);
    return {c * mx - s * my + (from.first + to.first) / 2, s * mx + c * my + (from.second + to.second) / 2};
}

}  // namespace

std::string Letters(const std::string& text) {
    std::string out;
    for (char c : text)
        if (uint8_t(c) > 0x20) out += c;
    return out;
}

std::string StyleTag(unsigned red, unsigned green, unsigned blue, bool bold, bool italic, double points) {
    char tag[64];
    std::snprintf(tag, sizeof tag, "{%02x%02x%02x%s%s %ld}", red & 0xFF, green & 0xFF, blue & 0xFF, bold ? " b" : "",
                  italic ? " i" : "", std::lround(points));
    return tag;
}

void TextBox::add(const std::string& letters, const std::string& tag) {
    if (letters.empty()) return;
    text += letters;
    if (tag != lastTag) styled += tag;
    lastTag = tag;
    styled += letters;
}

std::vector<RawPage> RawPages(const std::string& out) {
    std::vector<RawPage> pages;
    std::string span;  // the tag of the span being read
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
        } else if (call.rfind("startTextObject", 0) == 0 && !pages.empty()) {
            const double w = Field(call, "svg:width"), h = Field(call, "svg:height");
            TextBox t;
            t.centre = {Field(call, "svg:x") + w / 2, Field(call, "svg:y") + h / 2};
            pages.back().texts.push_back(t);
        } else if (call.rfind("openSpan(", 0) == 0 && !pages.empty() && !pages.back().texts.empty()) {
            const size_t c = call.find("fo:color: #");
            const unsigned rgb = c == std::string::npos ? 0 : unsigned(std::strtoul(call.c_str() + c + 11, nullptr, 16));
            span = StyleTag(rgb >> 16, rgb >> 8, rgb, call.find("fo:font-weight: bold") != std::string::npos,
                            call.find("fo:font-style: italic") != std::string::npos, Field(call, "fo:font-size"));
        } else if (call.rfind("insertText (", 0) == 0 && !pages.empty() && !pages.back().texts.empty()) {
            pages.back().texts.back().add(Letters(call.substr(12, call.size() - 13)), span);
        } else if (call.rfind("drawPath", 0) == 0 && !pages.empty()) {
            // Items are "(librevenge:path-action: X, svg:x: ...in, svg:y: ...in)", without nesting;
            // an arc's also carry its radii, turn, and its large-arc and sweep flags (0 or 1, false
            // or true; as librevenge writes a path for SVG, a flag left out is set).
            std::vector<std::pair<char, Point>> actions;
            Point at0{0, 0}, start{0, 0};
            for (size_t at = call.find("path-action: "); at != std::string::npos; at = call.find("path-action: ", at + 1)) {
                const size_t open = call.rfind('(', at), close = call.find(')', at);
                const std::string item = call.substr(open, close - open);
                const char kind = call[at + 13];
                const Point to{Field(item, "svg:x"), Field(item, "svg:y")};
                actions.push_back({kind, to});
                if (kind == 'A') {
                    auto flag = [&](const std::string& key) {
                        const size_t f = item.find(key + ": ");
                        if (f == std::string::npos) return true;
                        const std::string v = item.substr(f + key.size() + 2, 5);
                        return !(v.rfind("0", 0) == 0 || v.rfind("false", 0) == 0);
                    };
                    const bool large = flag("librevenge:large-arc"), sweep = flag("librevenge:sweep");
                    const double turn = item.find("rotate: ") != std::string::npos ? Field(item, "librevenge:rotate") : 0;
                    pages.back().arcs.push_back(
                        {at0, ArcMiddle(at0, to, Field(item, "svg:rx"), Field(item, "svg:ry"), turn, large, sweep), to});
                }
                if (kind == 'M') start = to;
                at0 = kind == 'Z' ? start : to;
            }
            const bool straight = std::all_of(actions.begin(), actions.end(), [](const auto& a) {
                return a.first == 'M' || a.first == 'L' || a.first == 'Z';
            });
            if (!straight) {
                ++pages.back().curved;
                continue;
            }
            Path sub;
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
            Path pts;
            for (const auto& pt : o["points"]) pts.push_back({pt[0].get<double>(), pt[1].get<double>()});
            p.paths.push_back(pts);
        } else if (kind == "textStart" && o.contains("box")) {
            const auto& b = o["box"];
            TextBox t;
            t.centre = {(b[0].get<double>() + b[2].get<double>()) / 2, (b[1].get<double>() + b[3].get<double>()) / 2};
            p.texts.push_back(t);
        } else if (kind == "textString" && !p.texts.empty()) {
            p.texts.back().add(Letters(o.value("text", "")), "");
        } else if ((kind == "rectangle" || kind == "roundRect") && o.contains("box")) {
            const auto& b = o["box"];
            if (p.rc.empty()) {
                for (const auto& v : b) p.rc.push_back(v.get<long long>());
                continue;
            }
            const double x0 = b[0].get<double>(), y0 = b[1].get<double>(), x1 = b[2].get<double>(), y1 = b[3].get<double>();
            p.paths.push_back({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}});
        }
    }
    return pages;
}

Point Inches(Point v, double dpi, double height) {
    return {v.first / dpi - 0.5, height - (v.second / dpi - 0.5)};
}

bool Near(Point a, Point b) { return std::fabs(a.first - b.first) <= 0.01 && std::fabs(a.second - b.second) <= 0.01; }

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

bool PathPointsAreOurs(const Path& raw, const std::vector<const OurPage*>& ours, double dpi, double height) {
    for (const OurPage* p : ours) {
        const bool all = std::all_of(raw.begin(), raw.end(), [&](const Point& point) {
            for (const auto& path : p->paths)
                for (const auto& v : path)
                    if (Near(Inches(v, dpi, height), point)) return true;
            return false;
        });
        if (all) return true;
    }
    return false;
}

}  // namespace plancraft::testing
