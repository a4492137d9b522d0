// What every preset converter draws with: the shape anchor, the flip-aware
// positions, the inset, the guide values and the integer helpers. All
// arithmetic is 64-bit; points are held within the 32-bit range when stored.
#pragma once
#include <algorithm>
#include <cstdint>

#include "common/saturate.h"
#include "shapes/model/shape.h"
#include "shapes/output/anchor.h"
#include "shapes/output/pending_list.h"

namespace shapeforge {

// 0 below 0, else at most m.
inline int64_t pin(int64_t v, int64_t m) { return v < 0 ? 0 : std::min(v, m); }
// Integer division truncating toward zero; 0 for a zero divisor.
inline int64_t div(int64_t p, int64_t q) { return q == 0 ? 0 : p / q; }
// trunc(x + 0.5) in double precision, saturated (not-a-number gives 0).
inline int64_t rnd(double x) { return docsuite::SaturateCast<int64_t>(x + 0.5); }

struct PresetFrame {
    PresetFrame(PendingList& out, const Shape& shape, const _TPSPAnchorRect& anchor);

    PendingList& out;
    const Shape& shape;
    const ShapeProperty& p;
    int64_t L, B, R, T, cx, cy, W, H, ss;
    int32_t rot;
    bool fh, fv;  // horizontal and vertical flip
    int64_t t;    // inset: the outline width for a plain unrotated line, else 8; at most ss / 2

    // X from the left side, Xr from the right side, Y from the top, Yb from the
    // bottom; each mirrored by its flip.
    int64_t X(int64_t a) const { return fh ? R - a : L + a; }
    int64_t Xr(int64_t a) const { return fh ? L + a : R - a; }
    int64_t Y(int64_t a) const { return fv ? B + a : T - a; }
    int64_t Yb(int64_t a) const { return fv ? T - a : B + a; }

    bool has(uint32_t guide) const { return p.guides.count(guide) != 0; }
    int64_t g(uint32_t guide, int64_t d) const {
        auto it = p.guides.find(guide);
        return it == p.guides.end() ? d : it->second;
    }
    bool empty() const { return W == 0 || H == 0; }

    template <size_t N>
    int polygon(const Pt (&pts)[N]) { return out.polygon(pts, N); }
};

// Converters: kDone when their objects were appended (or there was nothing to
// draw), kNoObject on a failure; objects already appended stay.
int convertEllipse(PresetFrame& f);
int convertStar(PresetFrame& f);
int convertSeal(PresetFrame& f, uint32_t type);
int convertTriangle(PresetFrame& f, uint32_t type);
int convertDiamond(PresetFrame& f);
int convertParallelogram(PresetFrame& f);
int convertTrapezoid(PresetFrame& f);
int convertHexagon(PresetFrame& f);
int convertOctagon(PresetFrame& f);
int convertPlus(PresetFrame& f);
int convertChevron(PresetFrame& f);
int convertHomePlate(PresetFrame& f);
int convertCorner(PresetFrame& f);
int convertRegularPolygon(PresetFrame& f, int corners);
int convertDodecagon(PresetFrame& f);
int convertConnector(PresetFrame& f, uint32_t type);

int convertRightArrow(PresetFrame& f);
int convertLeftArrow(PresetFrame& f);
int convertUpArrow(PresetFrame& f);
int convertDownArrow(PresetFrame& f);
int convertLeftRightArrow(PresetFrame& f);
int convertUpDownArrow(PresetFrame& f);
int convertStripedRightArrow(PresetFrame& f);
int convertNotchedRightArrow(PresetFrame& f);
int convertQuadArrow(PresetFrame& f);
int convertLeftRightUpArrow(PresetFrame& f);
int convertLeftUpArrow(PresetFrame& f);
int convertBentUpArrow(PresetFrame& f);

int convertRightArrowCallout(PresetFrame& f);
int convertLeftArrowCallout(PresetFrame& f);
int convertUpArrowCallout(PresetFrame& f);
int convertDownArrowCallout(PresetFrame& f);
int convertLeftRightArrowCallout(PresetFrame& f);
int convertUpDownArrowCallout(PresetFrame& f);
int convertQuadArrowCallout(PresetFrame& f);

int convertCube(PresetFrame& f);
int convertBevel(PresetFrame& f);
int convertCan(PresetFrame& f);
int convertFoldedCorner(PresetFrame& f);

// The geometry of the shape's preset type; types without a converter of
// their own, and 1, are a rectangle, 2 a rounded rectangle.
void convertShape(PresetFrame& f);

}  // namespace shapeforge
