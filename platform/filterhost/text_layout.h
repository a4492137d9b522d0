// The text of a page laid out from its text objects' positions, for
// `filterhost text`: runs whose baselines agree form a line, lines go from
// the top of the page down, runs within a line from the start of the baseline
// on, and a run that starts clearly after the end of the run before it gets a
// blank before it. A run set over another at the same place in other
// attributes starts a line of its own, text drawn again at its place is read
// once, and columns side by side are read one after the other. Text turned
// alike (by its baseline angle) is laid out so in its own frame, apart from
// text turned otherwise: upright text first, then each turn's text from the
// top of the page down.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/face_metrics.h"

namespace filterhost {

// The kind of face whose usual character widths estimate a run's advance.
using gfhost::FaceKind;
using gfhost::faceKindOf;

// One text object, in the page's logical units (y grows upwards).
struct TextRun {
    double x = 0, y = 0;        // start point
    double height = 0;          // character height of its text attributes
    int32_t escapement = 0;     // baseline angle, tenths of a degree
    FaceKind face = FaceKind::Serif;  // the attributes' face, for character widths
    bool bold = false;
    uint32_t attributes = 0;    // which text attributes the run came with (a count)
    bool hasExtent = false;     // the record gives its end point
    double endX = 0, endY = 0;  // the end point when it does
    std::string text;           // UTF-8
};

// The page's text, one line per line of text, each ending in "\n".
std::string layoutPage(const std::vector<TextRun>& runs);

}  // namespace filterhost
