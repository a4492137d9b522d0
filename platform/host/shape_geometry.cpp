// Stars, seals and elliptical arcs handed back as point lists.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/host/host_state.h"

namespace gfhost {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kArcStepsPerTurn = 72;
constexpr uint32_t kMaxStarPoints = 1024;

_GFTPptsList* listOf(_GFTPgfifServices* t, const std::vector<_GFTPpoint>& pts) {
    _GFTPptsList* l = t->GFcreatePtsList(t, int32_t(pts.size()));
    if (l) std::copy(pts.begin(), pts.end(), l->pts);
    return l;
}

// What a count or ratio of 0 means for each kind of star.
struct StarShape {
    uint32_t points;
    double ratio;  // inner radius over outer radius
};
bool starDefaults(uint32_t kind, StarShape* out) {
    switch (kind) {
    case 0: *out = {5, 0.381966}; return true;   // the five-pointed star
    case 2: *out = {12, 0.6}; return true;       // the burst seal
    case 3: *out = {8, 0.75}; return true;       // the n-pointed seal
    default: return false;
    }
}

// The star's corners, the first point at the top, anticlockwise (y up), with
// its outer points stretched to fill the box.
_GFTPptsList* starToPts(_GFTPgfifServices* t, const GFstarParams* p) {
    if (!t || !p) return nullptr;
    StarShape s;
    if (!starDefaults(p->nKind, &s)) return nullptr;
    if (p->nPoints != 0) s.points = p->nPoints;
    if (p->dRatio != 0.0) s.ratio = p->dRatio;
    if (s.points < 3 || s.points > kMaxStarPoints || !(s.ratio > 0.0) || !(s.ratio <= 1.0)) return nullptr;
    const uint32_t n = 2 * s.points;
    std::vector<double> ux(n), uy(n);
    double minX = 1, maxX = -1, minY = 1, maxY = -1;
    for (uint32_t i = 0; i < n; ++i) {
        double a = kPi / 2 + kPi * i / s.points;
        double r = i % 2 ? s.ratio : 1.0;
        ux[i] = r * std::cos(a);
        uy[i] = r * std::sin(a);
        minX = std::min(minX, ux[i]);
        maxX = std::max(maxX, ux[i]);
        minY = std::min(minY, uy[i]);
        maxY = std::max(maxY, uy[i]);
    }
    double l = p->rcBox[0], b = p->rcBox[1], w = double(p->rcBox[2]) - l, h = double(p->rcBox[3]) - b;
    std::vector<_GFTPpoint> pts(n);
    for (uint32_t i = 0; i < n; ++i)
        pts[i] = {clampRound(l + (ux[i] - minX) / (maxX - minX) * w), clampRound(b + (uy[i] - minY) / (maxY - minY) * h)};
    return listOf(t, pts);
}

std::vector<_GFTPpoint> sweep(double cx, double cy, double ux, double uy, double vx, double vy, double t0, double span) {
    int steps = std::max(2, int(std::ceil(std::fabs(span) / (2 * kPi) * kArcStepsPerTurn)));
    std::vector<_GFTPpoint> pts;
    pts.reserve(size_t(steps) + 1);
    for (int k = 0; k <= steps; ++k) {
        double th = t0 + span * k / steps;
        pts.push_back({clampRound(cx + std::cos(th) * ux + std::sin(th) * vx), clampRound(cy + std::cos(th) * uy + std::sin(th) * vy)});
    }
    return pts;
}

// The arc runs from the start offset to the end offset (both relative to the
// centre) on the ellipse of the two axis ends, through the side facing away
// from the second axis end: a lower edge drawn with the second axis end above
// the centre bulges downwards, and upwards when that end lies below.
_GFTPptsList* ellArcToPts(_GFTPgfifServices* t, const GFellArcPayload* a) {
    if (!t || !a) return nullptr;
    double cx = a->ptCenter.x, cy = a->ptCenter.y;
    double ux = double(a->ptAxis1.x) - cx, uy = double(a->ptAxis1.y) - cy;
    double vx = double(a->ptAxis2.x) - cx, vy = double(a->ptAxis2.y) - cy;
    double det = ux * vy - uy * vx;
    if (det == 0) return nullptr;
    auto param = [&](_GFTPpoint off) {
        double c = (off.x * vy - off.y * vx) / det;
        double s = (ux * off.y - uy * off.x) / det;
        return std::atan2(s, c);
    };
    double t0 = param(a->ptStart), t1 = param(a->ptEnd);
    // Going down in the frame's parameter passes -v first: away from axis 2.
    double span = t1 - t0;
    while (span >= 0) span -= 2 * kPi;
    if (span < -2 * kPi) span += 2 * kPi;
    return listOf(t, sweep(cx, cy, ux, uy, vx, vy, t0, span));
}

// Angles in degrees, anticlockwise (y up) from the start to the end.
_GFTPptsList* ellAngArcToPts(_GFTPgfifServices* t, const GFellAngArcParams* a) {
    if (!t || !a || !std::isfinite(a->dStartAngle) || !std::isfinite(a->dEndAngle)) return nullptr;
    double t0 = std::fmod(a->dStartAngle, 360.0) * kPi / 180.0;
    double span = std::fmod(a->dEndAngle - a->dStartAngle, 360.0);
    if (span <= 0) span += 360.0;
    return listOf(t, sweep(a->nCenterX, a->nCenterY, a->nRadiusX, 0, 0, a->nRadiusY, t0, span * kPi / 180.0));
}

}  // namespace

void installShapeGeometrySlots(_GFTPgfifServices* t) {
    t->GFstarToPtsList = starToPts;
    t->GFellArcToPtsList = ellArcToPts;
    t->GFellAngArcToPtsList = ellAngArcToPts;
}

}  // namespace gfhost
