// What a walked EMF file draws, as the chart tests look at it: every polygon,
// polyline, ellipse and text in file order with the brush, pen and font in
// force when it was drawn (the GDI state the records build up).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "emf/testing/emf_walker.h"

namespace charttest {

struct EmfPoint {
    int32_t x = 0, y = 0;
};

struct EmfShape {
    enum Kind { Polygon, Polyline, Ellipse, Text } kind = Polygon;
    size_t record = 0;               // index of the record in the file
    std::vector<EmfPoint> points;    // polygons and polylines; an ellipse's two box corners
    bool filled = false;             // a solid brush was selected
    uint32_t brushColour = 0;        // COLORREF 0x00BBGGRR
    bool stroked = false;            // a pen that draws was selected
    uint32_t penColour = 0;
    uint32_t penWidth = 0;
    std::u16string text;             // texts
    EmfPoint reference;              // texts: the reference point
    int32_t bounds[4] = {};          // texts: left, top, right, bottom
    int32_t fontHeight = 0;          // texts: the LOGFONT height in force
    int32_t escapement = 0;          // texts: tenths of a degree
};

std::vector<EmfShape> drawnShapes(const emfwalk::Walk& walk);

// UTF-16 text as UTF-8.
std::string utf8Of(const std::u16string& text);

}  // namespace charttest
