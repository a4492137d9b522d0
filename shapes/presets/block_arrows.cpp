// Block arrows: one polygon each (the striped arrow adds two stripes); every
// one needs a width and a height.
#include "shapes/presets/preset_frame.h"

namespace shapeforge {
namespace {

// Shaft and head of the arrows with a shaft and one or two heads, from
// guide 1 (shaft thickness) and guide 2 (head length).
struct ShaftHead {
    int64_t head;   // head length along the arrow
    int64_t inset;  // the shaft's distance from the outer edge across the arrow
};
// A head takes at most the whole length along the arrow; each of two heads
// at most half of it, so that they meet in the middle rather than cross.
constexpr int64_t kOneHead = 100000;
constexpr int64_t kTwoHeads = 50000;
// Horizontal arrows pass W and H, vertical ones H and W. The head scales with the smaller side but
// the shaft with the side across the arrow. By default 2000 along and 1000 across give a head of
// 500 and an inset of 500 - 250 = 250.
ShaftHead shaftHead(const PresetFrame& f, int64_t along, int64_t cross, int64_t heads = kOneHead) {
    int64_t a1 = pin(f.g(1, 50000), 100000);
    // For 2000 along and 1000 across the limit is 200000 with one head, a head of 2000, and 100000
    // with two, a head of 1000 each.
    int64_t a2 = pin(f.g(2, 50000), div(along * heads, f.ss));
    // The 200000 halves the thickness, since the shaft extends equally to both sides of the axis.
    // Guide 1 at 0 puts the inset at half the cross side, and the shaft becomes a line.
    return {rnd(double(f.ss) * double(a2) / 100000.0), cross / 2 - rnd(double(a1) * double(cross) / 200000.0)};
}

// Half the shaft of the striped and notched arrows.
int64_t halfShaft(const PresetFrame& f) { return rnd(double(pin(f.g(1, 50000), 100000)) * double(f.H) / 200000.0); }

}  // namespace

// Runs from the tip over the upper half to the tail and back below. Only the horizontal flip
// matters, as the arrow is symmetric about its axis. For 2000 x 1000 with inset 8 the tip is 1992,
// 500 and the shaft spans 250 to 750.
int convertRightArrow(PresetFrame& f) {
    if (f.empty()) return kDone;
    auto [dx2, k] = shaftHead(f, f.W, f.H);
    int64_t t = f.t, T = f.T, B = f.B;
    Pt pts[] = {{f.Xr(t), f.cy},      {f.Xr(dx2), T - t}, {f.Xr(dx2), T - k}, {f.X(t), T - k},
                {f.X(t), B + k},      {f.Xr(dx2), B + k}, {f.Xr(dx2), B + t}, {f.Xr(t), f.cy}};
    return f.polygon(pts);
}

// The right arrow with X and Xr exchanged: for 2000 x 1000 the tip is 8, 500 and the head ends at
// 500.
int convertLeftArrow(PresetFrame& f) {
    if (f.empty()) return kDone;
    auto [dx2, k] = shaftHead(f, f.W, f.H);
    int64_t t = f.t, T = f.T, B = f.B;
    Pt pts[] = {{f.X(t), f.cy},      {f.X(dx2), T - t}, {f.X(dx2), T - k}, {f.Xr(t), T - k},
                {f.Xr(t), B + k},    {f.X(dx2), B + k}, {f.X(dx2), B + t}, {f.X(t), f.cy}};
    return f.polygon(pts);
}

// Length runs along the height here, so shaftHead gets the sides in the other order and only the
// vertical flip counts. For 1000 x 2000 the tip is 500, 1992 and the head's base lies at 1500. The
// first vertex is not repeated at the end.
int convertUpArrow(PresetFrame& f) {
    if (f.empty()) return kDone;
    auto [dy2, k] = shaftHead(f, f.H, f.W);
    int64_t t = f.t, L = f.L, R = f.R;
    Pt pts[] = {{f.cx, f.Y(t)},     {L + t, f.Y(dy2)}, {L + k, f.Y(dy2)}, {L + k, f.Yb(t)},
                {R - k, f.Yb(t)},   {R - k, f.Y(dy2)}, {R - t, f.Y(dy2)}};
    return f.polygon(pts);
}

// The up arrow with Y and Yb exchanged: for 1000 x 2000 the tip is 500, 8 and the head's base lies
// at 500.
int convertDownArrow(PresetFrame& f) {
    if (f.empty()) return kDone;
    auto [dy2, k] = shaftHead(f, f.H, f.W);
    int64_t t = f.t, L = f.L, R = f.R;
    Pt pts[] = {{f.cx, f.Yb(t)},    {L + t, f.Yb(dy2)}, {L + k, f.Yb(dy2)}, {L + k, f.Y(t)},
                {R - k, f.Y(t)},    {R - k, f.Yb(dy2)}, {R - t, f.Yb(dy2)}};
    return f.polygon(pts);
}

int convertLeftRightArrow(PresetFrame& f) {
    if (f.empty()) return kDone;
    // Guide 2 at 80000 on a 1000 x 1000 anchor is pinned to 50000, so both heads have their base
    // at 500 and the shaft has no length. The vertices use the raw sides, without inset or flip.
    auto [dx2, k] = shaftHead(f, f.W, f.H, kTwoHeads);
    int64_t L = f.L, R = f.R, T = f.T, B = f.B, cy = f.cy;
    Pt pts[] = {{R, cy},       {R - dx2, T}, {R - dx2, T - k}, {L + dx2, T - k}, {L + dx2, T},    {L, cy},
                {L + dx2, B},  {L + dx2, B + k}, {R - dx2, B + k}, {R - dx2, B}, {R, cy}};
    return f.polygon(pts);
}

int convertUpDownArrow(PresetFrame& f) {
    if (f.empty()) return kDone;
    // Same limit as for the left-right arrow, with the height as the length; the outline starts
    // and ends at the bottom tip.
    auto [dy2, k] = shaftHead(f, f.H, f.W, kTwoHeads);
    int64_t L = f.L, R = f.R, T = f.T, B = f.B, cx = f.cx;
    Pt pts[] = {{cx, B},       {L, B + dy2}, {L + k, B + dy2}, {L + k, T - dy2}, {L, T - dy2},    {cx, T},
                {R, T - dy2},  {R - k, T - dy2}, {R - k, B + dy2}, {R, B + dy2}, {cx, B}};
    return f.polygon(pts);
}

// The head's corners stay at the anchor's top and bottom under either flip:
// the arrow is symmetric about its axis, and moving only those corners would
// make the outline cross itself.
int convertStripedRightArrow(PresetFrame& f) {
    if (f.empty()) return kDone;
    // The head takes at most 27/32 of the width. That keeps 5/32 free at the tail, where x5
    // reserves 5/32 of the smaller side for the stripes, so the head's base cannot pass the start
    // of the shaft.
    int64_t a2 = pin(f.g(2, 50000), div(f.W * 84375, f.ss));
    int64_t dx2 = rnd(double(f.ss) * double(a2) / 100000.0), h = halfShaft(f), x5 = div(5 * f.ss, 32);
    int64_t cy = f.cy;
    Pt pts[] = {{f.X(x5), cy + h}, {f.Xr(dx2), cy + h}, {f.Xr(dx2), f.T}, {f.Xr(0), cy},
                {f.Xr(dx2), f.B},  {f.Xr(dx2), cy - h}, {f.X(x5), cy - h}, {f.X(x5), cy + h}};
    int r = f.polygon(pts);
    if (r != kDone) return r;
    // With a smaller side of 1000 the stripes cover 0 to 31 and 62 to 125, and the polygon's shaft
    // starts at 156. If one of these calls fails, what was appended before it stays.
    r = f.out.rectangle(rectangleObjID, f.X(0), cy - h, f.X(div(f.ss, 32)), cy + h);
    if (r != kDone) return r;
    return f.out.rectangle(rectangleObjID, f.X(div(f.ss, 16)), cy - h, f.X(div(f.ss, 8)), cy + h);
}

// The notch n runs parallel to the head's slope: for 2000 x 1000 the half shaft is 250 and the
// head 500, so n is 2 * 250 * 500 / 1000 = 250.
int convertNotchedRightArrow(PresetFrame& f) {
    if (f.empty()) return kDone;
    int64_t dx2 = rnd(double(f.ss) * double(pin(f.g(2, 50000), div(f.W * 100000, f.ss))) / 100000.0);
    // The notch is as deep as the head is long at most: the rounded half
    // shaft can pass half the height on a thin anchor.
    int64_t h = halfShaft(f), n = std::min(div(2 * h * dx2, f.H), dx2), cy = f.cy;
    Pt pts[] = {{f.X(0), cy + h}, {f.Xr(dx2), cy + h}, {f.Xr(dx2), f.T}, {f.Xr(0), cy},
                {f.Xr(dx2), f.B}, {f.Xr(dx2), cy - h}, {f.X(0), cy - h}, {f.X(n), cy}};
    return f.polygon(pts);
}

int convertQuadArrow(PresetFrame& f) {
    if (f.empty()) return kDone;
    int64_t a2 = f.has(2) ? std::clamp<int64_t>(f.g(2, 0), 0, 50000) : 22500;
    // The shaft is at most as wide as the heads, a2 being half a head's width. The head length a3
    // follows from a2 so that a2 + a3 stays within 50000 and neighbouring heads do not overlap.
    int64_t a1 = pin(f.g(1, 22500), 2 * a2), a3 = std::min<int64_t>(22500, 50000 - a2);
    int64_t ss = f.ss;
    // a1 is a full thickness, hence 200000, while a2 is already a half. On 2000 x 2000 guide 2 =
    // 40000 gives dx2 = 800, dx1 = 225 and dx3 = 200.
    int64_t dx2 = rnd(double(a2) * double(ss) / 100000.0), dx1 = rnd(double(a1) * double(ss) / 200000.0),
            dx3 = rnd(double(a3) * double(ss) / 100000.0);
    int64_t L = f.L, R = f.R, T = f.T, B = f.B, cx = f.cx, cy = f.cy;
    // Clockwise from the bottom tip: left, top and right arm in turn, 24 corners and the closing
    // point.
    Pt pts[] = {{cx, B},             {cx - dx2, B + dx3}, {cx - dx1, B + dx3}, {cx - dx1, cy - dx1}, {L + dx3, cy - dx1},
                {L + dx3, cy - dx2}, {L, cy},             {L + dx3, cy + dx2}, {L + dx3, cy + dx1}, {cx - dx1, cy + dx1},
                {cx - dx1, T - dx3}, {cx - dx2, T - dx3}, {cx, T},             {cx + dx2, T - dx3}, {cx + dx1, T - dx3},
                {cx + dx1, cy + dx1}, {R - dx3, cy + dx1}, {R - dx3, cy + dx2}, {R, cy},           {R - dx3, cy - dx2},
                {R - dx3, cy - dx1}, {cx + dx1, cy - dx1}, {cx + dx1, B + dx3}, {cx + dx2, B + dx3}, {cx, B}};
    return f.polygon(pts);
}


int convertLeftRightUpArrow(PresetFrame& f) {
    if (f.empty()) return kDone;
    int64_t a2 = std::clamp<int64_t>(f.g(2, 25000), 0, 50000);
    // Two side heads and the width of the upper head share the smaller side, so a3 gets half of
    // what 2 * a2 leaves: at most 25000 for the default a2.
    int64_t a1 = pin(f.g(1, 25000), 2 * a2), a3 = pin(f.g(3, 25000), (100000 - 2 * a2) / 2);
    int64_t ss = f.ss;
    // y2 is twice dx2, the full width of a side head. With a smaller side of 1000 and no guides,
    // x1 and dx2 are 250 and dx1 is 125, so the horizontal shaft lies 125 to 375 above the bottom.
    int64_t x1 = div(a3 * ss, 100000), dx2 = div(a2 * ss, 100000), dx1 = div(a1 * ss, 200000), y2 = div(a2 * ss, 50000);
    int64_t L = f.L, R = f.R, cx = f.cx;
    Pt pts[] = {{L, f.Yb(dx2)},          {L + x1, f.Yb(y2)},        {L + x1, f.Yb(dx1 + dx2)}, {cx - dx1, f.Yb(dx1 + dx2)},
                {cx - dx1, f.Y(x1)},      {cx - dx2, f.Y(x1)},       {cx, f.Y(0)},              {cx + dx2, f.Y(x1)},
                {cx + dx1, f.Y(x1)},      {cx + dx1, f.Yb(dx1 + dx2)}, {R - x1, f.Yb(dx1 + dx2)}, {R - x1, f.Yb(y2)},
                {R, f.Yb(dx2)},           {R - x1, f.Yb(0)},         {R - x1, f.Yb(dx2 - dx1)}, {L + x1, f.Yb(dx2 - dx1)},
                {L + x1, f.Yb(0)},        {L, f.Yb(dx2)}};
    return f.polygon(pts);
}

int convertLeftUpArrow(PresetFrame& f) {
    if (f.empty()) return kDone;
    int64_t a2 = std::clamp<int64_t>(f.g(2, 25000), 0, 50000);
    // Along each side lies one head's length and the other head's width, so a3 may take all that 2
    // * a2 leaves, twice the limit of the three-headed arrow.
    int64_t a1 = pin(f.g(1, 25000), 2 * a2), a3 = pin(f.g(3, 25000), 100000 - 2 * a2);
    int64_t ss = f.ss;
    int64_t x1 = div(a3 * ss, 100000), y2 = div(a2 * ss, 50000), dx1 = div(a1 * ss, 200000), dx2 = div(a2 * ss, 100000);
    // Both shafts have their axis dx2 from the anchor's edge and meet in the corner opposite the
    // heads' free ends; either flip moves that corner.
    Pt pts[] = {{f.X(0), f.Yb(dx2)},            {f.X(x1), f.Yb(y2)},           {f.X(x1), f.Yb(dx2 + dx1)},
                {f.Xr(dx2 + dx1), f.Yb(dx2 + dx1)}, {f.Xr(dx2 + dx1), f.Y(x1)},  {f.Xr(y2), f.Y(x1)},
                {f.Xr(dx2), f.Y(0)},             {f.Xr(0), f.Y(x1)},            {f.Xr(dx2 - dx1), f.Y(x1)},
                {f.Xr(dx2 - dx1), f.Yb(dx2 - dx1)}, {f.X(x1), f.Yb(dx2 - dx1)}, {f.X(x1), f.Yb(0)},
                {f.X(0), f.Yb(dx2)}};
    return f.polygon(pts);
}

int convertBentUpArrow(PresetFrame& f) {
    if (f.empty()) return kDone;
    int64_t a1 = std::clamp<int64_t>(f.g(1, 25000), 0, 50000), a2 = std::clamp<int64_t>(f.g(2, 25000), 0, 50000),
            a3 = std::clamp<int64_t>(f.g(3, 25000), 0, 50000);
    int64_t ss = f.ss;
    // h1 is half of w1, which makes the rising shaft as thick as the one along the bottom. On 1000
    // x 1000 without guides the bottom shaft is 250 high, the rising one spans 625 to 875, and the
    // tip is at 750, 1000.
    int64_t dx2 = div(a2 * ss, 100000), w1 = div(a1 * ss, 100000), h1 = div(a1 * ss, 200000), y3 = div(a3 * ss, 100000),
            x4 = div(a2 * ss, 50000);
    Pt pts[] = {{f.X(0), f.Yb(w1)},        {f.Xr(dx2 + h1), f.Yb(w1)}, {f.Xr(dx2 + h1), f.Y(y3)}, {f.Xr(x4), f.Y(y3)},
                {f.Xr(dx2), f.Y(0)},       {f.Xr(0), f.Y(y3)},         {f.Xr(dx2 - h1), f.Y(y3)}, {f.Xr(dx2 - h1), f.Yb(0)},
                {f.X(0), f.Yb(0)},         {f.X(0), f.Yb(w1)}};
    return f.polygon(pts);
}

}  // namespace shapeforge
