// Graphics mode: one page per layout, with its frame and blocks.
#pragma once
#include "dwg/context.h"

namespace draftmoor {

// Builds the layout and block tables and numbers the pages (profile->nPages).
int dwgInitGraphics(GFTPDWGsGlobal* g);
// Builds a page's drawing objects onto pMainObjList and makes it current.
int dwgPageGraphics(GFTPDWGsGlobal* g, int32_t page);
// Fills rgpbPageNames and nPageNames once.
int dwgBuildPageNames(GFTPDWGsGlobal* g);
void dwgFreeGraphics(GFTPDWGsGlobal* g);

}  // namespace draftmoor
