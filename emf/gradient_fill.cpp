// Gradient painters of the fill-painter table: parallel bands, nested
// rectangles and concentric ellipses, each band a plain-coloured shape.
#include <algorithm>
#include <climits>
#include <cmath>

#include "emf/writer.h"

namespace {
constexpr int32_t kMaxStops = 32;
constexpr int32_t kMaxBands = 256;
// Black to white is the longest distance, sqrt(3) x 255, and so comes to 64 bands per pair of
// stops.
constexpr double kBandColourDistance = 6.901139936;  // sqrt(3) x 255 / 64
constexpr double kDegreesPerRadian = 57.29577951;

// Halves go up, so 2.5 gives 3 and -2.5 gives -2. NaN becomes 0, and the clamp comes before the
// cast because converting a double outside the range is undefined.
int32_t roundI32(double v) {
    if (!(v == v)) return 0;
    return int32_t(std::clamp(std::floor(v + 0.5), -2147483648.0, 2147483647.0));
}

int32_t stopCount(const _GFTPgradient* g) { return std::clamp(g->nStops, 0, kMaxStops); }

// Page units per inch along one axis of the current page, 96 when the page
// gives none.
double resolution(double units, double inches) {
    // A page 12240 units wide on 8.5 inches gives 1440.
    double r = inches > 0 ? std::fabs(units) / inches : 0;
    return r > 0 && std::isfinite(r) ? r : 96.0;
}

// What every gradient painting shares: the null pen, the stop colours, the
// band count and the stop index of the colour lookups.
struct Painting {
    const _GFTPgradient* g;
    uint8_t colors[kMaxStops][3];
    int32_t bands = 0;
    // Carried from band to band so that the search in EMFtGradientColorAt goes on where it
    // stopped. This works only while the positions do not fall.
    int32_t stop = 0;
};

// 1 ready to paint, 0 failure, kNothingToPaint: a gradient without stops
// names no colour at all.
constexpr int32_t kNothingToPaint = -1;
int32_t begin(EMFtTarget* t, Painting* p, int64_t e1, int64_t e2) {
    p->g = &t->fill.gradient;
    if (EMFtGradientColors(t, p->g, p->colors) < 1) return kNothingToPaint;
    // Only the style differs from the selected pen, so if that pen is null already, EMFtPenOut
    // finds it equal and writes nothing.
    const EMFtPen nullPen = {EMFT_PS_NULL, 0, t->sel.pen.nWidth, t->sel.pen.color};
    if (!EMFtPenOut(t, &nullPen)) return 0;
    // A band count in the gradient wins, up to 256; zero or less has it worked out from the
    // colours and the size.
    p->bands = p->g->nBands > 0 ? std::min(p->g->nBands, kMaxBands) : EMFtGradientSteps(t, p->g, p->colors, e1, e2);
    p->bands = std::max(p->bands, 1);
    p->stop = 0;
    return 1;
}

// Selects the solid brush of band i.
int32_t bandBrush(EMFtTarget* t, Painting* p, int32_t i) {
    // Spreads the bands over 0 to 100 with both ends included: five bands stand at 0, 25, 50, 75
    // and 100. A single band takes 0, as the division would be by zero.
    int32_t position = p->bands == 1 ? 0 : roundI32(i * 100.0 / (p->bands - 1));
    uint8_t c[3];
    if (!EMFtGradientColorAt(p->g, p->colors, &p->stop, position, c)) return 0;
    const EMFtBrush brush = {EMFT_BS_SOLID, {c[0], c[1], c[2], 0}, 0};
    return EMFtBrushOut(t, &brush);
}

struct Box {
    int64_t minX, minY, maxX, maxY;
};
// Sorts the coordinates, so the two corners may come in either order.
Box boxOf(const _GFTPpoint* mx, const _GFTPpoint* mn) {
    return {std::min(mn->x, mx->x), std::min(mn->y, mx->y), std::max(mn->x, mx->x), std::max(mn->y, mx->y)};
}

int32_t clampI32(double v) { return int32_t(std::clamp(v, -2147483648.0, 2147483647.0)); }

// The focus point and the proportions of the rings, shared by rectangles and
// ellipses.
struct Focus {
    int64_t cx, cy;
    double w, h;  // proportions: the box, or the aspect values
};
// The clamped focus is stored back into the target's gradient. A box without width or height
// counts as 1 here, because the callers divide by w and h. With a focus of 25, a box from 100 to
// 1100 has its centre at 350.
Focus focusOf(EMFtTarget* t, const Box& b) {
    _GFTPgradient& g = t->fill.gradient;
    double w = double(b.maxX - b.minX), h = double(b.maxY - b.minY);
    if (w == 0) w = 1;
    if (h == 0) h = 1;
    g.nFocusX = std::clamp(g.nFocusX, 0, 100);
    g.nFocusY = std::clamp(g.nFocusY, 0, 100);
    Focus f;
    f.cx = b.minX + roundI32(g.nFocusX * w / 100);
    f.cy = b.minY + roundI32(g.nFocusY * h / 100);
    f.w = w;
    f.h = h;
    if (g.nAspectW > 0 && g.nAspectH > 0) {
        f.w = g.nAspectW;
        f.h = g.nAspectH;
    }
    return f;
}
}  // namespace

int32_t EMFtGradientColors(const EMFtTarget* t, const _GFTPgradient* g, uint8_t colors[32][3]) {
    int32_t n = stopCount(g);
    for (int32_t i = 0; i < n; ++i) {
        EMFtRGB c;
        EMFtGetColor(t, g->aColors[i], &c);
        colors[i][0] = c.r;
        colors[i][1] = c.g;
        colors[i][2] = c.b;
    }
    return n;
}

// Takes the smaller of what the colours can show and what the size can show in steps of 1/96 inch,
// then holds it between the number of stops and 256. Black to white allows 64 bands; on a box of
// 720 units at 1440 to the inch the longer side is 48 steps, so 48 bands result.
int32_t EMFtGradientSteps(const EMFtTarget* t, const _GFTPgradient* g, const uint8_t colors[32][3], int64_t e1,
                          int64_t e2) {
    int32_t stops = stopCount(g);
    double d = 0;
    for (int32_t i = 1; i < stops; ++i) {
        double dr = colors[i][0] - colors[i - 1][0], dg = colors[i][1] - colors[i - 1][1],
               db = colors[i][2] - colors[i - 1][2];
        d += std::sqrt(dr * dr + dg * dg + db * db);
    }
    const _GFTPprofile* prof = t->hdr.pProfile;
    const int32_t* r = prof->rcPageCopy;
    double p1 = std::floor(double(e1) * 96 / resolution(double(r[2]) - r[0], prof->dOutWidth) + 0.5);
    double p2 = std::floor(double(e2) * 96 / resolution(double(r[3]) - r[1], prof->dOutHeight) + 0.5);
    int64_t c = int64_t(d / kBandColourDistance + 0.5);
    int64_t n = std::min<int64_t>(int64_t(std::min(std::max(p1, p2), 1e9)), c);
    if (n > kMaxBands) n = kMaxBands;
    if (n < stops) n = stops;
    return int32_t(n);
}

int32_t EMFtGradientColorAt(const _GFTPgradient* g, const uint8_t colors[32][3], int32_t* stop, int32_t position,
                            uint8_t out[3]) {
    int32_t stops = stopCount(g);
    // Looks for the first stop at or after the position, starting from the one left by the
    // previous call. Past the last stop there is no colour and the result is 0; at or before the
    // first, its colour is used as it is. Between black at 0 and white at 100, position 25 gives
    // 63.75, rounded to 64.
    int32_t k = std::max(*stop, 0);
    while (k < stops && g->aPositions[k] < position) ++k;
    if (k >= stops) return 0;
    if (k == 0) {
        for (int c = 0; c < 3; ++c) out[c] = colors[0][c];
        return 1;
    }
    double p0 = g->aPositions[k - 1], p1 = g->aPositions[k];
    // Two stops at one place would divide by zero, so the later colour is taken.
    double f = p1 > p0 ? (position - p0) / (p1 - p0) : 1.0;
    for (int c = 0; c < 3; ++c) {
        int32_t a = colors[k - 1][c], b = colors[k][c];
        out[c] = uint8_t(std::clamp(a + roundI32((b - a) * f), 0, 255));
    }
    *stop = k - 1;
    return 1;
}

int32_t EMFtGradientBands(EMFtTarget* t, const _GFTPpoint* maxCorner, const _GFTPpoint* minCorner) {
    _GFTPgradient& g = t->fill.gradient;
    // The remainder keeps the sign in C++, so 360 is added once more: -30 becomes 330.
    g.nAngle = ((g.nAngle % 360) + 360) % 360;
    const int32_t angle = g.nAngle;
    // Steep angles swap the axes. The slope then stays between -1 and 1 and the cosine stays clear
    // of zero, which the divisions below rely on; 90 degrees, for example, is worked as 180.
    const bool alongY = (angle >= 46 && angle <= 134) || (angle >= 226 && angle <= 314);
    const double working = alongY ? 270 - angle : angle;
    const Box b = boxOf(maxCorner, minCorner);
    const double a0 = double(alongY ? b.minY : b.minX), a1 = double(alongY ? b.maxY : b.maxX);
    const double b0 = double(alongY ? b.minX : b.minY), b1 = double(alongY ? b.maxX : b.maxY);
    const double len = a1 - a0, depth = b1 - b0;
    Painting p;
    if (int32_t r = begin(t, &p, int64_t(len), int64_t(depth)); r != 1) return r == kNothingToPaint ? 1 : 0;
    const int32_t n = p.bands;
    const double rad = working / kDegreesPerRadian;
    const double tn = std::tan(rad);
    // w is a band's extent on the across axis: the thickness that covers the box, divided by the
    // cosine for the slant. It is negative when the cosine is, and the bands then run from the far
    // side.
    const double w = (std::fabs(std::cos(rad)) * std::fabs(depth) + std::fabs(std::sin(rad)) * std::fabs(len)) / n /
                     std::cos(rad);
    // Places the first edge so that the bands lie evenly about the middle of the box. At angle 0
    // with a depth of 500 and five bands, w is 100 and c goes from b0 + 250 to b0 + 200 and then
    // to b0.
    double c = std::fabs(depth) / 2 + b0 - (std::fabs(len) / 2 + a0) * tn;
    if (n % 2) c -= w / 2;
    c -= (n / 2) * w;
    _GFTPgfifServices* T = t->pObjServices;
    for (int32_t i = 0; i < n; ++i) {
        const double along[4] = {a0, a0, a1, a1};
        const double across[4] = {a0 * tn + c, a0 * tn + c + w, a1 * tn + c + w, a1 * tn + c};
        _GFTPptsList* list = T->GFcreatePtsList(T, 4);
        if (!list) return 0;
        for (int k = 0; k < 4; ++k) {
            int32_t al = clampI32(along[k]), ac = roundI32(across[k]);
            list->pts[k] = alongY ? _GFTPpoint{ac, al} : _GFTPpoint{al, ac};
        }
        int32_t ok = bandBrush(t, &p, i) && EMFtPolygonOut(t, &list);
        // Freed before the result is looked at, so a failed band does not leak its points.
        T->GFfreePtsList(T, list);
        if (!ok) return 0;
        c += w;
    }
    return 1;
}

int32_t EMFtGradientRects(EMFtTarget* t, const _GFTPpoint* maxCorner, const _GFTPpoint* minCorner) {
    const Box b = boxOf(maxCorner, minCorner);
    const Focus f = focusOf(t, b);
    // Starts from the farther vertical side and derives the height from the proportions. If that
    // leaves part of the box uncovered above or below, the height leads instead: a box of 1000 by
    // 500 with aspect 4 to 1 first gets 500 by 125, then 1000 by 250.
    double rx = double(std::max(f.cx - b.minX, b.maxX - f.cx));
    double ry = std::floor(rx * f.h / f.w + 0.5);
    if (f.cy + ry < b.maxY || f.cy - ry > b.minY) {
        ry = double(std::max(f.cy - b.minY, b.maxY - f.cy));
        rx = std::floor(f.w * ry / f.h + 0.5);
    }
    Painting p;
    if (int32_t r = begin(t, &p, b.maxX - b.minX, b.maxY - b.minY); r != 1) return r == kNothingToPaint ? 1 : 0;
    // Subtracting half a band leaves the innermost rectangle about half a step: with rx 500 and
    // five bands the step is 111, and four steps leave 56.
    const double sx = std::trunc(rx / (p.bands - 0.5)), sy = std::trunc(ry / (p.bands - 0.5));
    // Captures by reference, so a second call after the subtraction writes the smaller rectangle.
    auto rectOut = [&]() {
        const int32_t box[4] = {clampI32(f.cx - rx), clampI32(f.cy - ry), clampI32(f.cx + rx), clampI32(f.cy + ry)};
        return EMFtRectOut(t, box);
    };
    // Each inner rectangle is written in the colour of the band outside it and
    // then in its own: under exclusive-or the two writes leave exactly its own
    // colour, under the copy operation the second wins.
    for (int32_t i = 0; i < p.bands; ++i) {
        if (!bandBrush(t, &p, i) || !rectOut()) return 0;
        if (i + 1 < p.bands) {
            rx -= sx;
            ry -= sy;
            if (!rectOut()) return 0;
        }
    }
    return 1;
}

int32_t EMFtGradientEllipses(EMFtTarget* t, const _GFTPpoint* maxCorner, const _GFTPpoint* minCorner) {
    const Box b = boxOf(maxCorner, minCorner);
    const Focus f = focusOf(t, b);
    const double dx = double(std::max(f.cx - b.minX, b.maxX - f.cx));
    const double dy = double(std::max(f.cy - b.minY, b.maxY - f.cy));
    double rx, ry;
    // A flat box has no corner to reach, so the distances are used directly, with 1 for a zero one
    // to keep the ellipse from collapsing.
    if (dx == 0 || dy == 0) {
        rx = dx == 0 ? 1 : dx;
        ry = dy == 0 ? 1 : dy;
    } else {
        // The smallest ellipse of these proportions around the focus that
        // reaches the farthest corner.
        double scaled = dy * f.w / f.h;
        // For a focus in the middle of a 1000 by 500 box, dx is 500 and scaled is 500 too, so rx
        // is 707 and ry 353.5.
        rx = std::floor(std::sqrt(dx * dx + scaled * scaled) + 0.5);
        ry = f.h * rx / f.w;
    }
    Painting p;
    if (int32_t r = begin(t, &p, b.maxX - b.minX, b.maxY - b.minY); r != 1) return r == kNothingToPaint ? 1 : 0;
    const _GFTPpoint centre = {clampI32(double(f.cx)), clampI32(double(f.cy))};
    // ax and ay are the ends of the two radii as page coordinates, not lengths, so the steps move
    // them towards the centre.
    double ax = double(f.cx) + std::floor(rx + 0.5), ay = double(f.cy) + std::floor(ry + 0.5);
    const double sx = std::trunc(rx / (p.bands - 0.5)), sy = std::trunc(ry / (p.bands - 0.5));
    for (int32_t i = 0; i < p.bands; ++i) {
        if (!bandBrush(t, &p, i)) return 0;
        const _GFTPpoint outer[3] = {centre, {clampI32(ax), centre.y}, {centre.x, clampI32(ay)}};
        if (!EMFtEllipseOut(t, outer)) return 0;
        // Writes the inner ellipse in the outer colour first, for the same exclusive-or reason as
        // the rectangles; the last band has nothing inside it.
        if (i + 1 < p.bands) {
            ax -= sx;
            ay -= sy;
            const _GFTPpoint inner[3] = {centre, {clampI32(ax), centre.y}, {centre.x, clampI32(ay)}};
            if (!EMFtEllipseOut(t, inner)) return 0;
        }
    }
    return 1;
}
