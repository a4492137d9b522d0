// The clip area: reset to the whole page, or set to a rectangle.
#include <algorithm>

#include "emf/writer.h"

namespace {
constexpr uint32_t EMR_INTERSECTCLIPRECT = 30;
constexpr uint32_t EMR_EXTSELECTCLIPRGN = 75;
constexpr uint32_t RGN_COPY = 5;
constexpr uint32_t RDH_RECTANGLES = 1;

// The 56 bytes are the data size and mode (8), the region header (32) and one rectangle (16); the
// 48 covers the last two.
int32_t selectWholePage(EMFtTarget* t) {
    // The page as the records place it (y flipped against the top edge).
    int32_t page[4];
    EMFtBoxToRect(t, t->hdr.pProfile->rcPageCopy, page);
    if (!EMFtOutHeader(t, EMR_EXTSELECTCLIPRGN, 56)) return 0;
    EMFtPutU32(t, 48);  // cbRgnData
    EMFtPutU32(t, RGN_COPY);
    EMFtPutU32(t, 32);  // header size
    EMFtPutU32(t, RDH_RECTANGLES);
    EMFtPutU32(t, 1);   // one rectangle
    EMFtPutU32(t, 16);  // its bytes
    // First the bounds that close the region header, then the same box as its only rectangle.
    for (int i = 0; i < 4; ++i) EMFtPutI32(t, page[i]);
    for (int i = 0; i < 4; ++i) EMFtPutI32(t, page[i]);
    return t->bStreamFailed ? 0 : 1;
}
}  // namespace

int32_t EMFtClipArea(EMFtTarget* t, _GFTPobject* o) {
    const GFclipPayload& c = o->u.clip;
    _GFTPobject* shape = c.pShape;
    bool rect = shape && shape->objectID == rectangleObjID;
    // Sorts the corners in place to left, top, right, bottom with y pointing up: {10, 5, 2, 9}
    // becomes {2, 9, 10, 5}.
    if (rect) {
        int32_t* b = shape->u.rect.rcBox;
        int32_t x0 = std::min(b[0], b[2]), x1 = std::max(b[0], b[2]);
        int32_t y0 = std::max(b[1], b[3]), y1 = std::min(b[1], b[3]);
        b[0] = x0;
        b[1] = y0;
        b[2] = x1;
        b[3] = y1;
    }
    if (c.nMode == 0 && !shape) return selectWholePage(t);
    // Any other combination writes no record and still counts as success.
    if (c.nMode != 1 || !rect) return 1;
    // An intersection can only shrink the current clip, so the whole page is selected first to
    // drop the earlier one.
    if (!selectWholePage(t)) return 0;
    int32_t* b = shape->u.rect.rcBox;
    int32_t w = int32_t(t->sel.pen.nWidth);
    int32_t right = int32_t(int64_t(b[2]) + w);
    if (!EMFtOutHeader(t, EMR_INTERSECTCLIPRECT, 16)) return 0;
    EMFtPutI32(t, b[0]);
    EMFtPutI32(t, EMFtFlipY(t, b[1]));
    EMFtPutI32(t, right);
    // The pen width is added after the flip, where y grows downwards, so it moves the bottom edge
    // outwards.
    EMFtPutI32(t, int32_t(int64_t(EMFtFlipY(t, b[3])) + w));
    b[2] = right;
    return t->bStreamFailed ? 0 : 1;
}
