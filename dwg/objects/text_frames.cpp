// Text frames of the graphics pages: a TEXT value or attribute tag, and an
// MTEXT value, placed through the active transform when they pass the window
// test.
#include <cmath>

#include "dwg/bits/bitstream.h"
#include "dwg/objects/page_transform.h"
#include "dwg/objects/text_entities.h"
#include "dwg/text/text_emit.h"

namespace draftmoor {
namespace {

constexpr double kDegreesPerRadian = 57.29577951307855;

DwgTextFrame baseFrame(const GFTPDWGsGlobal* g, double x, double y, uint8_t** text, uint32_t bytes, uint16_t count,
                       bool unicode) {
    DwgTextFrame f{};
    f.dScale = g->dScale;
    f.nOffsetX = g->nOffsetX;
    f.nOffsetY = g->nOffsetY;
    f.dX = x;
    f.dY = y;
    f.nCharSet = unicode ? kCharSetUtf16 : g->nDocCharSet;
    f.nChars = count;
    f.ppText = text;
    f.nBytes = bytes;
    return f;
}

int emit(GFTPDWGsGlobal* g, const DwgTextFrame& f, uint8_t** text) {
    int s = dwgTextbox(g->header.pProfile, &f, &g->pMainObjList);
    dwgFree(g, *text);
    *text = nullptr;
    if (s != kOk) ErrorLog("dwgTEXT(): dwgTextbox() failed (Text value)");
    return s;
}

}  // namespace

int dwgGraphicsText(GFTPDWGsGlobal* g, const DwgTextPlacement* p, uint8_t* text, uint32_t bytes, uint16_t count,
                    bool unicode, uint16_t horz, uint16_t vert, bool) {
    if (!dwgInPageWindow(g, p->x, p->y) || !dwgInPageWindow(g, p->x, p->y + p->height)) {
        dwgFree(g, text);
        return kOk;
    }
    DwgTextFrame f = baseFrame(g, p->x, p->y, &text, bytes, count, unicode);
    f.dBoxHeight = p->height;
    f.dTextHeight = p->height;
    const DwgWindow& w = (g->obj.bPaperSpace ? g->xfLayout : g->xfModel).window;
    f.dBoxWidth = p->rotation == 0.0 ? w.maxX - p->x : 0.0;
    f.dRotation = p->rotation * kDegreesPerRadian;
    f.nHorzAlign = horz;
    f.nVertAlign = vert;
    return emit(g, f, &text);
}

int dwgGraphicsMtext(GFTPDWGsGlobal* g, const DwgMtextPlacement* p, uint8_t* text, uint32_t bytes, uint16_t count,
                     bool unicode) {
    if (!dwgInPageWindow(g, p->x, p->y) || !dwgInPageWindow(g, p->x + p->rectWidth, p->y + p->rectHeight)) {
        dwgFree(g, text);
        return kOk;
    }
    DwgTextFrame f = baseFrame(g, p->x, p->y, &text, bytes, count, unicode);
    f.dBoxHeight = p->rectHeight > 0 ? p->rectHeight : p->textHeight;
    f.dBoxWidth = p->rectWidth;
    f.dRotation = p->dirY == 1.0 ? 90.0 : 0.0;
    f.dTextHeight = p->textHeight;
    f.bMtext = 1;
    return emit(g, f, &text);
}

}  // namespace draftmoor
