// The picture painter of the fill-painter table, and the texture callback the
// writer registers with the host's drawing context. A raster picture is read
// once and placed as often as its mode asks (stretched, centred or tiled); a
// picture that comes as drawing objects is written object by object.
#include <algorithm>
#include <climits>
#include <cmath>

#include "emf/writer.h"

namespace {
constexpr int64_t kMaxTilesPerAxis = 64;  // a tiny tile over a page stays a few thousand records
constexpr int32_t kMaxPictureDepth = 4;   // picture fills inside picture fills

int32_t clampI32(double v) { return int32_t(std::clamp(v, -2147483648.0, 2147483647.0)); }

double resolutionOr96(double r) { return r > 0 && std::isfinite(r) ? r : 96.0; }

// What drawing a picture's objects may change, and is put back afterwards.
struct SavedState {
    EMFtPen linePen;
    EMFtBkGrnd lineBk;
    EMFtFillSet fill;
    EMFtBkGrnd textBk;
    uint32_t markerType, markerSize;
    EMFtRGB markerColor;
    const EMFtEntry* dispatch;

    explicit SavedState(const EMFtTarget* t)
        : linePen(t->line.pen), lineBk(t->line.bkGrnd), fill(t->fill), textBk(t->textBkGrnd),
          markerType(t->nMarkerType), markerSize(t->nMarkerSize), markerColor(t->markerColor),
          dispatch(t->pDispatch) {}
    void restore(EMFtTarget* t) const {
        t->line.pen = linePen;
        t->line.bkGrnd = lineBk;
        uint32_t fillROP2 = t->fill.nROP2;  // the raster operations are not part of what is kept
        t->fill = fill;
        t->fill.nROP2 = fillROP2;
        t->textBkGrnd = textBk;
        t->nMarkerType = markerType;
        t->nMarkerSize = markerSize;
        t->markerColor = markerColor;
        t->pDispatch = dispatch;
        t->line.bPending = 1;
        t->fill.bPending = 1;
        t->bTextBkPending = 1;
    }
};

// A picture given as drawing objects, written through the writer's own entry.
int32_t objectsOut(EMFtTarget* t, GFdcPicture* pic) {
    if (!pic->fpNextObject) return 1;
    if (t->nPictureDepth >= kMaxPictureDepth) return 1;
    _GFTPgfifServices* T = t->pObjServices;
    const SavedState saved(t);
    _GFTPobject* current = t->pCurObject;
    t->nPictureDepth++;
    int32_t ok = 1;
    int32_t more = 1;
    while (ok && more == 1) {
        _GFTPobject* o = pic->fpNextObject(pic->pContext, &more);
        if (!o) break;
        if (o->objectID == theEndObjID || o->objectID == nxtPageObjID) {
            // A picture cannot end the page it is drawn on.
            T->GFdestroyObject(T, o);
            continue;
        }
        ok = t->hdr.fpPutObject(t, o) != 0;
    }
    t->nPictureDepth--;
    t->pCurObject = current;
    saved.restore(t);
    return ok;
}

struct Tile {
    int64_t w, h;
};

// The picture's extent in page units: its own frame, or its pixel size at 96
// per inch when the frame gives none. Fails (w 0) without an output size.
Tile tileOf(const EMFtTarget* t, const _GFTPrasterImage* img) {
    int64_t w = std::llabs(int64_t(img->rcFrame[2]) - img->ptTopLeft.x);
    int64_t h = std::llabs(int64_t(img->ptTopLeft.y) - img->rcFrame[1]);
    if (w == 0 || h == 0) {
        const _GFTPprofile* p = t->hdr.pProfile;
        if (!(p->dOutWidth > 0) || !(p->dOutHeight > 0)) return {0, 0};
        const int32_t* r = p->rcPageCopy;
        double fw = img->nWidth / 96.0 * ((double(r[2]) - r[0]) / p->dOutWidth);
        double fh = img->nHeight / 96.0 * ((double(r[3]) - r[1]) / p->dOutHeight);
        w = std::max<int64_t>(int64_t(std::fabs(fw)), 1);
        h = std::max<int64_t>(int64_t(std::fabs(fh)), 1);
    }
    return {w, h};
}

struct Placer {
    EMFtTarget* t;
    const _GFTPrasterImage* img;
    const EMFtLineBlocks* lines;
    Tile tile;
    int32_t place(int64_t left, int64_t top, int64_t w, int64_t h) const {
        EMFtPlacement at{};
        at.srcW = int32_t(img->nWidth);
        at.srcH = img->nHeight;
        at.srcOrigin = EMFtRasterOrigin;
        at.dstW = clampI32(double(w));
        at.dstH = clampI32(double(h));
        at.dst = {clampI32(double(left)), clampI32(double(top))};
        return EMFtPutLoadedPicture(t, img, lines, &at, t->fill.nPainterROP);
    }
};

// Rows from the top, tiles from the left; bricks: every second row half a tile
// further left. Columns: the same turned, every second column half a tile higher.
int32_t tilesOut(const Placer& p, int64_t minX, int64_t minY, int64_t maxX, int64_t maxY, uint32_t mode) {
    const int64_t tw = p.tile.w, th = p.tile.h;
    if (mode == 3) {
        for (int64_t col = 0, left = minX; left < maxX; ++col, left += tw)
            for (int64_t top = maxY + ((col & 1) ? th / 2 : 0); top > minY; top -= th)
                if (!p.place(left, top, tw, th)) return 0;
        return 1;
    }
    for (int64_t row = 0, top = maxY; top > minY; ++row, top -= th)
        for (int64_t left = minX - ((mode == 2 && (row & 1)) ? tw / 2 : 0); left < maxX; left += tw)
            if (!p.place(left, top, tw, th)) return 0;
    return 1;
}
}  // namespace

namespace {
// The drawing context's picture for the fill over the box (the box's size in
// pixels at 96 per inch is asked for in picture mode 4), or null.
GFdcPicture* fillPicture(EMFtTarget* t, int64_t w, int64_t h) {
    _GFTPgfifServices* T = t->pObjServices;
    if (!T->GFdcTexturePicture) return nullptr;
    GFdcTextureRequest request{};
    request.nWidthPx = std::max(1, clampI32(double(w) / resolutionOr96(t->dResX) * 96));
    request.nHeightPx = std::max(1, clampI32(double(h) / resolutionOr96(t->dResY) * 96));
    return static_cast<GFdcPicture*>(
        T->GFdcTexturePicture(t->pDrawContext, t->fill.nPicture, t, t->fill.nPictureMode == 4 ? &request : nullptr));
}
}  // namespace

bool EMFtHasFillPicture(EMFtTarget* t, const _GFTPpoint* maxCorner, const _GFTPpoint* minCorner) {
    const int64_t w = std::llabs(int64_t(maxCorner->x) - minCorner->x), h = std::llabs(int64_t(maxCorner->y) - minCorner->y);
    return fillPicture(t, w, h) != nullptr;
}

int32_t EMFtTextureFill(EMFtTarget* t, const _GFTPpoint* maxCorner, const _GFTPpoint* minCorner) {
    const int64_t minX = std::min(minCorner->x, maxCorner->x), maxX = std::max(minCorner->x, maxCorner->x);
    const int64_t minY = std::min(minCorner->y, maxCorner->y), maxY = std::max(minCorner->y, maxCorner->y);
    const int64_t w = maxX - minX, h = maxY - minY;
    const uint32_t mode = t->fill.nPictureMode;
    GFdcPicture* pic = fillPicture(t, w, h);
    if (!pic) return 1;
    if (pic->nKind == 3) return mode == 4 ? objectsOut(t, pic) : 1;
    _GFTPrasterImage* img = &pic->image;
    if (mode == 4) {
        EMFtPlacement at{};
        at.srcW = clampI32(img->nWidth);
        at.srcH = img->nHeight;
        at.srcOrigin = EMFtRasterOrigin;
        at.dstW = clampI32(double(w));
        at.dstH = clampI32(double(h));
        at.dst = {int32_t(minX), int32_t(maxY)};
        switch (img->nMaskKind) {
        case 0: return EMFtStretchDIBitsOut(t, img, &at, t->fill.nPainterROP) ? 1 : 0;
        case 1: return EMFtMaskStretchDIBitsOut(t, img, &at) ? 1 : 0;
        case 2: return EMFtMaskIndexStretchDIBitsOut(t, img, &at) ? 1 : 0;
        default: return 1;
        }
    }
    Tile tile = tileOf(t, img);
    if (tile.w == 0) return 0;
    EMFtLineBlocks lines;
    if (!EMFtLoadPicture(t, img, &lines)) return 0;
    const Placer p{t, img, &lines, tile};
    int32_t ok;
    if (mode == 5 || mode == 6) {
        int64_t tw = tile.w, th = tile.h;
        if (mode == 5) {
            double s = std::min(double(w) / tw, double(h) / th);
            tw = int64_t(tw * s);
            th = int64_t(th * s);
        }
        ok = p.place(minX + (w - tw) / 2, maxY - (h - th) / 2, tw, th);
    } else {
        // Tiles so small that the box would take thousands of them are enlarged.
        Placer capped = p;
        capped.tile.w = std::max(tile.w, (w + kMaxTilesPerAxis - 1) / kMaxTilesPerAxis);
        capped.tile.h = std::max(tile.h, (h + kMaxTilesPerAxis - 1) / kMaxTilesPerAxis);
        ok = tilesOut(capped, minX, minY, maxX, maxY, mode);
    }
    EMFtFreeLines(t, &lines);
    return ok;
}

int EMFtSetTextureAttr(void* target, void* description, void* out) {
    if (!description) return 0;
    auto* t = static_cast<EMFtTarget*>(target);
    auto* o = static_cast<GFtextureOut*>(out);
    const uint32_t k = *static_cast<const uint32_t*>(description);
    _GFTPobject* current = t ? t->pCurObject : nullptr;
    if ((k == 2 || k == 3) && t && t->fill.nPictureMode == 4 && current && current->objectID == rectangleObjID) {
        int result = int(k);
        if (k == 2) {
            _GFTPgfifServices* T = t->pObjServices;
            result = T->GFtextureAttr ? T->GFtextureAttr(T, static_cast<uint8_t*>(description) + 16, out, current) : 0;
            if (result == 2) {
                if (o) o->nKind = 1;
                return 2;
            }
        }
        if (o) {
            o->nKind = 3;
            for (int i = 0; i < 4; ++i) o->rcBox[i] = current->u.rect.rcBox[i];
        }
        return result;
    }
    if (o) o->nKind = k == 3 ? 3 : 1;
    return int(k);
}
