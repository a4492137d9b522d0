// The page's runs parted by how their baselines are turned: each turn's
// text is laid out in its own frame, upright text first, then each turn's
// from the top of the page down.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/filterhost/text_layout.h"
#include "platform/filterhost/text_layout_turn.h"

namespace filterhost {

namespace {

// The baseline angle of a run, in tenths of a degree from 0 to 3599.
int32_t turnOf(const TextRun& r) {
    const int32_t t = r.escapement % 3600;
    return t < 0 ? t + 3600 : t;
}

// How far apart two baseline angles are, the shorter way round.
int32_t turnApart(int32_t a, int32_t b) {
    const int32_t d = std::abs(a - b);
    return std::min(d, 3600 - d);
}

}  // namespace

std::string layoutPage(const std::vector<TextRun>& runs) {
    // Text turned alike forms lines only with itself: a turned line is
    // read as one line whatever upright or otherwise turned text its
    // baseline meets. Angles nearer than kTurnTolerance are one turn (the
    // angles of the glyphs of one line rounded apart); the angle with the
    // most text takes in those near it first.
    constexpr int32_t kTurnTolerance = 10;
    struct Angle {
        int32_t angle;
        size_t bytes = 0;  // of the text at that angle
        size_t turn = 0;
    };
    std::vector<Angle> angles;
    std::vector<int32_t> angleAt(3600, -1);  // each angle's place in angles
    for (const TextRun& r : runs) {
        if (r.text.empty()) continue;
        const int32_t t = turnOf(r);
        if (angleAt[size_t(t)] < 0) {
            angleAt[size_t(t)] = int32_t(angles.size());
            angles.push_back(Angle{t});
        }
        angles[size_t(angleAt[size_t(t)])].bytes += r.text.size();
    }
    std::vector<size_t> byText(angles.size());
    for (size_t a = 0; a < byText.size(); ++a) byText[a] = a;
    std::stable_sort(byText.begin(), byText.end(),
                     [&](size_t a, size_t b) { return angles[a].bytes > angles[b].bytes; });
    struct Turn {
        int32_t angle;
        double top = -HUGE_VAL;  // the highest start of its runs on the page
        std::vector<const TextRun*> runs;
        double dx = 0, dy = 0;  // the sum of its runs' extents that go its way
    };
    std::vector<Turn> turns;
    std::vector<bool> taken(angles.size(), false);
    for (size_t i = 0; i < byText.size(); ++i) {
        const Angle& centre = angles[byText[i]];
        if (taken[byText[i]]) continue;
        for (size_t k = i; k < byText.size(); ++k) {
            Angle& a = angles[byText[k]];
            if (!taken[byText[k]] && turnApart(centre.angle, a.angle) <= kTurnTolerance) {
                taken[byText[k]] = true;
                a.turn = turns.size();
            }
        }
        turns.push_back(Turn{centre.angle, -HUGE_VAL, {}});
    }
    for (const TextRun& r : runs) {
        if (r.text.empty()) continue;
        Turn& turn = turns[angles[size_t(angleAt[size_t(turnOf(r))])].turn];
        turn.runs.push_back(&r);
        turn.top = std::max(turn.top, r.y);
        // The way from a run's start to its end is its baseline's angle more
        // closely than the escapement, given in whole degrees: over a long
        // turned line a degree drifts its runs apart across it.
        if (r.hasExtent) {
            const double dx = r.endX - r.x, dy = r.endY - r.y;
            const double way = std::atan2(dy, dx) * 1800 / M_PI;
            if (turnApart(int32_t(std::lround(way < 0 ? way + 3600 : way)) % 3600, turn.angle) <= 2 * kTurnTolerance) {
                turn.dx += dx;
                turn.dy += dy;
            }
        }
    }
    // Upright text first, then each turned text from the top of the page down.
    auto upright = [&](const Turn& t) { return turnApart(t.angle, 0) <= kTurnTolerance; };
    auto first = [&](const Turn& a, const Turn& b) {
        const bool uprightA = upright(a), uprightB = upright(b);
        if (uprightA != uprightB) return uprightA;
        if (a.top != b.top) return a.top > b.top;
        return a.angle < b.angle;
    };
    std::stable_sort(turns.begin(), turns.end(), first);
    std::string out;
    for (const Turn& turn : turns) {
        if (upright(turn)) {
            out += layoutTurn(turn.runs, nullptr);
            continue;
        }
        double frame = turn.angle;
        if (turn.dx != 0 || turn.dy != 0) frame = std::atan2(turn.dy, turn.dx) * 1800 / M_PI;
        out += layoutTurn(turn.runs, &frame);
    }
    return out;
}

}  // namespace filterhost
