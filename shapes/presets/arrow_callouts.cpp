// Arrow callouts: a box with one, two or four arrows pointing out of it, one
// polygon each; every one needs a width and a height.
#include "shapes/presets/preset_frame.h"

namespace shapeforge {
namespace {

// The lengths of a callout, from guide 1 (shaft), 2 (head width), 3 (head
// length) and 4 (box size along the arrow).
struct Callout {
    int64_t hw;  // half the head's width
    int64_t hs;  // half the shaft
    int64_t hl;  // head length
    int64_t bx;  // box size (one arrow) or half the box size (two arrows)
};

// Keeps the products below in floating point, where guide times length cannot overflow an integer.
double d(int64_t v) { return double(v); }

// along: the length along the arrow's axis, cross: across it.
Callout oneArrow(const PresetFrame& f, int64_t along, int64_t cross) {
    // The order matters, since each limit builds on a value already limited: a1 needs a2, and a4
    // needs a3.
    int64_t ss = f.ss;
    int64_t a2 = pin(f.g(2, 25000), div(cross * 50000, ss));
    // a2 measures half the head but a1 the whole shaft, hence the divisors 100000 and 200000. At
    // the limit of 2 * a2 the shaft is exactly as wide as the head.
    int64_t a1 = pin(f.g(1, 25000), 2 * a2);
    int64_t a3 = pin(f.g(3, 25000), div(along * 100000, ss));
    // Leaves the box only what the head does not use. With along 2000, ss 1000 and a3 25000 the
    // head is 250 long and the limit 100000 - 12500 = 87500, which is a box of 1750: together
    // 2000.
    int64_t a4 = pin(f.g(4, 64977), 100000 - rnd(d(a3) * d(ss) / d(along)));
    return {rnd(d(a2) * d(ss) / 100000.0), rnd(d(a1) * d(ss) / 200000.0), rnd(d(a3) * d(ss) / 100000.0),
            rnd(d(a4) * d(along) / 100000.0)};
}

Callout twoArrows(const PresetFrame& f, int64_t along, int64_t cross) {
    int64_t ss = f.ss;
    int64_t a2 = pin(f.g(2, 25000), div(cross * 50000, ss));
    int64_t a1 = pin(f.g(1, 25000), 2 * a2);
    // Half the factor used for one arrow, because two heads share the axis and each may take at
    // most half of it.
    int64_t a3 = pin(f.g(3, 25000), div(along * 50000, ss));
    // Both heads are subtracted. With along 2000, ss 1000 and a3 25000 the limit is 75000, so half
    // the box is 750 and the parts add up to 250 + 1500 + 250 = 2000.
    int64_t a4 = pin(f.g(4, 48123), 100000 - rnd(2 * d(a3) * d(ss) / d(along)));
    return {rnd(d(a2) * d(ss) / 100000.0), rnd(d(a1) * d(ss) / 200000.0), rnd(d(a3) * d(ss) / 100000.0),
            rnd(d(along) * d(a4) / 200000.0)};
}

}  // namespace

int convertRightArrowCallout(PresetFrame& f) {
    // An empty frame is not an error: no polygon is queued and the caller sees kDone, as in the
    // other converters here.
    if (f.empty()) return kDone;
    auto [hw, hs, hl, bx] = oneArrow(f, f.W, f.H);
    int64_t t = f.t, T = f.T, B = f.B, cy = f.cy;
    // Eleven corners, with the first repeated at the end to close the outline. The points pair up
    // around cy, so a change to an upper one needs the same change below.
    Pt pts[] = {{f.X(t), T - t},     {f.X(bx), T - t},     {f.X(bx), cy + hs},   {f.Xr(hl), cy + hs},
                {f.Xr(hl), cy + hw}, {f.Xr(t), cy},        {f.Xr(hl), cy - hw},  {f.Xr(hl), cy - hs},
                {f.X(bx), cy - hs},  {f.X(bx), B + t},     {f.X(t), B + t},      {f.X(t), T - t}};
    return f.polygon(pts);
}

int convertLeftArrowCallout(PresetFrame& f) {
    if (f.empty()) return kDone;
    auto [hw, hs, hl, bx] = oneArrow(f, f.W, f.H);
    int64_t t = f.t, T = f.T, B = f.B, cy = f.cy;
    // Starts at the tip instead of the box, with X and Xr trading places against the right arrow's
    // list.
    Pt pts[] = {{f.X(t), cy},        {f.X(hl), cy + hw},  {f.X(hl), cy + hs},   {f.Xr(bx), cy + hs},
                {f.Xr(bx), T - t},   {f.Xr(t), T - t},    {f.Xr(t), B + t},     {f.Xr(bx), B + t},
                {f.Xr(bx), cy - hs}, {f.X(hl), cy - hs},  {f.X(hl), cy - hw},   {f.X(t), cy}};
    return f.polygon(pts);
}

int convertUpArrowCallout(PresetFrame& f) {
    if (f.empty()) return kDone;
    // The arrow runs vertically, so the height is passed as the length along it and the width as
    // the one across; swapped, the limits would guard the wrong sides.
    auto [hw, hs, hl, bx] = oneArrow(f, f.H, f.W);
    int64_t t = f.t, L = f.L, R = f.R, cx = f.cx;
    Pt pts[] = {{cx, f.Y(0)},        {cx - hw, f.Y(hl)},  {cx - hs, f.Y(hl)},   {cx - hs, f.Yb(bx)},
                {L + t, f.Yb(bx)},   {L + t, f.Yb(t)},    {R - t, f.Yb(t)},     {R - t, f.Yb(bx)},
                {cx + hs, f.Yb(bx)}, {cx + hs, f.Y(hl)},  {cx + hw, f.Y(hl)},   {cx, f.Y(0)}};
    return f.polygon(pts);
}

int convertDownArrowCallout(PresetFrame& f) {
    if (f.empty()) return kDone;
    auto [hw, hs, hl, bx] = oneArrow(f, f.H, f.W);
    int64_t t = f.t, L = f.L, R = f.R, cx = f.cx;
    // The up arrow's list with Y and Yb exchanged, point for point; keep the two in step.
    Pt pts[] = {{cx, f.Yb(0)},       {cx - hw, f.Yb(hl)}, {cx - hs, f.Yb(hl)},  {cx - hs, f.Y(bx)},
                {L + t, f.Y(bx)},    {L + t, f.Y(t)},     {R - t, f.Y(t)},      {R - t, f.Y(bx)},
                {cx + hs, f.Y(bx)},  {cx + hs, f.Yb(hl)}, {cx + hw, f.Yb(hl)},  {cx, f.Yb(0)}};
    return f.polygon(pts);
}

int convertLeftRightArrowCallout(PresetFrame& f) {
    if (f.empty()) return kDone;
    // The fourth length is half the box here, measured both ways from the centre, not the whole
    // box as with one arrow.
    auto [hw, hs, hl, hb] = twoArrows(f, f.W, f.H);
    int64_t t = f.t, L = f.L, R = f.R, T = f.T, B = f.B, cx = f.cx, cy = f.cy;
    // Eighteen corners and the closing point. The tips lie on L and R themselves; only the box
    // edges are moved by t.
    Pt pts[] = {{L, cy},            {L + hl, cy + hw}, {L + hl, cy + hs}, {cx - hb, cy + hs}, {cx - hb, T - t},
                {cx + hb, T - t},   {cx + hb, cy + hs}, {R - hl, cy + hs}, {R - hl, cy + hw}, {R, cy},
                {R - hl, cy - hw},  {R - hl, cy - hs}, {cx + hb, cy - hs}, {cx + hb, B + t},  {cx - hb, B + t},
                {cx - hb, cy - hs}, {L + hl, cy - hs}, {L + hl, cy - hw}, {L, cy}};
    return f.polygon(pts);
}

int convertUpDownArrowCallout(PresetFrame& f) {
    if (f.empty()) return kDone;
    auto [hw, hs, hl, hb] = twoArrows(f, f.H, f.W);
    int64_t t = f.t, L = f.L, R = f.R, T = f.T, B = f.B, cx = f.cx, cy = f.cy;
    // The same outline as the left-right one turned upright, so hb now runs along y and hw and hs
    // along x.
    Pt pts[] = {{cx, T},            {cx - hw, T - hl}, {cx - hs, T - hl}, {cx - hs, cy + hb}, {L + t, cy + hb},
                {L + t, cy - hb},   {cx - hs, cy - hb}, {cx - hs, B + hl}, {cx - hw, B + hl}, {cx, B},
                {cx + hw, B + hl},  {cx + hs, B + hl}, {cx + hs, cy - hb}, {R - t, cy - hb},  {R - t, cy + hb},
                {cx + hs, cy + hb}, {cx + hs, T - hl}, {cx + hw, T - hl}, {cx, T}};
    return f.polygon(pts);
}

int convertQuadArrowCallout(PresetFrame& f) {
    if (f.empty()) return kDone;
    int64_t ss = f.ss;
    // a2 is half a head's width, so 50000 lets a head span all of ss. It comes first because the
    // limits of a1 and a3 follow from it: 18515 allows a1 up to 37030 and a3 up to 31485.
    int64_t a2 = std::clamp<int64_t>(f.g(2, 18515), 0, 50000);
    int64_t a1 = pin(f.g(1, 18515), 2 * a2), a3 = pin(f.g(3, 18515), 50000 - a2);
    int64_t g4 = f.g(4, 48123);
    // The box may not be narrower than the shaft share a1, nor reach into the heads. With a1 and
    // a3 at 18515, a guide of 10000 is raised to 18515 and one of 90000 cut to 62970. Because a3
    // is at most 50000 - a2, the upper limit is at least 2 * a2 and so does not fall below a1.
    int64_t a4 = g4 < a1 ? a1 : std::min(g4, 100000 - 2 * a3);
    int64_t hw = rnd(d(a2) * d(ss) / 100000.0), hs = rnd(d(a1) * d(ss) / 200000.0), hl = rnd(d(a3) * d(ss) / 100000.0);
    // The box follows width and height separately, while the arrows use ss for all four sides and
    // so stay alike. For 2000 by 1000 and a4 50000 the half sizes are 500 and 250.
    int64_t bw = rnd(d(f.W) * d(a4) / 200000.0), bh = rnd(d(f.H) * d(a4) / 200000.0);
    int64_t L = f.L, R = f.R, T = f.T, B = f.B, cx = f.cx, cy = f.cy;
    // Eight corners for each arrow, 32 in all, plus the closing point. The walk goes from the T
    // tip through L, B and R, and each shaft meets the box at hs from the centre line.
    Pt pts[] = {{cx, T},            {cx - hw, T - hl},  {cx - hs, T - hl},  {cx - hs, cy + bh}, {cx - bw, cy + bh},
                {cx - bw, cy + hs}, {L + hl, cy + hs},  {L + hl, cy + hw},  {L, cy},            {L + hl, cy - hw},
                {L + hl, cy - hs},  {cx - bw, cy - hs}, {cx - bw, cy - bh}, {cx - hs, cy - bh}, {cx - hs, B + hl},
                {cx - hw, B + hl},  {cx, B},            {cx + hw, B + hl},  {cx + hs, B + hl},  {cx + hs, cy - bh},
                {cx + bw, cy - bh}, {cx + bw, cy - hs}, {R - hl, cy - hs},  {R - hl, cy - hw},  {R, cy},
                {R - hl, cy + hw},  {R - hl, cy + hs},  {cx + bw, cy + hs}, {cx + bw, cy + bh}, {cx + hs, cy + bh},
                {cx + hs, T - hl},  {cx + hw, T - hl},  {cx, T}};
    return f.polygon(pts);
}

}  // namespace shapeforge
