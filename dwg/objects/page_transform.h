// The page transforms of graphics mode: drawing units to page units for
// paper space (the layout) and model space, the one chosen for the object
// being drawn, and the window test the entity handlers apply.
#pragma once
#include "dwg/context.h"

namespace draftmoor {

// Sets the layout transform from layout and the model transform from model;
// either may be null.
int dwgScale(GFTPDWGsGlobal* g, const DwgWindow* layout, const DwgWindow* model);
// The window a transform can be made from: w itself when it spans an area
// (finite, min not above max, some width or height), else fallback when that
// does, else null.
const DwgWindow* dwgUsableWindow(const DwgWindow* w, const DwgWindow* fallback);
// Makes the transform of the current object's space the active one.
void dwgSelectTransform(GFTPDWGsGlobal* g);
// 1 when the point (drawing units) lies in the current window.
int dwgInPageWindow(GFTPDWGsGlobal* g, double x, double y);
// A point or length through the active transform, saturated to 32 bits.
int32_t dwgPageX(const GFTPDWGsGlobal* g, double x);
int32_t dwgPageY(const GFTPDWGsGlobal* g, double y);
int32_t dwgPageLength(const GFTPDWGsGlobal* g, double length);
// True while a graphics page is being built.
inline bool dwgDrawing(const GFTPDWGsGlobal* g) { return g->bGraphics && g->nCurPage > 0; }

}  // namespace draftmoor
