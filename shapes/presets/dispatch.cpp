// The geometry of a shape by its preset type.
#include "shapes/base/units.h"
#include "shapes/presets/preset_frame.h"

namespace shapeforge {
namespace {

// Picks a converter by the shape's preset type and runs it on the frame, which carries both the
// input and the list the objects go to. Rectangles and rounded rectangles are built here from the
// raw anchor, the other types by their own converters. The converters' results are dropped, so a
// failure does not reach the caller and leaves whatever was appended before it.
constexpr int32_t kRoundCorner = 280;

int rectangle(PresetFrame& f) { return f.out.rectangle(rectangleObjID, f.L, f.B, f.R, f.T); }

// No guide is read: the corner size is the same fixed value in both directions, whatever the size
// of the anchor.
int roundRect(PresetFrame& f) {
    _GFTPobject* o = f.out.create(roundRectObjID);
    if (!o) return kNoObject;
    o->u.roundRect.rcBox[0] = clamp32(f.L);
    o->u.roundRect.rcBox[1] = clamp32(f.B);
    o->u.roundRect.rcBox[2] = clamp32(f.R);
    o->u.roundRect.rcBox[3] = clamp32(f.T);
    o->u.roundRect.nCornerWidth = kRoundCorner;
    o->u.roundRect.nCornerHeight = kRoundCorner;
    return f.out.append(o) ? kDone : kNotAppended;
}

}  // namespace

void convertShape(PresetFrame& f) {
    uint32_t type = f.p.nPresetType;
    switch (type) {
    case 1: rectangle(f); break;
    case 2: roundRect(f); break;
    case 3: convertEllipse(f); break;
    case 4: convertDiamond(f); break;
    // Types that share a converter pass their number on where it alone decides the form, here the
    // place of the apex.
    case 5:
    case 6: convertTriangle(f, type); break;
    case 7: convertParallelogram(f); break;
    case 8: convertTrapezoid(f); break;
    case 9: convertHexagon(f); break;
    case 10: convertOctagon(f); break;
    case 11: convertPlus(f); break;
    case 12: convertStar(f); break;
    case 13: convertRightArrow(f); break;
    case 15: convertHomePlate(f); break;
    case 16: convertCube(f); break;
    case 19:
    case 31:
    case 36:
    case 37:
    case 38:
    // 38 and 39 must stay listed: their converter appends nothing, whereas the default below would
    // draw a rectangle for them.
    case 39: convertConnector(f, type); break;
    case 21: convertCan(f); break;
    case 54: convertChevron(f); break;
    // The corner count has to stay within the converter's fixed array, ten at most.
    case 55: convertRegularPolygon(f, 5); break;
    case 57:
    case 58:
    case 59:
    case 60:
    case 61:
    case 72:
    case 73: convertSeal(f, type); break;
    case 66: convertFoldedCorner(f); break;
    case 67: convertLeftArrow(f); break;
    case 68: convertDownArrow(f); break;
    case 69: convertUpArrow(f); break;
    case 70: convertLeftRightArrow(f); break;
    case 71: convertUpDownArrow(f); break;
    case 77: convertQuadArrow(f); break;
    case 78: convertLeftArrowCallout(f); break;
    case 79: convertRightArrowCallout(f); break;
    case 80: convertUpArrowCallout(f); break;
    case 81: convertDownArrowCallout(f); break;
    case 82: convertLeftRightArrowCallout(f); break;
    case 83: convertUpDownArrowCallout(f); break;
    case 84: convertQuadArrowCallout(f); break;
    case 85: convertBevel(f); break;
    case 90: convertLeftUpArrow(f); break;
    case 91: convertBentUpArrow(f); break;
    case 93: convertStripedRightArrow(f); break;
    case 94: convertNotchedRightArrow(f); break;
    case 107: convertDodecagon(f); break;
    case 108: convertRegularPolygon(f, 10); break;
    case 109: convertRegularPolygon(f, 7); break;
    case 110: convertCorner(f); break;
    case 111: convertLeftRightUpArrow(f); break;
    // An unknown type still shows as its anchor's box instead of vanishing.
    default: rectangle(f); break;
    }
}

}  // namespace shapeforge
