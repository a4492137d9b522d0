// Running libvisio's tools (vsd2text, vsd2raw) beside `filterhost` and
// reading what both print: text lines matched one to one, vsd2raw's pages
// with their straight-line paths, our pages' polygons and polylines from
// `filterhost dump --json`, and the page scale that maps one onto the other.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace plancraft::testing {

// The output of a command run without a shell (the arguments as given);
// true when it exited with 0.
bool RunTool(const std::vector<std::string>& args, std::string* out);
// Whether the command is on the PATH.
bool Installed(const char* tool);

// The non-empty lines of a text, page breaks (form feeds) ending lines too.
std::vector<std::string> Lines(const std::string& text);
// Runs of spaces as one: vsd2text prints a run of spaces as a single one,
// the reader hands out the text as stored.
std::string OneSpace(const std::string& line);

// The reader hands out a text field as its placeholder (U+FFFC), for which
// vsd2text prints the field's value (any text, also none).
inline const std::string kField = "\xEF\xBF\xBC";
// A line of ours matches one of vsd2text when they are equal but for the
// field values.
bool FieldsMatch(const std::string& ours, size_t i, const std::string& theirs, size_t j);
// A line made of fields alone.
bool OnlyFields(const std::string& line);

// Line by line, each used once, equal but for field values and runs of
// spaces: the lines of vsd2text without a line of ours, and ours without
// one of vsd2text. A line of ours made of fields alone may stand for a
// blank line of vsd2text (a field whose value vsd2text prints as nothing);
// those are counted apart. The order is not compared.
struct LineMatch {
    size_t matched = 0, fieldLines = 0;
    std::vector<std::string> theirsOnly, oursOnly;
};
LineMatch MatchLines(const std::vector<std::string>& oursLines, const std::vector<std::string>& theirsLines);

using Point = std::pair<double, double>;
using Path = std::vector<Point>;

// A text frame: its text without white space and control characters (the
// two sides break and space lines their own ways), and its centre; and the
// same text with a StyleTag before each run whose character format differs
// from the run before.
struct TextBox {
    std::string text;
    Point centre;
    std::string styled;
    std::string lastTag;
    // Appends a run's letters in the format of the tag.
    void add(const std::string& letters, const std::string& tag);
};
// A character format as the tag of a styled text: colour, bold, italic,
// size in whole points.
std::string StyleTag(unsigned red, unsigned green, unsigned blue, bool bold, bool italic, double points);
// Text without white space and control characters.
std::string Letters(const std::string& text);

// An arc of vsd2raw's (an A action): where it starts, its middle and where
// it ends.
struct RawArc {
    Point from, middle, to;
};
// vsd2raw's pages, the straight-line sub-paths (M and L actions only) of
// their drawPath calls, the arcs of all of them and their text objects, in
// inches from the page's top left corner.
struct RawPage {
    std::string name;
    double width = 0, height = 0;
    std::vector<Path> paths;
    size_t curved = 0;  // paths with arcs or curves, whose straight parts are not compared
    std::vector<RawArc> arcs;
    std::vector<TextBox> texts;
};
std::vector<RawPage> RawPages(const std::string& vsd2rawOutput);

// Our page: the page rectangle, the point lists of its polygons, polylines
// and rectangles and its text frames (logical units, y upwards).
struct OurPage {
    std::vector<long long> rc;
    std::vector<Path> paths;
    std::vector<TextBox> texts;
};
// By page number from 1.
std::map<int, OurPage> OurPages(const std::string& dumpJsonOutput);

// A logical point in vsd2raw's inches: the half-inch margin off, y from the top.
Point Inches(Point v, double dpi, double height);
// Within a hundredth of an inch.
bool Near(Point a, Point b);
// The page's units per inch. The reader scales a page to fit its first
// shapes, so the factor is taken from the drawing: the value that maps whole
// paths of ours onto paths of vsd2raw most often; without any such pair, the
// unscaled page's.
double FitDpi(const RawPage& raw, const std::vector<const OurPage*>& ours);
// Whether every point of vsd2raw's path is a point of a path of one of ours.
bool PathPointsAreOurs(const Path& raw, const std::vector<const OurPage*>& ours, double dpi, double height);

}  // namespace plancraft::testing
