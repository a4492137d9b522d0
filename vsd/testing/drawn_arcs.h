// The arcs the plug-in draws, as points along them the way the host draws
// them, for tests that compare arcs by where they run rather than by how
// their records give them.
#pragma once
#include <cmath>
#include <utility>
#include <vector>

#include "vsd/testing/plugin_session.h"

namespace plancraft::testing {

using ArcPoint = std::pair<double, double>;

// Points along a drawn arc, circular or elliptical, open or closed: its
// start, `steps - 1` points evenly between and its end, in logical units;
// none for other objects. The host draws a circular arc anticlockwise from
// its start angle to its end angle, and an elliptical arc anticlockwise
// from its start to its end about axes that turn anticlockwise from the
// first to the second; axes the other way round (which the reader does not
// give) or in a line give no points.
inline std::vector<ArcPoint> ArcPoints(const DrawnObject& o, int steps) {
    constexpr double kTwoPi = 6.283185307179586;
    double cx = 0, cy = 0, ux = 0, uy = 0, vx = 0, vy = 0, t0 = 0, span = 0;
    if (o.id == cirArcObjID || o.id == cirArcCloseObjID) {
        const auto a = PayloadAt<GFcirArcPayload>(o, 24);
        cx = a.ptCenter.x, cy = a.ptCenter.y;
        ux = vy = a.nRadius;
        t0 = a.dStartAngle * kTwoPi / 360;
        span = std::fmod(a.dEndAngle - a.dStartAngle, 360.0) * kTwoPi / 360;
    } else if (o.id == ellArcObjID || o.id == ellArcCloseObjID) {
        const auto a = PayloadAt<GFellArcPayload>(o, o.id == ellArcObjID ? 24 : 28);
        cx = a.ptCenter.x, cy = a.ptCenter.y;
        ux = a.ptAxis1.x - cx, uy = a.ptAxis1.y - cy, vx = a.ptAxis2.x - cx, vy = a.ptAxis2.y - cy;
        const double det = ux * vy - uy * vx;
        if (!(det > 0)) return {};
        auto param = [&](_GFTPpoint p) {
            const double px = p.x - cx, py = p.y - cy;
            return std::atan2((ux * py - uy * px) / det, (px * vy - py * vx) / det);
        };
        t0 = param(a.ptStart);
        span = param(a.ptEnd) - t0;
    } else {
        return {};
    }
    while (span <= 1e-12) span += kTwoPi;
    while (span > kTwoPi) span -= kTwoPi;
    std::vector<ArcPoint> pts;
    for (int k = 0; k <= steps; ++k) {
        const double t = t0 + span * k / steps;
        pts.push_back({cx + std::cos(t) * ux + std::sin(t) * vx, cy + std::cos(t) * uy + std::sin(t) * vy});
    }
    return pts;
}

}  // namespace plancraft::testing
