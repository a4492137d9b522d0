// Graphics pages are not drawn yet: the layout table stays empty, so a start
// in graphics mode finds no page.
#include "dwg/graphics/graphics.h"

namespace draftmoor {

int dwgInitGraphics(GFTPDWGsGlobal*) { return kOk; }
int dwgPageGraphics(GFTPDWGsGlobal*, int32_t) { return kNothingFound; }
int dwgBuildPageNames(GFTPDWGsGlobal*) { return kNothingFound; }
void dwgFreeGraphics(GFTPDWGsGlobal*) {}

}  // namespace draftmoor
