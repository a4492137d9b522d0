// Type handlers of the text entities, and what the graphics pages take from them.
#pragma once
#include <cstdint>

#include "dwg/context.h"

namespace draftmoor {

struct DwgTextPlacement {
    double x, y, rotation, height;
};
struct DwgMtextPlacement {
    double x, y, dirX, dirY, rectHeight, rectWidth, textHeight;
};

// place is non-null while a graphics page is being built.
int dwgTEXT(GFTPDWGsGlobal* g, DwgTextPlacement* place);
int dwgMTEXT(GFTPDWGsGlobal* g, DwgMtextPlacement* place);
int dwgXRECORD(GFTPDWGsGlobal* g);

// Graphics pages: a text frame for a TEXT value or an attribute tag, and for
// an MTEXT value. They take over the text block.
int dwgGraphicsText(GFTPDWGsGlobal* g, const DwgTextPlacement* p, uint8_t* text, uint32_t bytes, uint16_t count,
                    bool unicode, uint16_t horz, uint16_t vert, bool isTag);
int dwgGraphicsMtext(GFTPDWGsGlobal* g, const DwgMtextPlacement* p, uint8_t* text, uint32_t bytes, uint16_t count,
                     bool unicode);

}  // namespace draftmoor
