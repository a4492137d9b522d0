// The arcs the plug-in draws, as points along them the way the host draws
// them, for tests that compare arcs by where they run rather than by how
// their records give them; a file's arcs and ellipses page by page, and
// whether one of vsd2raw's arcs is one of them.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "vsd/testing/peer_tools.h"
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

// Our arcs and ellipses, page by page, through the plug-in: each arc
// (circular or elliptical) as its start, middle and end, each ellipse as
// its centre and two axis ends, and the page rectangle (logical units).
struct OurCurves {
    std::vector<long long> rc;
    std::vector<std::vector<ArcPoint>> arcs;
    std::vector<std::array<_GFTPpoint, 3>> ellipses;
};

inline std::vector<OurCurves> OurCurvesOf(const std::string& path) {
    std::vector<OurCurves> out(1);
    PluginSession s;
    if (!s.OpenFile(path)) return {};
    // Page after page as filterhost takes them, each ended by a next-page object.
    for (const DrawnObject& o : s.Drain()) {
        OurCurves& c = out.back();
        if (o.id == nxtPageObjID) {
            out.emplace_back();
        } else if (o.id == rectangleObjID && c.rc.empty()) {
            for (size_t i = 0; i < 4; ++i) c.rc.push_back(PayloadAt<int32_t>(o, 24 + 4 * i));
        } else if (o.id == ellipseObjID) {
            c.ellipses.push_back({PayloadAt<_GFTPpoint>(o, 24), PayloadAt<_GFTPpoint>(o, 32), PayloadAt<_GFTPpoint>(o, 40)});
        } else if (std::vector<ArcPoint> pts = ArcPoints(o, 2); !pts.empty()) {
            c.arcs.push_back(pts);
        }
    }
    if (out.back().rc.empty()) out.pop_back();
    return out;
}

// Whether an arc of vsd2raw's is one of ours: the same middle and ends
// (either way round), or its three points on one of our ellipses (vsd2raw
// draws an ellipse as two arcs).
inline bool ArcIsOurs(const RawArc& a, const OurCurves& ours, double dpi, double height) {
    auto inches = [&](ArcPoint p) { return Inches(p, dpi, height); };
    for (const auto& pts : ours.arcs) {
        const Point s = inches(pts[0]), m = inches(pts[1]), e = inches(pts[2]);
        if (Near(m, a.middle) && ((Near(s, a.from) && Near(e, a.to)) || (Near(s, a.to) && Near(e, a.from)))) return true;
    }
    for (const auto& el : ours.ellipses) {
        const Point c = inches({el[0].x, el[0].y}), p = inches({el[1].x, el[1].y}), q = inches({el[2].x, el[2].y});
        const double ux = p.first - c.first, uy = p.second - c.second, vx = q.first - c.first, vy = q.second - c.second;
        const double det = ux * vy - uy * vx;
        if (det == 0) continue;
        // A point's distance from the ellipse, near enough, as the distance
        // of its frame coordinates from the unit circle times the shorter axis.
        auto on = [&](Point t) {
            const double dx = t.first - c.first, dy = t.second - c.second;
            const double fx = (dx * vy - dy * vx) / det, fy = (ux * dy - uy * dx) / det;
            return std::fabs(std::hypot(fx, fy) - 1) * std::min(std::hypot(ux, uy), std::hypot(vx, vy)) <= 0.01;
        };
        if (on(a.from) && on(a.middle) && on(a.to)) return true;
    }
    return false;
}

// Our arcs and ellipses in vsd2raw's inches, for a failure's message.
inline std::string CurvesText(const OurCurves& c, double dpi, double height) {
    std::string out;
    char b[64];
    auto add = [&](double x, double y) {
        const Point q = Inches({x, y}, dpi, height);
        std::snprintf(b, sizeof b, " (%.4f, %.4f)", q.first, q.second);
        out += b;
    };
    for (const auto& pts : c.arcs) {
        out += "\n our arc";
        for (const auto& p : pts) add(p.first, p.second);
    }
    for (const auto& el : c.ellipses) {
        out += "\n our ellipse";
        for (const auto& p : el) add(p.x, p.y);
    }
    return out;
}

}  // namespace plancraft::testing
