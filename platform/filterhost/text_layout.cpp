#include "platform/filterhost/text_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace filterhost {

namespace {

// A run that starts further than this share of the character height after
// the end of the run before it is a new word.
constexpr double kWordGap = 0.1;
// Runs whose baselines are nearer than this share of their height share a line.
constexpr double kLineTolerance = 0.5;

// Ideographs, kana, hangul and full-width forms take a whole em.
bool wide(uint32_t c) { return c >= 0x2E80 && !(c >= 0xFF61 && c <= 0xFFDC); }

// The advance of UTF-8 text: charWidth a character, em a wide one.
double advanceOf(const std::string& s, double charWidth, double em) {
    double advance = 0;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t v = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < n && i + k < s.size(); ++k) v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        advance += wide(v) ? em : charWidth;
        i += n;
    }
    return advance;
}

struct Placed {
    double along;   // position along the baseline
    double across;  // position of the baseline, upwards
    double end;     // where the run ends along the baseline
    double height;
    const TextRun* run;
};

struct Line {
    double across;
    double height;
    std::vector<Placed> runs;
};

Placed place(const TextRun& r) {
    const double angle = r.escapement / 10.0 * M_PI / 180.0;
    const double c = std::cos(angle), s = std::sin(angle);
    Placed p;
    p.along = r.x * c + r.y * s;
    p.across = -r.x * s + r.y * c;
    p.height = std::fabs(r.height);
    p.run = &r;
    if (r.hasExtent) {
        p.end = r.endX * c + r.endY * s;
    } else {
        // The advance from the attributes' character width (a whole em for
        // wide characters).
        p.end = p.along + advanceOf(r.text, r.charWidth, p.height);
    }
    return p;
}

}  // namespace

std::string layoutPage(const std::vector<TextRun>& runs) {
    std::vector<Line> lines;
    for (const TextRun& r : runs) {
        if (r.text.empty()) continue;
        Placed p = place(r);
        // The most recent lines first: text mostly comes line by line.
        Line* found = nullptr;
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            if (std::fabs(it->across - p.across) <= kLineTolerance * std::max(it->height, p.height)) {
                found = &*it;
                break;
            }
        }
        if (found == nullptr) {
            lines.push_back(Line{p.across, p.height, {}});
            found = &lines.back();
        }
        found->runs.push_back(p);
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.across > b.across; });
    std::string out;
    for (Line& line : lines) {
        std::stable_sort(line.runs.begin(), line.runs.end(),
                         [](const Placed& a, const Placed& b) { return a.along < b.along; });
        // A line whose producer wrote its blanks keeps exactly those.
        bool ownBlanks = false;
        for (const Placed& p : line.runs) ownBlanks = ownBlanks || p.run->text.find(' ') != std::string::npos;
        std::string text;
        const Placed* before = nullptr;
        for (const Placed& p : line.runs) {
            if (before != nullptr && !ownBlanks && p.along - before->end > kWordGap * std::max(p.height, before->height))
                text += ' ';
            text += p.run->text;
            before = &p;
        }
        out += text;
        out += '\n';
    }
    return out;
}

}  // namespace filterhost
