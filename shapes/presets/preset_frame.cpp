#include "shapes/presets/preset_frame.h"

#include "shapes/base/units.h"

namespace shapeforge {

namespace {

constexpr int64_t kDefaultInset = 8;

// The inset keeps the outline inside the anchor; on an anchor less than two
// insets across it would carry the vertices past the centre and out of the
// anchor on the other side, so it is at most half the smaller side there.
int64_t insetOf(const ShapeProperty& p, const _TPSPAnchorRect& a, int64_t ss) {
    int64_t t = p.line.nKind == 1 && a.rot == 0 ? tw(p.line.nWidth) : kDefaultInset;
    return std::min(t, ss / 2);
}

}  // namespace

PresetFrame::PresetFrame(PendingList& o, const Shape& s, const _TPSPAnchorRect& a)
    : out(o), shape(s), p(*s.prop), L(a.L), B(a.B), R(a.R), T(a.T), cx(a.cx), cy(a.cy), W(a.W), H(a.H),
      ss(std::min(W, H)), rot(a.rot), fh(p.nFlips & kFlipH), fv(p.nFlips & kFlipV), t(insetOf(p, a, ss)) {}

}  // namespace shapeforge
