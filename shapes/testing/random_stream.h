// Random shape streams of valid structure, as a producer writes them: a
// frame and resolution of random size (now and then none, or a frame beyond
// the signed range), then many shapes of every preset type the reader draws
// (and some it draws as rectangles), each with an anchor in a group
// rectangle (now and then none, so that it covers the page) at random
// places, on the group's edges, without width or height, or with
// coordinates far out; a rotation and flips now and then; guide values
// inside their ranges, at their ends and beyond them; solid, two-colour and
// gradient fills, outlines with line kinds, widths and line ends; and a text
// frame with insets, a direction, paragraph and character records, runs of
// random Unicode with tabs and breaks (now and then longer than the reader's
// buffer), bullets and the text structure objects; the properties now and
// then in another order, or with a token of an id this reader does not know.
// Each stream comes with what was written, for a checker.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace sptest {

// One text token as written: 16 paragraph record, 17 character record, 18 a
// run, 19 a structure object, 23 a bullet.
struct TextToken {
    uint32_t token = 0;
    uint32_t value = 0;  // 19: the object id; 18 and 23: the character set
    std::string bytes;   // the record, run or bullet bytes
    uint32_t a = 0, b = 0;  // 23: the bullet's two values
};

struct FillSpec {
    uint32_t kind = 0;  // 0 none (no token), 1 solid, 3 two colours, 5 gradient
    uint32_t colour = 0, second = 0;
    int64_t value = 0;  // kind 3
    uint32_t gradientType = 0;
    int32_t angle = 0;
    std::vector<std::pair<uint32_t, uint32_t>> stops;  // colour, position
};

struct RandomShape {
    uint32_t type = 0;
    int64_t anchor[4] = {};
    bool group = false;
    int64_t groupRect[4] = {};
    int32_t rotation = 0;  // 60,000ths of a degree; written only when not 0
    uint32_t flips = 0;
    std::vector<std::pair<uint32_t, int32_t>> guides;  // as written: a repeated name keeps its first value
    FillSpec fill, outline;
    uint32_t lineKind = 0, lineWidth = 0;
    uint32_t lineEnds[6] = {};  // start kind, sizes, end kind, sizes
    bool hasLine = false;
    bool body = false;  // text-body tokens written
    uint32_t direction = 0, anchoring = 0, second = 0, flag = 0;
    int64_t insets[4] = {};
    std::vector<TextToken> text;

    // The first value written for a guide name, or fallback.
    int64_t guide(uint32_t name, int64_t fallback) const;
    bool hasGuide(uint32_t name) const;
};

struct RandomStream {
    std::vector<uint8_t> bytes;
    bool hasFrame = false, hasResolution = false;
    uint32_t frameW = 0, frameH = 0, resX = 0, resY = 0;
    std::vector<RandomShape> shapes;
};

// Every preset type the reader has a converter of its own for.
const std::vector<uint32_t>& ConvertedPresetTypes();
// The guide names a converter of the type reads.
std::vector<uint32_t> GuideNamesOf(uint32_t type);

class RandomStreamWriter {
public:
    explicit RandomStreamWriter(uint64_t seed) : rng_(seed) {}
    RandomStream make();

private:
    uint64_t below(uint64_t n) { return n ? rng_() % n : 0; }
    int64_t between(int64_t lo, int64_t hi) { return lo + int64_t(below(uint64_t(hi - lo) + 1)); }
    bool chance(int percent) { return below(100) < uint64_t(percent); }

    void frame(RandomStream& s);
    RandomShape shape(const RandomStream& s);
    void place(RandomShape& r, const RandomStream& s);
    void guides(RandomShape& r);
    FillSpec fill(bool outline);
    void text(RandomShape& r);
    std::string unicode(size_t chars, bool controls);
    void write(const RandomShape& r, class StreamWriter& w);

    std::mt19937_64 rng_;
};

}  // namespace sptest
