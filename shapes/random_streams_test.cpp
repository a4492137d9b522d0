// Random shape streams of valid structure (seeded: SHAPES_RANDOM_SEED picks
// another first seed, SHAPES_RANDOM_COUNT another number of streams) loaded
// through the plug-in, each checked for the structure the reader must give
// it: the page from the frame, one group of objects per placed shape in
// stream order (attributes, matrix, geometry, matrix reset, text), every
// point of the geometry inside the shape's anchor box, the matrix turning and
// flipping about the anchor's centre, the polygons' vertices those of the
// preset geometry of the shared corpus, and the text frame inside its shape
// with the text that was written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "common/saturate.h"
#include "platform/testing/env_number.h"
#include "shapes/testing/plugin_session.h"
#include "shapes/testing/preset_geometry.h"
#include "shapes/testing/random_stream.h"

namespace {

using sptest::Drawn;
using sptest::PluginSession;
using sptest::RandomShape;
using sptest::RandomStream;
using sptest::TextToken;

constexpr uint64_t kFirstSeed = 20261228;
constexpr int kStreams = 300;

int32_t tw(int64_t emu) { return docsuite::SaturateCast<int32_t>(double(emu) / 914400.0 * 1440.0); }
int64_t clamp32(int64_t v) { return std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); }

// Where a shape lies on the page, as the anchor mapping places it.
struct Box {
    bool placed = false;
    int64_t L = 0, B = 0, R = 0, T = 0, cx = 0, cy = 0, W = 0, H = 0;
    int rot = 0;
};

Box place(const RandomShape& s, const int32_t page[4]) {
    Box b;
    int64_t L = page[0], B = page[1], R = page[2], T = page[3];
    if (s.group) {
        int64_t a[4], g[4];
        for (int i = 0; i < 4; ++i) a[i] = tw(s.anchor[i]), g[i] = tw(s.groupRect[i]);
        double gw = std::fabs(double(g[2] - g[0])), gh = std::fabs(double(g[3] - g[1]));
        if (gw == 0 || gh == 0) return b;
        double pw = double(page[2]) - page[0], ph = double(page[3]) - page[1];
        auto part = [](int64_t d, double size, double span) { return docsuite::SaturateCast<int64_t>(double(std::llabs(d)) / size * span); };
        L = page[0] + part(a[0] - g[0], gw, pw);
        R = page[2] - part(a[2] - g[2], gw, pw);
        B = page[1] + part(a[3] - g[3], gh, ph);
        T = page[3] - part(a[1] - g[1], gh, ph);
        if (R == L && T == B) return b;
    }
    b.placed = true;
    b.L = clamp32(L), b.B = clamp32(B), b.R = clamp32(R), b.T = clamp32(T);
    b.cx = clamp32((L + R) / 2), b.cy = clamp32((B + T) / 2);
    b.W = clamp32(std::llabs(R - L)), b.H = clamp32(std::llabs(T - B));
    int64_t q = s.rotation / 60000;
    int64_t deg = s.type == 12 && (s.flips & 2) ? 180 - q : -q;
    b.rot = int((deg % 360 + 360) % 360);
    return b;
}

bool isLineType(uint32_t t) { return t == 19 || t == 31 || (t >= 36 && t <= 39); }

// The converters that draw nothing on an anchor without width or height.
bool needsExtent(uint32_t t) {
    static const uint32_t kTypes[] = {7,  8,  11, 15, 16, 21, 54, 55, 66, 67, 68, 69, 70, 71, 77, 78, 79, 80,
                                      81, 82, 83, 84, 85, 90, 91, 93, 94, 108, 109, 110, 111, 13};
    return std::find(std::begin(kTypes), std::end(kTypes), t) != std::end(kTypes);
}

bool converted(uint32_t t) {
    const auto& types = sptest::ConvertedPresetTypes();
    return std::find(types.begin(), types.end(), t) != types.end();
}

// The geometry objects of a shape, in order (fills between shaded faces).
std::vector<uint32_t> geometryIds(const RandomShape& s, const Box& b) {
    uint32_t t = s.type;
    if (needsExtent(t) && (b.W == 0 || b.H == 0)) return {};
    bool outline = s.outline.kind != 0;
    switch (t) {
    case 2: return {roundRectObjID};
    case 3: return {b.W == b.H ? uint32_t(circleObjID) : uint32_t(ellipseObjID)};
    case 16: return {polygonObjID, filledAreaAttObjID, polygonObjID, filledAreaAttObjID, polygonObjID};
    case 85:
        return {polygonObjID, filledAreaAttObjID, polygonObjID, filledAreaAttObjID, polygonObjID,
                filledAreaAttObjID, polygonObjID, filledAreaAttObjID, polygonObjID};
    case 21: return {polygonObjID, filledAreaAttObjID, ellipseObjID};
    case 66: return {polygonObjID, filledAreaAttObjID, polygonObjID};
    case 93: return {polygonObjID, rectangleObjID, rectangleObjID};
    case 19:
    case 31: return outline ? std::vector<uint32_t>{polylineObjID} : std::vector<uint32_t>{};
    case 36:
    case 37: return outline ? std::vector<uint32_t>{bezierObjID} : std::vector<uint32_t>{};
    case 38:
    case 39: return {};
    default: return {t == 1 || !converted(t) ? uint32_t(rectangleObjID) : uint32_t(polygonObjID)};
    }
}

// One text object as the shape's frame must give it.
struct TextObj {
    uint32_t id;
    std::string text;
    uint32_t charset = 0;
    const TextToken* token = nullptr;  // the record or bullet it comes from
};

void splitRun(const TextToken& t, std::vector<TextObj>* out) {
    const std::string& s = t.bytes;
    if (t.value != 53) {
        out->push_back({textStringObjID, s, t.value});
        return;
    }
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c != '\t' && c != '\n' && c != '\r') continue;
        if (i > start) out->push_back({textStringObjID, s.substr(start, i - start), 53});
        out->push_back({c == '\t' ? uint32_t(tabObjID) : uint32_t(lineBreakObjID), {}});
        if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < s.size()) out->push_back({textStringObjID, s.substr(start), 53});
}

// The shape's text objects: a start made where a record or a paragraph end
// needs one, runs split at tabs and breaks, everything up to the first text
// end, and a text end when none came.
std::vector<TextObj> textObjects(const RandomShape& s) {
    std::vector<TextObj> list;
    auto ensureStart = [&] {
        if (list.empty()) list.push_back({textStartObjID, {}});
    };
    for (const TextToken& t : s.text) {
        switch (t.token) {
        case 16: ensureStart(), list.push_back({textParaAttObjID, {}, 0, &t}); break;
        case 17: ensureStart(), list.push_back({textCharAttObjID, {}, 0, &t}); break;
        case 18: splitRun(t, &list); break;
        case 23:
            if (t.bytes == "\xEF\x83\x98") list.push_back({bulletObjID, "\xD8", 7, &t});
            else list.push_back({bulletObjID, t.bytes, t.value, &t});
            break;
        case 19:
            if (t.value == 38) list.push_back({textStartObjID, {}});
            if (t.value == 47) ensureStart(), list.push_back({textParaObjID, {}});
            if (t.value == 48) list.push_back({textEndObjID, {}});
            break;
        default: break;
        }
    }
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].id == textEndObjID) {
            list.resize(i + 1);
            return list;
        }
    if (!list.empty()) list.push_back({textEndObjID, {}});
    return list;
}

std::string ids(const std::vector<uint32_t>& v) {
    std::string s;
    for (uint32_t id : v) s += std::to_string(id) + " ";
    return s;
}

struct Pt {
    double x, y;
};

Pt apply(const Drawn& m, Pt p) {
    double a[3][3];
    memcpy(a, &m.payload[8], sizeof a);
    return {p.x * a[0][0] + p.y * a[1][0] + a[2][0], p.x * a[0][1] + p.y * a[1][1] + a[2][1]};
}

Pt turn(Pt p, Pt c, double degrees) {
    double r = degrees * M_PI / 180.0, cs = std::cos(r), sn = std::sin(r);
    return {c.x + (p.x - c.x) * cs - (p.y - c.y) * sn, c.y + (p.x - c.x) * sn + (p.y - c.y) * cs};
}

// The points a geometry object covers: its point list, Bezier control
// points, or the corners of its box.
std::vector<Pt> extentOf(const Drawn& d) {
    std::vector<Pt> p;
    for (const auto& q : d.points) p.push_back({double(q.x), double(q.y)});
    switch (d.id) {
    case rectangleObjID:
    case roundRectObjID:
        p.push_back({double(d.i32(24)), double(d.i32(28))});
        p.push_back({double(d.i32(32)), double(d.i32(36))});
        break;
    case circleObjID: {
        double x = d.i32(24), y = d.i32(28), r = d.i32(32);
        p.push_back({x - r, y - r});
        p.push_back({x + r, y + r});
        break;
    }
    case ellipseObjID: {
        // Axis ends along the axes: each gives one radius.
        double x = d.i32(24), y = d.i32(28);
        double rx = std::fabs(d.i32(32) - x) + std::fabs(d.i32(40) - x), ry = std::fabs(d.i32(36) - y) + std::fabs(d.i32(44) - y);
        p.push_back({x - rx, y - ry});
        p.push_back({x + rx, y + ry});
        break;
    }
    default: break;
    }
    return p;
}

// Whether two edges of an outline cross: each strictly on both sides of the
// other (touching and overlapping edges do not count).
bool cross(const _GFTPpoint& a, const _GFTPpoint& b, const _GFTPpoint& c, const _GFTPpoint& d) {
    auto side = [](const _GFTPpoint& p, const _GFTPpoint& q, const _GFTPpoint& r) {
        __int128 v = __int128(int64_t(q.x) - p.x) * (int64_t(r.y) - p.y) - __int128(int64_t(q.y) - p.y) * (int64_t(r.x) - p.x);
        return v > 0 ? 1 : v < 0 ? -1 : 0;
    };
    return side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0;
}

// The distance of p from the segment a b.
double distance(const _GFTPpoint& p, const _GFTPpoint& a, const _GFTPpoint& b) {
    double ex = double(b.x) - a.x, ey = double(b.y) - a.y, px = double(p.x) - a.x, py = double(p.y) - a.y;
    double len = ex * ex + ey * ey, u = len > 0 ? std::clamp((px * ex + py * ey) / len, 0.0, 1.0) : 0.0;
    return std::hypot(px - u * ex, py - u * ey);
}

// The first pair of edges of a closed outline that cross by more than near,
// as "i j"; empty when none do. Edges crossing less deeply (an end of one
// within near of the other) come from the inset, which moves some vertices
// and not others, where a guide makes a length shorter than it, and from
// lengths rounded up at the ends of their ranges.
std::string crossing(const std::vector<_GFTPpoint>& p, double near) {
    size_t n = p.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;
            const _GFTPpoint &a = p[i], &b = p[(i + 1) % n], &c = p[j], &d = p[(j + 1) % n];
            if (!cross(a, b, c, d)) continue;
            double depth = std::min({distance(a, c, d), distance(b, c, d), distance(c, a, b), distance(d, a, b)});
            if (depth > near) return std::to_string(i) + " " + std::to_string(j);
        }
    return {};
}

std::string show(const std::vector<_GFTPpoint>& p) {
    std::string s;
    for (const auto& q : p) s += "(" + std::to_string(q.x) + ", " + std::to_string(q.y) + ") ";
    return s;
}

// What a shape was written with, beyond its box: flips, rotation, guides and line.
std::string describe(const RandomShape& r) {
    std::string s = " flips " + std::to_string(r.flips) + " rotation " + std::to_string(r.rotation) + " guides";
    for (const auto& [n, v] : r.guides) s += " " + std::to_string(n) + "=" + std::to_string(v);
    if (r.hasLine) s += " line " + std::to_string(r.lineKind) + " width " + std::to_string(r.lineWidth);
    return s;
}

// Checks of one stream; the first failure of a stream ends its check.
class StreamCheck {
public:
    StreamCheck(uint64_t seed, const RandomStream& s, const sptest::PresetCatalogue* catalogue)
        : seed_(seed), s_(s), catalogue_(catalogue) {}

    void run() {
        PluginSession p;
        bool anyObject = false;
        const int32_t page[4] = {0, 0, raised(s_.hasFrame ? s_.frameW : 0), raised(s_.hasFrame ? s_.frameH : 0)};
        for (const RandomShape& r : s_.shapes) anyObject = anyObject || !expected(r, place(r, page)).empty();
        bool opened = p.Open(s_.bytes);
        ASSERT_EQ(opened, anyObject) << where();
        if (!opened) return;
        for (int i = 0; i < 4; ++i) ASSERT_EQ(p.profile.rcPage[i], page[i]) << where();
        double w = s_.hasResolution && s_.resX ? double(page[2]) / s_.resX : double(page[2]);
        double h = s_.hasResolution && s_.resY ? double(page[3]) / s_.resY : double(page[3]);
        ASSERT_DOUBLE_EQ(p.profile.dPageWidth, w) << where();
        ASSERT_DOUBLE_EQ(p.profile.dPageHeight, h) << where();
        objs_ = p.Drain();
        size_t at = 0;
        for (shape_ = 0; shape_ < s_.shapes.size(); ++shape_) {
            const RandomShape& r = s_.shapes[shape_];
            Box b = place(r, page);
            std::vector<uint32_t> want = expected(r, b);
            std::vector<uint32_t> got;
            for (size_t i = at; i < at + want.size() && i < objs_.size(); ++i) got.push_back(objs_[i].id);
            ASSERT_EQ(ids(got), ids(want)) << where();
            group(r, b, at);
            if (testing::Test::HasFailure()) return;
            at += want.size();
        }
        ASSERT_EQ(objs_.size(), at + 1) << where() << ": objects after the last shape";
        ASSERT_EQ(objs_[at].id, uint32_t(theEndObjID)) << where();
        ASSERT_EQ(p.Next(), nullptr) << where();
    }

private:
    static int32_t raised(uint32_t v) { return std::max<int32_t>(int32_t(v), 100); }

    std::string where() const {
        char b[160];
        snprintf(b, sizeof b, "seed %llu shape %zu (type %u)", static_cast<unsigned long long>(seed_), shape_,
                 shape_ < s_.shapes.size() ? s_.shapes[shape_].type : 0);
        return b;
    }

    std::vector<uint32_t> expected(const RandomShape& r, const Box& b) {
        std::vector<uint32_t> v;
        if (!b.placed) return v;
        if (!isLineType(r.type)) v.push_back(filledAreaAttObjID);
        else if (r.outline.kind) v.push_back(polylineAttObjID);
        bool matrix = b.rot != 0 || (r.flips & 3) != 0;
        if (matrix) v.push_back(matrixAttObjID);
        for (uint32_t id : geometryIds(r, b)) v.push_back(id);
        if (matrix) v.push_back(matrixAttObjID);
        for (const TextObj& t : textObjects(r)) v.push_back(t.id);
        return v;
    }

    void group(const RandomShape& r, const Box& b, size_t from) {
        if (!b.placed) return;
        if (!isLineType(r.type)) checkFill(r, objs_[from], 0);
        else if (r.outline.kind) checkLine(r, objs_[from]);
        size_t geometryFrom = from + 1 - (isLineType(r.type) && !r.outline.kind);
        bool matrix = b.rot != 0 || (r.flips & 3) != 0;
        if (matrix) checkMatrix(r, b, objs_[geometryFrom++]);
        std::vector<uint32_t> geo = geometryIds(r, b);
        size_t geometryTo = geometryFrom + geo.size();
        size_t shade = 0;
        for (size_t i = geometryFrom; i < geometryTo; ++i) {
            if (objs_[i].id == filledAreaAttObjID) checkFill(r, objs_[i], shadeOf(r.type, shade++));
            else checkGeometry(r, b, objs_[i], i == geometryFrom);
        }
        if (matrix) {
            const Drawn& reset = objs_[geometryTo++];
            EXPECT_DOUBLE_EQ(apply(reset, {123, 456}).x, 123) << where() << ": the reset is no identity";
        }
        std::vector<TextObj> text = textObjects(r);
        for (size_t i = 0; i < text.size(); ++i) checkText(r, b, text[i], objs_[geometryTo + i]);
    }

    void checkMatrix(const RandomShape& r, const Box& b, const Drawn& m) {
        double a[3][3];
        memcpy(a, &m.payload[8], sizeof a);
        for (auto& row : a)
            for (double v : row) ASSERT_TRUE(std::isfinite(v)) << where() << ": matrix not finite";
        Pt c{double(b.cx), double(b.cy)};
        for (Pt corner : {Pt{double(b.L), double(b.B)}, Pt{double(b.R), double(b.T)}}) {
            Pt got = apply(m, corner), want = turn(corner, c, b.rot);
            EXPECT_NEAR(got.x, want.x, 1e-6 * std::max(1.0, std::fabs(want.x)) + 1) << where() << ": matrix";
            EXPECT_NEAR(got.y, want.y, 1e-6 * std::max(1.0, std::fabs(want.y)) + 1) << where() << ": matrix";
        }
        bool h = r.flips & 1, v = r.flips & 2;
        EXPECT_EQ(m.u32(152), h && v ? 3u : v ? 1u : h ? 2u : 0u) << where() << ": flip word";
    }

    // The brightness of a shaded shape's faces after its first, in order.
    static int shadeOf(uint32_t type, size_t face) {
        static const int kCube[] = {20, -30}, kBevel[] = {30, 15, -30, -60};
        switch (type) {
        case 16: return kCube[std::min<size_t>(face, 1)];
        case 85: return kBevel[std::min<size_t>(face, 3)];
        case 21: return 20;
        default: return -30;  // the folded corner
        }
    }

    void checkFill(const RandomShape& r, const Drawn& d, int delta) {
        GFfillAttPayload a;
        memcpy(&a, d.payload.data(), sizeof a);
        auto rgb = [](const _GFTPcolor& c) { return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16; };
        auto shifted = [delta](uint32_t c) {
            uint32_t out = 0;
            for (int i = 0; i < 3; ++i) out |= uint32_t(std::clamp(int(c >> (8 * i) & 0xFF) + delta, 0, 255)) << (8 * i);
            return out;
        };
        if (r.outline.kind) {
            bool oneUnit = r.hasLine && r.lineKind >= 2 && r.lineKind <= 5;
            EXPECT_EQ(a.nEdgeStyle, oneUnit ? r.lineKind : 1u) << where() << ": edge style";
            EXPECT_EQ(a.nEdgeWidth, oneUnit ? 1u : uint32_t(std::max(1, tw(r.hasLine ? r.lineWidth : 0)))) << where() << ": edge width";
            EXPECT_EQ(rgb(a.edgeColor), r.outline.colour) << where() << ": edge colour";
            EXPECT_EQ(a.bEdge, 1u) << where();
        } else {
            EXPECT_EQ(a.bEdge, 0u) << where();
        }
        const sptest::FillSpec& f = r.fill;
        switch (f.kind) {
        case 1:
        case 3:
            EXPECT_EQ(a.nFillKind, f.kind == 1 ? 1u : 6u) << where() << ": fill kind";
            EXPECT_EQ(rgb(a.fillColor), shifted(f.colour)) << where() << ": fill colour shaded by " << delta;
            EXPECT_EQ(rgb(a.backColor), f.kind == 3 ? f.second : 0u) << where() << ": back colour";
            EXPECT_EQ(a.bOpaqueBack, 1u) << where();
            // The two-colour value goes where the writer reads a host pattern's.
            if (f.kind == 3) {
                EXPECT_EQ(a.nPatternValue, f.value) << where() << ": pattern value";
            }
            break;
        case 5: {
            EXPECT_EQ(a.nFillKind, 5u) << where();
            const _GFTPgradient& g = a.gradient;
            EXPECT_EQ(g.nKind, f.gradientType) << where();
            size_t n = f.stops.size();
            bool extended = n >= 2 && f.stops.back().second / 1000 != 100 && n < 32;
            ASSERT_EQ(size_t(g.nStops), n + extended) << where() << ": gradient stops";
            for (size_t i = 0; i < n; ++i) {
                EXPECT_EQ(rgb(g.aColors[i]), f.stops[i].first) << where() << ": stop " << i;
                bool last = i + 1 == n && n == 32 && n >= 2;
                EXPECT_EQ(g.aPositions[i], last ? 100 : int32_t(f.stops[i].second / 1000)) << where() << ": stop " << i;
            }
            if (extended) {
                EXPECT_EQ(rgb(g.aColors[n]), f.stops.back().first) << where();
                EXPECT_EQ(g.aPositions[n], 100) << where();
            }
            int64_t angle = f.angle / 60000 + 90;
            while (angle > 360) angle -= 360;
            while (angle < 0) angle += 360;
            EXPECT_EQ(g.nAngle, angle) << where() << ": gradient angle";
            EXPECT_EQ(g.nBands, 100) << where();
            break;
        }
        default: EXPECT_EQ(a.nFillKind, 0u) << where() << ": no fill"; break;
        }
    }

    void checkLine(const RandomShape& r, const Drawn& d) {
        GFlineAttPayload a;
        memcpy(&a, d.payload.data(), sizeof a);
        uint32_t width = r.hasLine ? r.lineWidth : 0;
        uint32_t kind = r.hasLine ? r.lineKind : 0;
        EXPECT_EQ(a.nStyle, kind) << where() << ": line style";
        EXPECT_EQ(a.nWidth, kind == 1 ? uint32_t(tw(width)) : 1u) << where() << ": line width";
        EXPECT_EQ(uint32_t(a.color.r) | uint32_t(a.color.g) << 8 | uint32_t(a.color.b) << 16, r.outline.colour) << where();
        int64_t unit = width < 25400 ? 20 : kind == 1 ? tw(width) / 2 : 0;
        if (unit == 0) unit = 8;
        auto size = [unit](uint32_t v) { return uint32_t((v == 1 ? 10 : v == 2 ? 4 : 7) * unit); };
        const uint32_t* e = r.lineEnds;
        uint32_t want[7] = {0, 0, 0, 0, 0, 0, 0};
        if (r.hasLine) want[0] = e[0], want[1] = size(e[2]), want[2] = size(e[1]), want[3] = e[3], want[4] = size(e[5]), want[5] = size(e[4]);
        else want[1] = want[2] = want[4] = want[5] = size(0);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(a.aExtra[i], want[i]) << where() << ": line word " << 40 + 4 * i;
    }

    void checkGeometry(const RandomShape& r, const Box& b, const Drawn& d, bool first) {
        if (!presetLeavesBox(r))
            for (const Pt& p : extentOf(d)) {
                // Centres truncate and half lengths round up: a point may lie one unit out.
                ASSERT_TRUE(p.x >= b.L - 1 && p.x <= b.R + 1 && p.y >= b.B - 1 && p.y <= b.T + 1)
                    << where() << ": object " << d.id << " point (" << p.x << ", " << p.y << ") outside the anchor box ("
                    << b.L << ", " << b.B << ", " << b.R << ", " << b.T << ")";
            }
        if (d.id == polygonObjID) {
            // Guides count in 100,000ths of a length: on far larger anchors
            // lengths that should meet can overlap by that much.
            std::string edges = crossing(d.points, 1.5 * (insetOf(r, b) + 2) + 1e-5 * double(std::max(b.W, b.H)));
            EXPECT_TRUE(edges.empty()) << where() << ": the outline's edges " << edges << " cross: " << show(d.points) << "on ("
                                       << b.L << ", " << b.B << ", " << b.R << ", " << b.T << ")" << describe(r);
        }
        if (d.id == rectangleObjID && (r.type == 1 || !converted(r.type))) {
            EXPECT_EQ(d.i32(24), b.L) << where();
            EXPECT_EQ(d.i32(28), b.B) << where();
            EXPECT_EQ(d.i32(32), b.R) << where();
            EXPECT_EQ(d.i32(36), b.T) << where();
        }
        if (d.id == polygonObjID && first && catalogue_) checkOutline(r, b, d);
        // Flip-aware corners: X from the left side, Y from the top.
        int64_t x0 = r.flips & 1 ? b.R : b.L, x1 = r.flips & 1 ? b.L : b.R;
        int64_t y0 = r.flips & 2 ? b.B : b.T, y1 = r.flips & 2 ? b.T : b.B;
        if (d.id == polylineObjID) {
            ASSERT_EQ(d.points.size(), 2u) << where();
            EXPECT_EQ(d.points[0].x, x0) << where() << ": line start";
            EXPECT_EQ(d.points[0].y, y0) << where();
            EXPECT_EQ(d.points[1].x, x1) << where() << ": line end";
            EXPECT_EQ(d.points[1].y, y1) << where();
        }
        if (d.id == bezierObjID) {
            ASSERT_EQ(d.points.size(), r.type == 36 ? 4u : 8u) << where();
            EXPECT_EQ(d.points.front().x, x0) << where() << ": curve start";
            EXPECT_EQ(d.points.front().y, y0) << where();
            EXPECT_EQ(d.points.back().x, x1) << where() << ": curve end";
            EXPECT_EQ(d.points.back().y, y1) << where();
        }
        if (r.type == 3 && d.id == circleObjID) {
            EXPECT_EQ(d.i32(24), b.cx) << where();
            EXPECT_EQ(d.i32(28), b.cy) << where();
            EXPECT_EQ(d.i32(32), b.W / 2) << where() << ": radius";
        }
        if (r.type == 3 && d.id == ellipseObjID) {
            const int64_t want[6] = {b.cx, b.cy, b.cx, b.cy + b.H / 2, b.cx + b.W / 2, b.cy};
            for (int i = 0; i < 6; ++i) EXPECT_EQ(d.i32(24 + 4 * i), clamp32(want[i])) << where() << ": ellipse word " << i;
        }
    }

    // The inset of a shape's outline: the width of a plain line on an
    // unrotated shape, else 8 (the plus keeps 8 whatever its line), at most
    // half the anchor's smaller side.
    static double insetOf(const RandomShape& r, const Box& b) {
        double t = r.type != 11 && r.hasLine && r.lineKind == 1 && b.rot == 0 ? tw(r.lineWidth) : 8;
        return std::min(t, double(std::min(b.W, b.H) / 2));
    }

    // Whether the preset's own geometry leaves its box: the curve
    // between two connector ends reaches where its unpinned guide puts it,
    // and the bent-up arrow's shaft, when wider than its head, passes the side.
    static bool presetLeavesBox(const RandomShape& r) {
        auto pinned = [&](uint32_t name) { return std::clamp<int64_t>(r.guide(name, 25000), 0, 50000); };
        if (r.type == 37) return r.guide(1, 50000) < 0 || r.guide(1, 50000) > 100000;
        if (r.type == 91) return pinned(1) > 2 * pinned(2);
        return false;
    }

    // The first polygon against the preset's vertices, within the inset plus 2.
    void checkOutline(const RandomShape& r, const Box& b, const Drawn& d) {
        const sptest::PresetOutline* row = sptest::PresetOutlineOf(r.type);
        if (!row) return;
        std::map<std::string, double> adjust;
        for (uint32_t name : sptest::GuideNamesOf(r.type))
            if (r.hasGuide(name)) adjust[row->adjustName(name)] = double(r.guide(name, 0));
        double inset = insetOf(r, b);
        // Within the inset plus 2, and the preset's own constants written to
        // five places (the octagon's third as 33333, the hexagon's and
        // dodecagon's factors) on far larger anchors.
        double tolerance = inset + 2 + 1e-5 * double(std::max(b.W, b.H));
        // The notch of the notched arrow comes from the rounded half shaft,
        // its error grown by the head's length over the height.
        if (r.type == 94) tolerance += double(b.W) / double(std::max<int64_t>(1, b.H)) + 1;
        // An anchor not much larger than the inset collapses vertices in ways of its own.
        if (double(std::min(b.W, b.H)) < 100 * (inset + 2)) return;
        std::vector<std::pair<double, double>> points;
        for (const auto& q : d.points) points.push_back({double(q.x), double(q.y)});
        std::string why;
        double distance = sptest::OutlineDistance(*catalogue_, *row, double(b.L), double(b.B), double(b.W), double(b.H),
                                                  row->flips ? r.flips : 0, adjust, points, 2 * tolerance, &why);
        if (std::isnan(distance)) return;  // vertices too close to tell apart
        EXPECT_LE(distance, tolerance) << where() << ": outline\n" << why;
    }

    void checkText(const RandomShape& r, const Box& b, const TextObj& want, const Drawn& got) {
        switch (want.id) {
        case textStringObjID:
            EXPECT_EQ(got.text, want.text) << where() << ": text run";
            EXPECT_EQ(got.u32(48), want.charset) << where() << ": run character set";
            EXPECT_EQ(got.i64(24), int64_t(want.text.size())) << where();
            break;
        case bulletObjID:
            EXPECT_EQ(got.text, want.text) << where() << ": bullet";
            EXPECT_EQ(got.u32(48), want.charset) << where() << ": bullet character set";
            EXPECT_EQ(got.u32(32), want.token->a) << where();
            EXPECT_EQ(got.u32(52), want.token->b) << where();
            break;
        case textCharAttObjID: {
            int32_t points;
            memcpy(&points, want.token->bytes.data() + 4, 4);
            EXPECT_EQ(got.i32(28), -points * 20) << where() << ": character height";
            break;
        }
        case textParaAttObjID: {
            const std::string& rec = want.token->bytes;
            auto field = [&](size_t at) {
                int32_t v;
                memcpy(&v, rec.data() + at, 4);
                return v;
            };
            for (size_t at : {24u, 28u, 32u, 48u}) EXPECT_EQ(got.i32(24 + at), tw(field(at))) << where() << ": record +" << at;
            uint32_t tabs = std::min<uint32_t>(uint32_t(field(52)), 20);
            for (uint32_t i = 0; i < tabs; ++i) EXPECT_EQ(got.i32(24 + 60 + 8 * i), tw(field(60 + 8 * i))) << where() << ": tab " << i;
            break;
        }
        case textStartObjID: checkFrame(r, b, got); break;
        default: break;
        }
    }

    // The frame's box and rotation, and the frame turned by its rotation
    // inside the shape turned by its own.
    void checkFrame(const RandomShape& r, const Box& b, const Drawn& got) {
        int64_t v = r.body ? r.direction : 0;
        int64_t box[4] = {b.L, b.T, b.R, b.B};
        if (v == 1 || v == 2) {
            // Turned by a quarter about the anchor's centre, and kept centred within range.
            int64_t hx = std::min<int64_t>({b.H / 2, int64_t(INT32_MAX) - b.cx, b.cx - int64_t(INT32_MIN)});
            int64_t hy = std::min<int64_t>({b.W / 2, int64_t(INT32_MAX) - b.cy, b.cy - int64_t(INT32_MIN)});
            box[0] = b.cx - hx, box[1] = b.cy - hy, box[2] = b.cx + hx, box[3] = b.cy + hy;
        }
        // Each inset moves its side inwards; two that leave no room share it.
        auto inset = [](int64_t* lo, int64_t* hi, int64_t dLo, int64_t dHi) {
            if (dLo + dHi > *hi - *lo) {
                dLo = docsuite::SaturateCast<int64_t>(double(*hi - *lo) * double(dLo) / double(dLo + dHi));
                dHi = *hi - *lo - dLo;
            }
            *lo += dLo, *hi -= dHi;
        };
        int64_t d[4] = {};
        for (int i = 0; i < 4; ++i) d[i] = r.body && r.insets[i] > 0 ? tw(r.insets[i]) : 0;
        if (box[0] <= box[2]) inset(&box[0], &box[2], d[0], d[2]);
        else inset(&box[2], &box[0], d[2], d[0]);
        if (box[3] <= box[1]) inset(&box[3], &box[1], d[3], d[1]);
        else inset(&box[1], &box[3], d[3], d[1]);
        // Moved to where the shape's turn carries the frame's centre.
        double dx = (double(box[0]) + double(box[2])) / 2 - b.cx, dy = (double(box[1]) + double(box[3])) / 2 - b.cy;
        int64_t degrees = (b.rot - 90 * v) % 360;
        if (degrees != 0 && (dx != 0 || dy != 0)) {
            double a = double(degrees) * M_PI / 180.0;
            int64_t mx = std::llround(dx * std::cos(a) - dy * std::sin(a) - dx), my = std::llround(dx * std::sin(a) + dy * std::cos(a) - dy);
            box[0] += mx, box[2] += mx, box[1] += my, box[3] += my;
        }
        for (int i = 0; i < 4; ++i) EXPECT_EQ(got.i32(24 + 4 * i), clamp32(box[i])) << where() << ": frame word " << i;
        int64_t turnBy = b.rot - 90 * v + (r.flips & 2 ? 180 : 0);
        EXPECT_EQ(got.i32(40), int32_t(turnBy % 360 * 10)) << where() << ": frame rotation";
        EXPECT_EQ(got.u32(44), r.body ? r.anchoring : 0) << where();
        EXPECT_EQ(got.u32(48), r.body && r.flag ? 1u : 0u) << where();
        // Direction 2 turns the frame by a quarter for its box and by a half
        // in its rotation: it does not lie across its shape.
        if (v == 2) return;
        // The frame as the host turns it, about its own centre.
        double x0 = std::min(got.i32(24), got.i32(32)), x1 = std::max(got.i32(24), got.i32(32));
        double y0 = std::min(got.i32(28), got.i32(36)), y1 = std::max(got.i32(28), got.i32(36));
        Pt fc{(x0 + x1) / 2, (y0 + y1) / 2}, sc{double(b.cx), double(b.cy)};
        // Within rounding: 2, and far out the doubles' own.
        double slack = 2 + 1e-9 * std::max(std::fabs(double(b.cx)), std::fabs(double(b.cy)));
        for (Pt corner : {Pt{x0, y0}, Pt{x0, y1}, Pt{x1, y0}, Pt{x1, y1}}) {
            Pt onPage = turn(corner, fc, got.i32(40) / 10.0);
            Pt inShape = turn(onPage, sc, -b.rot);  // back into the shape's own axes
            EXPECT_TRUE(inShape.x >= b.L - slack && inShape.x <= b.R + slack && inShape.y >= b.B - slack && inShape.y <= b.T + slack)
                << where() << ": frame corner (" << corner.x << ", " << corner.y << ") turned " << got.i32(40)
                << " lies outside the shape (" << b.L << ", " << b.B << ", " << b.R << ", " << b.T << ") turned " << b.rot;
        }
    }

    uint64_t seed_;
    const RandomStream& s_;
    const sptest::PresetCatalogue* catalogue_;
    std::vector<Drawn> objs_;
    size_t shape_ = 0;
};

TEST(RandomStreams, StructureOfEveryShape) {
    const uint64_t first = docsuite::testing::EnvSeed("SHAPES_RANDOM_SEED", kFirstSeed);
    const int count = docsuite::testing::EnvCount("SHAPES_RANDOM_COUNT", kStreams);
    size_t shapes = 0;
    for (int i = 0; i < count; ++i) {
        const uint64_t seed = first + uint64_t(i);
        RandomStream s = sptest::RandomStreamWriter(seed).make();
        shapes += s.shapes.size();
        StreamCheck(seed, s, sptest::CorpusCatalogue()).run();
        if (HasFailure()) {
            printf("failing seed %llu (rerun with SHAPES_RANDOM_SEED=%llu SHAPES_RANDOM_COUNT=1)\n",
                   static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));
            return;
        }
    }
    printf("%d streams from seed %llu, %zu shapes\n", count, static_cast<unsigned long long>(first), shapes);
}

}  // namespace
