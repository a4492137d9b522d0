// Page transforms: a window of drawing units fitted into the landscape page
// with half an inch around it, every conversion saturated.
#include "dwg/objects/page_transform.h"

#include <cmath>
#include <initializer_list>

#include "common/saturate.h"
#include "dwg/text/page_units.h"

namespace draftmoor {
namespace {

bool spansArea(const DwgWindow* w) {
    if (w == nullptr) return false;
    for (double v : {w->minX, w->minY, w->maxX, w->maxY, w->width, w->height})
        if (!std::isfinite(v)) return false;
    return w->minX <= w->maxX && w->minY <= w->maxY && (w->width > 0 || w->height > 0);
}

void fit(const GFTPDWGsGlobal* g, const DwgWindow& e, DwgTransform* t) {
    const int32_t* rc = g->header.pProfile->rcPage;
    const double W = double(rc[2]) - rc[0], H = double(rc[3]) - rc[1];
    const double upi = g->dUnitsPerInch;
    t->window = e;
    // The smaller of the two ratios keeps the window on the page whatever
    // its shape.
    double scale = e.width > 0 ? (W - upi) / e.width : INFINITY;
    if (e.height > 0) scale = std::fmin(scale, (H - upi) / e.height);
    if (!std::isfinite(scale) || scale <= 0) scale = 1.0;
    t->scale = scale;
    const int64_t half = docsuite::SaturateCast<int32_t>(upi * 0.5);
    t->offsetX = dwgPageOffset(e.minX, scale, half);
    t->offsetY = dwgPageOffset(e.minY, scale, half);
}

}  // namespace

const DwgWindow* dwgUsableWindow(const DwgWindow* w, const DwgWindow* fallback) {
    if (spansArea(w)) return w;
    if (spansArea(fallback)) return fallback;
    return nullptr;
}

int dwgScale(GFTPDWGsGlobal* g, const DwgWindow* layout, const DwgWindow* model) {
    if (layout != nullptr) fit(g, *layout, &g->xfLayout);
    if (model != nullptr) fit(g, *model, &g->xfModel);
    return kOk;
}

void dwgSelectTransform(GFTPDWGsGlobal* g) {
    const DwgTransform& t = g->obj.bPaperSpace ? g->xfLayout : g->xfModel;
    g->dScale = t.scale;
    g->nOffsetX = t.offsetX;
    g->nOffsetY = t.offsetY;
}

int dwgInPageWindow(GFTPDWGsGlobal* g, double x, double y) {
    if (!dwgDrawing(g) || std::isnan(x) || std::isnan(y)) return 0;
    const DwgWindow* w;
    if (g->obj.bPaperSpace) {
        if (g->nCurLayout < 1 || g->nCurLayout > g->nLayouts) return 0;
        w = &g->pLayouts[g->nCurLayout - 1].extents;
    } else {
        w = g->winModel.minX == g->winModel.maxX ? &g->xfModel.window : &g->winModel;
    }
    return (w->minX <= x && x <= w->maxX && w->minY <= y && y <= w->maxY) ? 1 : 0;
}

int32_t dwgPageX(const GFTPDWGsGlobal* g, double x) { return dwgPageUnits(x, g->dScale, g->nOffsetX); }

int32_t dwgPageY(const GFTPDWGsGlobal* g, double y) { return dwgPageUnits(y, g->dScale, g->nOffsetY); }

int32_t dwgPageLength(const GFTPDWGsGlobal* g, double length) {
    return docsuite::SaturateCast<int32_t>(length * g->dScale);
}

}  // namespace draftmoor
