// Random valid chart descriptions from a seed, as a producer writes them:
// every chart family the engine lays out (columns and bars clustered,
// stacked and percent, areas, lines, scatter, bubbles, stock, 3-D solids),
// random series and category counts, values from zero to the ends of the
// double range with missing ones, names and titles in random Unicode text and
// random views. The chart is kept as a model (what the producer meant) and
// written as SPEC text (platform/filterhost/chart_spec.h describes the
// format); the writer knows nothing of the engine or the format's reader.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace chartgen {

// A value of a series: a number, or missing ("nan" in the text; the X and Y
// values of XY charts mark a missing point with a denormal instead).
struct Value {
    double v = 0;
    bool missing = false;
};

struct Axis {
    uint32_t scale = 0;     // 0 linear, 1 logarithmic, 2 percent
    uint32_t reversed = 0;
    int32_t skip = 0;       // labels skipped between two labels
    uint32_t labels = 0;    // label position: 0 automatic, 1 none, 2 two rows, 3..6 turned
    uint32_t majorTicks = 2, minorTicks = 0;
    uint32_t majorGrid = 0, minorGrid = 0;
    bool boundsSet = false; // the user's minimum and maximum, both given
    double min = 0, max = 0;
    double major = 0, minor = 0;  // the user's intervals; 0: automatic
    bool crossSet = false;  // where the other axis crosses this one
    double cross = 0;
    std::string title;      // empty: none
};

struct Series {
    uint32_t kind = 0;
    uint32_t axis = 1;
    std::string name;       // empty: none
    std::vector<Value> values;
};

// Chart families: what a producer picks from its chart gallery.
enum class Family {
    Columns, Bars, Areas, Lines, Mixed, SecondAxis, Scatter, Bubbles, WorldBubbles, Stock, Depth3, Perspective
};
const char* familyName(Family f);

struct Chart {
    Family family = Family::Columns;
    uint32_t type = 0;
    int32_t view[4] = {0, 0, 7200, 4320};  // x, y, width, height
    bool square = false;
    uint32_t barGrouping = 0, areaGrouping = 0, lineGrouping = 0;
    int32_t overlap = 0, gap = 150;
    uint32_t shape = 0, clustered3D = 0;
    int32_t rotation = 20, elevation = 15, perspective = 30;
    uint32_t volume = 0, upDown = 0;
    int32_t axisCount = 2;
    Axis axes[4];
    std::vector<std::string> categories;  // empty: the categories are numbered
    std::vector<Series> series;
    int32_t categoryCount() const;        // the names, else the longest series
};

// A random chart of a random family, or of the family given.
Chart randomChart(std::mt19937_64& random);
Chart randomChart(std::mt19937_64& random, Family family);

// The chart as SPEC text.
std::string write(const Chart& chart);

// Random text of 1 to maxChars characters from several scripts (Latin with
// accents, Greek, Cyrillic, Hebrew, CJK, symbols, characters beyond the BMP),
// as UTF-8; always with a letter in it, never a '#', and without white space
// unless spaces is set (then never at its ends).
std::string randomText(std::mt19937_64& random, int maxChars, bool spaces);

}  // namespace chartgen
