// Random valid version 11 diagrams for the reader's peer tests, from a seed:
// several foreground pages and at most one background page, each of shapes
// with text (letters of several scripts, also none and empty texts, several
// paragraphs, tabs and line breaks, runs of character and paragraph
// formats), groups of shapes (also nested), instances of masters that take
// their geometry, line, fill and mostly their text from them (the master
// shape's own line and fill, or its styles'; a master's group gives its
// instance a shape for each member, which takes the member's), shapes turned and flipped and
// numbered out of order (also past 16 bits), and geometry sections of lines,
// rectangles, circular and elliptical arcs and ellipses (some not filled, some hidden),
// each stream compressed or plain, stored as drawings store them in a
// compound file. Beside the document, the model a reader should find in it:
// each page's texts, shape count, straight-line paths and the end points of
// its rows.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vsd/testing/stream_builder.h"

namespace plancraft::testing {

// A run of a text's character format: its text, colour, style and size.
struct StyledRun {
    std::u16string text;
    std::array<uint8_t, 3> rgb{};
    bool bold = false, italic = false;
    double points = 0;
};

// The line and fill a shape shows, taken from its master shape's own
// records or from the master shape's line and fill styles: the line's colour,
// weight in inches and pattern, the fill's foreground colour and pattern
// (0 none, 1 solid), and whether the shape draws a section (shown) and a
// filled one.
struct ShapeLook {
    std::array<uint8_t, 3> line{}, fill{};
    double weight = 0;
    uint8_t linePattern = 1, fillPattern = 1;
    bool shown = false, filled = false;
};

struct RandomPage {
    std::u16string name;
    bool background = false;
    int backgroundIndex = -1;  // the page (index into the pages) it shows behind it
    // The texts of its own shapes (group members included), none empty.
    std::vector<std::u16string> texts;
    // Its own shapes, group members and groups included.
    size_t shapes = 0;
    // The right and top edges of the boxes (not turned) of its first 25
    // shapes, in page inches: the extent of the drawing, which may pass the
    // page's.
    double right = 0, top = 0;
    // The points of its sections of lines alone, in page inches (x to the
    // right, y upwards from the page's lower left corner).
    std::vector<std::vector<std::pair<double, double>>> lines;
    // The texts with runs of character formats, each as its runs.
    std::vector<std::vector<StyledRun>> styled;
    // The same of shapes that show their master shape's text and runs.
    std::vector<std::vector<StyledRun>> masterStyled;
    // The lines and fills its instances of masters take from them.
    std::vector<ShapeLook> looks;
    // The end points of the rows of its shown sections, in page inches.
    std::vector<std::pair<double, double>> vertices;
};

struct RandomDiagram {
    uint64_t seed = 0;
    DocumentSpec spec;
    std::vector<RandomPage> pages;  // as spec.pages
    Bytes file;                     // the compound file holding the document stream
};

RandomDiagram MakeRandomDiagram(uint64_t seed);

// UTF-8 of UTF-16 text (unpaired surrogates as U+FFFD).
std::string Utf8(const std::u16string& s);

}  // namespace plancraft::testing
