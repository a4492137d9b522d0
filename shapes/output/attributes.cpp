/*
 * Turns a shape's fill, outline, rotation and flips into attribute objects on the pending list.
 * The steps are the same throughout: create the object, fill in its payload, append it, and leave
 * a refused object to the list, which destroys it. The outline's kind decides whether there is an
 * edge or line at all and gives its colour, while width and style come from the line settings. A
 * fill object is made even for a shape without properties, whereas line and matrix objects are
 * skipped when there is nothing to say, which counts as success.
 */
#include "shapes/output/attributes.h"

#include <algorithm>
#include <cstring>

#include "shapes/base/units.h"

namespace shapeforge {
namespace {

constexpr int32_t kGradientEndPercent = 100;
constexpr uint32_t kGradientBands = 100;
constexpr int64_t kAngleUnit = 60000;

// Red sits in the lowest byte, so 0x332211 gives red 0x11, green 0x22 and blue 0x33; higher bytes
// are dropped.
_GFTPcolor colourOf(int64_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), 0}; }

// Added as int so that the sum cannot wrap: 240 + 40 stops at 255 and 20 - 40 at 0.
uint8_t shifted(uint8_t v, int delta) {
    int r = int(v) + delta;
    return uint8_t(std::clamp(r, 0, 255));
}

void gradient(_GFTPgradient& g, const _TPSPFillStyle& f) {
    uint32_t n = std::min(f.nStops, kMaxGradientStops);
    g.nKind = f.nGradientType;
    g.nStops = int32_t(n);
    for (uint32_t i = 0; i < n; ++i) {
        g.aColors[i] = colourOf(f.aStopColours[i]);
        // Whole percents, rounded down: 33333 becomes 33, and 99999 becomes 99, which the step
        // below then treats as short of the end.
        g.aPositions[i] = int32_t(f.aStopPositions[i] / 1000);
    }
    // The last stop reaches the far end.
    if (n >= 2 && g.aPositions[n - 1] != kGradientEndPercent) {
        // Stops at 0 and 80 gain a third at 100 in the last colour, so the tail stays flat. With
        // all 32 slots taken there is no room for one more, and the last stop is moved instead.
        if (n < kMaxGradientStops) {
            g.aColors[n] = g.aColors[n - 1];
            g.aPositions[n] = kGradientEndPercent;
            g.nStops = int32_t(n + 1);
        } else {
            g.aPositions[n - 1] = kGradientEndPercent;
        }
    }
    g.nFocusX = g.nFocusY = g.nAspectW = g.nAspectH = 0;
    // Reduced by whole turns while above 360, raised while below 0: both 0
    // and 360 can come out.
    int64_t a = int64_t(int32_t(f.nAngle)) / kAngleUnit + 90;
    // An angle of 300 degrees arrives as 390 and becomes 389 % 360 + 1 = 30, while 720 becomes 360
    // rather than 0.
    if (a > 360) a = (a - 1) % 360 + 1;
    // The inner remainder can be negative, hence the added turn: -120 degrees arrives as -30 and
    // becomes 330.
    if (a < 0) a = (a % 360 + 360) % 360;
    g.nAngle = int32_t(a);
    g.nBands = int32_t(kGradientBands);
}

}  // namespace

int convertFillAttObj(PendingList& out, const Shape& shape, int delta) {
    _GFTPobject* o = out.create(filledAreaAttObjID);
    if (!o) return kNoObject;
    GFfillAttPayload& a = o->u.fillAtt;
    // Zeroes all that precedes the gradient, so the kinds and flags skipped below read as none.
    // The gradient block is written only for a gradient fill.
    memset(&a, 0, offsetof(GFfillAttPayload, gradient));
    if (const ShapeProperty* p = shape.prop.get()) {
        if (p->outline.nKind != kFillNone) {
            uint32_t kind = p->line.nKind;
            if (kind >= 2 && kind <= 5) {
                a.nEdgeStyle = kind;
                a.nEdgeWidth = 1;
            } else {
                a.nEdgeStyle = 1;
                // A width that converts to 0 still draws an edge one unit wide.
                a.nEdgeWidth = uint32_t(std::max<int32_t>(1, tw(p->line.nWidth)));
            }
            a.edgeColor = colourOf(p->outline.llColour);
            a.bEdge = 1;
        }
        const _TPSPFillStyle& f = p->fill;
        if (f.nKind == kFillSolid || f.nKind == kFillTwoColour) {
            _GFTPcolor c = colourOf(f.llColour);
            a.nFillKind = 1;
            // The delta shades only this colour; the back colour, the edge and gradient stops keep
            // theirs.
            a.fillColor = {shifted(c.r, delta), shifted(c.g, delta), shifted(c.b, delta), 0};
            a.backColor = colourOf(f.llSecondColour);
            a.bOpaqueBack = 1;
            if (f.nKind == kFillTwoColour) {
                a.nFillKind = 6;
                a.nPatternValue = clamp32(f.llKind3Value);
            }
        } else if (f.nKind == kFillGradient) {
            a.nFillKind = 5;
            gradient(a.gradient, f);
        }
    }
    return out.append(o) ? kDone : kNotAppended;
}

int convertLineAttObj(PendingList& out, const Shape& shape) {
    const ShapeProperty* p = shape.prop.get();
    if (!p || p->outline.nKind == kFillNone) return kDone;
    _GFTPobject* o = out.create(polylineAttObjID);
    if (!o) return kNoObject;
    GFlineAttPayload& a = o->u.lineAtt;
    const _TPSPLineStyle& l = p->line;
    int32_t width = tw(l.nWidth);
    a.nStyle = l.nKind;
    a.nWidth = l.nKind == 1 ? uint32_t(width) : 1;
    a.color = colourOf(p->outline.llColour);
    // The unit scales the line-end sizes: 20 for widths under 25400 EMU, half the converted width
    // for wider plain lines, and 8 for other kinds, whose 0 is replaced below. With 8, size codes
    // 1, 2 and anything else give 80, 32 and 56.
    int64_t unit = l.nWidth < 25400 ? 20 : l.nKind == 1 ? width / 2 : 0;
    if (unit == 0) unit = 8;
    auto size = [&](uint32_t v) { return clamp32((v == 1 ? 10 : v == 2 ? 4 : 7) * unit); };
    a.aExtra[0] = l.nStartKind;
    // Both ends store their second size ahead of the first; keep this crossed order.
    a.aExtra[1] = uint32_t(size(l.nStartSize2));
    a.aExtra[2] = uint32_t(size(l.nStartSize1));
    a.aExtra[3] = l.nEndKind;
    a.aExtra[4] = uint32_t(size(l.nEndSize2));
    a.aExtra[5] = uint32_t(size(l.nEndSize1));
    a.aExtra[6] = 0;
    return out.append(o) ? kDone : kNotAppended;
}

bool convertMatrixAttObj(PendingList& out, const Shape& shape, const _TPSPAnchorRect& r, bool withTransform) {
    const ShapeProperty* p = shape.prop.get();
    if (!p || (r.rot == 0 && (p->nFlips & (kFlipH | kFlipV)) == 0)) return true;
    _GFTPgfifServices* t = out.gfif();
    _GFTPobject* o = out.create(matrixAttObjID);
    if (!o) return false;
    t->GFmatrixIdentity(&o->u.matrix);
    if (withTransform) {
        if (r.rot != 0) {
            // Shift by minus the centre, rotate, shift back: in another order the shape would
            // swing away from its place. Negating in 64 bits keeps the lowest 32-bit value from
            // overflowing.
            _GFTPpoint to{clamp32(-int64_t(r.cx)), clamp32(-int64_t(r.cy))};
            _GFTPpoint back{r.cx, r.cy};
            t->GFmatrixTranslate(&to, &o->u.matrix);
            t->GFmatrixRotate(&o->u.matrix, double(r.rot));
            t->GFmatrixTranslate(&back, &o->u.matrix);
        }
        bool h = p->nFlips & kFlipH, v = p->nFlips & kFlipV;
        // Mirroring is a field of its own, set after the rotation calls. Without withTransform the
        // object is still appended, as a plain identity.
        o->u.matrix.nMirror = h && v ? 3 : v ? 1 : h ? 2 : 0;
    }
    return out.append(o);
}

bool appendMatrixReset(PendingList& out) {
    _GFTPobject* o = out.create(matrixAttObjID);
    if (!o) return false;
    out.gfif()->GFmatrixIdentity(&o->u.matrix);
    return out.append(o);
}

}  // namespace shapeforge
