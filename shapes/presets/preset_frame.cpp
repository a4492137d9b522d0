#include "shapes/presets/preset_frame.h"

#include "shapes/base/units.h"

namespace shapeforge {

namespace {
constexpr int64_t kDefaultInset = 8;
}

PresetFrame::PresetFrame(PendingList& o, const Shape& s, const _TPSPAnchorRect& a)
    : out(o), shape(s), p(*s.prop), L(a.L), B(a.B), R(a.R), T(a.T), cx(a.cx), cy(a.cy), W(a.W), H(a.H),
      ss(std::min(W, H)), rot(a.rot), fh(p.nFlips & kFlipH), fv(p.nFlips & kFlipV),
      t(p.line.nKind == 1 && a.rot == 0 ? tw(p.line.nWidth) : kDefaultInset) {}

}  // namespace shapeforge
