// Closed shapes under the fill-painter table: the picture or gradient is
// painted over the shape's bounds and confined to the shape by two
// exclusive-or passes around a black copy of the shape.
#include <algorithm>

#include "emf/writer.h"

namespace {
// Paints a picture or gradient through the painter function in the target's fill settings, which
// finds its raster operation in nPainterROP and gets the maximum corner before the minimum. Shapes
// that fill their own box are painted directly by copying. The others go through the general
// routine: paint by exclusive-or, draw the shape in black, paint again, then draw the edge. The
// successful paths end by marking line and fill attributes pending, because the pen and brush last
// written belong to this drawing and not to the next object.
int32_t paint(EMFtTarget* t, uint32_t rop, const _GFTPpoint& mx, const _GFTPpoint& mn) {
    t->fill.nPainterROP = rop;
    return t->fill.fpPainter ? t->fill.fpPainter(t, &mx, &mn) : 1;
}

int32_t normalEntry(EMFtTarget* t, _GFTPobject* o) {
    // Keeps the table index in range; an object with an ID outside 1 to GFEN_MAX_OBJECT_ID is
    // skipped and counts as success.
    if (o->objectID < 1 || o->objectID > GFEN_MAX_OBJECT_ID) return 1;
    return afpEMFtDispatch[o->objectID](t, o);
}

bool isRightAngleGradient(const EMFtFillSet& f) {
    // The angle is compared as it stands: 360 or -90 is not recognised and takes the masked path.
    int32_t a = f.gradient.nAngle;
    return f.gradient.nKind == 1 && (a == 0 || a == 90 || a == 180 || a == 270);
}

// Sorts a box in place: first corner the maximum, second the minimum.
void sortBox(int32_t* b) {
    // {100, 900, 2000, 100} becomes {2000, 900, 100, 100}. Both corners are read before the first
    // store, since the result overwrites its input.
    int32_t x0 = std::max(b[0], b[2]), x1 = std::min(b[0], b[2]);
    int32_t y0 = std::max(b[1], b[3]), y1 = std::min(b[1], b[3]);
    b[0] = x0;
    b[1] = y0;
    b[2] = x1;
    b[3] = y1;
}

bool isPageBox(const EMFtTarget* t, const int32_t* b) {
    const int32_t* p = t->hdr.pProfile->rcPageCopy;
    // Expects b already sorted by sortBox; the page rectangle is put in the same order here. The
    // match is exact, so a box one unit smaller is not the page.
    return b[0] == std::max(p[0], p[2]) && b[1] == std::max(p[1], p[3]) && b[2] == std::min(p[0], p[2]) &&
           b[3] == std::min(p[1], p[3]);
}

EMFtBrush hollowFillBrush(const EMFtTarget* t) { return {EMFT_BS_HOLLOW, t->fill.brush.color, t->fill.brush.llHatch}; }

void markPending(EMFtTarget* t) {
    t->line.bPending = 1;
    t->fill.bPending = 1;
}
}  // namespace

int32_t EMFtDrawClipObject(EMFtTarget* t, _GFTPobject* o) {
    // With nothing pending, the shape's own drawing code has no cause to replace the pen and brush
    // chosen below.
    t->line.bPending = 0;
    t->fill.bPending = 0;
    if (!o->fpGetBounds) return 0;
    _GFTPpoint mx{}, mn{};
    o->fpGetBounds(o, &mx, &mn);
    // The black copy of the shape between the two passes stays black where
    // nothing is painted: a picture fill without its picture is not masked.
    const bool nothing = t->fill.fpPainter == EMFtTextureFill && !EMFtHasFillPicture(t, &mx, &mn);
    // Only a box without width and height is skipped; one with a single zero extent is still
    // painted. The edge below is drawn either way.
    if ((mx.x != mn.x || mx.y != mn.y) && !nothing) {
        // For a page byte 0x3C and a picture byte 0x5A the first pass leaves 0x66. Outside the
        // shape the second pass turns 0x66 back into 0x3C; inside, the black copy has made it 0,
        // so it becomes 0x5A.
        if (!EMFtROP2out(t, EMFT_R2_XORPEN) || !paint(t, EMFT_SRCINVERT, mx, mn)) return 0;
        // The black copy must replace what is there: combined by exclusive-or, black would change
        // nothing.
        if (!EMFtROP2out(t, EMFT_R2_COPYPEN)) return 0;
        t->fill.nPainterROP = EMFT_SRCCOPY;
        const EMFtPen mask = {EMFT_PS_NULL, 0, t->sel.pen.nWidth, t->sel.pen.color};
        if (!EMFtPenOut(t, &mask) || !EMFtBrushOut(t, &EMFtZeroBrush)) return 0;
        if (!normalEntry(t, o)) return 0;
        if (!EMFtROP2out(t, EMFT_R2_XORPEN) || !paint(t, EMFT_SRCINVERT, mx, mn)) return 0;
        if (!EMFtROP2out(t, EMFT_R2_COPYPEN)) return 0;
    }
    // The edge comes after the second pass, which would otherwise alter its colour, and with a
    // hollow brush, which leaves the painted inside alone.
    if (t->fill.edgePen.nStyle != EMFT_PS_NULL) {
        const EMFtBrush hollow = hollowFillBrush(t);
        if (!EMFtBkGrndOut(t, &t->fill.edgeBkGrnd) || !EMFtPenOut(t, &t->fill.edgePen) || !EMFtBrushOut(t, &hollow))
            return 0;
        if (!normalEntry(t, o)) return 0;
    }
    markPending(t);
    return 1;
}

int32_t EMFtClipRect(EMFtTarget* t, _GFTPobject* o) {
    int32_t* box = o->u.rect.rcBox;
    // Sorts the object's own box, which isPageBox and the corner points below rely on.
    sortBox(box);
    const EMFtFillSet& f = t->fill;
    if (f.edgePen.nStyle != EMFT_PS_NULL) {
        if (!EMFtBkGrndOut(t, &f.edgeBkGrnd) || !EMFtPenOut(t, &f.edgePen) || !EMFtBrushOut(t, &f.brush)) return 0;
        if (!EMFtRectOut(t, box)) return 0;
    }
    bool direct = (f.bPictureFill && f.nPictureMode == 4) || (f.bPictureFill && isPageBox(t, box)) ||
                  isRightAngleGradient(f);
    if (!direct) return EMFtDrawClipObject(t, o);
    const _GFTPpoint mx = {box[0], box[1]}, mn = {box[2], box[3]};
    if (!paint(t, EMFT_SRCCOPY, mx, mn)) return 0;
    markPending(t);
    return 1;
}

int32_t EMFtClipRoundRect(EMFtTarget* t, _GFTPobject* o) {
    GFroundRectPayload& r = o->u.roundRect;
    sortBox(r.rcBox);
    // A corner without width or height is not rounded, so the shape equals its box and a
    // right-angle gradient needs no mask. A picture fill is masked even then.
    if (!((r.nCornerWidth == 0 || r.nCornerHeight == 0) && isRightAngleGradient(t->fill))) return EMFtDrawClipObject(t, o);
    const _GFTPpoint mx = {r.rcBox[0], r.rcBox[1]}, mn = {r.rcBox[2], r.rcBox[3]};
    if (!paint(t, EMFT_SRCCOPY, mx, mn)) return 0;
    if (t->fill.edgePen.nStyle != EMFT_PS_NULL) {
        const EMFtBrush hollow = hollowFillBrush(t);
        if (!EMFtBkGrndOut(t, &t->fill.edgeBkGrnd) || !EMFtPenOut(t, &t->fill.edgePen) || !EMFtBrushOut(t, &hollow))
            return 0;
        const int32_t v[6] = {r.rcBox[0], r.rcBox[1], r.rcBox[2], r.rcBox[3], r.nCornerWidth, r.nCornerHeight};
        if (!EMFtRoundRectOut(t, v)) return 0;
    }
    markPending(t);
    return 1;
}

int32_t EMFtClipEllipse(EMFtTarget* t, _GFTPobject* o) {
    const GFellipsePayload& e = o->u.ellipse;
    // A rotated ellipse is first converted to a polygon, with EMFtDrawClipObject passed along as
    // the routine to draw the result.
    if (!EMFtIsEllipseRotated(e.ptCenter, e.ptAxis1, e.ptAxis2)) return EMFtDrawClipObject(t, o);
    return EMFtConvertedOut(t, o, t->pObjServices->GFellipseToPolygon, EMFtDrawClipObject);
}
