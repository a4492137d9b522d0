// Line and fill attributes as the writer keeps them, their output into the
// file, polylines, and the two-pass rule for closed shapes.
#include <algorithm>
#include <climits>

#include "emf/writer.h"

namespace {
constexpr uint32_t EMR_POLYLINE = 4;
constexpr EMFtRGB kBlack = {0, 0, 0, 0};
constexpr EMFtRGB kWhite = {255, 255, 255, 0};
constexpr EMFtPen kDefaultPen = {EMFT_PS_SOLID, 0, 1, kBlack};
constexpr EMFtBkGrnd kTransparentWhite = {EMFT_BK_TRANSPARENT, kWhite};

// Valid for kinds 7 to 12 only, the range EMFtFillAtt tests before calling: kind 9 gives hatch[2],
// which is 3.
int32_t hatchOfKind(uint32_t kind) {
    static const int32_t hatch[6] = {0, 1, 3, 2, 4, 5};  // horizontal, vertical, rising, falling, cross, diagonal cross
    return hatch[kind - 7];
}

EMFtPainter gradientPainter(uint32_t kind) {
    if (kind == 3) return EMFtGradientRects;
    if (kind == 2) return EMFtGradientEllipses;
    return EMFtGradientBands;
}

int32_t separateSegmentsOut(EMFtTarget* t, _GFTPptsList* list) {
    // An odd last point has no partner and is dropped from the caller's list itself: five points
    // become four, and a single point becomes none, so nothing is written.
    if (list->nCount % 2) list->nCount -= 1;
    for (uint32_t i = 0; i + 1 < list->nCount; i += 2) {
        const _GFTPpoint& a = list->pts[i];
        const _GFTPpoint& b = list->pts[i + 1];
        // The bounds are taken after the flip, because flipping swaps which y is the smaller. On a
        // page 15840 high, y 0 and 20 become 15840 and 15820.
        int32_t ay = EMFtFlipY(t, a.y), by = EMFtFlipY(t, b.y);
        // 36 bytes follow the record header: 16 of bounds, 4 for the count and 16 for two points.
        if (!EMFtOutHeader(t, EMR_POLYLINE, 36)) return 0;
        EMFtPutI32(t, std::min(a.x, b.x));
        EMFtPutI32(t, std::min(ay, by));
        EMFtPutI32(t, std::max(a.x, b.x));
        EMFtPutI32(t, std::max(ay, by));
        EMFtPutU32(t, 2);
        EMFtPutI32(t, a.x);
        EMFtPutI32(t, ay);
        EMFtPutI32(t, b.x);
        EMFtPutI32(t, by);
        if (t->bStreamFailed) return 0;
    }
    return 1;
}
}  // namespace

void EMFtDefaultAttributes(EMFtTarget* t) {
    t->line.pen = kDefaultPen;
    t->line.bkGrnd = kTransparentWhite;
    t->line.nROP2 = EMFT_R2_COPYPEN;
    t->line.bPending = 0;
    EMFtFillSet& f = t->fill;
    f.edgePen = kDefaultPen;
    f.brush = EMFtZeroBrush;
    f.edgeBkGrnd = kTransparentWhite;
    f.fillBkGrnd = kTransparentWhite;
    f.nROP2 = EMFT_R2_COPYPEN;
    f.bPictureFill = 0;
    f.nPicture = 0;
    f.nPictureMode = 0;
    f.gradient = _GFTPgradient{};
    f.fpPainter = nullptr;
    f.nPainterROP = EMFT_SRCCOPY;
    f.bPending = 0;
}

uint32_t EMFtMapPenStyle(uint32_t style) {
    switch (style) {
    case 0: return EMFT_PS_NULL;
    case 1: return EMFT_PS_SOLID;
    case 2: return EMFT_PS_DASH;
    case 3: return EMFT_PS_DOT;
    case 4: return EMFT_PS_DASHDOT;
    case 5:
    case 6: return EMFT_PS_DASHDOTDOT;
    default: return EMFT_PS_SOLID;
    }
}

uint32_t EMFtMapMix(uint32_t mix) {
    static const uint32_t rop[8] = {EMFT_R2_COPYPEN, 4, 15, 12, 9, 3, 7, 10};
    // Only 1 to 7 are looked up; 0 and numbers from 8 up give plain copying. Mix 3, for example,
    // gives 12.
    return mix >= 1 && mix <= 7 ? rop[mix] : EMFT_R2_COPYPEN;
}

// Keeps the pen and mix and marks them pending. The records go out from EMFtPolyline, so
// attributes replaced before a line is drawn leave nothing in the file.
int32_t EMFtLineAtt(EMFtTarget* t, _GFTPobject* o) {
    const GFlineAttPayload& a = o->u.lineAtt;
    t->line.pen.nStyle = EMFtMapPenStyle(a.nStyle);
    t->line.pen.nReserved = 0;
    t->line.pen.nWidth = a.nWidth;
    EMFtGetColor(t, a.color, &t->line.pen.color);
    t->line.nROP2 = EMFtMapMix(a.nMix);
    if (t->pDispatch == afpEMFtClipDispatch.data() && t->fill.bPending) {
        // A line after a pending picture or gradient fill: the shapes that
        // follow are drawn as plain outlines in the line's pen.
        EMFtFillSet& f = t->fill;
        t->pDispatch = afpEMFtDispatch.data();
        f.edgePen = t->line.pen;
        f.bPictureFill = 0;
        f.gradient.nKind = 0;
        f.fpPainter = nullptr;
        f.brush.nStyle = EMFT_BS_HOLLOW;
        f.fillBkGrnd.nMode = EMFT_BK_TRANSPARENT;
        f.nROP2 = t->line.nROP2;
    }
    t->line.bPending = 1;
    return 1;
}

// Translates the object into pen, brush, background and mix, and picks the dispatch table for the
// shapes that follow. The picture and gradient marks are cleared before the kind is examined, so
// an earlier fill's marks do not linger.
int32_t EMFtFillAtt(EMFtTarget* t, _GFTPobject* o) {
    const GFfillAttPayload& a = o->u.fillAtt;
    EMFtFillSet& f = t->fill;
    f.bPending = 1;
    f.edgePen.nWidth = a.nEdgeWidth;
    f.edgePen.nReserved = 0;
    EMFtGetColor(t, a.edgeColor, &f.edgePen.color);
    // Must come before the kind is examined: kind 4 compares this new colour with that of the
    // selected brush.
    EMFtGetColor(t, a.fillColor, &f.brush.color);
    f.edgePen.nStyle = a.bEdge ? EMFtMapPenStyle(a.nEdgeStyle) : EMFT_PS_NULL;
    f.bPictureFill = 0;
    f.gradient.nKind = 0;
    uint32_t kind = a.nFillKind;
    if (kind == 0 || kind == 2) {
        f.brush.nStyle = EMFT_BS_HOLLOW;
    } else if (kind == 1 || kind >= 29) {
        f.brush.nStyle = EMFT_BS_SOLID;
    } else if (kind == 3) {
        f.brush.nStyle = EMFT_BS_PICTURE;
        f.brush.llHatch = a.nPatternValue;
    } else if (kind == 4) {
        bool sameAsSelected = f.brush.color.r == t->sel.brush.color.r && f.brush.color.g == t->sel.brush.color.g &&
                              f.brush.color.b == t->sel.brush.color.b;
        f.brush.nStyle = sameAsSelected ? EMFT_BS_HOLLOW : EMFT_BS_SOLID;
        f.bPictureFill = 1;
        f.nPicture = a.nPatternValue;
        f.nPictureMode = a.nPictureMode;
        f.fpPainter = EMFtTextureFill;
    } else if (kind == 5) {
        f.brush.nStyle = EMFT_BS_HOLLOW;
        f.gradient = a.gradient;
        f.fpPainter = gradientPainter(f.gradient.nKind);
    } else if (kind == 6) {
        f.brush.nStyle = EMFT_BS_HOST;
        f.brush.llHatch = a.nPatternValue;
    } else if (kind <= 12) {
        f.brush.nStyle = EMFT_BS_HATCHED;
        f.brush.llHatch = hatchOfKind(kind);
    } else {  // 13 to 28
        f.brush.nStyle = EMFT_BS_HOST;
        // Set and kind are packed into one negative number; kind stays below 1000, so two pairs
        // cannot collide. Set 2 with kind 13 gives -2013. The product is formed in 64 bits to hold
        // a large set.
        f.brush.llHatch = -(int64_t(a.nPatternSet) * 1000 + kind);
    }
    if (a.bOpaqueBack) {
        f.fillBkGrnd.nMode = EMFT_BK_OPAQUE;
        EMFtGetColor(t, a.backColor, &f.fillBkGrnd.color);
    } else {
        f.fillBkGrnd.nMode = EMFT_BK_TRANSPARENT;
    }
    f.nROP2 = EMFtMapMix(a.nMix);
    t->pDispatch = (kind == 4 || kind == 5) ? afpEMFtClipDispatch.data() : afpEMFtDispatch.data();
    return 1;
}

// Lines, fills and text share one pen, background and mix in the file. Where the line's values
// differ from those of the fill or the text, that side is marked pending, to be written again.
int32_t EMFtOutLineAtt(EMFtTarget* t) {
    t->line.bPending = 0;
    if (!EMFtPenOut(t, &t->line.pen)) return 0;
    if (!EMFtPenEqual(t->line.pen, t->fill.edgePen)) t->fill.bPending = 1;
    // The background shows only through the gaps of a broken pen, so other pens leave it, and the
    // text's setting, alone.
    if (EMFtPenShowsGaps(t->line.pen.nStyle)) {
        if (EMFtIsDiffBkGrnd(&t->line.bkGrnd, &t->fill.fillBkGrnd)) t->fill.bPending = 1;
        if (EMFtIsDiffBkGrnd(&t->line.bkGrnd, &t->textBkGrnd)) t->bTextBkPending = 1;
        if (!EMFtBkGrndOut(t, &t->line.bkGrnd)) return 0;
    }
    if (t->line.nROP2 != t->fill.nROP2) t->fill.bPending = 1;
    return EMFtROP2out(t, t->line.nROP2);
}

// The mirror of EMFtOutLineAtt: here the line and the text are marked pending where the fill's
// values differ from theirs.
int32_t EMFtOutFillAtt(EMFtTarget* t) {
    EMFtFillSet& f = t->fill;
    f.bPending = 0;
    if (!EMFtPenEqual(t->line.pen, f.edgePen)) t->line.bPending = 1;
    if (!EMFtPenOut(t, &f.edgePen)) return 0;
    if (!EMFtBrushOut(t, &f.brush)) return 0;
    if (EMFtBrushShowsGaps(f.brush.nStyle)) {
        if (EMFtIsDiffBkGrnd(&f.fillBkGrnd, &t->line.bkGrnd)) t->line.bPending = 1;
        if (EMFtIsDiffBkGrnd(&f.fillBkGrnd, &t->textBkGrnd)) t->bTextBkPending = 1;
        if (!EMFtBkGrndOut(t, &f.fillBkGrnd)) return 0;
    }
    if (f.nROP2 != t->line.nROP2) t->line.bPending = 1;
    return EMFtROP2out(t, f.nROP2);
}

int32_t EMFtPolyline(EMFtTarget* t, _GFTPobject* o) {
    _GFTPptsList* list = o->u.polyline.pPoints;
    // Comes before the empty check, so pending attributes are written even when the polyline has
    // no points.
    if (t->line.bPending && !EMFtOutLineAtt(t)) return 0;
    if (!list || list->nCount == 0) return 1;
    if (o->u.polyline.nMode == 1) return separateSegmentsOut(t, list);
    // Keeps 8 * nCount + 20 within int32_t: the limit is 268435453 points, which gives 2147483644.
    // The 20 bytes are the bounds and the count.
    if (list->nCount > uint32_t((INT32_MAX - 20) / 8)) return 0;
    if (!EMFtOutHeader(t, EMR_POLYLINE, int32_t(8 * list->nCount + 20))) return 0;
    return EMFtOutPts(t, list);
}

// One pass is enough unless edge and interior both have gaps and their backgrounds differ, since
// only one background is in force at a time.
bool EMFtNeedsTwoPasses(const EMFtTarget* t) {
    const EMFtFillSet& f = t->fill;
    return EMFtPenShowsGaps(f.edgePen.nStyle) && EMFtBrushShowsGaps(f.brush.nStyle) &&
           EMFtIsDiffBkGrnd(&f.edgeBkGrnd, &f.fillBkGrnd);
}

// Expects the fill's brush and background to be selected already: the first pass changes only the
// pen and paints the interior, the second draws the edge with its own background.
int32_t EMFtClosedShapeOut(EMFtTarget* t, EMFtShapeWriter writer, const void* shape) {
    EMFtFillSet& f = t->fill;
    if (!EMFtNeedsTwoPasses(t)) return writer(t, shape);
    if (!EMFtPenOut(t, &EMFtNullPen)) return 0;
    if (!writer(t, shape)) return 0;
    if (!EMFtPenOut(t, &f.edgePen)) return 0;
    if (!EMFtBkGrndOut(t, &f.edgeBkGrnd)) return 0;
    if (!writer(t, shape)) return 0;
    // The edge's background is now in force instead of the fill's, so the fill attributes have to
    // go out again before the next shape.
    f.bPending = 1;
    return 1;
}
