// Markers: one small shape at every point of a list, in the marker attributes,
// and optionally a line through the points.
#include <algorithm>
#include <climits>

#include "emf/writer.h"

namespace {
// Writes a marker object as small polygon, polyline, rectangle or ellipse records, one to four per
// point. The attribute entry only stores type, size and colour in the target. The drawing entry
// turns them into a pen or a pen and brush, writes the shapes point by point, and ends with the
// connecting line if the object asks for one. The line and fill settings in the target are
// borrowed for the marker's look and put back, so their order of saving, writing and restoring
// matters.
constexpr uint32_t EMR_POLYGON = 3;
constexpr uint32_t EMR_POLYLINE = 4;
constexpr uint32_t EMR_ELLIPSE = 42;
constexpr uint32_t EMR_RECTANGLE = 43;

enum : uint32_t {
    kDiamond = 14, kSquare = 15, kDisc = 16, kTriangle = 17,
    kPlus = 2056, kCross = 2057, kStar = 2058, kCircle = 2064,
};

bool drawnWithLines(uint32_t type) { return type == kPlus || type == kCross || type == kStar; }

// Callers add in 64 bits and saturate here: x = INT32_MAX - 1 with s = 5 gives INT32_MAX, where a
// 32-bit sum would overflow.
int32_t clampI32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Points already in EMF coordinates, with their bounding rectangle.
int32_t pointsOut(EMFtTarget* t, uint32_t type, const _GFTPpoint* p, uint32_t n) {
    // Inverted start values let the first point set all four sides. With n = 0 they would be
    // written as they stand, so n must be at least 1; the callers pass 2, 3 or 4.
    int32_t l = INT32_MAX, tp = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
    for (uint32_t i = 0; i < n; ++i) {
        l = std::min(l, p[i].x);
        r = std::max(r, p[i].x);
        tp = std::min(tp, p[i].y);
        b = std::max(b, p[i].y);
    }
    // 16 bytes of bounds, 4 of count and 8 per point: a triangle gives 8 * 3 + 20 = 44.
    if (!EMFtOutHeader(t, type, int32_t(8 * n + 20))) return 0;
    EMFtPutI32(t, l);
    EMFtPutI32(t, tp);
    EMFtPutI32(t, r);
    EMFtPutI32(t, b);
    EMFtPutU32(t, n);
    for (uint32_t i = 0; i < n; ++i) {
        EMFtPutI32(t, p[i].x);
        EMFtPutI32(t, p[i].y);
    }
    // The single writes are not checked one by one; a failure in between shows in the stream flag.
    return t->bStreamFailed ? 0 : 1;
}

int32_t boxOut(EMFtTarget* t, uint32_t type, int32_t l, int32_t tp, int32_t r, int32_t b) {
    if (!EMFtOutHeader(t, type, 16)) return 0;
    EMFtPutI32(t, l);
    EMFtPutI32(t, tp);
    EMFtPutI32(t, r);
    EMFtPutI32(t, b);
    return t->bStreamFailed ? 0 : 1;
}

int32_t segmentOut(EMFtTarget* t, _GFTPpoint a, _GFTPpoint b) {
    const _GFTPpoint p[2] = {a, b};
    return pointsOut(t, EMR_POLYLINE, p, 2);
}

// One marker centred on (x, y'), y' already flipped.
int32_t markerOut(EMFtTarget* t, uint32_t type, int32_t x, int32_t y, int32_t s) {
    const int32_t l = clampI32(int64_t(x) - s), r = clampI32(int64_t(x) + s);
    // EMF y grows downwards, so the upper edge is the smaller value: y = 100 and s = 3 give up =
    // 97 and down = 103.
    const int32_t up = clampI32(int64_t(y) - s), down = clampI32(int64_t(y) + s);
    switch (type) {
    case kDiamond: {
        const _GFTPpoint p[4] = {{l, y}, {x, down}, {r, y}, {x, up}};
        return pointsOut(t, EMR_POLYGON, p, 4);
    }
    case kSquare: return boxOut(t, EMR_RECTANGLE, l, up, r, down);
    case kDisc:
    case kCircle: return boxOut(t, EMR_ELLIPSE, l, up, r, down);
    case kTriangle: {
        const _GFTPpoint p[3] = {{l, down}, {r, down}, {x, up}};
        return pointsOut(t, EMR_POLYGON, p, 3);
    }
    case kPlus: return segmentOut(t, {l, y}, {r, y}) && segmentOut(t, {x, up}, {x, down});
    // The && stops at the first segment that fails, and the result is 1 only when both are
    // written.
    case kCross: return segmentOut(t, {l, down}, {r, up}) && segmentOut(t, {l, up}, {r, down});
    case kStar:
        return segmentOut(t, {l, y}, {r, y}) && segmentOut(t, {x, up}, {x, down}) &&
               segmentOut(t, {l, down}, {r, up}) && segmentOut(t, {l, up}, {r, down});
    // An unknown type draws nothing but counts as success, so the remaining points and the
    // connecting line still go out.
    default: return 1;
    }
}

// Selects the marker's pen or pen and brush for the moment, leaving the line
// or fill attributes as they were (and pending).
int32_t markerAttributesOut(EMFtTarget* t, uint32_t type) {
    const EMFtRGB c = t->markerColor;
    if (drawnWithLines(type)) {
        const EMFtPen saved = t->line.pen;
        t->line.pen = {EMFT_PS_SOLID, 0, 1, c};
        int32_t ok = EMFtOutLineAtt(t);
        // Restored before the result is returned, so a failed write leaves no marker pen behind.
        t->line.pen = saved;
        t->line.bPending = 1;
        return ok;
    }
    const EMFtPen savedPen = t->fill.edgePen;
    const EMFtBrush savedBrush = t->fill.brush;
    // The open circle is a one-unit outline with a hollow brush; the other filled shapes have no
    // outline and a solid brush. The brush's hatch field stays untouched.
    t->fill.edgePen = {type == kCircle ? EMFT_PS_SOLID : EMFT_PS_NULL, 0, 1, c};
    t->fill.brush.nStyle = type == kCircle ? EMFT_BS_HOLLOW : EMFT_BS_SOLID;
    t->fill.brush.color = c;
    int32_t ok = EMFtOutFillAtt(t);
    t->fill.edgePen = savedPen;
    t->fill.brush = savedBrush;
    t->fill.bPending = 1;
    return ok;
}
}  // namespace

int32_t EMFtMarkerAtt(EMFtTarget* t, _GFTPobject* o) {
    const GFmarkerAttPayload& m = o->u.markerAtt;
    t->nMarkerType = m.nMarkerType;
    t->nMarkerSize = m.nMarkerSize;
    EMFtGetColor(t, m.color, &t->markerColor);
    return 1;
}

int32_t EMFtPolyMarker(EMFtTarget* t, _GFTPobject* o) {
    const GFmarkerPayload& m = o->u.marker;
    const uint32_t type = t->nMarkerType;
    if (!markerAttributesOut(t, type)) return 0;
    const _GFTPptsList* list = m.pPoints;
    if (!list) return 1;
    // Half the size, at least 1: sizes 0 to 3 give 1, size 7 gives 3. The upper cap keeps the
    // value positive as a signed number.
    const int32_t s = t->nMarkerSize < 2 ? 1 : int32_t(std::min<uint32_t>(t->nMarkerSize / 2, INT32_MAX / 2));
    for (uint32_t i = 0; i < list->nCount; ++i)
        if (!markerOut(t, type, list->pts[i].x, EMFtFlipY(t, list->pts[i].y), s)) return 0;
    if (m.bConnect && list->nCount >= 2) {
        if (t->line.bPending && !EMFtOutLineAtt(t)) return 0;
        // Tested before the multiplication: 268435453 points still give a length that fits in 32
        // signed bits, one more would not.
        if (list->nCount > uint32_t((INT32_MAX - 20) / 8)) return 0;
        if (!EMFtOutHeader(t, EMR_POLYLINE, int32_t(8 * list->nCount + 20))) return 0;
        return EMFtOutPts(t, list);
    }
    return 1;
}
